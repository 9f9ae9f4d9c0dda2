// Instance reader, cash-flow generator and time analysis, driven on the global tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

using gprtest::instancetext;
using gprtest::readtext;
using gprtest::Relation;

namespace {

// The four-activity example: one resource field, relations of every kind,
// two of them maximal, one pointing back to an earlier record.
const char *const fouractivities =
    "4 1 10\n"
    "0 0 2  2 1 1 0  3 1 2 7\n"
    "3 2 3  3 1 3 2  3 2 1 6  4 1 4 1\n"
    "5 1 2  4 1 3 0  2 2 3 4\n"
    "0 0 0\n";

TEST(Reader, FourActivityExampleFillsEveryTable) {
  auto r = readtext(fouractivities, 50, 0);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.info, "(0/0) (1/-239) (2/356) (3/0) ");
  EXPECT_EQ(gpr::nract, 4);
  EXPECT_EQ(gpr::nrres, 1);
  EXPECT_EQ(std::vector<int>(gpr::dur, gpr::dur + 4), (std::vector<int>{0, 3, 5, 0}));
  EXPECT_EQ(std::vector<int>(gpr::nrsucc, gpr::nrsucc + 4), (std::vector<int>{2, 3, 2, 0}));
  EXPECT_EQ(std::vector<int>(gpr::succ[0], gpr::succ[0] + 2), (std::vector<int>{1, 2}));
  EXPECT_EQ(std::vector<int>(gpr::succ[1], gpr::succ[1] + 3), (std::vector<int>{2, 2, 3}));
  EXPECT_EQ(std::vector<int>(gpr::succ[2], gpr::succ[2] + 2), (std::vector<int>{3, 1}));
  // Earliest starts: 1 at 0, 2 at 0 + 5 (FS after 1), end at 5 + 5.
  EXPECT_EQ(std::vector<int>(gpr::es, gpr::es + 5), (std::vector<int>{0, 0, 5, 10, -999}));
  EXPECT_EQ(gpr::deadline, 10);
  // The relations, then the arcs from the start dummy, to the end dummy and back.
  const int n = gpr::nolag;
  const int expected[4][4] = {{0, 0, 2, 0}, {n, 0, 5, 4}, {n, -6, 0, 5}, {-10, n, n, 0}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(gpr::dist[i][j], expected[i][j]) << "dist[" << i << "][" << j << "]";
}

// Every relation type and kind folds into the right cell with the right value.
TEST(Reader, RelationConversion) {
  struct Case {
    int type, kind, lag;
    int row, col, value;
  };
  // Activity 1 (duration 3) lists activity 2 (duration 5).
  const Case cases[] = {
      {1, 1, 4, 1, 2, 4},  {1, 2, 4, 1, 2, -1}, {1, 3, 4, 1, 2, 7},  {1, 4, 4, 1, 2, 2},
      {2, 1, 4, 2, 1, -4}, {2, 2, 4, 2, 1, 1},  {2, 3, 4, 2, 1, -7}, {2, 4, 4, 2, 1, -2},
      {1, 1, -3, 1, 2, -3},
  };
  for (const Case &c : cases) {
    std::vector<Relation> rel = {{0, 1, 1, 3, 0}, {1, 2, c.type, c.kind, c.lag}, {2, 3, 1, 3, 0}};
    auto r = readtext(instancetext({0, 3, 5, 0}, rel), 50, 0);
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(gpr::dist[c.row][c.col], c.value) << "type " << c.type << " kind " << c.kind << " lag " << c.lag;
    int other = c.row == 1 ? gpr::dist[2][1] : gpr::dist[1][2];
    EXPECT_EQ(other, gpr::nolag) << "the reverse cell stays free";
  }
}

TEST(Reader, RepeatedAndUnknownGroups) {
  // Two groups for the same pair keep the larger candidate; a group of an
  // unknown type or kind stays in the successor list and changes no cell.
  std::vector<Relation> rel = {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 2}, {1, 2, 1, 1, 6}, {1, 2, 1, 1, 4},
                               {1, 2, 3, 1, 50}, {1, 2, 1, 5, 50}, {2, 3, 1, 3, 0}};
  auto r = readtext(instancetext({0, 3, 5, 0}, rel), 50, 0);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(gpr::nrsucc[1], 5);
  EXPECT_EQ(gpr::dist[1][2], 6);
  EXPECT_EQ(gpr::es[2], 6);
}

