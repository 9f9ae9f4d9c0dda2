// Shared declarations of the max-npv program: capacities, sentinels, the global
// network and search tables, the run settings and the routines of both modules.
//
// All state lives in global tables of fixed capacity that every instance
// overwrites; routines take no table arguments and work on these globals.
#ifndef GPR_H
#define GPR_H

#include <cstdint>
#include <cstdio>

namespace gpr {

// ---------------------------------------------------------------- capacities
// The capacity of the tables is a run setting: allocatetables sizes every
// table once at start-up for maxact activities (both dummies included), and
// the tables keep that size for the whole run, so the memory a run takes does
// not depend on its instances.
constexpr int defaultmaxact = 1000;  // the capacity of a run that sets none
constexpr int maxcapacity = 32767;   // beyond it the three square tables pass 12 GB
extern int maxact;   // activities per instance, both dummies included
extern int maxsucc;  // successor entries per activity (row of succ): 1000, or maxact above that
// A distance that carries no constraint. The closure and the earliest-start
// pass add it like any other length, so it must lie below every sum that
// real constraints can reach: a path that takes it must never be longer than
// the real path through the dummies that joins every pair (see maxpath).
constexpr int nolag = -(1 << 30);
constexpr int unreached = -999;  // earliest start not yet reached
extern int maxbin;    // largest number of words in use in a bit-set row
extern int rowwords;  // words in a bit-set row
constexpr double restartnpv = -999999.0;  // a pass moved a block or swapped an arc
constexpr double discountlimit = 690.0;     // largest exponent of a discount factor

// No path of a network without a positive cycle is longer than maxpath:
// (maxact - 1) arcs of at most 3 * maxtime each (a lag and two durations). An
// entry above it proves a positive cycle, and the deadline is held at it.
// Every closure entry then lies between nolag and maxpath, so the sum of two
// fits into 32 bits. And a path through a nolag cell, at most
// nolag + (maxact - 2) * 3 * maxtime, stays below every real path, which is at
// least -maxtime - maxpath (activity, end dummy, deadline arc, activity).
constexpr int maxpath = (1 << 29) - 1;
static_assert(static_cast<long long>(nolag) * 2 >= INT32_MIN, "two entries add inside 32 bits");
// Durations and lags must lie within +-maxtime time units, which keeps every
// sum of the time analysis, the closure and the search inside 32 bits. The
// bound follows from the capacity: 100000 up to 1790 activities (the default
// capacity among them), then maxpath / (3 * (maxact - 1)), so that the path
// bound above holds (35798 at 5000 activities).
constexpr int widesttime = 100000;
extern int maxtime;
constexpr int timebound(int capacity) {
  return maxpath / (3 * (capacity - 1)) < widesttime ? maxpath / (3 * (capacity - 1)) : widesttime;
}
static_assert(timebound(defaultmaxact) == widesttime, "the default capacity keeps the widest durations and lags");

// Sizes every table of the run for `capacity` activities and writes each once
// (zeros), so that the run's whole footprint is in memory from the start: a
// batch of small instances takes as much as one of the largest, and a machine
// without that memory fails at once instead of hours into a run. The program
// calls it once, before its first instance. Until then the tables have the
// default capacity, allocated but not yet written. Returns false (tables
// unchanged) for a capacity outside 2..maxcapacity or when the memory is not
// there.
bool allocatetables(int capacity);

// ---------------------------------------------------------------- bit-set row
extern std::uint32_t bitmask[32];

inline void setbit(std::uint32_t *row, int k) { row[k >> 5] |= bitmask[k & 31]; }
inline void clearbit(std::uint32_t *row, int k) { row[k >> 5] &= ~bitmask[k & 31]; }
inline bool testbit(const std::uint32_t *row, int k) { return (row[k >> 5] & bitmask[k & 31]) != 0; }
inline void emptyrow(std::uint32_t *row, int nrwords) {
  for (int w = nrwords - 1; w >= 0; w--) row[w] = 0;
}
// The two rows of a union are always different ones.
inline void unionrow(std::uint32_t *__restrict into, const std::uint32_t *__restrict from, int nrwords) {
  for (int w = nrwords - 1; w >= 0; w--) into[w] |= from[w];
}

// ---------------------------------------------------------------- network tables
// Tables of one entry per activity have maxact + 2 entries; the square ones
// maxact + 2 rows of maxact + 1 entries (or more) in one block, row after row.
// Rows of dist and lp start on 64-byte boundaries and are padded to a
// multiple of 16 entries.
extern int nract;
extern int *dur;
extern int *cf;
extern int *nrsucc;
extern int **succ;
extern int **dist;
extern int *es;
extern int deadline;

// ---------------------------------------------------------------- search tables
// Bit-set rows: maxact + 2 rows of rowwords words each, in one block.
extern int **lp;
extern std::uint32_t **tree;
extern std::uint32_t **treeparents;  // transpose of tree, kept by the fast search
extern std::uint32_t **subtree;
extern std::uint32_t *visited;
extern int level;
extern int nrbin;
extern int nrpass;
extern double npv;
extern bool restarted;  // the current search pass moved a block or swapped an arc
extern int nrsweeps;  // sweeps made by the last reference closure

// Work rows of one entry per activity of the time analysis and the search.
extern int *esarcs;    // arcs of the walk that gave es[j] its value
extern int *esqueue;   // worklist of the fast earliest-start pass
extern bool *esqueued;
extern int *shiftoutside;  // shift step: -1 for an activity outside the block, 0 for a member
// A node value of the fast search, kept with what it was computed from: the
// cash flow, the completion time s(x) + dur[x] and the rate (its bits).
struct keptvalue {
  double value;
  double rate;
  int cf;
  int time;
};
extern keptvalue *kept;

// ---------------------------------------------------------------- run settings and state
extern int firstprob, lastprob, pctneg, dlextra;
extern double rate;
extern char prefix[32];
extern int probnr;
extern double startclock;  // CPU clock reading in milliseconds
extern char outpath[16];
extern FILE *outfile;
extern FILE *infofile;
extern FILE *instfile;
extern int nrres;
extern char badreason[128];  // why an instance file was rejected as invalid data

// ---------------------------------------------------------------- run statistics
extern float cputime;
extern float sumtime;
extern double sumsq;
extern int nrsolved;
extern float mean;
extern double stddev;

// Which forms of the closure, the earliest-start pass and the search run:
// false (the default) the fast ones, true the straightforward reference ones.
// Both give identical results; the reference program sets it at start-up.
extern bool refforms;

// ---------------------------------------------------------------- batch control
int runprogram();
void askparams();
void initoutput();
void reportfail(int status);  // 0 not found, 1 too many activities, 2 invalid data
void reportresult(int status);  // 0 infeasible, 1 optimal
void writesummary();
void openoutfile(const char *mode);  // opens outpath as outfile or ends the run
void closeoutfile();  // closes outfile or ends the run when a line may be lost
[[noreturn]] void fatalfile(const char *name);

// ---------------------------------------------------------------- instances
int readinstance();
void seedcf(std::uint32_t seed);
int drawcf();
void cashflow(int i);
void earlystart();
extern bool escycle;  // the last earliest-start pass stopped on a positive cycle
void earlystartref();
void earlystartfast();
void dummyarcs();

// ---------------------------------------------------------------- solver
void initsearch();
int infeasible();  // reports the infeasible outcome; returns 0
int closure();
int closureref();
int closurefast();
// The threads of the fast closure: 0 (the default) all cores for instances
// above defaultmaxact activities and one for the others; a positive number
// that many for every instance (at most maxclosurethreads, and one per 16
// activities). Every number of threads gives the same results.
extern int closurethreads;
constexpr int maxclosurethreads = 256;
int closurethreadsfor(int n);  // the threads a closure of n activities runs on
// Instruction-set forms of the fast closure; all give the same results.
constexpr int closurebaseline = 0, closureavx2 = 1, closureavx512 = 2;
bool closureformsupported(int form);  // whether this processor runs it
int closurebestform();  // the form closurefast takes
// The fast closure of lp's first n activities in the given form (the baseline
// where the processor lacks it) on the given number of threads; 1 when lp is
// closed, 0 on a positive cycle, which it does not report.
int closurecoreform(int form, int n, int threads);
void buildtree();
double nodevalue(int x);
double rsearch(int a);
double rsearchref(int a);
double rsearchfast(int a);
void solve();

}  // namespace gpr

#endif
