// Reading one instance: the file is loaded whole, its layout chosen by the
// run setting or the file name, the layout's reader fills the network tables,
// and the closing steps (time analysis, deadline, cash flows, dummy arcs)
// follow, the same for every layout. Also the checks and reasons the layout
// readers share.
#include "instance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "gpr.h"
#include "platform.h"
#include "sparse.h"

namespace gpr {

int instformat = formatbypath;
bool timeanalysed = false;
textcursor instcursor;
int readrecord;
bool placebyline;

namespace {

// The text of the file being read, kept from one instance to the next so that
// its room is reused.
std::string filetext;
// A file this large is given back after its read, not kept for the next one.
constexpr std::size_t keptbytes = std::size_t{1} << 26;
// Rows and columns of dist that the last instance read used (0 before the
// first). Every instance clears the square of its own and the last one's:
// every cell it reads, and all that the last one wrote. Cells beyond both
// are never read before a larger instance clears them.
int distspan = 0;

int rejectinvalid() {
  reportfail(2);
  return 0;
}

bool endswith(const char *path, const char *extension) {
  std::size_t n = std::strlen(path), e = std::strlen(extension);
  return n >= e && strcasecmp(path + n - e, extension) == 0;
}

// The steps after the last record, the same for every layout.
int finishinstance() {
  if (foldintoarcs) finisharcs();
  earlystart();
  if (timeup) {
    reporttimelimit();
    return 0;
  }
  // A positive cycle among the listed pairs is a set of lags that no schedule
  // meets: every activity on it would have to start after itself. It is
  // recorded as a positive self-distance of the start dummy, which solve
  // reports as infeasible like any positive self-relation. The closure alone
  // would miss the cycle when it runs through the end dummy's cell for the
  // start dummy, which the deadline arc replaces.
  //
  // Such an instance has no critical path: no table of earliest starts meets
  // every listed pair, and where the pass stopped depends on its order of
  // work, so its values are no result. The deadline is held at -1, the same
  // for every form of the pass, and the results table leaves both empty.
  if (escycle) {
    if (foldintodist) dist[0][0] = 1;
    positiveself = true;
  }
  instanceparsed = true;
  return placedeadline();
}

}  // namespace

bool instanceparsed = false;

int placedeadline() {
  timeanalysed = false;
  // A negative deadline can never be met (every activity starts at 0 or
  // later), so it is held at -1 and the instance is infeasible. One beyond
  // the longest path the arithmetic carries is not replaced by a smaller
  // one, which would be another problem: the instance is invalid data,
  // unless a positive cycle makes it infeasible whatever the deadline.
  long long due = static_cast<long long>(es[nract - 1]) + dlextra;
  if (due > maxpath && !escycle) {
    std::snprintf(badreason, sizeof badreason, "deadline %lld beyond the limit %d of the time arithmetic", due, maxpath);
    return rejectinvalid();
  }
  if (due < -1 || escycle) due = -1;
  if (due > maxpath) due = maxpath;
  deadline = static_cast<int>(due);
  timeanalysed = true;
  // The cash flows depend only on the activity count (or come from the
  // cash-flow file), so taking them once the instance is known to be valid
  // gives the same items as drawing them record by record, and an invalid
  // file leaves its "info.out" line empty.
  if (!cashflowsfit()) return rejectinvalid();
  drawcashflows();
  // Every arc but the deadline's is the same whatever the deadline, so a
  // second call for another offset leaves the network as one read with it.
  dummyarcs();
  return 1;
}

int readinstance() { return readinstancefile(instpath.c_str()); }

namespace {

// Reads the instance in text (the whole file named path) into the network tables.
int readinstancebody(const char *path, const std::string &text) {
  timeanalysed = false;
  instanceparsed = false;
  startcursor(&instcursor, text.data(), text.size());
  int format = instformat;
  if (format == formatbypath) format = endswith(path, ".sch") ? formatsch : formatgpr;
  readrecord = -1;
  placebyline = false;
  int status = format == formatsch ? readsch() : readgpr();
  if (status == layouttoomany) {
    reportfail(1);
    return 0;
  }
  if (status != layoutread) return rejectinvalid();
  return finishinstance();
}

}  // namespace

int readinstancefile(const char *path) {
  timeanalysed = false;  // also for a file that is missing or refused
  instanceparsed = false;
  int loaded = loadfile(path, &filetext, badreason, sizeof badreason);
  if (loaded == loadmissing) {
    reportfail(0);
    return 0;
  }
  if (loaded != loadok) return rejectinvalid();
  int status = readinstancebody(path, filetext);
  if (filetext.capacity() > keptbytes) std::string().swap(filetext);
  return status;
}

int readinstancetext(const char *path, const std::string &text) { return readinstancebody(path, text); }

// ---------------------------------------------------------------- shared by the layouts

namespace {

// Writes the reason with its place in front; always returns false.
bool badtext(const char *text) {
  if (placebyline)
    std::snprintf(badreason, sizeof badreason, "line %d: %s", cursorline(&instcursor), text);
  else if (readrecord < 0)
    std::snprintf(badreason, sizeof badreason, "header: %s", text);
  else
    std::snprintf(badreason, sizeof badreason, "record %d: %s", readrecord, text);
  return false;
}

}  // namespace

bool bad(const char *format, long long a, long long b, long long c) {
  char text[104];
  std::snprintf(text, sizeof text, format, a, b, c);
  return badtext(text);
}

// The rest of getnum: true for scanok, otherwise false with the reason of
// the failed read that gave status.
bool getnumslow(int status) {
  if (status == scanok) return true;
  if (status == scaneof) {
    if (placebyline)
      std::snprintf(badreason, sizeof badreason, "end of file at line %d", cursorline(&instcursor));
    else if (readrecord < 0)
      std::snprintf(badreason, sizeof badreason, "end of file in the header");
    else
      std::snprintf(badreason, sizeof badreason, "end of file in record %d", readrecord);
    return false;
  }
  if (status == scanrange) return bad("number outside the 32-bit range");
  char found[48];
  quotenext(&instcursor, found, sizeof found);
  char text[64];
  std::snprintf(text, sizeof text, "not a number: %s", found);
  return badtext(text);
}

bool durationbad(int duration) { return bad("duration %lld outside %lld..%lld", duration, -maxtime, maxtime); }
bool lagbad(int lag) { return bad("lag %lld outside %lld..%lld", lag, -maxtime, maxtime); }
bool countbad(int count) { return bad("successor count %lld outside 0..%lld", count, maxsucc); }
bool relationsbad(int count) {
  return bad("successor count %lld beyond the %lld relations the capacity holds", count, maxrelations);
}
bool successorbad(int n, int lo, int hi) { return bad("successor %lld outside %lld..%lld", n, lo, hi); }

int countfits(long long count) {
  if (count > maxact) return layouttoomany;
  if (count < 2) {
    std::snprintf(badreason, sizeof badreason, "activity count %lld below 2", count);
    return layoutinvalid;
  }
  return layoutread;
}

namespace {

// Sets every cell of dist that this instance uses or an earlier one may
// have left to nolag, the diagonal to 0.
void cleardist() {
  // The straightforward form resets the whole matrix before every instance.
  // The last instance may have been read into tables of another capacity.
  int span = refforms ? densemaxact + 1 : std::min(std::max(distspan, nract), densemaxact + 1);
  for (int i = 0; i < span; i++) {
    int *row = dist[i];
    for (int j = 0; j < span; j++) row[j] = nolag;
    row[i] = 0;
  }
  distspan = nract;
}

}  // namespace

void beginfold() {
  foldintodist = nract <= densemaxact;
  foldintoarcs = !foldintodist || alsofoldintoarcs;
  if (foldintodist) cleardist();
  beginarcs();
}

void addrelation(int i, int j, int type, int kind, int lag) {
  if ((type == 1 || type == 2) && kind >= 1 && kind <= 4) foldrelation(i, j, type == 2, kind - 1, lag);
}

}  // namespace gpr