TEST(Reader, ResourceFieldsAreSkipped) {
  std::vector<Relation> rel = {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 1}};
  auto none = readtext(instancetext({0, 4, 0}, rel, 0), 50, 0);
  ASSERT_EQ(none.status, 1);
  EXPECT_EQ(gpr::es[2], 5);
  auto three = readtext(instancetext({0, 4, 0}, rel, 3), 50, 0);
  ASSERT_EQ(three.status, 1);
  EXPECT_EQ(gpr::es[2], 5);
  // A negative resource count skips nothing; the file may stand on one line.
  auto negative = readtext("3 -2  0 1 2 1 3 0  4 1 3 1 3 1  0 0", 50, 0);
  ASSERT_EQ(negative.status, 1);
  EXPECT_EQ(gpr::es[2], 5);
}

TEST(Reader, MissingFileAndTooManyActivities) {
  gprtest::ScratchDir dir;
  gpr::instpath = dir.path() + "/D7.gpr";
  gpr::probnr = 7;
  gpr::ptext = gpr::problemtext();
  EXPECT_EQ(gpr::readinstance(), 0);
  EXPECT_EQ(gpr::ptext.result, "\n    7    problem not found");

  auto large = readtext("1001 2 5 5\n", 50, 0, 12);
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.output, "\n   12    too many activities");
  EXPECT_EQ(large.info, "");
  EXPECT_EQ(gpr::nract, 1001);
  EXPECT_EQ(gpr::nrres, 2);
  EXPECT_EQ(gpr::instfile, nullptr);
}

// Files the rest of the program could not work with end as invalid data,
// with a reason, no cash flows and no result.
TEST(Reader, InvalidData) {
  struct Case {
    const char *text;
    const char *reason;
  };
  const Case cases[] = {
      {"", "end of file in the header"},
      {"3", "end of file in the header"},
      {"3 1", "end of file in the header"},
      {"x 0", "header: not a number: \"x\""},
      {"3 0 0 1 2 1 3 0\n", "end of file in record 2"},
      {"3 0\n0 1 2 1 3 0\n4 1 3 1 3 0\n", "end of file in record 3"},
      {"3 0\n0 1 2 1 x 0\n4 1 3 1 3 0\n0 0\n", "record 1: not a number: \"x\""},
      {"3 0\n0 1 2 1 3 0\n4 1 3 1 3 2147483648\n0 0\n", "record 2: number outside the 32-bit range"},
      {"3 0\n0 1 2 1 3 0\n4 1 3 1 3 -2147483649\n0 0\n", "record 2: number outside the 32-bit range"},
      {"1 0\n0 0\n", "activity count 1 below 2"},
      {"0 0\n", "activity count 0 below 2"},
      {"-5 0\n", "activity count -5 below 2"},
      {"3 0\n0 1 2 1 3 0\n4 1 4 1 3 0\n0 0\n", "record 2: successor 4 outside 1..3"},
      {"3 0\n0 1 0 1 3 0\n4 1 3 1 3 0\n0 0\n", "record 1: successor 0 outside 1..3"},
      {"3 0\n0 -1\n4 1 3 1 3 0\n0 0\n", "record 1: successor count -1 outside 0..1000"},
      {"3 0\n0 1001\n", "record 1: successor count 1001 outside 0..1000"},
      {"3 0\n0 1 2 1 3 0\n100001 1 3 1 3 0\n0 0\n", "record 2: duration 100001 outside -100000..100000"},
      {"3 0\n0 1 2 1 3 0\n4 1 3 2 1 -100001\n0 0\n", "record 2: lag -100001 outside -100000..100000"},
  };
  for (const Case &c : cases) {
    auto r = readtext(c.text, 50, 0, 4);
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.output, std::string("\n    4    invalid problem data: ") + c.reason) << c.text;
    EXPECT_EQ(r.info, "") << c.text;
    EXPECT_EQ(gpr::instfile, nullptr);
  }
  // A huge lag in a group that changes no cell is harmless; text after the
  // last record is ignored.
  auto ignored = readtext("3 0\n0 1 2 1 3 0\n4 1 3 3 1 2000000000\n0 0\n trailing words", 50, 0);
  EXPECT_EQ(ignored.status, 1);
}

