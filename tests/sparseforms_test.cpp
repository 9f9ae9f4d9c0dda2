// Proof that the sparse solver forms (arc lists, no n x n table) give exactly
// the dense forms' results, pass by pass.
//
// On every instance both forms start from the same read network. Compared
// are the closure's verdict, its earliest starts (row 0) and latest starts
// (column 0), the initial tree, and then after every pass of the search, each
// form's pass run from the state its own last pass left: the pass's value
// (bits), the start times, the tree's arcs, the visited set, the level and
// whether it moved a block; and at the end the number of passes. The sparse
// shift step's Dijkstra form needs start times that meet every arc; that is
// checked after every pass on the relations themselves, not assumed.
//
// Then the whole solve in both forms (the result line, the passes, the NPV
// bits), and end to end the program's files with every choice of form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bignet.h"
#include "formcorpus.h"
#include "gpr.h"
#include "quiet.h"
#include "platform.h"
#include "sparse.h"
#include "studybatch.h"
#include "testutil.h"

using formcorpus::Generator;
using formcorpus::Group;
using formcorpus::Instance;
using gprtest::masktimes;
using gprtest::samebits;
using gprtest::ScratchDir;

namespace {

using formcorpus::largest;
using formcorpus::nrinstances;

using arclist = std::vector<std::pair<int, int>>;

arclist densetree() {
  arclist arcs;
  const int words = (gpr::nract + 31) / 32;
  for (int i = 0; i < gpr::nract; i++)
    for (int w = 0; w < words; w++)
      for (std::uint32_t bits = gpr::tree[i][w]; bits; bits &= bits - 1)
        arcs.emplace_back(i, 32 * w + __builtin_ctz(bits));
  return arcs;
}

arclist sparsetree() {
  arclist arcs;
  for (int i = 0; i < gpr::nract; i++)
    for (int id = gpr::firstchild[i]; id >= 0; id = gpr::nextchild[id]) arcs.emplace_back(i, gpr::arcto[id]);
  return arcs;
}

// The first relation (as the reader folded it into dist: both directions of
// every listed pair, the dummies' arcs, the deadline arc) that the sparse
// start times violate, as "i->j"; empty where they meet every one.
std::string violatedarc() {
  const int n = gpr::nract;
  const std::vector<int> &s = gpr::sstart;
  auto check = [&](int i, int j) {
    if (i == j || gpr::dist[i][j] <= gpr::nolag) return false;
    return static_cast<long long>(s[j]) - s[i] < gpr::dist[i][j];
  };
  for (int i = 0; i < n; i++) {
    for (int k = 0; k < gpr::nrsucc[i]; k++) {
      const int j = gpr::succ[i][k];
      if (check(i, j)) return std::to_string(i) + "->" + std::to_string(j);
      if (check(j, i)) return std::to_string(j) + "->" + std::to_string(i);
    }
    if (check(0, i)) return "0->" + std::to_string(i);
    if (check(i, n - 1)) return std::to_string(i) + "->end";
  }
  if (check(n - 1, 0)) return "deadline arc";
  return "";
}

// The first arc whose tight mark, in outarcs' order or in inarcs', is not
// what its slack at the sparse start times says, as "i->j"; empty where
// every mark is right.
std::string wrongmark() {
  const std::vector<int> &s = gpr::sstart;
  auto tight = [&](int i, int j, int len) { return static_cast<long long>(s[j]) - s[i] - len == 0; };
  for (int i = 0; i < gpr::nract; i++) {
    std::vector<int> heads;
    for (int x = gpr::outstart[i]; x < gpr::outstart[i + 1]; x++) {
      const gpr::sparsearc &arc = gpr::outarcs[x];
      if (gpr::arctight(x) != tight(i, arc.to, arc.len)) return std::to_string(i) + "->" + std::to_string(arc.to);
      if (gpr::arctight(x)) heads.push_back(arc.to);
    }
    if (gpr::tightheadsof(i) != heads) return "the heads out of " + std::to_string(i);
    for (int y = gpr::instart[i]; y < gpr::instart[i + 1]; y++) {
      const gpr::sparsearc &arc = gpr::inarcs[y];
      if (gpr::inarctight(y) != tight(arc.to, i, arc.len))
        return std::to_string(arc.to) + "->" + std::to_string(i) + " (in)";
    }
  }
  return "";
}

struct Lockstep {
  int verdict = -1;
  int passes = 0;
};

// The network now in the tables, both forms side by side; failures are added
// at the first difference. With corrected, the sparse shift steps take the
// label-correcting form throughout, as they do once start times break an arc.
Lockstep lockstep(const std::string &what, bool corrected) {
  Lockstep out;
  const int n = gpr::nract;
  gpr::startclock = gpr::clockms();
  gpr::initsearch();
  for (int i = 0; i < n; i++)
    if (gpr::dist[i][i] > 0) return out;  // the solve's own check, before either closure
  gpr::ptext = gpr::problemtext();
  int dense, sparse;
  {
    Quiet quiet;  // an infeasible closure reports its outcome; failures below must show
    dense = gpr::closure();
    sparse = gpr::closuresparse();
  }
  out.verdict = dense;
  EXPECT_EQ(dense, sparse) << what << ": closure verdict";
  if (dense != 1 || sparse != 1) return out;
  for (int i = 0; i < n; i++) {
    if (gpr::lp[0][i] != gpr::sstart[i] || -gpr::lp[i][0] != gpr::slate[i]) {
      ADD_FAILURE() << what << ": activity " << i << " starts " << gpr::lp[0][i] << ".." << -gpr::lp[i][0]
                    << " dense, " << gpr::sstart[i] << ".." << gpr::slate[i] << " sparse";
      return out;
    }
  }
  gpr::buildtree();
  gpr::buildtreesparse();
  gpr::keepvaluessparse();
  if (corrected) gpr::startsmeetarcs = false;
  if (densetree() != sparsetree()) {
    ADD_FAILURE() << what << ": initial tree";
    return out;
  }
  const long long negative = gpr::negativeslacks;
  gpr::level = 0;
  for (;;) {
    out.passes++;
    gpr::refforms = false;
    gpr::emptyrow(gpr::visited, gpr::nrbin);
    gpr::level = 0;
    const double dv = gpr::rsearch(0);
    const bool drestart = gpr::restarted;
    const int dlevel = gpr::level;
    gpr::level = 0;
    const double sv = gpr::rsearchsparse(0);
    const bool srestart = gpr::restarted;
    const int slevel = gpr::level;
    std::string differs;
    if (!samebits(dv, sv)) differs += " value";
    if (drestart != srestart) differs += " restart";
    if (dlevel != slevel) differs += " level";
    if (!std::equal(gpr::lp[0], gpr::lp[0] + n, gpr::sstart.begin())) differs += " starts";
    if (densetree() != sparsetree()) differs += " tree";
    for (int x = 0; x < n; x++)
      if (gpr::testbit(gpr::visited, x) != gpr::visitedsparse(x)) {
        differs += " visited";
        break;
      }
    const std::string broken = violatedarc();
    if (!broken.empty()) differs += " (arc " + broken + " violated)";
    const std::string mark = wrongmark();
    if (!mark.empty()) differs += " (tight mark of " + mark + " wrong)";
    if (!differs.empty()) {
      ADD_FAILURE() << what << ": pass " << out.passes << " differs:" << differs;
      return out;
    }
    if (!drestart) break;
    if (out.passes > 2000000) {
      ADD_FAILURE() << what << ": no end of the passes";
      return out;
    }
  }
  EXPECT_EQ(gpr::negativeslacks, negative) << what << ": a shift step met a negative arc slack";
  return out;
}

// The sparse search alone on the network now in the tables, with or without
// copying the moved block's subtrees: the digest of its order of entry and
// kept frames after every pass. Empty for an infeasible network.
std::vector<std::uint64_t> sparsedigests(bool copy, bool corrected) {
  std::vector<std::uint64_t> digests;
  gpr::copysubtrees = copy;
  gpr::startclock = gpr::clockms();
  gpr::initsearch();
  int closed;
  {
    Quiet quiet;
    closed = gpr::closuresparse();
  }
  if (closed == 1) {
    gpr::buildtreesparse();
    gpr::keepvaluessparse();
    if (corrected) gpr::startsmeetarcs = false;
    for (;;) {
      gpr::level = 0;
      gpr::rsearchsparse(0);
      digests.push_back(gpr::passdigest());
      if (!gpr::restarted || digests.size() > 2000000) break;
    }
  }
  gpr::copysubtrees = true;
  return digests;
}

struct Whole {
  std::string text;
  int passes = 0;
  double npv = 0.0;
  std::vector<int> starts;
  arclist tree;
};

// The whole solve of the network now in the tables in one form.
Whole solveas(int form, double rate) {
  Quiet quiet;
  gpr::solverform = form;
  Whole w;
  w.text = masktimes(gprtest::solveread(rate));
  gpr::solverform = gpr::solverauto;
  w.passes = gpr::nrpass;
  w.npv = gpr::npv;
  w.starts.assign(gpr::lp[0], gpr::lp[0] + gpr::nract);
  w.tree = densetree();
  return w;
}

// The arc lists, slot lengths and self-relation verdict the reader staged
// (alsofoldintoarcs) against those read out of dist, and the earliest-start
// pass over the slots against the one over dist; then the same after the
// deadline has moved, as a grid's next offset moves it. Adds a failure at
// the first difference.
void arcsagree(const std::string &what) {
  const int n = gpr::nract;
  struct Lists {
    std::vector<int> outstart, instart;
    std::vector<std::pair<int, int>> out, in;
    bool operator==(const Lists &o) const {
      return outstart == o.outstart && instart == o.instart && out == o.out && in == o.in;
    }
  };
  auto lists = [n] {
    Lists l;
    l.outstart.assign(gpr::outstart.begin(), gpr::outstart.begin() + n + 1);
    l.instart.assign(gpr::instart.begin(), gpr::instart.begin() + n + 1);
    for (int a = 0; a < gpr::outstart[n]; a++) l.out.emplace_back(gpr::outarcs[a].to, gpr::outarcs[a].len);
    for (int a = 0; a < gpr::instart[n]; a++) l.in.emplace_back(gpr::inarcs[a].to, gpr::inarcs[a].len);
    return l;
  };
  // buildarcs reads the cells of the listed pairs and the dummies alone;
  // every cell of dist above nolag off the diagonal must be among them.
  auto scanned = [n] {
    Lists l;
    l.outstart.assign(1, 0);
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++)
        if (j != i && gpr::dist[i][j] > gpr::nolag) l.out.emplace_back(j, gpr::dist[i][j]);
      l.outstart.push_back(static_cast<int>(l.out.size()));
    }
    return l;
  };
  auto fromdist = [&] {
    gpr::foldintoarcs = false;
    gpr::buildarcs();
    gpr::foldintoarcs = true;
    Lists l = lists();
    const Lists all = scanned();
    EXPECT_TRUE(l.outstart == all.outstart && l.out == all.out) << what << ": arcs read out of dist";
    return l;
  };
  // dist holds the dummies' arcs by now: a slot's length raised as they
  // raise it, and the deadline's cell, which replaces the relations', left out.
  for (int i = 0; i < n; i++)
    for (int k = 0; k < gpr::nrsucc[i]; k++) {
      const int j = gpr::succ[i][k];
      if (i == n - 1 && j == 0) continue;
      int len = gpr::slotlen[static_cast<std::size_t>(gpr::succ[i] - gpr::succpool + k)];
      if (i == 0 && j != 0) len = std::max(len, 0);
      if (j == n - 1 && i != n - 1) len = std::max(len, gpr::dur[i]);
      ASSERT_EQ(len, gpr::dist[i][j]) << what << ": slot " << k << " of activity " << i;
    }
  bool diagonal = false;
  for (int i = 0; i < n; i++) diagonal = diagonal || gpr::dist[i][i] > 0;
  ASSERT_EQ(gpr::positiveself, diagonal) << what << ": a positive self-relation";
  const std::vector<int> es(gpr::es, gpr::es + n);
  const bool cycle = gpr::escycle;
  gpr::earlystartarcs();
  ASSERT_EQ(std::vector<int>(gpr::es, gpr::es + n), es) << what << ": earliest starts";
  std::copy(es.begin(), es.end(), gpr::es);
  gpr::escycle = cycle;
  const Lists staged = lists();
  ASSERT_TRUE(staged == fromdist()) << what << ": arc lists";
  // Another deadline, and back (the lists now are those read out of dist,
  // the same as the staged ones).
  for (int extra : {gpr::dlextra + 7, gpr::dlextra}) {
    gpr::dlextra = extra;
    ASSERT_EQ(gpr::placedeadline(), 1) << what;
    const Lists moved = lists();  // the deadline arc changed in place
    ASSERT_TRUE(moved == fromdist()) << what << ": arc lists at the deadline offset " << extra;
  }
}

