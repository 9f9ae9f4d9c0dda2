// --time-limit bounds the whole problem, its reading and earliest-start pass
// included, and counts the CPU time of the one thread that solves, so the
// closure's helper threads cannot change a verdict.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

// An instance of n activities (both dummies included) in the program's
// layout: every real activity has a minimal start-to-start lag of 0 to every
// later one, and activities 1 and 2 hold a positive cycle (lag 1 from 1 to 2,
// lag 0 back). Each turn of the cycle raises activity 1 by one unit, and with
// it all later activities, so the earliest-start pass needs about n turns of
// n * n / 2 relations before it can see the cycle.
std::string densecycle(int n) {
  std::string text = std::to_string(n) + " 0\n0 1 2 1 1 0\n";
  for (int i = 1; i < n - 1; i++) {
    std::string rels;
    int count = 0;
    auto add = [&](int j, int lag) {
      rels += " " + std::to_string(j + 1) + " 1 1 " + std::to_string(lag);
      count++;
    };
    for (int j = i + 1; j < n - 1; j++) add(j, i == 1 && j == 2 ? 1 : 0);
    if (i == 2) add(1, 0);
    text += "1 " + std::to_string(count) + rels + "\n";
  }
  return text + "0 0\n";
}

// A chain of n activities: in the dense form its closure, of n^3 steps, is
// nearly all of its solve, and the only part that runs on several threads.
std::string chain(int n) {
  std::string text = std::to_string(n) + " 0\n";
  for (int i = 0; i < n; i++)
    text += std::to_string(i > 0 && i < n - 1 ? 1 : 0) + (i < n - 1 ? " 1 " + std::to_string(i + 2) + " 1 1 1\n" : " 0\n");
  return text;
}

// The results table's row of problem 1, split into its fields.
std::vector<std::string> row(const std::string &table) {
  std::string line = table.substr(table.find('\n') + 1);
  line = line.substr(0, line.find('\n'));
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    std::size_t comma = line.find(',', at);
    fields.push_back(line.substr(at, comma - at));
    if (comma == std::string::npos) return fields;
    at = comma + 1;
  }
}

// Without the limit around its earliest-start pass, this instance takes
// near a CPU second before it is found infeasible in no solve time at all.
TEST(TimeLimit, BoundsTheEarliestStartPassOfADenseCycle) {
  ScratchDir dir;
  dir.write("cycle.gpr", densecycle(1000));
  for (const char *binary : {GPRNPV_BIN, GPRNPV_REF_BIN}) {
    SCOPED_TRACE(binary);
    ASSERT_EQ(gprtest::runargs(binary, dir.path(),
                               {"--negative", "50", "--offset", "5", "--rate", "0.01", "--time-limit", "0.05", "--csv",
                                "r.csv", "cycle.gpr"},
                               "", 120),
              0);
    EXPECT_EQ(gprtest::masktimes(readfile(dir.file("output.txt"))),
              "\n    1    time limit"
              "\n\n Average computation time (seconds)    :    #.###  (standard deviation :    #.###)");
    // Cut short, the time analysis gives no relations, critical path or deadline.
    const std::vector<std::string> fields = row(readfile(dir.file("r.csv")));
    ASSERT_GE(fields.size(), 10u);
    EXPECT_EQ(fields[2], "time_limit");
    EXPECT_EQ(fields[3], "1000");
    for (int f : {4, 5, 6, 7, 8, 9}) EXPECT_EQ(fields[static_cast<std::size_t>(f)], "") << f;
  }
}

// A solve well within the limit on one thread stays within it on eight,
// although its helpers' CPU time then adds up to more than the limit.
TEST(TimeLimit, SameVerdictOnOneThreadAndOnEight) {
  ScratchDir dir;
  dir.write("chain.gpr", chain(1000));
  const std::vector<std::string> settings = {"--negative", "50", "--offset", "5",     "--rate",
                                             "0.01",       "--csv", "r.csv", "--solver", "dense"};
  auto solve = [&](const char *threads, const char *limit) {
    std::vector<std::string> args = gprtest::concat(settings, {"--threads", threads});
    if (limit) args = gprtest::concat(args, {"--time-limit", limit});
    args.push_back("chain.gpr");
    EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), args, "", 120), 0);
    return row(readfile(dir.file("r.csv")));
  };
  // The limit: twice the quicker of two solves on one thread.
  double single = 1e9;
  for (int k = 0; k < 2; k++) {
    const std::vector<std::string> fields = solve("1", nullptr);
    ASSERT_EQ(fields[2], "optimal");
    single = std::min(single, std::stod(fields[9]));
  }
  const std::string limit = std::to_string(2 * single + 0.01);
  for (const char *threads : {"1", "8"}) {
    SCOPED_TRACE(threads);
    const std::vector<std::string> fields = solve(threads, limit.c_str());
    EXPECT_EQ(fields[2], "optimal") << "limit " << limit << " s";
  }
}

// The default threads of a large closure are the CPUs the process may run
// on, not all of the machine's.
TEST(TimeLimit, DefaultThreadsFollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int usable = CPU_COUNT(&all);
  if (usable < 2) GTEST_SKIP() << "one CPU only";
  int cpu = 0;
  while (!CPU_ISSET(cpu, &all)) cpu++;
  cpu_set_t one, two;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  two = one;
  for (int next = cpu + 1;; next++)
    if (CPU_ISSET(next, &all)) {
      CPU_SET(next, &two);
      break;
    }
  gpr::closurethreads = 0;
  const int n = 4000;  // room for 250 threads of 16 rows
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(gpr::closurethreadsfor(n), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  EXPECT_EQ(gpr::closurethreadsfor(n), 2);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(gpr::closurethreadsfor(n), std::min(usable, gpr::maxclosurethreads));
  EXPECT_EQ(gpr::closurethreadsfor(400), 1);  // small instances keep one
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  EXPECT_EQ(gpr::closurethreadsfor(900), 1);  // and two CPUs do not pay below 1000
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