TEST(Reader, LargestInstanceFits) {
  std::vector<int> durations(1000, 1);
  durations.front() = durations.back() = 0;
  std::vector<Relation> chain;
  for (int i = 0; i + 1 < 1000; i++) chain.push_back({i, i + 1, 1, 3, 0});
  auto r = readtext(instancetext(durations, chain), 50, 3);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(gpr::es[999], 998);
  EXPECT_EQ(gpr::es[1000], gpr::unreached);
  EXPECT_EQ(gpr::deadline, 1001);
  EXPECT_EQ(gpr::dist[999][0], -1001);
}

// The reader keeps the relations of its first pass for up to relationroom
// of them and reads the file a second time for more: both ways fold every
// relation into the same cells. Relations of every type and kind, unused
// ones among them, to successors before and after their activity, checked
// against a fold of their own.
TEST(Reader, RelationsKeptOrReadAgain) {
  for (int target : {2000, gpr::relationroom + 500}) {
    SCOPED_TRACE(std::to_string(target) + " relations that change a cell");
    const int n = 1000;
    std::vector<int> durations(n);
    std::vector<Relation> relations;
    std::srand(5);
    for (int i = 1; i + 1 < n; i++) durations[i] = std::rand() % 20;
    for (int i = 0; i + 1 < n; i++) relations.push_back({i, i + 1, 1, 3, 0});
    for (int used = n - 1; used < target;) {
      const int from = 1 + std::rand() % (n - 2), to = 1 + std::rand() % (n - 2);
      const int type = 1 + std::rand() % 3, kind = 1 + std::rand() % 5;  // type 3 and kind 5 change no cell
      relations.push_back({from, to, type, kind, std::rand() % 201 - 100});
      if (type <= 2 && kind <= 4) used++;
    }
    std::vector<int> expected(static_cast<std::size_t>(n) * n, gpr::nolag);
    for (int i = 0; i < n; i++) expected[static_cast<std::size_t>(i) * n + i] = 0;
    for (const Relation &r : relations) {
      if (r.type > 2 || r.kind > 4) continue;
      int value = r.lag - (r.kind == 2 || r.kind == 4 ? durations[r.to] : 0) +
                  (r.kind == 3 || r.kind == 4 ? durations[r.from] : 0);
      int &cell = r.type == 1 ? expected[static_cast<std::size_t>(r.from) * n + r.to]
                              : expected[static_cast<std::size_t>(r.to) * n + r.from];
      if (r.type == 2) value = -value;
      if (value > cell) cell = value;
    }
    // Record by record, with the relations in the order drawn.
    std::vector<Relation> ordered;
    for (int i = 0; i < n; i++)
      for (const Relation &r : relations)
        if (r.from == i) ordered.push_back(r);
    auto read = readtext(instancetext(durations, ordered), 50, 5);
    ASSERT_EQ(read.status, 1) << read.output;
    // The dummy arcs of the time analysis join the first column and the last row.
    int differ = 0;
    for (int i = 1; i + 1 < n; i++)
      for (int j = 1; j + 1 < n; j++)
        if (gpr::dist[i][j] != expected[static_cast<std::size_t>(i) * n + j]) differ++;
    EXPECT_EQ(differ, 0);
    int listed = 0;
    for (int i = 0; i < n; i++) listed += gpr::nrsucc[i];
    EXPECT_EQ(listed, static_cast<int>(relations.size()));
  }
}

// ---------------------------------------------------------------- cash flows

