// Batch control and problem instances: the dialogue, the loop over problem
// numbers, the outcome and result lines with the run statistics, the instance
// reader, the cash-flow generator and the time analysis.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpr.h"
#include "platform.h"

namespace gpr {

// ================================================================ tables

std::uint32_t bitmask[32] = {
    1u << 0,  1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,  1u << 7,
    1u << 8,  1u << 9,  1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15,
    1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22, 1u << 23,
    1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30, 1u << 31};

int nract;
int dur[maxact + 1];
int cf[maxact + 1];
int nrsucc[maxact + 1];
int succ[maxact + 1][maxsucc];
int dist[maxact + 1][maxact + 1];
int es[maxact + 1];
int deadline;

int firstprob, lastprob, pctneg, dlextra;
double rate;
char prefix[32];
int probnr;
double startclock;
char outpath[16];
FILE *outfile;
FILE *infofile;
FILE *instfile;
int nrres;
char badreason[128];

float cputime;
float sumtime;
double sumsq;
int nrsolved;
float mean;
double stddev;

bool refforms = false;

// ================================================================ batch control

namespace {

const char *const title =
    "Recursive search for the max-npv project scheduling problem with generalized precedence relations";

// Prints a prompt and reads an integer answer; a failed read leaves the setting as it is.
void askint(const char *prompt, int *setting) {
  std::printf("%s", prompt);
  std::fflush(stdout);
  int value = 0;
  if (scanint(stdin, &value) == scanok) *setting = value;
}

void askdouble(const char *prompt, double *setting) {
  std::printf("%s", prompt);
  std::fflush(stdout);
  double value = 0.0;
  if (scandouble(stdin, &value) == scanok) *setting = value;
}

}  // namespace

void fatalfile(const char *name) {
  const char *why = std::strerror(errno);
  std::fflush(stdout);
  std::fprintf(stderr, "\ngprnpv: cannot write \"%s\": %s\n", name, why);
  std::exit(EXIT_FAILURE);
}

void openoutfile(const char *mode) {
  outfile = std::fopen(outpath, mode);
  if (!outfile) fatalfile(outpath);
}

// Closes the result file; a failed close means a result line may be lost.
static void closeoutfile() {
  errno = 0;
  bool bad = std::ferror(outfile) != 0;
  if (std::fclose(outfile) != 0) bad = true;
  outfile = nullptr;
  if (bad) fatalfile(outpath);
}

void askparams() {
  std::printf("\n %s\n ", title);
  for (int i = 0; i < 87; i++) std::putchar('=');
  std::printf("\n\n");
  std::strcpy(prefix, "d:\\users\\pelken\\data\\1440\\D");
  askint("\n Number of first problem : ", &firstprob);
  askint("\n Number of last problem : ", &lastprob);
  askint("\n Percentage negative cash flows (e.g. 50) : ", &pctneg);
  askint("\n Deadline (expressed as number of time units above critical path ) : ", &dlextra);
  askdouble("\n Interest rate (e.g. 0.01) : ", &rate);
  std::printf("\n\n filename  solution     npv     CPU time (sec)     error\n");
  std::fflush(stdout);
}

void initoutput() {
  std::strcpy(outpath, "output");
  std::strcat(outpath, ".txt");
  openoutfile("w");
  closeoutfile();
  sumtime = 0.0f;
  sumsq = 0.0;
  nrsolved = 0;
}

void reportfail(int status) {
  if (status == 0) {
    std::printf("\t\t\t\t\t not found");
    std::fprintf(outfile, "\n%5d    problem not found", probnr);
  } else if (status == 1) {
    std::printf("\t\t\t\t\t maxact too low");
    std::fprintf(outfile, "\n%5d    too many activities", probnr);
  } else {
    std::printf("\t\t\t\t\t invalid data: %s", badreason);
    std::fprintf(outfile, "\n%5d    invalid problem data: %s", probnr, badreason);
  }
  if (instfile) {
    std::fclose(instfile);
    instfile = nullptr;
  }
}

void reportresult(int status) {
  sumtime = sumtime + cputime;
  sumsq = sumsq + static_cast<double>(cputime) * static_cast<double>(cputime);
  nrsolved++;
  if (status == 0) {
    std::printf(" infeasible          %10.3f", static_cast<double>(cputime));
    std::fprintf(outfile, "\n%5d %5d infeas. %0.3f", probnr, nract, static_cast<double>(cputime));
  } else {
    std::printf("   optimal  %8.2lf %10.3f", npv, static_cast<double>(cputime));
    std::fprintf(outfile, "\n%5d %5d %8.2lf %11.4f", probnr, nrpass, npv, static_cast<double>(cputime));
  }
}

void writesummary() {
  // With fewer than two counted times the deviation is undefined and shown
  // as 0; with none the average is too. A numerator that rounding leaves
  // slightly below zero belongs to equal times, whose deviation is 0.
  mean = nrsolved > 0 ? static_cast<float>(static_cast<double>(sumtime) / nrsolved) : 0.0f;
  double numerator = nrsolved * sumsq - static_cast<double>(sumtime) * static_cast<double>(sumtime);
  double divisor = (static_cast<double>(nrsolved) - 1.0) * static_cast<double>(nrsolved);
  stddev = (nrsolved > 1 && numerator > 0.0) ? std::sqrt(numerator / divisor) : 0.0;
  const char *line = "\n\n Average computation time (seconds)    : %8.3f  (standard deviation : %8.3f)";
  std::printf(line, static_cast<double>(mean), stddev);
  openoutfile("a");
  std::fprintf(outfile, line, static_cast<double>(mean), stddev);
  closeoutfile();
}

// Writes every large table once, so that the whole fixed footprint is in
// memory from the start: a batch of small instances then takes as much as a
// batch of the largest ones, and a machine without that memory fails at once
// instead of hours into a run. The tables stay zero, as at program start.
static void committables() {
  std::memset(succ, 0, sizeof succ);
  std::memset(dist, 0, sizeof dist);
  std::memset(lp, 0, sizeof lp);
  std::memset(tree, 0, sizeof tree);
  std::memset(treeparents, 0, sizeof treeparents);
  std::memset(subtree, 0, sizeof subtree);
}

int runprogram() {
  committables();
  askparams();
  initoutput();
  infofile = std::fopen("info.out", "w");
  if (!infofile) fatalfile("info.out");
  std::fprintf(infofile,
               "\nPercentage negative cash flows : %d \nDeadline (number of time units above critical path) : "
               "%d\ninterest : %lf \n",
               pctneg, dlextra, rate);
  std::fprintf(infofile, "\ninformation about the generated cash flows");
  std::fprintf(infofile, "\nproblem number :   (number of activity / cash flow)");
  if (firstprob <= lastprob) {
    // The counter stops at lastprob itself, so the largest int ends the loop too.
    for (probnr = firstprob;; probnr++) {
      std::fprintf(infofile, "\n%4d : ", probnr);
      openoutfile("a");
      if (readinstance()) {
        startclock = clockms();
        solve();
      }
      closeoutfile();
      if (std::fflush(infofile) != 0) fatalfile("info.out");
      std::fflush(stdout);
      if (probnr == lastprob) break;
    }
  }
  writesummary();
  if (std::fclose(infofile) != 0) fatalfile("info.out");
  infofile = nullptr;
  std::printf("\n\n gprnpv 1.0.0, max-npv scheduling with generalized precedence relations");
  std::printf("\n Documented in the README of the gprnpv distribution");
  std::printf("\n Report problems on the issue tracker of the gprnpv repository");
  std::printf("\n\n PRESS ANY KEY");
  std::fflush(stdout);
  waitkey();
  return 0;
}

// ================================================================ cash flows

namespace {
std::uint32_t cfstate;
}

void seedcf(std::uint32_t seed) { cfstate = seed; }

int drawcf() {
  cfstate = cfstate * 214013u + 2531011u;
  return static_cast<int>((cfstate >> 16) & 0x7fffu);
}

void cashflow(int i) {
  int magnitude = drawcf() % 500 + 1;
  int b = drawcf();
  cf[i] = (b % 100 < pctneg) ? -magnitude : magnitude;
  if (i == 0 || i == nract - 1) cf[i] = 0;
  std::fprintf(infofile, "(%d/%d) ", i, cf[i]);
}

// ================================================================ instance reader

namespace {

char instpath[64];
// Set when the last earliest-start pass stopped on a positive cycle among the
// listed pairs.
bool escycle;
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
  std::snprintf(instpath, sizeof instpath, "%s%d", prefix, probnr);
  std::printf("\n %8s", instpath);
  std::strcat(instpath, ".gpr");
  instfile = openinstance(instpath);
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
  instfile = openinstance(instpath);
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

// ================================================================ time analysis

namespace {
// Number of arcs of the walk that gave es[j] its value. Without a positive
// cycle such walks are simple paths; a walk of nract arcs proves a positive
// cycle, and the pass stops there (the solver reports the instance infeasible).
int esarcs[maxact + 1];
int esqueue[maxact + 1];
bool esqueued[maxact + 1];
}  // namespace

// The pass stops on a positive cycle among the listed pairs, at a point that
// depends on its order of work; escycle tells the reader that it did.
void earlystart() {
  if (refforms)
    earlystartref();
  else
    earlystartfast();
  escycle = false;
  for (int i = 0; i < nract; i++)
    if (esarcs[i] >= nract) escycle = true;
}

// Scans all listed pairs in order and starts again from activity 0 after every raise.
void earlystartref() {
  for (int i = 0; i <= nract; i++) {
    es[i] = unreached;
    esarcs[i] = 0;
  }
  es[0] = 0;
restart:
  for (int i = 0; i < nract; i++) {
    for (int k = nrsucc[i] - 1; k >= 0; k--) {
      int j = succ[i][k];
      int t = es[i] + dist[i][j];
      if (t > es[j]) {
        es[j] = t;
        esarcs[j] = esarcs[i] + 1;
        if (esarcs[j] >= nract) return;
        goto restart;
      }
    }
  }
}

// Label-correcting pass with a FIFO worklist; it reaches the same least
// solution as the reference pass.
void earlystartfast() {
  for (int i = 0; i <= nract; i++) {
    es[i] = unreached;
    esarcs[i] = 0;
  }
  es[0] = 0;
  // Every activity starts on the list: its floor value may raise its successors.
  int head = 0, size = nract;
  for (int i = 0; i < nract; i++) {
    esqueue[i] = i;
    esqueued[i] = true;
  }
  while (size > 0) {
    int i = esqueue[head];
    head = head == nract ? 0 : head + 1;
    size--;
    esqueued[i] = false;
    const int *row = dist[i];
    int base = es[i];
    for (int k = nrsucc[i] - 1; k >= 0; k--) {
      int j = succ[i][k];
      int t = base + row[j];
      if (t > es[j]) {
        es[j] = t;
        esarcs[j] = esarcs[i] + 1;
        if (esarcs[j] >= nract) return;
        if (!esqueued[j]) {
          int tail = head + size;
          if (tail > nract) tail -= nract + 1;
          esqueue[tail] = j;
          esqueued[j] = true;
          size++;
        }
      }
    }
  }
}

void dummyarcs() {
  for (int i = nract - 1; i >= 1; i--)
    if (dist[0][i] < 0) dist[0][i] = 0;
  for (int i = nract - 2; i >= 0; i--)
    if (dist[i][nract - 1] < dur[i]) dist[i][nract - 1] = dur[i];
  dist[nract - 1][0] = -deadline;
}

}  // namespace gpr
