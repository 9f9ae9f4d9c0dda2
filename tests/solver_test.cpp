// The solver: closure examples, the search example, the driver's edge cases
// and an independent check of optimality by enumeration of all schedules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "gpr.h"
#include "platform.h"
#include "npvcheck.h"
#include "testutil.h"

using gprtest::instancetext;
using gprtest::readtext;
using gprtest::Relation;

namespace {

// Runs initsearch and the closure of the chosen form on the instance just read.
int closurewith(bool ref) {
  gpr::refforms = ref;
  gpr::startclock = gpr::clockms();
  gpr::initsearch();
  int verdict = gpr::closure();
  gpr::refforms = false;
  return verdict;
}

class BothForms : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Closure, BothForms, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "reference" : "fast");
                         });

TEST_P(BothForms, ChainCloses) {
  std::vector<Relation> chain = {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}, {2, 3, 1, 3, 0}};
  ASSERT_EQ(readtext(instancetext({0, 3, 4, 0}, chain), 50, 2).status, 1);
  ASSERT_EQ(closurewith(GetParam()), 1);
  EXPECT_EQ(std::vector<int>(gpr::lp[0], gpr::lp[0] + 4), (std::vector<int>{0, 0, 3, 7}));
  EXPECT_EQ(gpr::lp[3][0], -9);
  EXPECT_EQ(gpr::lp[1][0], -2);
  EXPECT_EQ(gpr::lp[2][1], -5);
  for (int i = 0; i < 4; i++) EXPECT_EQ(gpr::lp[i][i], 0);
  // The reference's sweeps raise entries in place; the third changes nothing.
  if (GetParam()) {
    EXPECT_EQ(gpr::nrsweeps, 3);
  }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 4; k++) EXPECT_GE(gpr::lp[i][j], gpr::lp[i][k] + gpr::lp[k][j]);
}

TEST_P(BothForms, Verdicts) {
  struct Case {
    const char *what;
    std::vector<int> durations;
    std::vector<Relation> relations;
    int dlextra;
    int feasible;
  };
  const std::vector<Relation> chain = {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}, {2, 3, 1, 3, 0}};
  const std::vector<Relation> sslags5 = {{0, 1, 1, 3, 0}, {1, 2, 1, 1, 5}, {1, 2, 2, 1, 5}, {2, 3, 1, 3, 0}};
  const std::vector<Relation> sslags3 = {{0, 1, 1, 3, 0}, {1, 2, 1, 1, 5}, {1, 2, 2, 1, 3}, {2, 3, 1, 3, 0}};
  const Case cases[] = {
      {"chain, offset -1", {0, 3, 4, 0}, chain, -1, 0},
      {"minimal and maximal SS lag of 5", {0, 3, 4, 0}, sslags5, 2, 1},
      {"maximal SS lag of 3 below the minimal 5", {0, 3, 4, 0}, sslags3, 2, 0},
      {"two dummies, offset 0", {0, 0}, {{0, 1, 1, 1, 0}}, 0, 1},
      {"two dummies, offset -1", {0, 0}, {{0, 1, 1, 1, 0}}, -1, 0},
      {"activity without successor completes after the critical path",
       {0, 2, 9, 0},
       {{0, 1, 1, 3, 0}, {0, 2, 1, 3, 0}, {1, 3, 1, 3, 0}},
       0,
       0},
      {"positive cycle among listed pairs",
       {0, 1, 1, 0},
       {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 2}, {2, 1, 1, 1, -1}, {2, 3, 1, 3, 0}},
       50,
       0},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(readtext(instancetext(c.durations, c.relations), 50, c.dlextra).status, 1) << c.what;
    EXPECT_EQ(closurewith(GetParam()), c.feasible) << c.what;
  }
  // The deadline 6 below the critical path 7 turns the start dummy's diagonal
  // cell positive in the first sweep.
  ASSERT_EQ(readtext(instancetext({0, 3, 4, 0}, chain), 50, -1).status, 1);
  ASSERT_EQ(closurewith(GetParam()), 0);
  if (GetParam()) {
    EXPECT_EQ(gpr::nrsweeps, 1);
  }
  ASSERT_EQ(readtext(instancetext({0, 3, 4, 0}, sslags5), 50, 2).status, 1);
  ASSERT_EQ(closurewith(GetParam()), 1);
  EXPECT_EQ(gpr::lp[1][2], 5);
  EXPECT_EQ(gpr::lp[2][1], -5);
}