TEST(CashFlows, GeneratorSequence) {
  gpr::seedcf(0);
  EXPECT_EQ(gpr::drawcf(), 38);
  EXPECT_EQ(gpr::drawcf(), 7719);
  EXPECT_EQ(gpr::drawcf(), 21238);
  EXPECT_EQ(gpr::drawcf(), 2437);
}

std::string chaintext(int activities) {
  std::vector<int> durations(activities, 1);
  std::vector<Relation> chain;
  for (int i = 0; i + 1 < activities; i++) chain.push_back({i, i + 1, 1, 3, 0});
  return instancetext(durations, chain);
}

TEST(CashFlows, ItemsForEightAndTwelveActivities) {
  EXPECT_EQ(readtext(chaintext(8), 50).info, "(0/0) (1/-239) (2/356) (3/366) (4/-451) (5/-354) (6/143) (7/0) ");
  EXPECT_EQ(readtext(chaintext(12), 50).info,
            "(0/0) (1/-239) (2/356) (3/366) (4/-451) (5/-354) (6/143) (7/-38) (8/446) (9/498) (10/477) (11/0) ");
  // The same count gives the same cash flows, whatever the network.
  EXPECT_EQ(readtext(instancetext({0, 1, 2, 3, 4, 5, 6, 0}, {{0, 6, 1, 1, 0}}), 50).info,
            "(0/0) (1/-239) (2/356) (3/366) (4/-451) (5/-354) (6/143) (7/0) ");
}

TEST(CashFlows, PercentageOfNegatives) {
  struct Case {
    int pctneg;
    int negatives;  // of the 58 real activities of a 60-activity instance
  };
  for (Case c : {Case{0, 0}, Case{-5, 0}, Case{100, 58}, Case{250, 58}}) {
    ASSERT_EQ(readtext(chaintext(60), c.pctneg).status, 1);
    int negatives = 0;
    for (int i = 1; i < 59; i++) {
      EXPECT_NE(gpr::cf[i], 0);
      EXPECT_LE(std::abs(gpr::cf[i]), 500);
      negatives += gpr::cf[i] < 0;
    }
    EXPECT_EQ(negatives, c.negatives) << "pctneg " << c.pctneg;
    EXPECT_EQ(gpr::cf[0], 0);
    EXPECT_EQ(gpr::cf[59], 0);
  }
}

// ---------------------------------------------------------------- time analysis

// Reads the instance with each form of the earliest-start pass, checks that
// both give the same table and returns it (with the entry beyond the end dummy).
std::vector<int> esbothforms(const std::string &text, int dlextra = 0) {
  std::vector<int> result[2];
  for (int ref = 0; ref < 2; ref++) {
    gpr::refforms = ref == 1;
    EXPECT_EQ(readtext(text, 50, dlextra).status, 1) << text;
    result[ref].assign(gpr::es, gpr::es + gpr::nract + 1);
  }
  gpr::refforms = false;
  EXPECT_EQ(result[0], result[1]) << text;
  return result[1];
}

TEST(TimeAnalysis, ChainExample) {
  std::vector<Relation> chain = {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}, {2, 3, 1, 3, 0}};
  EXPECT_EQ(esbothforms(instancetext({0, 3, 4, 0}, chain), 2), (std::vector<int>{0, 0, 3, 7, -999}));
  EXPECT_EQ(gpr::deadline, 9);
  EXPECT_EQ(gpr::dist[0][1], 0);
  EXPECT_EQ(gpr::dist[0][2], 0);
  EXPECT_EQ(gpr::dist[0][3], 0);
  EXPECT_EQ(gpr::dist[1][3], 3);
  EXPECT_EQ(gpr::dist[2][3], 4);
  EXPECT_EQ(gpr::dist[3][0], -9);
}

