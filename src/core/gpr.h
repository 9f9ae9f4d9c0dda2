// Shared declarations of the max-npv program: capacities, sentinels, the global
// network and search tables, the run settings and the routines of both modules.
//
// All state lives in global tables of fixed capacity that every instance
// overwrites; routines take no table arguments and work on these globals.
#ifndef GPR_H
#define GPR_H

#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace gpr {

// ---------------------------------------------------------------- capacities
// The capacity of the tables is a run setting: allocatetables sizes every
// table once at start-up for maxact activities (both dummies included), and
// the tables keep that size for the whole run, so the memory a run takes does
// not depend on its instances.
constexpr int defaultmaxact = 1000;  // the capacity of a run that sets none
constexpr int maxcapacity = 1000000;  // the widest durations and lags are 178 there
extern int maxact;   // activities per instance, both dummies included
// The dense forms' tables (dist, lp and the bit-set rows, whose memory grows
// with the square of their rows) hold instances of up to densemaxact
// activities: the capacity, but at most densecapacity. Larger instances are
// read into the arc lists of the sparse forms alone and solved by those.
constexpr int densecapacity = 2500;
extern int densemaxact;
extern int maxsucc;  // successors of one activity at most: 1000, or maxact above that
// The successor lists of an instance share one array of maxrelations entries
// (succ[i] points at activity i's part of it). It holds 1000 successors for
// every activity up to the default capacity, so that no instance a capacity
// of up to 1000 accepts meets it, and 100 per activity above that
// (relationsperactivity), so that it grows with the capacity, not its square.
constexpr int relationsperactivity = 100;
constexpr long long relationbound(int capacity) {
  return static_cast<long long>(defaultmaxact) * (defaultmaxact + 2) >
                 static_cast<long long>(relationsperactivity) * (capacity + 2)
             ? static_cast<long long>(defaultmaxact) * (defaultmaxact + 2)
             : static_cast<long long>(relationsperactivity) * (capacity + 2);
}
extern long long maxrelations;  // relationbound(maxact)
// A distance that carries no constraint. The closure and the earliest-start
// pass add it like any other length, so it must lie below every sum that
// real constraints can reach: a path that takes it must never be longer than
// the real path through the dummies that joins every pair (see maxpath).
constexpr int nolag = -(1 << 30);
constexpr int unreached = -999;  // earliest start not yet reached
extern int maxbin;    // largest number of words in use in a bit-set row
extern int rowwords;  // words in a bit-set row
constexpr double restartnpv = -999999.0;  // a pass moved a block or swapped an arc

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
// without that memory fails at once instead of hours into a run. Above
// densecapacity the dense forms' two square tables are the exception: only an
// instance that fits them writes them, the part it uses. The program
// calls it once, before its first instance. Until then the tables have the
// default capacity, allocated but not yet written. Returns false (tables
// unchanged) for a capacity outside 2..maxcapacity or when the memory is not
// there. With touch false the tables are sized but not written: a run whose
// workers solve every problem leaves that to each worker, since pages the
// program had written would have to be copied into every worker first.
bool allocatetables(int capacity, bool touch = true);
// Writes every table once more (zeros): a worker process does, so that its own
// copy of the tables is in its memory from its start.
void touchtables();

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
// densemaxact + 2 rows of densemaxact + 1 entries (or more) in one block, row
// after row.
// Rows of dist and lp start on 64-byte boundaries and are padded to a
// multiple of 16 entries.
extern int nract;
extern int *dur;
extern int *cf;
extern int *nrsucc;
// Successor lists, 0-based: succ[i][0 .. nrsucc[i]) for activity i, the
// lists of activities 0, 1, ... one after the other in one array of
// maxrelations entries (the readers take the activities in order).
using activity = std::int32_t;
static_assert(maxcapacity <= INT32_MAX / 4, "an activity number fits an entry of succ");
extern activity **succ;
extern activity *succpool;  // the array the lists lie in
extern int **dist;  // only for an instance of at most densemaxact activities
extern int *es;
extern int deadline;
// The relations of one instance that the reader keeps from its first pass
// over the file, to fold them into dist once every duration is known, each
// packed into one word; an instance with more relations than there is room
// for is read a second time instead.
constexpr int relationroom = 1 << 15;
extern std::uint64_t *relationkept;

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
// The search moves a block later only when it is worth less than -tolerance
// (--tolerance; the dialogue keeps the default). A block's move raises the
// NPV, and blocks only ever move later, so a tolerance above 0 lets the
// search end; a smaller one finds optima closer to the true one on long
// horizons, where the discounted values are tiny.
constexpr double defaulttolerance = 0.00001;
extern double tolerance;
extern int nrsweeps;  // sweeps made by the last reference closure