TEST(Closure, WordsPerRow) {
  const int counts[][2] = {{2, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {1000, 32}};
  for (const auto &c : counts) {
    gpr::nract = c[0];
    gpr::initsearch();
    EXPECT_EQ(gpr::nrbin, c[1]) << c[0] << " activities";
  }
}

// ---------------------------------------------------------------- search and driver

struct Solved {
  std::string line;
  std::vector<int> starts;
};

Solved solvewith(bool ref, double rate) {
  gpr::refforms = ref;
  Solved s;
  s.line = gprtest::masktimes(gprtest::solveread(rate));
  s.starts.assign(gpr::lp[0], gpr::lp[0] + gpr::nract);
  gpr::refforms = false;
  return s;
}

TEST_P(BothForms, SearchExampleMovesTheNegativeBlock) {
  ASSERT_EQ(readtext(instancetext({0, 2, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}}), 50, 5).status, 1);
  ASSERT_EQ(gpr::deadline, 7);
  gpr::cf[1] = -100;
  Solved s = solvewith(GetParam(), 0.01);
  EXPECT_EQ(gpr::nrpass, 2);
  EXPECT_DOUBLE_EQ(gpr::npv, -100 * std::exp(-0.07));
  EXPECT_EQ(s.starts, (std::vector<int>{0, 5, 7}));
  EXPECT_TRUE(gpr::testbit(gpr::tree[1], 0)) << "the binding arc 1->0";
  EXPECT_FALSE(gpr::testbit(gpr::tree[0], 1)) << "the arc 0->1 is gone";
  EXPECT_EQ(s.line, "\n    1     2   -93.24      #.####");
}

// A block is moved only when it is worth less than -0.00001: a value just
// above stays where it is, one just below moves to the deadline.
TEST_P(BothForms, RejectionThreshold) {
  const struct {
    double value;  // of activity 1 at its earliest completion, time 1
    int passes, start;
  } cases[] = {{-0.0000099, 1, 0}, {-0.0000101, 2, 5}, {-0.5, 2, 5}, {0.5, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(readtext(instancetext({0, 1, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}}), 50, 5).status, 1);
    ASSERT_EQ(gpr::deadline, 6);
    gpr::cf[1] = c.value < 0 ? -1 : 1;
    const double rate = -std::log(std::fabs(c.value));
    Solved s = solvewith(GetParam(), rate);
    EXPECT_EQ(gpr::nrpass, c.passes);
    EXPECT_EQ(s.starts[1], c.start);
  }
}

// Activities 1 and 2 start together (a minimal and a maximal SS lag of 0)
// and form the rejected block; both are 5 time units from the deadline, so
// the pairs (1, 0) and (2, 0) tie, and the binding arc must come from the
// smaller activity number.
TEST_P(BothForms, ShiftTieGoesToTheSmallestMember) {
  std::vector<Relation> rel = {{0, 1, 1, 3, 0}, {1, 2, 1, 1, 0}, {1, 2, 2, 1, 0}, {1, 3, 1, 3, 0}, {2, 3, 1, 3, 0}};
  ASSERT_EQ(readtext(instancetext({0, 1, 1, 0}, rel), 50, 5).status, 1);
  gpr::cf[1] = -100;
  gpr::cf[2] = 1;
  Solved s = solvewith(GetParam(), 0.01);
  EXPECT_EQ(gpr::nrpass, 2);
  EXPECT_EQ(s.starts, (std::vector<int>{0, 5, 5, 6}));
  EXPECT_TRUE(gpr::testbit(gpr::tree[1], 0)) << "the binding arc 1->0";
  EXPECT_FALSE(gpr::testbit(gpr::tree[2], 0)) << "no arc 2->0";
  EXPECT_FALSE(gpr::testbit(gpr::tree[0], 1)) << "the arc 0->1 is gone";
}

