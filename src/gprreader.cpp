// The reader of instance files in the program's own layout: the header, then
// one record per activity with its duration, resource fields and successor
// groups. Two passes: the durations, then the relations.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gpr.h"
#include "platform.h"

namespace gpr {

namespace {

// Where the reader is: -1 in the header, otherwise the 1-based record number.
int readrecord;

// Writes the reason of an invalid-data outcome; always returns false.
bool bad(const char *format, long long a = 0, long long b = 0, long long c = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c);
  if (readrecord < 0)
    std::snprintf(badreason, sizeof badreason, "header: %s", text);
  else
    std::snprintf(badreason, sizeof badreason, "record %d: %s", readrecord, text);
  return false;
}

// Reads the next integer of the instance file.
bool getnum(int *value) {
  int status = scanint(instfile, value);
  if (status == scanok) return true;
  if (status == scaneof) {
    if (readrecord < 0)
      std::snprintf(badreason, sizeof badreason, "end of file in the header");
    else
      std::snprintf(badreason, sizeof badreason, "end of file in record %d", readrecord);
    return false;
  }
  if (status == scanrange) return bad("number outside the 32-bit range");
  return bad("not a number");
}

bool skipnums(int count) {
  int ignored;
  for (int r = 0; r < count; r++)
    if (!getnum(&ignored)) return false;
  return true;
}

bool intime(int value) { return value >= -maxtime && value <= maxtime; }

// Folds one successor group of activity i into dist.
void addrelation(int i, int j, int type, int kind, int lag) {
  int candidate;
  int *cell;
  switch (kind) {
    case 1: candidate = lag; break;
    case 2: candidate = lag - dur[j]; break;
    case 3: candidate = lag + dur[i]; break;
    case 4: candidate = lag - dur[j] + dur[i]; break;
    default: return;
  }
  if (type == 1) {
    cell = &dist[i][j];
  } else if (type == 2) {
    cell = &dist[j][i];
    candidate = -candidate;
  } else {
    return;
  }
  if (candidate > *cell) *cell = candidate;
}

// Reads the activity records. The first pass (second = false) takes the
// durations, the second the successor lists and the relations. Both passes
// check every value the rest of the program relies on.
bool readrecords(bool second) {
  for (int i = 0; i < nract; i++) {
    readrecord = i + 1;
    int duration, count;
    if (!getnum(&duration)) return false;
    if (!intime(duration)) return bad("duration %lld outside %lld..%lld", duration, -maxtime, maxtime);
    if (!second) dur[i] = duration;
    if (!skipnums(nrres)) return false;
    if (!getnum(&count)) return false;
    if (count < 0 || count > maxsucc) return bad("successor count %lld outside 0..%lld", count, maxsucc);
    if (second) nrsucc[i] = count;
    for (int k = 0; k < count; k++) {
      int n, type, kind, lag;
      if (!getnum(&n) || !getnum(&type) || !getnum(&kind) || !getnum(&lag)) return false;
      if (n < 1 || n > nract) return bad("successor %lld outside 1..%lld", n, nract);
      bool used = (type == 1 || type == 2) && kind >= 1 && kind <= 4;
      if (used && !intime(lag)) return bad("lag %lld outside %lld..%lld", lag, -maxtime, maxtime);
      if (second) {
        succ[i][k] = n - 1;
        addrelation(i, n - 1, type, kind, lag);
      }
    }
  }
  return true;
}

// Reads the header: activity count, resource count and resource fields.
bool readheader(int *count, int *resources) {
  readrecord = -1;
  if (!getnum(count) || !getnum(resources)) return false;
  return skipnums(*resources);
}

int rejectinvalid() {
  reportfail(2);
  return 0;
}

// An activity's cash flow is discounted by exp(-rate * t) at its completion
// time t. Every schedule the search visits starts each activity at 0 or later
// and completes it by the deadline (the end dummy by the deadline plus its
// duration), so t lies between the smallest duration and the deadline plus the
// largest positive one. Where -rate * t could pass discountlimit inside that range
// (a negative duration with a positive rate, or long times with a negative
// one), a discount factor would overflow and the NPV would come out as inf or
// nan; such an instance is rejected rather than reported with that number.
// Below the limit even 1000 cash flows of 500 sum to well inside double range.
bool discountinrange() {
  int shortest = dur[0], longest = dur[0];
  for (int i = 1; i < nract; i++) {
    shortest = std::min(shortest, dur[i]);
    longest = std::max(longest, dur[i]);
  }
  const double first = shortest;
  const double last = static_cast<double>(deadline) + std::max(longest, 0);
  if (-rate * first <= discountlimit && -rate * last <= discountlimit) return true;
  std::snprintf(badreason, sizeof badreason, "completion times from %.0f to %.0f overflow the discounting at rate %g",
                first, last, rate);
  return false;
}

}  // namespace

int readinstance() {
  seedcf(0);
  instfile = std::fopen(instpath.c_str(), "r");
  if (!instfile) {
    reportfail(0);
    return 0;
  }

  // First pass.
  int count = 0, resources = 0;
  bool headerok = readheader(&count, &resources);
  nract = count;
  nrres = resources;
  if (nract > maxact) {
    reportfail(1);
    return 0;
  }
  if (!headerok) return rejectinvalid();
  if (nract < 2) {
    std::snprintf(badreason, sizeof badreason, "activity count %d below 2", nract);
    return rejectinvalid();
  }
  if (!readrecords(false)) return rejectinvalid();
  std::fclose(instfile);

  // Second pass.
  instfile = std::fopen(instpath.c_str(), "r");
  if (!instfile) {
    std::snprintf(badreason, sizeof badreason, "file could not be opened again");
    return rejectinvalid();
  }
  if (!readheader(&count, &resources)) return rejectinvalid();
  if (count != nract || resources != nrres) {
    std::snprintf(badreason, sizeof badreason, "file changed while it was read");
    return rejectinvalid();
  }
  for (int i = 0; i <= maxact; i++)
    for (int j = 0; j <= maxact; j++) dist[i][j] = (i == j) ? 0 : nolag;
  if (!readrecords(true)) return rejectinvalid();
  std::fclose(instfile);
  instfile = nullptr;

  earlystart();
  // A positive cycle among the listed pairs is a set of lags that no schedule
  // meets: every activity on it would have to start after itself. It is
  // recorded as a positive self-distance of the start dummy, which solve
  // reports as infeasible like any positive self-relation. The closure alone
  // would miss the cycle when it runs through the end dummy's cell for the
  // start dummy, which the deadline arc replaces, and the deadline taken from
  // where the pass stopped would differ between its two forms.
  if (escycle) dist[0][0] = 1;
  // A negative deadline can never be met (every activity starts at 0 or
  // later), so it is held at -1; a huge one at the largest path length the
  // arithmetic carries.
  long long due = static_cast<long long>(es[nract - 1]) + dlextra;
  if (due < -1) due = -1;
  if (due > maxpath) due = maxpath;
  deadline = static_cast<int>(due);
  if (!discountinrange()) return rejectinvalid();
  // The cash flows depend only on the activity count, so drawing them once the
  // instance is known to be valid gives the same items as drawing them record
  // by record, and an invalid file leaves its "info.out" line empty.
  for (int i = 0; i < nract; i++) cashflow(i);
  dummyarcs();
  return 1;
}

}  // namespace gpr