// Work rows of one entry per activity of the time analysis and the search.
extern int *esarcs;    // arcs of the walk that gave es[j] its value
extern int *esqueue;   // worklist of the fast earliest-start pass
extern bool *esqueued;
extern int *shiftoutside;  // shift step: -1 for an activity outside the block, 0 for a member
// The fast search's own tables (search.cpp) live in the same block: the bytes
// they take for `rows` rows (activities or levels) with bit-set rows of
// `words` words, and placing them at `at` (64-byte aligned, that many bytes).
std::size_t searchtablebytes(std::size_t rows, int words);
void placesearchtables(char *at, std::size_t rows, int words);

// ---------------------------------------------------------------- run settings and state
extern int firstprob, lastprob, pctneg, dlextra;
extern double rate;
extern int probnr;
extern double startclock;  // CPU clock reading in milliseconds
extern std::string instpath;  // the instance file of the current problem, as it is opened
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

// ---------------------------------------------------------------- command line and settings
// Exit statuses of the program.
constexpr int exitok = 0;        // the batch ran
constexpr int exitfile = 1;      // a result file could not be written, or its folder is in use
constexpr int exitusage = 2;     // a usage error or a refused answer
constexpr int exitnofiles = 3;   // the batch ran, but not one of its problems had an instance file
constexpr int exitworkerdied = 4;  // the batch ran, but a worker process died while it solved a problem

// The built-in folder of the numbered instance files D<k>.gpr, written with
// backslashes; it is opened with every backslash taken as a directory
// separator where such a path exists.
constexpr const char *builtindir = "d:\\users\\pelken\\data\\1440";
extern bool commandform;       // the run was set up by command-line options, not by the dialogue
extern std::string instdir;    // folder of the numbered instance files (empty: the built-in one)
extern std::string namepattern;  // name of the numbered files, one %d (empty: D%d.gpr)
extern std::vector<std::string> instfiles;  // instance files named as arguments: the batch instead
extern std::string outdir;     // folder of output.txt and info.out
extern std::string csvpath;    // results table, empty for none
extern std::string schedpath;  // schedules table, empty for none
extern int maxactivities;      // the capacity the run asks for (--max-activities)

// Parallel and cluster runs.
constexpr int maxjobs = 1024;  // worker processes at most
extern int jobs;               // problems solved at the same time (1: in the program itself)
extern double timelimit;       // CPU seconds a solve may take (0: no limit)
extern bool quiet;             // no progress line
extern int shardindex, shardcount;  // the run solves the shardindex-th of shardcount parts
extern bool shardrun;          // --shard was given: the run writes a shard manifest
// Takes an option value "I/N" or "slurm" (the job array's variables) into
// shardindex and shardcount; returns nullptr or the reason of a refusal.
const char *checkshard(const char *text);

// Parses the command line. Returns -1 to go on with the run, otherwise the
// exit status (after --help, --version or a usage error).
int parsecommandline(int argc, char **argv);

// Checks of one answer or option value. Each returns nullptr and stores the
// value when the text is one complete number of its kind, otherwise the
// reason ("not a whole number: 50%"), held in settingerror.
extern char settingerror[256];
const char *checkwhole(const char *text, int *value);    // 32-bit whole number
const char *checkrange(const char *text, int *value, int lo, int hi);  // whole number lo..hi
const char *checkpercent(const char *text, int *value);  // whole number 0..100
const char *checkrate(const char *text, double *value);  // finite number >= 0
const char *checkcapacity(const char *text, int *value);  // whole number 2..maxcapacity
const char *checkthreads(const char *text, int *value);   // whole number 0..maxclosurethreads
const char *checkseed(const char *text, std::uint32_t *value);  // whole number 0..4294967295
const char *checktolerance(const char *text, double *value);  // finite number above 0