// A block can be worth exactly the value that signals a restart (here an
// activity completing at time 0, where its factor is 1). It must be moved like
// any negative block, not taken for a restart, which would repeat the same
// pass forever; the solve runs in a child process with an alarm to catch that.
//
// Exits 0 when the solve moved activity 1 to the deadline in two passes.
void solverestartvalue(bool ref) {
  alarm(20);
  Solved s = solvewith(ref, 0.01);
  bool ok = gpr::nrpass == 2 && s.starts == std::vector<int>{0, 5, 5} && gpr::npv == -999999 * std::exp(-0.05);
  std::exit(ok ? 0 : 1);
}

TEST_P(BothForms, BlockWorthTheRestartValueIsMoved) {
  ASSERT_EQ(readtext(instancetext({0, 0, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}}), 50, 5).status, 1);
  gpr::cf[1] = -999999;
  EXPECT_EXIT(solverestartvalue(GetParam()), ::testing::ExitedWithCode(0), "");
}

TEST_P(BothForms, DriverEdgeCases) {
  // Only the two dummies: one pass, NPV 0.
  ASSERT_EQ(readtext(instancetext({0, 0}, {{0, 1, 1, 1, 0}}), 50, 3).status, 1);
  EXPECT_EQ(solvewith(GetParam(), 0.01).line, "\n    1     1     0.00      #.####");

  // Positive cash flows only: the first pass moves nothing, the schedule stays earliest.
  std::vector<Relation> rel = {{0, 1, 1, 3, 0}, {0, 2, 1, 3, 0}, {1, 3, 1, 3, 0}, {2, 3, 1, 3, 0}};
  ASSERT_EQ(readtext(instancetext({0, 2, 3, 0}, rel), 0, 4).status, 1);
  Solved s = solvewith(GetParam(), 0.05);
  EXPECT_EQ(gpr::nrpass, 1);
  EXPECT_EQ(s.starts, (std::vector<int>{0, 0, 0, 3}));

  // A positive self-relation is infeasible although the closure's diagonal is 0.
  std::vector<Relation> self = {{0, 1, 1, 3, 0}, {1, 1, 1, 1, 1}, {1, 2, 1, 3, 0}};
  ASSERT_EQ(readtext(instancetext({0, 2, 0}, self), 50, 9).status, 1);
  EXPECT_EQ(solvewith(GetParam(), 0.01).line, "\n    1     3 infeas. #.###");
  // A self-relation that asks nothing (a maximal lag of 0) is harmless.
  std::vector<Relation> harmless = {{0, 1, 1, 3, 0}, {1, 1, 2, 1, 0}, {1, 2, 1, 3, 0}};
  ASSERT_EQ(readtext(instancetext({0, 2, 0}, harmless), 50, 9).status, 1);
  EXPECT_EQ(solvewith(GetParam(), 0.01).line.find("infeas"), std::string::npos);
}

// ---------------------------------------------------------------- optimality

