// Proof that the fast forms of the closure, the earliest-start pass and the
// search give exactly the reference forms' results.
//
// Both forms run on the same generated instances: feasible and infeasible
// ones of 2 to a few hundred activities, with minimal and maximal lags of all
// four kinds, pairs listed backwards (so that the earliest-start pass meets
// cycles), positive cycles among the listed pairs, positive self-relations,
// activities that no path reaches, ignored relation types and repeated
// successors. Compared are: the reader's outcome, the earliest starts (where
// the listed pairs hold no positive cycle, the only input on which the pass
// is defined to end), the deadline and the distance matrix, the closure's
// verdict and, for a feasible network, its whole matrix, and then for the
// whole solve the result line, the number of passes, every start time (row 0
// of lp) and the bits of the NPV. The search is also run pass by pass in
// both forms from the same state, comparing after every pass its value (bits),
// the start times, the tree, its transpose, the subtree rows, the visited
// set and the level; on networks of up to 64 activities, where the fast
// search has a one-word form of its own, in that form and in the general one.
//
// End-to-end tests compare the two programs, gprnpv and gprnpv_ref, on
// batches: "output.txt" (times masked), "info.out" and the console, and over
// the fuzz inputs and the generator's edge cases also both result tables.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formcorpus.h"
#include "gpr.h"
#include "hardinputs.h"
#include "quiet.h"
#include "platform.h"
#include "testutil.h"

using gprtest::masktimes;
using gprtest::readfile;
using gprtest::ScratchDir;

using gprtest::loadstate;
using gprtest::samebits;
using gprtest::savestate;
using gprtest::SearchState;
using formcorpus::Generator;
using formcorpus::Group;
using formcorpus::Instance;
using formcorpus::filetext;
using formcorpus::positivelistedcycle;