// ---------------------------------------------------------------- batch control
// Outcomes of a problem number.
enum outcomecode {
  outnotfound,
  outtoomany,
  outinvalid,
  outinfeasible,
  outoptimal,
  outtimelimit,   // the solve used more CPU time than the run's time limit
  outworkerdied,  // the worker process that solved the problem died
};
extern int outcome;  // of the current problem

// What the current problem writes, formed whole before any of it is written:
// its console line, its result-file line, its info-file line and its rows of
// the results and schedules tables.
struct problemtext {
  std::string console, result, info, csv, schedules;
};
extern problemtext ptext;
// Appends formatted text, as printf forms it.
void addtext(std::string &to, const char *format, ...) __attribute__((format(printf, 2, 3)));

int runprogram(int argc, char **argv);
void askparams();
void printheader();
void reportfail(int status);  // 0 not found, 1 too many activities, 2 invalid data
void reportresult(int status);  // 0 infeasible, 1 optimal
// Counts the solve time of an infeasible or optimal outcome in the run statistics.
void countoutcome();
void summarytext(std::string &line);  // the summary line of the counted solve times
void reporttimelimit();  // the time-limit outcome of the current problem
void reportworkerdied(const char *how);  // a worker died while it solved the current problem

// The problem numbers a run visits: count numbers from start, step apart.
struct problemlist {
  long long start = 0, step = 1, count = 0;
  int at(long long m) const { return static_cast<int>(start + m * step); }
};

// One problem of the batch: solveproblem forms its whole text (ptext,
// outcome, cputime) without writing anything; writeproblem writes it into the
// result files, counts it and shows it.
void solveproblem(int k);
void writeproblem(long long *found);
// Forms the text of problem k whose worker died (how: the signal or status).
void diedproblem(int k, const char *how);
// The parallel batch: solves the problems of the list in worker processes,
// `jobs` at a time, and writes each in order as soon as it and every problem
// before it are done. Returns the number of problems whose worker died.
long long runworkers(const problemlist &list, long long *found);

// Setting grids: the values each of --negative, --offset, --rate and --seed
// was given, in order (one each for a single run; gridseed empty without a
// seed). Where one holds more than one value, gridsettings holds every
// combination, negative outermost and seed innermost, the order of a
// problem's rows; otherwise it is empty and the run is a single one.
extern std::vector<int> gridnegative, gridoffset;
extern std::vector<double> gridrate;
extern std::vector<std::uint32_t> gridseed;
struct gridsetting {
  int negative, offset;
  double rate;
  bool seeded;
  std::uint32_t seed;
  std::string name;  // its folder under --out, e.g. neg50_off5_rate0.01_seed3
};
extern std::vector<gridsetting> gridsettings;
extern std::string gridname;  // the current setting's name (empty in a single run)
void makegrid();  // forms gridsettings from the lists
void usegridsetting(std::size_t s);  // makes setting s the current settings
// The outcomes of one problem at every setting of the grid (one entry in a
// single run), as a worker sends them and the batch writes them.
struct settingresult {
  int outcome = 0;
  float cputime = 0.0f;
  problemtext text;
};
extern std::vector<settingresult> unitresults;
// Solves problem k at every setting of the grid into unitresults, writing
// nothing: the instance file read once, the closure run once per deadline
// offset, every other setting's search started from a copy of its result.
void solvegrid(int k);
// Writes problem k's results, one per setting, each into its setting's files.
void writegrid(int k, std::vector<settingresult> &results, long long *found);
long long rungrid(const problemlist &list, long long *found);  // the batch of a grid, one job
// Batch helpers the grid shares (batch.cpp).
void nameinstance(int k);
void clearproblemtext();
void beginproblem(int k);  // starts problem k's text and arms its time limit
void usesetting(std::size_t s);  // the output.txt, info.out and statistics of setting s


