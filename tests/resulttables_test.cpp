// The results and schedules tables end to end: one batch with every outcome,
// file names that need quoting, and the doubles read back bit for bit
// against the same instance solved in this process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

using gprtest::readfile;
using gprtest::samebits;
using gprtest::ScratchDir;

namespace {

// Splits CSV text into rows of fields, as RFC 4180 quotes them.
std::vector<std::vector<std::string>> parsecsv(const std::string &text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        i++;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
    } else {
      field += c;
    }
  }
  EXPECT_TRUE(row.empty() && field.empty()) << "the table does not end with a whole row";
  return rows;
}

// Two activities; the negative cash flow of activity 1 moves it to the deadline.
const std::string optimaltext = "4 0\n0 2 2 1 3 0 3 1 1 0\n2 1 4 1 3 0\n3 1 4 1 4 1\n0 0\n";

TEST(ResultTables, EveryOutcomeAndQuoting) {
  ScratchDir dir;
  dir.write("opt,imal.gpr", optimaltext);
  // A maximal SS lag of 3 against a minimal one of 5.
  dir.write("infeasible.gpr", "4 0\n0 1 2 1 3 0\n3 2 3 1 1 5 3 2 1 3\n4 1 4 1 3 0\n0 0\n");
  dir.write("too\"many.gpr", "1001 0\n");
  dir.write("invalid.gpr", "3 0\n0 1 2 1 3 0\n4 1 9 1 3 0\n0 0\n");
  const double rate = 4e-7;  // "%f" would show it as 0.000000
  std::string command = "cd '" + dir.path() + "' && '" GPRNPV_BIN "' --negative 50 --offset 5 --rate 4e-7 " +
                        "--csv r.csv --schedules s.csv 'opt,imal.gpr' infeasible.gpr missing.gpr " +
                        "'too\"many.gpr' invalid.gpr >stdout.txt 2>stderr.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << readfile(dir.file("stderr.txt"));

  auto rows = parsecsv(readfile(dir.file("r.csv")));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"problem", "file", "status", "activities", "relations",
                                               "critical_path", "deadline", "passes", "npv", "cpu_seconds",
                                               "negative_pct", "deadline_offset", "rate", "reason", "seed", "tolerance"}));
  struct Expected {
    const char *file, *status, *activities, *relations, *critical, *deadline, *reason;
  };
  const Expected expected[] = {
      {"opt,imal.gpr", "optimal", "4", "4", "4", "9", ""},
      {"infeasible.gpr", "infeasible", "4", "4", "9", "14", ""},
      {"missing.gpr", "not_found", "", "", "", "", ""},
      {"too\"many.gpr", "too_many_activities", "1001", "", "", "", ""},
      {"invalid.gpr", "invalid_data", "", "", "", "", "record 2: successor 9 outside 1..3"},
  };
  for (int k = 1; k <= 5; k++) {
    const auto &row = rows[static_cast<std::size_t>(k)];
    const Expected &e = expected[k - 1];
    ASSERT_EQ(row.size(), 16u) << k;
    EXPECT_EQ(row[0], std::to_string(k));
    EXPECT_EQ(row[1], e.file);
    EXPECT_EQ(row[2], e.status);
    EXPECT_EQ(row[3], e.activities) << k;
    EXPECT_EQ(row[4], e.relations) << k;
    EXPECT_EQ(row[5], e.critical) << k;
    EXPECT_EQ(row[6], e.deadline) << k;
    const bool optimal = k == 1, timed = k <= 2;
    EXPECT_EQ(row[7].empty(), !optimal) << k;
    EXPECT_EQ(row[8].empty(), !optimal) << k;
    EXPECT_EQ(row[9].empty(), !timed) << k;
    if (timed) {
      EXPECT_EQ(row[9].size() - row[9].find('.'), 7u) << "microseconds: " << row[9];
    }
    EXPECT_EQ(row[10], "50");
    EXPECT_EQ(row[11], "5");
    EXPECT_TRUE(samebits(std::strtod(row[12].c_str(), nullptr), rate)) << row[12];
    EXPECT_EQ(row[13], e.reason) << k;
    EXPECT_EQ(row[14], "") << "no seed";
    EXPECT_EQ(row[15], "1e-05");
  }

  // The same instance solved here gives the NPV and the start times the tables hold.
  gprtest::readtext(optimaltext, 50, 5, 1);
  gprtest::solveread(rate);
  EXPECT_TRUE(samebits(std::strtod(rows[1][8].c_str(), nullptr), gpr::npv)) << rows[1][8];
  EXPECT_EQ(rows[1][7], std::to_string(gpr::nrpass));

  auto sched = parsecsv(readfile(dir.file("s.csv")));
  ASSERT_EQ(sched.size(), 5u);  // the header and the four activities of the optimal problem only
  EXPECT_EQ(sched[0], (std::vector<std::string>{"problem", "activity", "start", "duration", "finish", "cashflow",
                                                "discounted", "tree_other", "tree_direction"}));
  double sum = 0.0;
  for (int x = 0; x < 4; x++) {
    const auto &row = sched[static_cast<std::size_t>(x + 1)];
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], std::to_string(x));
    EXPECT_EQ(row[2], std::to_string(gpr::lp[0][x]));
    EXPECT_EQ(row[3], std::to_string(gpr::dur[x]));
    EXPECT_EQ(row[4], std::to_string(gpr::lp[0][x] + gpr::dur[x]));
    EXPECT_EQ(row[5], std::to_string(gpr::cf[x]));
    double discounted = std::strtod(row[6].c_str(), nullptr);
    EXPECT_TRUE(samebits(discounted, gpr::nodevalue(x))) << row[6];
    if (x > 0) sum += discounted;
    if (x == 0) {
      EXPECT_EQ(row[7], "");
      EXPECT_EQ(row[8], "");
    } else {
      // The arc is in the final tree, in the direction the table names.
      int other = std::atoi(row[7].c_str());
      bool in = row[8] == "in";
      EXPECT_TRUE(in || row[8] == "out") << row[8];
      EXPECT_TRUE(in ? gpr::testbit(gpr::tree[other], x) : gpr::testbit(gpr::tree[x], other)) << x;
    }
  }
  EXPECT_TRUE(samebits(sum, gpr::npv));
}

}  // namespace

namespace {

// The tables' doubles are the fewest digits of "%.*g" that read back: the
// same text as trying every count from 1 up, for values of every magnitude,
// powers of two (where the nearest decimal of the fewest digits may not read
// back), subnormals, and random bit patterns.
TEST(ResultTables, ShortestTextAsEveryDigitCountTriedInTurn) {
  auto bycount = [](double v) {
    char text[40];
    for (int digits = 1; digits <= 17; digits++) {
      std::snprintf(text, sizeof text, "%.*g", digits, v);
      if (std::strtod(text, nullptr) == v) break;
    }
    return std::string(text);
  };
  std::vector<double> values = {0.0, -0.0, 1e-05, 0.01, 0.1, 1.0 / 3, 144116.58786647022, 5e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, 9007199254740993.0, 123456789012345678.0, 1e23, 8.41e21};
  for (int e = -1074; e <= 1023; e++) values.push_back(std::ldexp(1.0, e));
  std::uint64_t state = 12345;
  for (int k = 0; k < 20000; k++) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::uint64_t bits = state;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    values.push_back(static_cast<double>(static_cast<std::int64_t>(bits >> 20)) * 1e-6);
  }
  for (double v : values) {
    std::string text;
    gpr::addshortest(text, v);
    ASSERT_EQ(text, bycount(v)) << "for the bits of " << std::hexfloat << v;
  }
}

}  // namespace