namespace {

using formcorpus::largest;
using formcorpus::nrinstances;


// ---------------------------------------------------------------- running a form


struct Outcome {
  int status = 0;
  std::string readout, info;
  std::vector<int> es;
  int deadline = 0;
  std::vector<int> dist;
  int verdict = -1;
  std::vector<int> closed;
  std::string solveout;
  int nrpass = 0;
  double npv = 0.0;
  std::vector<int> row0;
};

std::vector<int> square(int *const *m, int n) {
  std::vector<int> v;
  v.reserve(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; i++) v.insert(v.end(), m[i], m[i] + n);
  return v;
}

// Reads the instance (file D<number>.gpr in dir) and runs the closure and
// then the whole solve, all in the chosen form.
Outcome runform(bool ref, const std::string &dir, int number, const Instance &in) {
  Outcome o;
  Quiet quiet;
  gpr::refforms = ref;
  gpr::instpath = dir + "/D" + std::to_string(number) + ".gpr";
  gpr::probnr = number;
  gpr::pctneg = in.pctneg;
  gpr::dlextra = in.dlextra;
  gpr::rate = in.rate;
  gpr::ptext = gpr::problemtext();
  o.status = gpr::readinstance();
  o.readout = gpr::ptext.result;
  o.info = gpr::ptext.info;
  if (o.status == 1) {
    const int n = gpr::nract;
    o.es.assign(gpr::es, gpr::es + n + 1);
    o.deadline = gpr::deadline;
    o.dist = square(gpr::dist, n);
    gpr::startclock = gpr::clockms();
    gpr::initsearch();
    o.verdict = gpr::closure();
    if (o.verdict == 1) o.closed = square(gpr::lp, n);
    o.solveout = masktimes(gprtest::solveread(in.rate));
    o.nrpass = gpr::nrpass;
    o.npv = gpr::npv;
    o.row0.assign(gpr::lp[0], gpr::lp[0] + n);
  }
  gpr::refforms = false;
  return o;
}


// One pass as the solve driver makes it, in the chosen form.
void onepass(bool ref) {
  gpr::refforms = ref;
  gpr::emptyrow(gpr::visited, gpr::nrbin);
  gpr::npv = gpr::rsearch(0);
  gpr::refforms = false;
}

// Runs the search of the feasible instance now in the tables pass by pass in
// both forms, each pass from the same state; returns the number of passes
// and adds a failure at the first difference.
int lockstep(int number) {
  const int n = gpr::nract;
  gpr::initsearch();
  int verdict = gpr::closure();
  if (verdict != 1) {
    ADD_FAILURE() << "instance " << number << ": closure no longer feasible";
    return 0;
  }
  const std::vector<int> closed = square(gpr::lp, n);
  gpr::buildtree();
  int passes = 0;
  for (;;) {
    passes++;
    SearchState before = savestate(n);
    onepass(true);
    SearchState ref = savestate(n);
    ref.value = gpr::npv;
    loadstate(before);
    onepass(false);
    SearchState fast = savestate(n);
    fast.value = gpr::npv;
    bool same = samebits(ref.value, fast.value) && ref.row0 == fast.row0 && ref.tree == fast.tree &&
                ref.parents == fast.parents && ref.subtree == fast.subtree && ref.visited == fast.visited &&
                ref.level == fast.level && ref.restarted == fast.restarted;
    if (!same) {
      ADD_FAILURE() << "instance " << number << ": pass " << passes << " differs (value " << ref.value << " / "
                    << fast.value << ", start times " << (ref.row0 == fast.row0) << ", tree "
                    << (ref.tree == fast.tree) << ", transpose " << (ref.parents == fast.parents) << ", subtree "
                    << (ref.subtree == fast.subtree) << ", visited " << (ref.visited == fast.visited) << ", level "
                    << ref.level << " / " << fast.level << ")";
      return passes;
    }
    if (!ref.restarted) break;
    gpr::level = 0;
    if (passes > 1000000) {
      ADD_FAILURE() << "instance " << number << ": no end of the passes";
      return passes;
    }
  }
  for (int i = 1; i < n; i++)
    if (!std::equal(gpr::lp[i], gpr::lp[i] + n, closed.begin() + static_cast<std::ptrdiff_t>(i) * n)) {
      ADD_FAILURE() << "instance " << number << ": the search changed row " << i << " of lp";
      break;
    }
  return passes;
}

// lockstep in every form of the fast search that the network's size takes:
// the general one, and up to 64 activities the one-word form as well.
void lockstepforms(int number, int nrpass) {
  for (bool word : {true, false}) {
    if (word && gpr::nract > 64) continue;
    gpr::wordsearch = word;
    EXPECT_EQ(lockstep(number), nrpass) << (word ? "one-word form" : "general form");
  }
  gpr::wordsearch = true;
}

// ---------------------------------------------------------------- tests

TEST(FastForms, IdenticalOnGeneratedInstances) {
  ScratchDir dir;
  Generator gen(20261218, largest);
  int read = 0, feasible = 0, infeasible = 0, listedcycles = 0, passes = 0, largestread = 0;
  for (int number = 1; number <= nrinstances; number++) {
    const int n = gen.size();
    Instance in = gen.make(n);
    dir.write("D" + std::to_string(number) + ".gpr", filetext(in, gen.rng()));
    const bool cycle = positivelistedcycle(in);
    Outcome ref = runform(true, dir.path(), number, in);
    Outcome fast = runform(false, dir.path(), number, in);
    SCOPED_TRACE("instance " + std::to_string(number) + " of " + std::to_string(n) + " activities");
    ASSERT_EQ(ref.status, fast.status);
    ASSERT_EQ(ref.readout, fast.readout);
    ASSERT_EQ(ref.info, fast.info);
    if (ref.status != 1) continue;
    read++;
    if (n > largestread) largestread = n;
    if (cycle) {
      // The pass stops somewhere on the cycle in either form; the closure
      // (or the test for a positive self-relation) finds it in both.
      listedcycles++;
      EXPECT_NE(ref.solveout.find("infeas."), std::string::npos);
      EXPECT_EQ(ref.solveout, fast.solveout);
      // Where it stopped leaves no trace in what the solver is given.
      EXPECT_EQ(ref.deadline, fast.deadline);
      EXPECT_EQ(ref.dist, fast.dist);
      continue;
    }
    ASSERT_EQ(ref.es, fast.es);
    ASSERT_EQ(ref.deadline, fast.deadline);
    ASSERT_EQ(ref.dist, fast.dist);
    ASSERT_EQ(ref.verdict, fast.verdict);
    ASSERT_EQ(ref.closed, fast.closed);
    ASSERT_EQ(ref.solveout, fast.solveout);
    if (ref.verdict != 1) {
      // Both closures stopped at a positive cycle (where differs; the
      // matrices then hold partial sums) and no search ran.
      EXPECT_NE(ref.solveout.find("infeas."), std::string::npos);
      infeasible++;
      continue;
    }
    ASSERT_EQ(ref.nrpass, fast.nrpass);
    ASSERT_EQ(ref.row0, fast.row0);
    ASSERT_TRUE(samebits(ref.npv, fast.npv)) << ref.npv << " / " << fast.npv;
    feasible++;
    passes += ref.nrpass;
    // The tables hold the instance as the fast form read it, the same as the
    // reference's; the search from the closure's earliest starts again, pass
    // by pass.
    gpr::rate = in.rate;
    lockstepforms(number, ref.nrpass);
    if (HasFailure()) return;
  }
  std::printf("%d instances, %d read (up to %d activities): %d feasible with %d passes in all, %d infeasible, "
              "%d with a positive cycle of listed pairs\n",
              nrinstances, read, largestread, feasible, passes, infeasible, listedcycles);
  EXPECT_GE(feasible, nrinstances / 3);
  EXPECT_GE(infeasible, nrinstances / 20);
  EXPECT_GE(listedcycles, 5);
}

// Chains numbered backwards: the start dummy lists activity n - 2, activity 1
// the end dummy, and every other activity i the one below it, all
// finish-start with lag 0. Their passes grow as the square of the size, and
// most take up the pass before far from where it rejected its block, with
// the block's new tree parent entered long before: every way the fast form
// has of starting a pass from the previous one, pass by pass against the
// reference.
TEST(FastForms, IdenticalPassByPassOnBackwardChains) {
  ScratchDir dir;
  struct Case {
    int n, pctneg, dlextra;
    double rate;
    bool unitdurations;
  };
  const Case cases[] = {{2, 35, 10, 0.01, true},   {3, 35, 10, 0.01, true},  {40, 35, 10, 0.01, true},
                        {120, 35, 10, 0.01, true}, {90, 60, 3, 0.02, false}, {150, 20, 25, 0.005, false}};
  std::mt19937_64 rng(11);
  int number = 0;
  for (const Case &c : cases) {
    number++;
    Instance in;
    in.dur.assign(c.n, 0);
    in.groups.assign(c.n, {});
    for (int i = 1; i < c.n - 1; i++) in.dur[i] = c.unitdurations ? 1 : 1 + static_cast<int>(rng() % 5);
    if (c.n >= 3) {
      in.groups[0].push_back({c.n - 2, 1, 3, 0});
      in.groups[1].push_back({c.n - 1, 1, 3, 0});
      for (int i = 2; i < c.n - 1; i++) in.groups[i].push_back({i - 1, 1, 3, 0});
    } else {
      in.groups[0].push_back({1, 1, 3, 0});
    }
    in.pctneg = c.pctneg;
    in.dlextra = c.dlextra;
    in.rate = c.rate;
    dir.write("D" + std::to_string(number) + ".gpr", filetext(in, rng));
    SCOPED_TRACE("chain of " + std::to_string(c.n) + " activities");
    Outcome ref = runform(true, dir.path(), number, in);
    Outcome fast = runform(false, dir.path(), number, in);
    ASSERT_EQ(ref.status, 1) << ref.readout;
    ASSERT_EQ(ref.verdict, 1);
    ASSERT_EQ(ref.solveout, fast.solveout);
    ASSERT_EQ(ref.nrpass, fast.nrpass);
    ASSERT_EQ(ref.row0, fast.row0);
    ASSERT_TRUE(samebits(ref.npv, fast.npv)) << ref.npv << " / " << fast.npv;
    if (c.n >= 120) {
      EXPECT_GT(ref.nrpass, c.n);
    }
    gpr::rate = in.rate;
    lockstepforms(number, ref.nrpass);
    if (HasFailure()) return;
  }
}

// The search on start times and distances far from any instance, where the
// 32-bit differences s(k) - lp[j][k] of the fast shift step wrap: there the
// fast form falls back to 64-bit slacks and must still find the reference's
// pair. Random trees, cash flows of both signs, one pass per round.
TEST(FastForms, ShiftWithHugeValues) {
  std::mt19937_64 rng(7);
  int shifted = 0;
  for (int round = 0; round < 300; round++) {
    const int n = 3 + static_cast<int>(rng() % 70);
    gpr::nract = n;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) gpr::dist[i][j] = i == j ? 0 : gpr::nolag;
    gpr::initsearch();
    for (int j = 1; j < n; j++) {
      int parent = static_cast<int>(rng() % j);
      gpr::setbit(gpr::tree[parent], j);
      gpr::setbit(gpr::treeparents[j], parent);
    }
    // Every other round draws from a few values only, so that equal slacks
    // (whose ties the order decides) are common.
    const bool few = round % 2 == 1;
    const int starts[] = {0, 5, 1000000000, 1000000005};
    const int lengths[] = {-2000000000, -1999999995, -5, 0, 5, 1000000000};
    for (int x = 0; x < n; x++) {
      gpr::cf[x] = (x == 0 || x == n - 1) ? 0 : static_cast<int>(rng() % 1001) - 600;
      gpr::dur[x] = static_cast<int>(rng() % 10);
      gpr::lp[0][x] = x == 0 ? 0
                      : few  ? starts[rng() % 4]
                             : static_cast<int>(rng() % 2 ? rng() % 1000000000 : rng() % 100);
    }
    for (int i = 1; i < n; i++)
      for (int k = 0; k < n; k++)
        if (i != k) {
          int pick = static_cast<int>(rng() % 4);
          gpr::lp[i][k] = few         ? lengths[rng() % 6]
                          : pick == 0 ? INT32_MIN / 2 - static_cast<int>(rng() % 1000000000)
                          : pick == 1 ? static_cast<int>(rng() % 2000000000) - 1000000000
                                      : -static_cast<int>(rng() % 1000);
        }
    // As in every feasible instance, the pair (j, 0) has a small slack, which
    // bounds every move and keeps the start times inside 32 bits.
    for (int i = 1; i < n; i++) gpr::lp[i][0] = -gpr::lp[0][i] - static_cast<int>(rng() % 6);
    gpr::rate = 1e-12;
    gpr::level = 0;
    SearchState before = savestate(n);
    onepass(true);
    SearchState ref = savestate(n);
    ref.value = gpr::npv;
    if (ref.restarted) shifted++;
    // Both forms of the fast search (up to 64 activities the one-word form
    // runs by default), each from the same state; the one-word form with the
    // row scans of every instruction-set form the processor runs.
    struct Form {
      bool word;
      int scan;
    };
    std::vector<Form> forms = {{false, gpr::closurebaseline}};
    for (int scan : {gpr::closurebaseline, gpr::closureavx2, gpr::closureavx512})
      if (gpr::closureformsupported(scan)) forms.push_back({true, scan});
    const int bestscan = gpr::wordscanform;
    for (const Form &form : forms) {
      SCOPED_TRACE(form.word ? "one-word form, row scans of form " + std::to_string(form.scan) : "general form");
      loadstate(before);
      gpr::resetfastsearch();
      gpr::wordsearch = form.word;
      gpr::wordscanform = form.scan;
      onepass(false);
      gpr::wordsearch = true;
      gpr::wordscanform = bestscan;
      SearchState fast = savestate(n);
      fast.value = gpr::npv;
      ASSERT_TRUE(samebits(ref.value, fast.value)) << "round " << round;
      ASSERT_EQ(ref.row0, fast.row0) << "round " << round;
      ASSERT_EQ(ref.tree, fast.tree) << "round " << round;
      ASSERT_EQ(ref.parents, fast.parents) << "round " << round;
      ASSERT_EQ(ref.subtree, fast.subtree) << "round " << round;
      ASSERT_EQ(ref.visited, fast.visited) << "round " << round;
      ASSERT_EQ(ref.level, fast.level) << "round " << round;
    }
  }
  EXPECT_GE(shifted, 100);
}

