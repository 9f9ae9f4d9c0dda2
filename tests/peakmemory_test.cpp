// The peak memory of a run at 10,000 activities: the program sizes its tables
// once for the capacity, so the peak of a run that solves one network of that
// size must stay within the bound docs/performance.md gives for it. A table
// that grows with the square of the capacity where it should not (the
// successor lists, say) passes the bound by far.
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

// The documented bound at a capacity of 10,002, in KiB as the system counts
// the resident set.
constexpr long peakbound = 950000;

TEST(PeakMemory, TenThousandActivitiesWithinTheBound) {
  if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory is no part of the program's";
  gprtest::ScratchDir dir;
  dir.write("D1.gpr", gprtest::network(10000, gprtest::netshape{8, 0, false}, 1000004u));
  // This test process starts no other program, so the largest resident set
  // of its children is the run's.
  const int status = gprtest::runargs(GPRNPV_BIN, dir.path(),
                                      {"--dir", dir.path(), "--first", "1", "--last", "1", "--negative", "35",
                                       "--offset", "10", "--rate", "0.01", "--max-activities", "10002",
                                       "--quiet"});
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
  EXPECT_LE(usage.ru_maxrss, peakbound) << "KiB at its peak";
}

}  // namespace
