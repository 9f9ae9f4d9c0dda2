// Extreme settings: deadlines beyond the range of the time arithmetic and
// below 0, and discounting that would leave the range of double.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

using gprtest::instancetext;
using gprtest::readtext;
using gprtest::Relation;

namespace {

TEST(Extremes, DeadlineBeyondTheLimitIsInvalidData) {
  // A chain whose critical path is 4; the limit is maxpath = 2^29 - 1.
  const std::string chain = instancetext({0, 4, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}});
  struct Case {
    int offset;
    const char *outcome;  // the result line's text after the number; nullptr: read
  } cases[] = {
      {536870907, nullptr},  // a deadline of exactly maxpath
      {536870908, "invalid problem data: deadline 536870912 beyond the limit 536870911 of the time arithmetic"},
      {2147483647, "invalid problem data: deadline 2147483651 beyond the limit 536870911 of the time arithmetic"},
  };
  for (const Case &c : cases) {
    auto r = readtext(chain, 50, c.offset, 6);
    if (!c.outcome) {
      ASSERT_EQ(r.status, 1) << c.offset;
      EXPECT_EQ(gpr::deadline, gpr::maxpath);
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.offset;
    EXPECT_EQ(r.output, std::string("\n    6    ") + c.outcome) << c.offset;
    EXPECT_EQ(r.info, "") << c.offset;
  }
  // Where the listed pairs hold a positive cycle the instance is infeasible
  // whatever its deadline.
  const std::string cycle =
      instancetext({0, 1, 1, 0}, {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 2}, {2, 1, 1, 1, -1}, {2, 3, 1, 3, 0}});
  ASSERT_EQ(readtext(cycle, 50, 2147483647).status, 1);
  EXPECT_NE(gprtest::solveread(0.01).find("infeas."), std::string::npos);
}

TEST(Extremes, DeadlineBelowZeroIsInfeasible) {
  // Critical path -700 (a negative duration): the deadline -695 is held at -1.
  auto r = readtext(instancetext({0, -700, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}}), 50, 5);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(gpr::deadline, -1);
  EXPECT_NE(gprtest::solveread(1.0).find("infeas."), std::string::npos);
}

// Whether the discounted cash flows fit is decided on the completion times a
// schedule can reach and on their sum. Cash flows at 50 % negative: activity
// 1 has -239, activity 2 356; the dummies 0.
TEST(Extremes, DiscountingIsBoundedOnReachableTimes) {
  struct Case {
    const char *what;
    std::vector<int> durations;
    std::vector<Relation> relations;
    int offset;
    double rate;
    const char *outcome;  // "optimal", "infeas." or the start of the invalid reason
    double npv;           // of an optimal outcome
  };
  // The start dummy lists the end dummy too, so the critical path is 0 and
  // the deadline the offset, though activity 1 lasts -700.
  const std::vector<Relation> one = {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}, {0, 2, 1, 3, 0}};
  const std::vector<Relation> two = {{0, 1, 1, 3, 0}, {0, 2, 1, 3, 0}, {1, 3, 1, 3, 0}, {2, 3, 1, 3, 0},
                                     {0, 3, 1, 3, 0}};
  const std::vector<Relation> chain = {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}};
  const char *overflow = "invalid problem data: discounted cash flows could reach";
  const Case cases[] = {
      // The largest term, at completion -700, is 239 e^700 = 2.4e306; the best
      // schedule starts activity 1 at 705 and completes it at 5.
      {"one term of 2.4e306", {0, -700, 0}, one, 5, 1.0, "optimal", -239 * std::exp(-5.0)},
      {"one term beyond double", {0, -708, 0}, one, 5, 1.0, overflow, 0},  // its factor alone fits
      // Terms of 0.15 and 0.10 of the largest double sum to 0.25 of it; a
      // time unit more and they reach 0.4 and 0.27, each below half the
      // largest double but their sum above it.
      {"two terms that fit", {0, -702, -702, 0}, two, 0, 1.0, "optimal", 356 * std::exp(702.0) - 239},
      {"two terms whose sum does not", {0, -703, -703, 0}, two, 0, 1.0, overflow, 0},
      // Only times that a schedule reaches count, and a factor without a cash
      // flow only on its own: the end dummy completes at -79998 or later, its
      // factor is e^800.
      {"a negative duration without a cash flow", {0, 2, -1000}, chain, 5, 0.01, "optimal", 0},
      {"a factor beyond double without a cash flow", {0, 2, -80000}, chain, 5, 0.01,
       "invalid problem data: discount factors could reach 10^347.4 at rate 0.01", 0},
      // Times of a far deadline, discounted at a negative rate.
      {"a late completion within range", {0, 0, 0}, chain, 700, -1.0, "optimal", 0},
      {"a late completion beyond range", {0, 0, 0}, chain, 705, -1.0, overflow, 0},
      {"factors that underflow", {0, 3, 0}, chain, 0, 1e300, "optimal", 0},
      {"no time but 0 at a huge negative rate", {0, 0, 0}, chain, 0, -1e300, "optimal", -239},
      // An infeasible instance is reported infeasible, whatever its times.
      {"infeasible", {0, -710, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}}, 5, 1.0, "infeas.", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (bool ref : {false, true}) {
      gpr::refforms = ref;
      ASSERT_EQ(readtext(instancetext(c.durations, c.relations), 50, c.offset, 8).status, 1);
      std::string line = gprtest::solveread(c.rate);
      if (std::string(c.outcome) == "optimal") {
        ASSERT_EQ(line.find("infeas."), std::string::npos) << line;
        ASSERT_EQ(line.find("invalid"), std::string::npos) << line;
        EXPECT_TRUE(std::isfinite(gpr::npv));
        if (c.npv != 0) {
          EXPECT_NEAR(gpr::npv, c.npv, 1e-9 * std::fabs(c.npv)) << line;
        }
      } else {
        EXPECT_NE(line.find(c.outcome), std::string::npos) << line;
      }
    }
  }
  gpr::refforms = false;
  gpr::rate = 0.0;
}

}  // namespace