// ---------------------------------------------------------------- end to end

void makeinstdir(const ScratchDir &dir) { ASSERT_FALSE(gprtest::builtinfolder(dir).empty()); }

void comparebatch(const std::string &answers, const std::function<void(const ScratchDir &)> &fill) {
  ScratchDir fastdir, refdir;
  for (const ScratchDir *d : {&fastdir, &refdir}) {
    makeinstdir(*d);
    fill(*d);
  }
  ASSERT_EQ(gprtest::runprogram(GPRNPV_BIN, fastdir.path(), answers), 0);
  ASSERT_EQ(gprtest::runprogram(GPRNPV_REF_BIN, refdir.path(), answers), 0);
  std::string fastout = readfile(fastdir.file("output.txt")), refout = readfile(refdir.file("output.txt"));
  ASSERT_FALSE(refout.empty());
  EXPECT_EQ(masktimes(fastout), masktimes(refout));
  EXPECT_EQ(readfile(fastdir.file("info.out")), readfile(refdir.file("info.out")));
  EXPECT_EQ(masktimes(readfile(fastdir.file("stdout.txt"))), masktimes(readfile(refdir.file("stdout.txt"))));
}

TEST(FastForms, ProgramsAgreeOnABatch) {
  Generator gen(99);
  std::vector<std::string> files;
  for (int k = 1; k <= 40; k++) {
    int n = k % 10 == 0 ? gen.uniform(100, 150) : gen.uniform(2, 80);
    files.push_back(filetext(gen.make(n), gen.rng()));
  }
  auto fill = [&files](const ScratchDir &d) {
    for (std::size_t k = 0; k < files.size(); k++)
      if (k != 16) d.write("d:/users/pelken/data/1440/D" + std::to_string(k + 1) + ".gpr", files[k]);
  };
  comparebatch("1\n40\n50\n10\n0.01\n\n", fill);
  comparebatch("1\n40\n80\n0\n0.03\n\n", fill);
}