// Reads the instance text as problem 1 with the settings, then compares the
// forms pass by pass and in the whole solve. The reader stages the arc lists
// as it does for an instance above the dense tables' capacity, and they are
// checked against dist first; the sparse forms then solve from them. Returns the lockstep's figures
// (verdict -1 where the reader rejected it).
Lockstep compare(const std::string &text, int pctneg, int dlextra, double rate, const std::string &what,
                 bool corrected = false) {
  gpr::rate = rate;
  gpr::alsofoldintoarcs = true;
  gprtest::ReadResult r = gprtest::readtext(text, pctneg, dlextra);
  gpr::alsofoldintoarcs = false;
  if (r.status != 1) return {};
  arcsagree(what);
  if (::testing::Test::HasFailure()) return {};
  // The reader's tables stay as they are: the lockstep reads dist and the
  // solve sets its search up from it.
  Lockstep l = lockstep(what, corrected);
  if (::testing::Test::HasFailure()) return l;
  // The entries a pass copies are those it would make, kept frames and all,
  // pass by pass (a later pass that takes one up inside them reads them).
  if (l.verdict == 1) {
    const std::vector<std::uint64_t> copied = sparsedigests(true, corrected), made = sparsedigests(false, corrected);
    EXPECT_EQ(copied.size(), made.size()) << what;
    for (std::size_t p = 0; p < std::min(copied.size(), made.size()); p++)
      if (copied[p] != made[p]) {
        ADD_FAILURE() << what << ": pass " << p + 1 << " copied other entries than it would make";
        break;
      }
  }
  Whole dense = solveas(gpr::solverdense, rate), sparse = solveas(gpr::solversparse, rate);
  EXPECT_EQ(dense.text, sparse.text) << what;
  EXPECT_EQ(dense.passes, sparse.passes) << what;
  EXPECT_TRUE(samebits(dense.npv, sparse.npv)) << what << ": " << dense.npv << " / " << sparse.npv;
  if (l.verdict == 1) {
    EXPECT_EQ(dense.passes, l.passes) << what;
    EXPECT_EQ(dense.starts, sparse.starts) << what;
    EXPECT_EQ(dense.tree, sparse.tree) << what;
  }
  return l;
}

