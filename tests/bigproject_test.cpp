// Projects beyond 1000 activities end to end: a 1002-node instance in the
// .sch layout is too many for the default capacity and solved with
// --max-activities; the closure's threads do not change any result.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

// A .sch network of n real activities (n + 2 nodes): every node lists the
// next three with minimal lags of 1..5, and every third node a maximal lag
// back from two nodes later (a negative lag well below the forward path).
std::string schnetwork(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::ostringstream s;
  s << n << "\t1\t0\t0\r\n";
  for (int j = 0; j <= n + 1; j++) {
    std::vector<std::pair<int, int>> succ;
    for (int t = 1; t <= 3 && j + t <= n + 1; t++) succ.push_back({j + t, static_cast<int>(random() % 5) + 1});
    if (j >= 1 && j % 3 == 0 && j + 2 <= n) succ.push_back({j - 1, -100});
    s << j << "\t1\t" << succ.size();
    for (auto &p : succ) s << '\t' << p.first;
    for (auto &p : succ) s << "\t[" << p.second << ']';
    s << "\r\n";
  }
  for (int j = 0; j <= n + 1; j++)
    s << j << "\t1\t" << (j == 0 || j == n + 1 ? 0 : static_cast<int>(random() % 9) + 1) << "\t1\r\n";
  s << "5\r\n";
  return s.str();
}

TEST(BigProject, BeyondTheDefaultCapacityAndAnyNumberOfThreads) {
  gprtest::ScratchDir dir;
  dir.write("PSP1.SCH", schnetwork(1000, 1));
  dir.write("PSP2.SCH", schnetwork(1100, 2));
  const std::vector<std::string> batch = {"--first", "1", "--last", "2", "--dir", dir.path(), "--pattern",
                                          "PSP%d.SCH", "--negative", "40", "--offset", "10", "--rate", "0.01"};
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), gprtest::concat(batch, {"--out", "default"})), 0);
  EXPECT_EQ(gprtest::readfile(dir.file("default/output.txt")).substr(0, 58),
            "\n    1    too many activities\n    2    too many activities");

  std::string first;
  for (const char *threads : {"1", "3", "0"}) {
    std::string out = std::string("t") + threads;
    ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(),
                               gprtest::concat(batch, {"--max-activities", "1102", "--threads", threads, "--out", out,
                                                       "--schedules", "s.csv"})),
              0);
    std::string output = gprtest::masktimes(gprtest::readfile(dir.file(out + "/output.txt")));
    EXPECT_NE(output.find("\n    1  "), std::string::npos);
    EXPECT_EQ(output.find("too many"), std::string::npos) << output;
    EXPECT_EQ(output.find("infeas"), std::string::npos) << output;
    std::string all = output + gprtest::readfile(dir.file(out + "/info.out")) + gprtest::readfile(dir.file(out + "/s.csv"));
    if (first.empty())
      first = all;
    else
      EXPECT_EQ(all, first) << "threads " << threads;
  }
}

}  // namespace