// The solve times of a results table (its cpu_seconds column) masked.
std::string maskcputimes(const std::string &csv) {
  std::istringstream lines(csv);
  std::string line, masked;
  while (std::getline(lines, line)) {
    std::size_t at = 0;
    for (int field = 0; field < 9 && at != std::string::npos; field++) at = line.find(',', at + 1);
    if (at != std::string::npos) {
      std::size_t end = line.find(',', at + 1);
      if (end != std::string::npos && end > at + 1) line.replace(at + 1, end - at - 1, "#");
    }
    masked += line + "\n";
  }
  return masked;
}

// Every file of the two programs over the fuzz inputs and the generator's
// edge cases, under two settings: the listed pairs' positive cycles, invalid
// data, values at the arithmetic's limits and the .sch layout included.
TEST(FastForms, ProgramsWriteTheSameFilesForTheHardestInputs) {
  ScratchDir inputs;
  const std::vector<std::string> files = gprtest::hardinputs(inputs);
  ASSERT_GT(files.size(), 20u);
  for (const char *settings : {"--negative 50 --offset 0 --rate 0.01", "--negative 80 --offset 7 --rate 0.2"}) {
    SCOPED_TRACE(settings);
    ScratchDir fastdir, refdir;
    std::string written[2][5];
    int side = 0;
    for (const ScratchDir *d : {&fastdir, &refdir}) {
      std::vector<std::string> args = {"--out", d->path(), "--csv", d->file("results.csv"), "--schedules",
                                       d->file("schedules.csv"), "--quiet"};
      std::istringstream words(settings);
      for (std::string w; words >> w;) args.push_back(w);
      args.insert(args.end(), files.begin(), files.end());
      ASSERT_EQ(gprtest::runargs(side == 0 ? GPRNPV_BIN : GPRNPV_REF_BIN, d->path(), args), 0);
      written[side][0] = masktimes(readfile(d->file("output.txt")));
      written[side][1] = readfile(d->file("info.out"));
      written[side][2] = maskcputimes(readfile(d->file("results.csv")));
      written[side][3] = readfile(d->file("schedules.csv"));
      written[side][4] = masktimes(readfile(d->file("stdout.txt")));
      side++;
    }
    ASSERT_NE(written[0][3].find('\n'), written[0][3].size() - 1) << "no schedule at all";
    const char *names[] = {"output.txt", "info.out", "results table", "schedules table", "console"};
    for (int f = 0; f < 5; f++) {
      std::istringstream fast(written[0][f]), ref(written[1][f]);
      std::string a, b;
      for (int line = 1;; line++) {
        const bool more = static_cast<bool>(std::getline(fast, a)) | static_cast<bool>(std::getline(ref, b));
        if (!more) break;
        ASSERT_EQ(a, b) << names[f] << ", line " << line;
        a.clear();
        b.clear();
      }
    }
  }
}

#ifdef GPRGEN_BIN
// The same on instances of the project's generator, some infeasible on purpose.
TEST(FastForms, ProgramsAgreeOnGeneratedBatch) {
  ScratchDir gendir;
  std::string command = std::string(GPRGEN_BIN) + " --quiet --out '" + gendir.path() +
                        "' --first 1 --last 12 --activities 20-150 --density 2.5 --max-share 0.3"
                        " --infeasible-share 0.25 --feasible 5 --seed 4";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto fill = [&gendir](const ScratchDir &d) {
    for (int k = 1; k <= 12; k++) {
      std::string name = "D" + std::to_string(k) + ".gpr";
      d.write("d:/users/pelken/data/1440/" + name, readfile(gendir.file(name)));
    }
  };
  comparebatch("1\n12\n50\n5\n0.01\n\n", fill);
}
#endif

}  // namespace