TEST(SparseForms, IdenticalOnTheFormCorpus) {
  Generator gen(20261219, largest);
  int feasible = 0, infeasible = 0, passes = 0;
  for (int number = 1; number <= nrinstances; number++) {
    const int n = gen.size();
    Instance in = gen.make(n);
    const std::string text = formcorpus::filetext(in, gen.rng());
    // Every fourth instance with the shift step's label-correcting form.
    Lockstep l = compare(text, in.pctneg, in.dlextra, in.rate,
                         "instance " + std::to_string(number) + " of " + std::to_string(n) + " activities",
                         number % 4 == 0);
    if (HasFailure()) return;
    if (l.verdict == 1) {
      feasible++;
      passes += l.passes;
    } else if (l.verdict == 0) {
      infeasible++;
    }
  }
  std::printf("%d instances: %d feasible with %d passes in all, %d infeasible\n", nrinstances, feasible, passes,
              infeasible);
  EXPECT_GE(feasible, nrinstances / 3);
  EXPECT_GE(infeasible, nrinstances / 20);
}

// Small networks that each hold one thing the forms must agree on.
TEST(SparseForms, IdenticalOnChosenNetworks) {
  using gprtest::Relation;
  struct Case {
    const char *what;
    std::vector<int> durations;
    std::vector<Relation> relations;
    int dlextra;
    bool feasible;
  };
  // Activities 0 and 5 are the dummies of six; type 1 minimal, 2 maximal;
  // kind 1 SS, 2 SF, 3 FS, 4 FF.
  const std::vector<int> d6 = {0, 3, 2, 4, 1, 0};
  auto chain = [](std::vector<Relation> extra) {
    std::vector<Relation> r = {{0, 1, 1, 3, 0}, {0, 2, 1, 3, 0}, {1, 3, 1, 3, 1}, {2, 4, 1, 3, 0},
                               {3, 5, 1, 3, 0}, {4, 5, 1, 3, 0}};
    r.insert(r.end(), extra.begin(), extra.end());
    return r;
  };
  // Activity 2 ahead of sixteen successors 3 to 18 that activity 1 holds
  // back together: a move of 2 later makes all sixteen of its arcs tight at
  // once, more than an activity's slot of tight heads holds.
  auto fan = [] {
    std::vector<Relation> r = {{0, 1, 1, 3, 0}, {0, 2, 1, 3, 0}};
    for (int s = 3; s <= 18; s++) {
      r.push_back({1, s, 1, 3, 0});
      r.push_back({2, s, 1, 3, 0});
      r.push_back({s, 19, 1, 3, 0});
    }
    return r;
  };
  std::vector<int> fandurations(20, 1);
  fandurations[0] = fandurations[19] = 0;
  fandurations[1] = 10;
  const Case cases[] = {
      {"every minimal kind", d6, chain({{1, 2, 1, 1, 2}, {1, 4, 1, 2, 3}, {2, 3, 1, 4, 1}}), 5, true},
      {"every maximal kind", d6, chain({{1, 2, 2, 1, 9}, {1, 4, 2, 2, 12}, {2, 3, 2, 3, 8}, {1, 3, 2, 4, 9}}), 5,
       true},
      {"a zero-length cycle of a minimal and a maximal lag", d6, chain({{1, 2, 1, 1, 2}, {1, 2, 2, 1, 2}}), 5, true},
      {"maximal lags at their limit throughout", d6, chain({{1, 3, 2, 3, 1}, {2, 4, 2, 3, 0}}), 0, true},
      {"a positive cycle of listed pairs", d6, chain({{3, 1, 1, 1, 2}}), 5, false},
      {"a maximal lag below the minimal path", d6, chain({{1, 3, 2, 1, 2}}), 5, false},
      {"a deadline below the critical path", d6, chain({}), -2, false},
      {"two activities", {0, 0}, {{0, 1, 1, 3, 0}}, 3, true},
      {"dummies with durations", {4, 3, 2, 4, 1, 2}, chain({{0, 5, 2, 1, 30}}), 5, true},
      {"sixteen arcs out of one activity tight at once", fandurations, fan(), 5, true},
  };
  for (const Case &c : cases)
    for (int pctneg : {0, 50, 100}) {
      Lockstep l = compare(gprtest::instancetext(c.durations, c.relations), pctneg, c.dlextra, 0.05,
                           std::string(c.what) + ", " + std::to_string(pctneg) + "% negative");
      EXPECT_EQ(l.verdict == 1, c.feasible) << c.what;
      if (HasFailure()) return;
    }
}

