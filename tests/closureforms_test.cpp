// The fast closure in every instruction-set form this processor runs and on
// any number of threads against the reference closure: the verdict and, for
// a network without a positive cycle, the whole matrix. And the solve with
// the closure on one and on several threads at a size where the run's
// default takes all cores: result line, passes, start times and NPV bits.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bignet.h"
#include "gpr.h"
#include "platform.h"
#include "quiet.h"
#include "testutil.h"

using gprtest::bignetwork;
using gprtest::readtext;

namespace {

std::vector<int> matrix(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; i++) v.insert(v.end(), gpr::lp[i], gpr::lp[i] + n);
  return v;
}

void setmatrix(const std::vector<int> &v, int n) {
  for (int i = 0; i < n; i++) std::copy(v.begin() + static_cast<std::ptrdiff_t>(i) * n,
                                        v.begin() + static_cast<std::ptrdiff_t>(i + 1) * n, gpr::lp[i]);
}

int referenceclosure() {
  gpr::startclock = gpr::clockms();
  int verdict = gpr::closureref();
  return verdict;
}

struct Form {
  int form;
  const char *name;
};
const Form forms[] = {{gpr::closurebaseline, "baseline"}, {gpr::closureavx2, "avx2"}, {gpr::closureavx512, "avx512"}};

TEST(ClosureForms, EveryFormAndThreadCountMatchesTheReference) {
  Quiet quiet;
  std::mt19937 rng(31);
  int tried = 0, infeasible = 0;
  for (int round = 0; round < 60; round++) {
    // Sizes around the group of eight and its remainders, then larger ones.
    const int n = round < 40 ? 2 + round : 40 + static_cast<int>(rng() % 260);
    const bool contradiction = rng() % 3 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " activities");
    ASSERT_EQ(readtext(bignetwork(n, 1.0 + rng() % 4, rng(), contradiction), 50, 5).status, 1);
    gpr::initsearch();
    const std::vector<int> start = matrix(n);
    const int verdict = referenceclosure();
    const std::vector<int> closed = matrix(n);
    if (!verdict) infeasible++;
    for (const Form &f : forms) {
      if (!gpr::closureformsupported(f.form)) continue;
      for (int threads : {1, 2, 3, 5, 8}) {
        setmatrix(start, n);
        ASSERT_EQ(gpr::closurecoreform(f.form, n, threads), verdict) << f.name << ", " << threads << " threads";
        if (verdict) {
          ASSERT_EQ(matrix(n), closed) << f.name << ", " << threads << " threads";
        }
        tried++;
      }
    }
  }
  EXPECT_GE(infeasible, 10);
  EXPECT_GT(tried, 0);
}

// Dense matrices of the longest lags the reader takes, most with positive
// cycles along which entries grow towards maxpath within a few pivots: every
// form must stop on them with the reference's verdict and without leaving
// 32 bits (the sanitizer build checks the latter).
TEST(ClosureForms, LongLagsStopInsideThirtyTwoBits) {
  Quiet quiet;
  std::mt19937 rng(5);
  int infeasible = 0;
  for (int round = 0; round < 40; round++) {
    const int n = 9 + static_cast<int>(rng() % 110);
    const int share = static_cast<int>(rng() % 100);  // percent of pairs with a lag
    const int positive = static_cast<int>(rng() % 4);   // from rarely to mostly positive lags
    gpr::nract = n;
    std::vector<int> start(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        int &cell = start[static_cast<std::size_t>(i) * n + j];
        if (i == j) cell = 0;
        else if (static_cast<int>(rng() % 100) >= share) cell = gpr::nolag;
        else if (static_cast<int>(rng() % 4) < positive) cell = static_cast<int>(rng() % (3 * gpr::maxtime + 1));
        else cell = -static_cast<int>(rng() % (3 * gpr::maxtime + 1));
      }
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " activities");
    setmatrix(start, n);
    const int verdict = referenceclosure();
    const std::vector<int> closed = matrix(n);
    if (!verdict) infeasible++;
    for (const Form &f : forms) {
      if (!gpr::closureformsupported(f.form)) continue;
      for (int threads : {1, 3}) {
        setmatrix(start, n);
        ASSERT_EQ(gpr::closurecoreform(f.form, n, threads), verdict) << f.name << ", " << threads << " threads";
        if (verdict) {
          ASSERT_EQ(matrix(n), closed) << f.name << ", " << threads << " threads";
        }
      }
    }
  }
  EXPECT_GE(infeasible, 10);
  EXPECT_LE(infeasible, 36);
}