// A random network of up to five real activities with every kind of relation,
// in both directions, maximal lags included.
std::string randominstance(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int real = pick(1, 5);
  int n = real + 2;
  std::vector<int> durations(n, 0);
  for (int i = 1; i <= real; i++) durations[i] = pick(0, 3);
  std::vector<Relation> rel;
  for (int i = 1; i <= real; i++) {
    if (pick(0, 2) > 0) rel.push_back({0, i, 1, pick(1, 4), pick(0, 2)});
    if (pick(0, 3) > 0 || i == real) rel.push_back({i, n - 1, 1, 3, 0});
  }
  int extra = pick(0, 2 * real);
  for (int e = 0; e < extra; e++) {
    int i = pick(1, real), j = pick(1, real);
    if (i == j) continue;
    rel.push_back({i, j, pick(0, 3) == 0 ? 2 : 1, pick(1, 4), pick(-2, 4)});
  }
  return instancetext(durations, rel);
}

// Best NPV over every integer schedule that meets all constraints of dist
// (relations, dummy arcs and the deadline arc), or -inf if there is none.
// Every feasible start lies in 0..deadline.
double bestbyenumeration(double rate) {
  const int n = gpr::nract;
  std::vector<int> s(n, 0);
  double best = -INFINITY;
  // Assign starts in activity order, checking each constraint once both ends are set.
  std::function<void(int)> assign = [&](int x) {
    if (x == n) {
      double v = 0.0;
      for (int i = 1; i < n; i++) v += gpr::cf[i] * std::exp(-rate * (s[i] + gpr::dur[i]));
      best = std::max(best, v);
      return;
    }
    for (int t = (x == 0 ? 0 : 0); t <= (x == 0 ? 0 : gpr::deadline); t++) {
      s[x] = t;
      bool ok = true;
      for (int y = 0; y <= x && ok; y++)
        ok = s[x] - s[y] >= gpr::dist[y][x] && s[y] - s[x] >= gpr::dist[x][y];
      if (ok) assign(x + 1);
    }
  };
  if (gpr::deadline >= 0) assign(0);
  return best;
}

TEST(Optimality, SearchFindsTheBestScheduleOnSmallNetworks) {
  std::mt19937 rng(20261218);
  int feasible = 0, infeasible = 0;
  for (int round = 0; round < 400; round++) {
    std::string text = randominstance(rng);
    int pctneg = std::uniform_int_distribution<int>(20, 80)(rng);
    int dlextra = std::uniform_int_distribution<int>(0, 4)(rng);
    double rate = round % 2 ? 0.01 : 0.1;
    ASSERT_EQ(readtext(text, pctneg, dlextra).status, 1) << text;
    // dist is final once the instance is read; keep it for the constraint check.
    const int n = gpr::nract;
    double best = bestbyenumeration(rate);
    // The time-indexed closure, which checks the sample corpus, must agree with the enumeration.
    gprtest::ClosureOptimum byclosure = gprtest::optimumbyclosure(rate);
    EXPECT_EQ(byclosure.feasible, best != -INFINITY) << text;
    if (byclosure.feasible) {
      EXPECT_NEAR(byclosure.npv, best, 1e-9) << text;
    }
    Solved ref = solvewith(true, rate);
    double refnpv = gpr::npv;
    int refpasses = gpr::nrpass;
    Solved fast = solvewith(false, rate);
    EXPECT_EQ(ref.line, fast.line) << text;
    if (best == -INFINITY) {
      infeasible++;
      EXPECT_NE(fast.line.find("infeas."), std::string::npos) << text;
      continue;
    }
    feasible++;
    ASSERT_EQ(fast.line.find("infeas."), std::string::npos) << text;
    EXPECT_EQ(ref.starts, fast.starts) << text;
    EXPECT_EQ(refpasses, gpr::nrpass) << text;
    EXPECT_EQ(refnpv, gpr::npv) << text;
    EXPECT_NEAR(gpr::npv, best, 1e-9) << text << " rate " << rate << " pctneg " << pctneg;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        EXPECT_GE(fast.starts[j] - fast.starts[i], gpr::dist[i][j]) << text << " constraint " << i << "->" << j;
  }
  // The random networks must exercise both outcomes.
  EXPECT_GT(feasible, 100);
  EXPECT_GT(infeasible, 10);
}

}  // namespace