// The chain numbered backwards (the passes grow as the square of its size,
// every one taken up from the one before far from its start), and networks
// of the public set's shape (about 15 relations per activity), dense for the
// arc lists; some with a search tolerance other than the default.
TEST(SparseForms, IdenticalOnChainsAndDenseNetworks) {
  struct Case {
    int n;
    double density;  // 0: the backward chain
    unsigned seed;
    int dlextra;
    double tolerance;  // the search's: a block moves when worth less than -tolerance
  };
  const Case cases[] = {{150, 0, 0, 10, gpr::defaulttolerance}, {400, 0, 0, 3, gpr::defaulttolerance},
                        {400, 0, 0, 3, 0.05},                    {300, 12.0, 1, 10, gpr::defaulttolerance},
                        {500, 15.0, 2, 0, gpr::defaulttolerance}, {500, 15.0, 3, 40, 1e-9}};
  for (const Case &c : cases) {
    const std::string text = c.density == 0 ? gprtest::chaintext(c.n) : gprtest::bignetwork(c.n, c.density, c.seed);
    const std::string what = (c.density == 0 ? "backward chain of " : "dense network of ") + std::to_string(c.n) +
                             ", tolerance " + std::to_string(c.tolerance);
    gpr::tolerance = c.tolerance;
    Lockstep l = compare(text, 50, c.dlextra, 0.01, what);
    gpr::tolerance = gpr::defaulttolerance;
    EXPECT_EQ(l.verdict, 1) << what;
    if (c.density == 0) {
      EXPECT_GT(l.passes, c.n) << what;
    }
    if (HasFailure()) return;
  }
}