TEST(TimeAnalysis, EarliestStartCases) {
  struct Case {
    const char *what;
    std::vector<int> durations;
    std::vector<Relation> relations;
    std::vector<int> es;
  };
  const Case cases[] = {
      {"successor listed twice", {0, 3, 0}, {{0, 1, 1, 1, 2}, {0, 1, 1, 1, 2}, {1, 2, 1, 3, 0}}, {0, 2, 5, -999}},
      {"only a maximal lag names the successor", {0, 3, 0}, {{0, 1, 2, 1, 5}, {0, 2, 1, 1, 0}}, {0, -999, 0, -999}},
      {"maximal SS lag back to an earlier activity",
       {0, 2, 2, 0},
       {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 5}, {1, 2, 2, 1, 6}, {2, 1, 2, 1, 0}, {2, 3, 1, 3, 0}},
       {0, 0, 5, 7, -999}},
      {"zero-length cycle", {0, 1, 1, 0}, {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 0}, {2, 1, 1, 1, 0}, {2, 3, 1, 3, 0}},
       {0, 0, 0, 1, -999}},
      {"end dummy listed by nobody", {0, 4, 0}, {{0, 1, 1, 3, 0}}, {0, 0, -999, -999}},
      {"a later record raises an earlier one",
       {0, 1, 1, 0},
       {{0, 2, 1, 1, 3}, {2, 1, 1, 1, 2}, {1, 3, 1, 3, 0}, {2, 3, 1, 3, 0}},
       {0, 5, 3, 6, -999}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(esbothforms(instancetext(c.durations, c.relations)), c.es) << c.what;
  }
}

TEST(TimeAnalysis, DeadlineAndDummyArcs) {
  // End dummy unreached: es stays -999, and with an offset of 2000 the deadline is 1001.
  ASSERT_EQ(readtext(instancetext({0, 4, 0}, {{0, 1, 1, 3, 0}}), 50, 2000).status, 1);
  EXPECT_EQ(gpr::deadline, 1001);
  // An offset that would leave the deadline below -1 is held there (one
  // beyond the path bound is invalid data: tests/extremes_test.cpp).
  ASSERT_EQ(readtext(instancetext({0, 4, 0}, {{0, 1, 1, 3, 0}}), 50, 0).status, 1);
  EXPECT_EQ(gpr::deadline, -1);
  // dist[0][i] below 0 is raised to 0, above stays; dist[i][end] below dur[i] is raised.
  std::vector<Relation> rel = {{0, 1, 1, 1, -4}, {0, 2, 1, 1, 6}, {1, 3, 1, 1, 9}, {2, 3, 1, 1, 1}};
  ASSERT_EQ(readtext(instancetext({0, 3, 5, 0}, rel), 50, 0).status, 1);
  EXPECT_EQ(gpr::dist[0][1], 0);
  EXPECT_EQ(gpr::dist[0][2], 6);
  EXPECT_EQ(gpr::dist[1][3], 9);
  EXPECT_EQ(gpr::dist[2][3], 5);
  // A maximal lag from the start dummy to the end dummy is overwritten by the deadline arc.
  rel.push_back({0, 3, 2, 1, 100});
  ASSERT_EQ(readtext(instancetext({0, 3, 5, 0}, rel), 50, 1).status, 1);
  EXPECT_EQ(gpr::dist[3][0], -(gpr::es[3] + 1));
}

TEST(TimeAnalysis, PositiveCycleAmongListedPairsEnds) {
  // Positive cycles the pass would raise forever; each instance is read and
  // then reported infeasible.
  const std::string cases[] = {
      // 1 -> 2 at least 2 later and 2 -> 1 at least 1 later.
      instancetext({0, 1, 1, 0}, {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 2}, {2, 1, 1, 1, -1}, {2, 3, 1, 3, 0}}),
      // An activity that must start after itself.
      instancetext({0, 1, 0}, {{0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {1, 2, 1, 3, 0}}),
      // The end dummy lists the start dummy: the deadline arc replaces that
      // cell, so only the listed pairs show the cycle.
      instancetext({0, 1, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}, {2, 0, 1, 1, 1}}),
  };
  for (bool ref : {true, false}) {
    for (const std::string &text : cases) {
      gpr::refforms = ref;
      ASSERT_EQ(readtext(text, 50, 5).status, 1) << text;
      EXPECT_NE(gprtest::solveread(0.01).find("infeas."), std::string::npos) << text;
    }
  }
  gpr::refforms = false;
}

}  // namespace