// ---------------------------------------------------------------- time limit
// Set (by a CPU-time timer's signal) when the current problem has used the
// run's time limit, counted on the CPU clock of the thread that reads and
// solves it from before its instance is read; the earliest-start pass checks
// it as it goes, the solve at pass boundaries and the closures at their group
// boundaries, and each then ends with the time-limit outcome.
extern volatile std::sig_atomic_t timeup;
void armtimelimit();     // starts the current problem's CPU-time timer (no-op without a limit)
void disarmtimelimit();  // stops it
bool overtimelimit();    // the current problem ran out of time: timeup, or its thread's time above the limit
// The instance was read and its time analysis finished (not cut short by the
// time limit), so its relations, critical path and deadline are known.
extern bool timeanalysed;

// ---------------------------------------------------------------- shards and progress
// The headers of info.out and of the tables written (empty for a table not written).
void manifestheaders(const std::string &info, const std::string &csv, const std::string &schedules);
void openmanifest(const std::string &folder, int first, int last);  // with --shard only
void manifestproblem();  // records the problem just written (probnr, outcome, cputime)
void closemanifest();    // the batch of the shard has ended
// A sharded grid: a manifest in every setting's folder, as a single sharded
// run at the setting without tables writes it. parkmanifest puts the one
// just opened aside; usemanifest(s) makes setting s's the current one;
// closemanifests ends them all. manifesttables false leaves the tables'
// rows out of the problems' checksums (a grid's tables lie in its own folder).
void parkmanifest();
void usemanifest(std::size_t s);
void closemanifests();
extern bool manifesttables;
void opengridmanifest(int first, int last);  // the grid's own, in the --out folder
void closegridmanifest();
void progressbegin(long long total);
void progressfinished(long long finished);  // finished solves, written or not
void showconsole(const std::string &text);  // console text, kept apart from the progress line
void progressend();
[[noreturn]] void fatalfile(const char *name);

// ---------------------------------------------------------------- results tables
const char *outcomename(int code);  // the status column's word for an outcome
void addshortest(std::string &to, double v);  // the shortest "%.*g" text that reads back as v
void tableheaders(std::string &csv, std::string &schedules);
void tablerows();  // the current problem's rows, into ptext
// The final tree towards the start dummy, as the schedules table lists it:
// for each activity the one that attaches it (-1 for the start dummy and an
// activity the tree does not reach) and whether the arc runs into it (+1) or
// out of it (-1).
void attachments();
extern std::vector<int> attachedto, attachdir;

// ---------------------------------------------------------------- instances
// The layout of instance files: chosen by the file name (.sch in any case the
// .sch layout, any other name the program's own), or fixed for the run.
constexpr int formatbypath = 0;
constexpr int formatgpr = 1;
constexpr int formatsch = 2;
extern int instformat;
// Reads the instance of the current problem, in the file at instpath.
int readinstance();
// Reads the instance in the file at path into the network tables. Returns 1
// when it was read, 0 after reportfail has given the outcome.
int readinstancefile(const char *path);
// The same for the whole text of such a file, held in memory; path chooses
// the layout as a file's name does.
int readinstancetext(const char *path, const std::string &text);
void seedcf(std::uint32_t seed);
int drawcf();
// Cash-flow seeds (--seed S): without one (seeded false) every instance's
// generator starts from 0; with one, problem k's starts from cfseedstate(S, k),
// so every instance gets cash flows of its own that a run with the same seed
// repeats.
extern bool seeded;
extern std::uint32_t cfseed;
std::uint32_t cfseedstate(std::uint32_t seed, int problem);
// Sets cf[i]: drawn by the generator, or taken from the cash-flow file once
// cashflowsfit has found the problem there.
void cashflow(int i);
// Adds the items "(i/cf[i]) " of every activity to the problem's info line.
void cashflowitems();
// Seeds the generator for the current problem (probnr) and sets every cf[i],
// adding their items to the problem's info line.
void drawcashflows();
// The last steps of a read that depend on the settings: the deadline from
// dlextra, the cash flows and the dummy arcs. A read calls it once; a grid
// calls it again for each further deadline offset of an instance read once
// (instanceparsed: its records were read whole). 1 or 0 as readinstance.
int placedeadline();
extern bool instanceparsed;
// Cash flows from a file in info.out's layout: its item lines
// "k : (0/c0) (1/c1) ..." give problem k's cash flows; other lines are passed
// over. Empty: the generator draws them.
extern std::string cfpath;
// Reads cfpath once, at start-up. Returns 1, or 0 with the message in cferror
// (the file missing or not a regular file, an item that is not
// "(activity/cash flow)", activities out of order, a problem listed twice).
int loadcashflows();
extern char cferror[256];
// Takes the cash flows of problem number `problem` as given, in place of a
// file that lists them (loadcashflows drops them again); every other problem
// then has none.
void givecashflows(int problem, const std::vector<int> &values);
// For the current problem, read into the network tables: true when the
// cash flows are drawn, or when the file lists the problem with one cash flow
// per activity and none for the dummies; otherwise false with badreason set.
bool cashflowsfit();
// The info.out header's line about the cash flows, appended to `to`: the
// percentage of negative cash flows, or the file they were read from; and
// the title above the item lines.
void cfsettingtext(std::string &to);
// The header's line of the seed, "Cash-flow seed : S \n", when the cash flows
// are drawn from one.
void seedsettingtext(std::string &to);
const char *cftitle();
void earlystart();
extern bool escycle;  // the last earliest-start pass stopped on a positive cycle
void earlystartref();
void earlystartfast();
void earlystartarcs();  // the fast pass for an instance read into the arc lists alone
void dummyarcs();