// Above the default capacity, against the dense form with a raised capacity.
TEST(SparseForms, IdenticalAboveAThousandActivities) {
  ASSERT_TRUE(gpr::allocatetables(2600));
  struct Case {
    int n;
    double density;
    unsigned seed;
  };
  const Case cases[] = {{1500, 2.25, 5}, {2500, 3.0, 6}};
  for (const Case &c : cases) {
    Lockstep l = compare(gprtest::bignetwork(c.n, c.density, c.seed), 50, 10, 0.01, "network of " + std::to_string(c.n));
    EXPECT_EQ(l.verdict, 1);
    if (HasFailure()) break;
  }
  ASSERT_TRUE(gpr::allocatetables(gpr::defaultmaxact));
}

// End to end: the program's files are the same with every choice of form,
// over a batch with every outcome but the time limit's (optimal,
// infeasible, not found, invalid, too many activities), whose slow chain
// one form may solve within a limit and the other not.
TEST(SparseForms, TheChoiceOfFormChangesNoFile) {
  ScratchDir dir;
  gprtest::makestudy(dir);
  std::vector<gprtest::Results> got;
  for (const char *form : {"dense", "sparse", "auto"}) {
    const std::string out = std::string("out_") + form;
    const std::string options = "--first 1 --last 14 --dir inst " + gprtest::studysettings + " --out " + out +
                                " --csv results.csv --schedules schedules.csv --solver " + form;
    ASSERT_EQ(gprtest::gprnpv(dir, options), 0) << form;
    got.push_back(gprtest::results(dir.file(out)));
  }
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0], got[2]);
  EXPECT_NE(got[0].schedules.find(",in\n"), std::string::npos);
  EXPECT_NE(gprtest::gprnpv(dir, "--first 1 --last 1 --dir inst " + gprtest::studysettings + " --solver fast"), 0);
}

}  // namespace

