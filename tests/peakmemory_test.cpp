// The peak memory of runs at 10,000 and 100,000 activities: the program
// sizes its tables once for the capacity, so the peak of a run that solves
// one network of that size must stay within the bound docs/performance.md
// gives for it. A table that grows with the square of the capacity where it
// should not (the successor lists, the dense forms' tables) passes the bound
// by far.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "bignet.h"
#include "testutil.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// The documented bounds, in KiB as the system counts the resident set: at
// a capacity of 10,002 and of 100,002 activities, each run solving one
// network of that size (the larger with positive cash flows only, which its
// first pass leaves where they are).
struct Bound {
  int activities;
  const char *negative;
  long kib;
};
constexpr Bound bounds[] = {{10000, "35", 70000}, {100000, "0", 360000}};

class PeakMemory : public ::testing::TestWithParam<Bound> {};

TEST_P(PeakMemory, WithinTheBound) {
  if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory is no part of the program's";
  const Bound b = GetParam();
  gprtest::ScratchDir dir;
  dir.write("D1.gpr", gprtest::network(b.activities, gprtest::netshape{8, 0, false}, 1000004u));
  // This test process starts no other program, so the largest resident set
  // of its children is the run's.
  const int status = gprtest::runargs(GPRNPV_BIN, dir.path(),
                                      {"--dir", dir.path(), "--first", "1", "--last", "1", "--negative", b.negative,
                                       "--offset", "10", "--rate", "0.01", "--max-activities",
                                       std::to_string(b.activities + 2), "--quiet"});
  ASSERT_EQ(status, 0) << gprtest::readfile(dir.file("stderr.txt"));
  // The network was solved: its result line has the problem's number and passes.
  const std::string output = gprtest::readfile(dir.file("output.txt"));
  int number = 0, passes = 0;
  double value = 0.0;
  ASSERT_EQ(std::sscanf(output.c_str(), "%d %d %lf", &number, &passes, &value), 3) << output;
  EXPECT_EQ(number, 1);
  EXPECT_GT(passes, 0);
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_GT(usage.ru_maxrss, 0);
  EXPECT_LE(usage.ru_maxrss, b.kib) << "KiB at its peak";
  std::printf("peak %ld KiB\n", usage.ru_maxrss);
}

INSTANTIATE_TEST_SUITE_P(Capacities, PeakMemory, ::testing::ValuesIn(bounds),
                         [](const ::testing::TestParamInfo<Bound> &info) {
                           return std::to_string(info.param.activities) + "Activities";
                         });

}  // namespace