// ---------------------------------------------------------------- solver
void initsearch();
int infeasible();  // reports the infeasible outcome; returns 0
int closure();
int closureref();
int closurefast();
// The threads of the fast closure: 0 (the default) the process's share of
// its CPUs for instances above defaultmaxact activities, one for instances
// of up to 400, and between those one per 56 activities where that gives
// at least four (else one); a positive number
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
// The NPV of the start times in lp[0]: the node values of the activities
// from the last down to 1, summed in that order; the fast forms take them
// from the values the fast search keeps where it has them, the same bits.
double finalnpv();
double rsearch(int a);
double rsearchref(int a);
double rsearchfast(int a);
// The fast search keeps tables derived from tree, treeparents and lp; after
// these were set up anew (initsearch and buildtree call it, and so do the
// placing and the writing of the tables) it builds them again on its next
// pass.
void resetfastsearch();
// The fast search takes a form of its own for networks of at most 64
// activities, whose bit-set rows fit one 64-bit word (true, the default);
// false keeps the general form for every size. Both give the same results.
extern bool wordsearch;
// The instruction-set form of the one-word form's row scans in its shift
// step: the closure's (closurebestform) unless set otherwise; a form the
// processor lacks runs as the baseline. All give the same results.
extern int wordscanform;
void solve();
// Which solver form a solve takes: the dense forms (the closure matrix), the
// sparse ones (arc lists, sparse.h), or (the default) the one measured to be
// faster for the instance's size; all give the same results. The reference
// program always takes the dense reference forms.
constexpr int solverauto = 0, solverdense = 1, solversparse = 2;
extern int solverform;
// The automatic choice takes the sparse forms from sparsefrom activities,
// where the network has at most n * n / sparsearcs arcs (relations counted
// in both directions, with the dummies' arcs): the crossovers measured on
// networks of 2.25 and of 15 minimal lags per activity (docs/performance.md).
constexpr int sparsefrom = 100;
constexpr long long sparsearcs = 12;
bool sparsefits(int n, long long arcs);  // whether the automatic choice takes the sparse forms
extern bool sparsesolve;  // the last solve took the sparse forms
// solve in two steps: solvebegin sets up the search and runs the closure (1:
// lp, or in the sparse forms sstart and slate, holds it; 0: the outcome is
// reported), solvefinish runs the search
// from there. A grid runs the closure once per deadline offset and, for
// every other setting, puts the closure's lp back, clears the search's
// state (restartsearch) and runs solvefinish.
int solvebegin();
void restartsearch();
void solvefinish();
extern long long closureruns;  // closures the process has run, for tests and statistics

}  // namespace gpr

#endif