// The forms this processor runs, as the program picks them.
TEST(ClosureForms, BestFormIsOneTheProcessorRuns) {
  EXPECT_TRUE(gpr::closureformsupported(gpr::closurebaseline));
  EXPECT_TRUE(gpr::closureformsupported(gpr::closurebestform()));
  if (gpr::closureformsupported(gpr::closureavx512)) {
    EXPECT_EQ(gpr::closurebestform(), gpr::closureavx512);
  }
  EXPECT_FALSE(gpr::closureformsupported(7));
}

TEST(ClosureForms, ThreadsPerInstance) {
  // The CPUs this process may run on (a run under taskset has fewer than the machine).
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int cores = CPU_COUNT(&set);
  struct Case {
    int setting, n, threads;
  };
  const Case cases[] = {
      {0, 400, 1}, {0, 50, 1}, {0, 1001, std::min(cores, 1001 / 16)}, {0, 5000, std::min(cores, 256)},
      // Between 400 and 1000 activities one thread per 56, where that makes four or more.
      {0, 1000, cores >= 4 ? std::min(cores, 17) : 1}, {0, 450, cores >= 8 ? 8 : cores >= 4 ? cores : 1},
      {1, 5000, 1}, {3, 50, 3},  {3, 20, 1},                             {100000, 5000, 256},
      {-4, 2000, std::min(cores, 125)},
  };
  const int saved = gpr::closurethreads;
  for (const Case &c : cases) {
    gpr::closurethreads = c.setting;
    EXPECT_EQ(gpr::closurethreadsfor(c.n), c.threads) << "setting " << c.setting << ", " << c.n << " activities";
  }
  // A parallel run's workers share the CPUs by default; a setting is taken as it is.
  const int savedjobs = gpr::jobs;
  for (int jobs : {2, 4, cores, 2 * cores}) {
    gpr::jobs = jobs;
    gpr::closurethreads = 0;
    EXPECT_EQ(gpr::closurethreadsfor(5000), std::max(1, std::min(cores / jobs, 256))) << jobs << " jobs";
    gpr::closurethreads = 3;
    EXPECT_EQ(gpr::closurethreadsfor(5000), 3) << jobs << " jobs";
  }
  gpr::jobs = savedjobs;
  gpr::closurethreads = saved;
}

struct Solved {
  std::string line;  // the result line without its time
  int nrpass = 0;
  double npv = 0.0;
  std::vector<int> lp;
};

Solved solvewith(int threads, const std::string &text) {
  Quiet quiet;
  Solved s;
  gpr::closurethreads = threads;
  EXPECT_EQ(readtext(text, 45, 10).status, 1);
  std::string out = gprtest::solveread(0.01);
  s.line = out.substr(0, out.find_last_of(' '));
  s.line = s.line.substr(0, s.line.find_last_not_of(' ') + 1);
  s.nrpass = gpr::nrpass;
  s.npv = gpr::npv;
  s.lp = matrix(gpr::nract);
  gpr::closurethreads = 0;
  return s;
}

// Above 1000 activities, where the default closure runs on all cores.
TEST(ClosureForms, SolveIsTheSameOnAnyNumberOfThreads) {
  const int n = 1100;
  ASSERT_TRUE(gpr::allocatetables(n));
  for (bool contradiction : {false, true}) {
    SCOPED_TRACE(contradiction ? "with a positive cycle" : "feasible");
    const std::string text = bignetwork(n, 3.0, 77, contradiction);
    const Solved one = solvewith(1, text);
    EXPECT_EQ(one.line.find("infeas.") != std::string::npos, contradiction) << one.line;
    for (int threads : {0, 2, 7}) {
      const Solved many = solvewith(threads, text);
      EXPECT_EQ(many.line, one.line) << threads << " threads";
      if (contradiction) continue;
      EXPECT_EQ(many.nrpass, one.nrpass) << threads << " threads";
      EXPECT_EQ(std::memcmp(&many.npv, &one.npv, sizeof one.npv), 0) << threads << " threads";
      EXPECT_EQ(many.lp, one.lp) << threads << " threads";
    }
  }
  ASSERT_TRUE(gpr::allocatetables(gpr::defaultmaxact));
}

}  // namespace