namespace {

// Above the dense tables' capacity the network is read into the arc lists
// alone, and a grid's next deadline offset moves only the deadline arc: each
// setting's files are those of a single run at it.
TEST(SparseForms, AGridAboveTheDenseCapacityIsItsSingleRuns) {
  ScratchDir dir;
  const int n = gpr::densecapacity + 100;
  dir.write("D1.gpr", gprtest::bignetwork(n, 2.25, 7));
  dir.write("D2.gpr", gprtest::bignetwork(n, 6.0, 8));
  const std::string common =
      "--first 1 --last 2 --dir . --negative 50 --rate 0.01 --max-activities " + std::to_string(n);
  ASSERT_EQ(gprtest::gprnpv(dir, common + " --offset 0,12 --out grid"), 0);
  for (const char *offset : {"0", "12"}) {
    SCOPED_TRACE(std::string("offset ") + offset);
    const std::string single = std::string("single") + offset;
    ASSERT_EQ(gprtest::gprnpv(dir, common + " --offset " + offset + " --out " + single), 0);
    const std::string setting = dir.file(std::string("grid/neg50_off") + offset + "_rate0.01");
    EXPECT_EQ(masktimes(gprtest::readfile(setting + "/output.txt")),
              masktimes(gprtest::readfile(dir.file(single + "/output.txt"))));
    EXPECT_EQ(gprtest::readfile(setting + "/info.out"), gprtest::readfile(dir.file(single + "/info.out")));
  }
}

}  // namespace
