// Result lines and run statistics: the line formats and the summary figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

namespace {

void resetstatistics() {
  // These figures are globals that outlast a test, so a test that checks them must start from
  // zero, or results counted earlier in the same process would be added in.
  gpr::sumtime = 0.0f;
  gpr::sumsq = 0.0;
  gpr::nrsolved = 0;
}

// Counts the times as optimal results and returns the summary line.
std::string summaryfor(const std::vector<float> &times) {
  resetstatistics();
  for (float t : times) {
    gpr::ptext = gpr::problemtext();
    gpr::cputime = t;
    gpr::reportresult(1);
    gpr::countoutcome();
  }
  std::string line;
  gpr::summarytext(line);
  return line;
}

std::string summaryline(const char *mean, const char *deviation) {
  char line[160];
  std::snprintf(line, sizeof line, "\n\n Average computation time (seconds)    : %8s  (standard deviation : %8s)", mean,
                deviation);
  return line;
}

TEST(Summary, Figures) {
  struct Case {
    std::vector<float> times;
    const char *mean, *deviation;
  };
  // For the times 1 and 3 the sum is 4 and the sum of squares 10, so the variance is (10 - 4*4/2)
  // / (2 - 1) = 2 and the deviation 1.414. Dividing by 2 instead of 1 would give 1.000.
  const Case cases[] = {
      {{0.1f, 0.2f, 0.3f}, "0.200", "0.100"},
      {{}, "0.000", "0.000"},                        // nothing counted: no 0/0
      {{0.25f}, "0.250", "0.000"},                   // one time: no deviation
      {{0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, "0.100", "0.000"},  // equal times
      {{1.0f, 3.0f}, "2.000", "1.414"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(summaryfor(c.times), summaryline(c.mean, c.deviation));
    EXPECT_EQ(gpr::nrsolved, static_cast<int>(c.times.size()));
  }
}

// The 9 seconds of the three failures must not show up in any figure, while an infeasible result
// counts like an optimal one: 0.5 + 1.5 = 2.0 for the sum and 0.25 + 2.25 = 2.5 for the squares.
TEST(Summary, FailureOutcomesAreNotCounted) {
  resetstatistics();
  gpr::probnr = 3;
  gpr::cputime = 9.0f;
  for (int status = 0; status <= 2; status++) {
    gpr::reportfail(status);
    gpr::countoutcome();
  }
  gpr::cputime = 0.5f;
  gpr::reportresult(0);
  gpr::countoutcome();
  gpr::cputime = 1.5f;
  gpr::reportresult(1);
  gpr::countoutcome();
  EXPECT_EQ(gpr::nrsolved, 2);
  EXPECT_FLOAT_EQ(gpr::sumtime, 2.0f);
  EXPECT_DOUBLE_EQ(gpr::sumsq, 2.5);
}

TEST(ResultLines, Formats) {
  gpr::ptext = gpr::problemtext();
  gpr::probnr = 17;
  gpr::nract = 52;
  gpr::nrpass = 3;
  gpr::npv = -1234.567;
  gpr::cputime = 0.016f;
  gpr::reportresult(0);
  gpr::reportresult(1);
  // Each call appends to both texts. After the problem number the infeasible line carries nract
  // (52), the optimal one nrpass (3).
  EXPECT_EQ(gpr::ptext.result, "\n   17    52 infeas. 0.016\n   17     3 -1234.57      0.0160");
  EXPECT_EQ(gpr::ptext.console, " infeasible               0.016   optimal  -1234.57      0.016");
}

}  // namespace
