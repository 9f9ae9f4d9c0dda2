// Tests of tools/gprsummary on a small results table whose figures were
// worked out by hand: the groups (settings by default, sorted by value, not
// as text), the counts of each status, the statistics over the optimal
// problems only (the sample deviation, the median), size classes, the four
// output forms, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using gprtest::readfile;
using gprtest::ScratchDir;

// The script is run from the source tree itself, so a change to it shows in these tests without a
// build or install step.
const std::string gprsummary = std::string(GPR_SOURCE_DIR) + "/tools/gprsummary";

// Runs the script from inside the scratch folder, so args can name tables and output files by bare
// name. The args go through the shell, which is why '' in them reaches the script as an empty
// value. With witherrors the messages join the output and can be searched; without it stderr is
// dropped, so that a warning from Python cannot end up among the rows a test parses.
gprtest::Captured summary(const ScratchDir &dir, const std::string &args, bool witherrors = true) {
  return gprtest::capture("cd '" + dir.path() + "' && /usr/bin/python3 '" + gprsummary + "' " + args +
                          (witherrors ? " 2>&1" : " 2>/dev/null"));
}

// Two settings that differ only in the offset (5 sorts before 10 only by
// value); every status but one in the first, an optimal problem alone in the
// second, a reason with a comma and quotes.
const char *const fixture =
    "problem,file,status,activities,relations,critical_path,deadline,passes,npv,cpu_seconds,"
    "negative_pct,deadline_offset,rate,reason\n"
    "1,D1.gpr,optimal,12,20,30,35,2,100,0.001000,50,5,0.01,\n"
    "2,D2.gpr,optimal,40,70,50,55,4,200,0.003000,50,5,0.01,\n"
    "3,D3.gpr,optimal,60,90,60,65,9,600,0.002000,50,5,0.01,\n"
    "4,D4.gpr,infeasible,20,30,40,45,,,0.000500,50,5,0.01,\n"
    "5,D5.gpr,not_found,,,,,,,,50,5,0.01,\n"
    "1,D1.gpr,optimal,12,20,30,40,3,-50,0.004000,50,10,0.01,\n"
    "2,D2.gpr,time_limit,40,70,50,60,,,,50,10,0.01,\n"
    "3,D3.gpr,invalid_data,,,,,,,,50,10,0.01,\"line 2: bad, \"\"really\"\"\"\n";

// Splits at every comma and knows nothing of quotes, so it suits summaries whose cells hold no
// comma; the fixture's quoted reason would be cut in pieces. Row 0 of the result is the header.
std::vector<std::vector<std::string>> csvrows(const std::string &text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream cells(line);
    while (std::getline(cells, field, ',')) fields.push_back(field);
    // getline reports no field after a closing comma: "a,b," gives two fields, and this adds the
    // empty third. Without it a group whose last figure is missing would come out one field short
    // of the header.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

// Compares a row of the CSV form with the expected texts: keys and counts
// exactly, statistics as numbers to 1e-12 relative, "" for no value.
void expectrow(const std::vector<std::string> &header, const std::vector<std::string> &row,
               const std::vector<std::pair<std::string, std::string>> &expected) {
  // A fatal assertion here leaves this helper but not the test that called it, so the caller goes
  // on to its next row.
  ASSERT_EQ(row.size(), header.size());
  for (const auto &[column, value] : expected) {
    // Columns are looked up by name, so a test lists just those it cares about, in any order;
    // columns left out are not checked.
    std::size_t at = 0;
    while (at < header.size() && header[at] != column) at++;
    ASSERT_LT(at, header.size()) << "no column " << column;
    const std::string &got = row[at];
    // A column counts as a statistic by its ending, and something must stand before that ending:
    // "npv_mean" is compared as a number, "problems" or "deadline_offset" as text.
    bool statistic = false;
    for (const char *s : {"_mean", "_sd", "_median", "_min", "_max"})
      statistic = statistic || (column.size() > std::strlen(s) &&
                                column.compare(column.size() - std::strlen(s), std::string::npos, s) == 0);
    // If either side is empty the texts must match. Passing "" on to strtod would give 0, and a
    // missing value could then pass for a real zero.
    if (!statistic || value.empty() || got.empty()) {
      EXPECT_EQ(got, value) << column;
    } else {
      const double want = std::strtod(value.c_str(), nullptr);
      // The tolerance scales with the expected value, about 2.6e-10 for 264.575, so an expected 0
      // would demand an exact 0.
      EXPECT_NEAR(std::strtod(got.c_str(), nullptr), want, 1e-12 * std::fabs(want)) << column;
    }
  }
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by another through dir.
class Gprsummary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script needs pandas, so its absence skips the tests instead of failing them. GTEST_SKIP
    // returns from SetUp at once, leaving t.csv unwritten, and GoogleTest then does not run the
    // test body.
    if (std::system("/usr/bin/python3 -c 'import pandas' > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3-pandas is not installed";
    dir.write("t.csv", fixture);
  }
  ScratchDir dir;
};

TEST_F(Gprsummary, FiguresPerSettingAgainstHandWork) {
  gprtest::Captured r = summary(dir, "--format csv t.csv", false);
  ASSERT_EQ(r.status, 0) << r.output;
  auto rows = csvrows(r.output);
  // The header and one row per offset. The infeasible problem's 0.0005 seconds must stay out of
  // the first group's figures: counted in, it would lower cpu_seconds_min from 0.001 to 0.0005.
  ASSERT_EQ(rows.size(), 3u) << r.output;
  const std::vector<std::string> &header = rows[0];
  // The settings, the problems, the statuses that occur, 5 figures of 3 measures.
  EXPECT_EQ(header.size(), 3u + 1u + 5u + 15u) << r.output;
  // npv 100, 200, 600: mean 300, deviations -200, -100, 300, sd sqrt(140000 / 2);
  // passes 2, 4, 9: sd sqrt(26 / 2); seconds 0.001, 0.003, 0.002: sd 0.001.
  expectrow(header, rows[1],
            {{"negative_pct", "50"}, {"deadline_offset", "5"}, {"rate", "0.01"}, {"problems", "5"},
             {"optimal", "3"}, {"infeasible", "1"}, {"not_found", "1"}, {"time_limit", "0"},
             {"invalid_data", "0"}, {"npv_mean", "300.0"}, {"npv_sd", "264.57513110645906"},
             {"npv_median", "200.0"}, {"npv_min", "100.0"}, {"npv_max", "600.0"}, {"passes_mean", "5.0"},
             {"passes_sd", "3.605551275463989"}, {"passes_median", "4.0"}, {"passes_min", "2.0"},
             {"passes_max", "9.0"}, {"cpu_seconds_mean", "0.002"}, {"cpu_seconds_sd", "0.001"},
             {"cpu_seconds_median", "0.002"}, {"cpu_seconds_min", "0.001"}, {"cpu_seconds_max", "0.003"}});
  // One optimal problem: no deviation; the time limit's row counts no time.
  expectrow(header, rows[2],
            {{"deadline_offset", "10"}, {"problems", "3"}, {"optimal", "1"}, {"infeasible", "0"},
             {"time_limit", "1"}, {"invalid_data", "1"}, {"npv_mean", "-50.0"}, {"npv_sd", ""},
             {"npv_median", "-50.0"}, {"passes_max", "3.0"}, {"cpu_seconds_mean", "0.004"},
             {"cpu_seconds_sd", ""}});
}

TEST_F(Gprsummary, GroupsByColumnsAndSizeClasses) {
  // Expected rows stand in output order, so the order of the groups is tested along with their
  // figures.
  struct Case {
    const char *args;
    // Worked for the first case: activities 12, 20 and 12 fall in 0-20, whose upper bound belongs
    // to the class; two of the three are optimal, with npv 100 and -50, hence the mean 25. The
    // count 60 fits neither class and goes to "other". In the last case the passes 2, 3, 4, 9 give
    // the median 3.5 and the mean 18 / 4 = 4.5.
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
  } cases[] = {
      // Size classes alone: the empty activity counts a group of their own,
      // a count beyond the classes in "other".
      {"--by '' --bins activities=0-20,21-50",
       {{{"activities", "0-20"}, {"problems", "3"}, {"optimal", "2"}, {"infeasible", "1"}, {"npv_mean", "25.0"}},
        {{"activities", "21-50"}, {"problems", "2"}, {"optimal", "1"}, {"time_limit", "1"}, {"npv_mean", "200.0"}},
        {{"activities", "other"}, {"problems", "1"}, {"npv_max", "600.0"}},
        {{"activities", ""}, {"problems", "2"}, {"not_found", "1"}, {"invalid_data", "1"}, {"npv_mean", ""}}}},
      // An open class, with the settings' groups around it.
      {"--bins activities=-30,31-",
       {{{"deadline_offset", "5"}, {"activities", "-30"}, {"problems", "2"}, {"npv_mean", "100.0"}},
        {{"deadline_offset", "5"}, {"activities", "31-"}, {"problems", "2"}, {"npv_median", "400.0"}},
        {{"deadline_offset", "5"}, {"activities", ""}, {"problems", "1"}},
        {{"deadline_offset", "10"}, {"activities", "-30"}, {"problems", "1"}, {"npv_min", "-50.0"}},
        {{"deadline_offset", "10"}, {"activities", "31-"}, {"problems", "1"}, {"optimal", "0"}},
        {{"deadline_offset", "10"}, {"activities", ""}, {"problems", "1"}}}},
      // Any column; the whole table as one group.
      {"--by status --measures cpu_seconds --stats max",
       {{{"status", "infeasible"}, {"problems", "1"}, {"cpu_seconds_max", ""}},
        {{"status", "invalid_data"}, {"problems", "1"}},
        {{"status", "not_found"}, {"problems", "1"}},
        {{"status", "optimal"}, {"problems", "4"}, {"cpu_seconds_max", "0.004"}},
        {{"status", "time_limit"}, {"problems", "1"}}}},
      {"--by '' --measures passes --stats median,mean",
       {{{"problems", "8"}, {"optimal", "4"}, {"passes_median", "3.5"}, {"passes_mean", "4.5"}}}},
  };
  for (const Case &c : cases) {
    gprtest::Captured r = summary(dir, std::string("--format csv ") + c.args + " t.csv", false);
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.output;
    auto rows = csvrows(r.output);
    // The sizes must agree before the loop below indexes both lists; the extra row is the header.
    ASSERT_EQ(rows.size(), c.rows.size() + 1) << c.args << "\n" << r.output;
    for (std::size_t k = 0; k < c.rows.size(); k++) {
      // Failures inside expectrow would otherwise not tell which case and row they belong to.
      SCOPED_TRACE(std::string(c.args) + ", row " + std::to_string(k + 1));
      expectrow(rows[0], rows[k + 1], c.rows[k]);
    }
  }
}

TEST_F(Gprsummary, SeedAndTableColumnsJoinTheGroups) {
  // A grid's table with a seed column beside an older one without it: the
  // seed is a setting where present, empty where not.
  std::string seeded = std::string(fixture);
  // The first ",reason\n" is the header's, so the data rows are untouched here and get their seeds
  // in the loop below.
  seeded.replace(seeded.find(",reason\n"), 8, ",reason,seed\n");
  std::string withseed;
  std::istringstream in(seeded);
  std::string line;
  std::getline(in, line);
  withseed = line + "\n";
  // The three optimal rows at offset 5 get seed 7, the rest seed 9. That splits offset 5 into a
  // group with the mean (100 + 200 + 600) / 3 = 300 and one without any optimal problem, whose
  // mean is empty.
  for (int k = 0; std::getline(in, line); k++) withseed += line + (k < 3 ? ",7\n" : ",9\n");
  dir.write("gridresults.csv", withseed);
  gprtest::Captured r = summary(dir, "--format csv --measures npv --stats mean gridresults.csv t.csv", false);
  ASSERT_EQ(r.status, 0) << r.output;
  auto rows = csvrows(r.output);
  // The header and five groups: offset 5 with seeds 7, 9 and none, offset 10 with 9 and none. Rows
  // without a seed form their own group, sorted after the numbered ones.
  ASSERT_EQ(rows.size(), 6u) << r.output;
  EXPECT_EQ(rows[0][3], "seed");
  expectrow(rows[0], rows[1], {{"deadline_offset", "5"}, {"seed", "7"}, {"problems", "3"}, {"npv_mean", "300.0"}});
  expectrow(rows[0], rows[2], {{"deadline_offset", "5"}, {"seed", "9"}, {"problems", "2"}, {"npv_mean", ""}});
  expectrow(rows[0], rows[3], {{"deadline_offset", "5"}, {"seed", ""}, {"problems", "5"}, {"npv_mean", "300.0"}});
  expectrow(rows[0], rows[4], {{"deadline_offset", "10"}, {"seed", "9"}, {"problems", "3"}});
  expectrow(rows[0], rows[5], {{"deadline_offset", "10"}, {"seed", ""}, {"npv_mean", "-50.0"}});
  // A seed column empty in every row (a run without a seed) groups nothing.
  std::string unseeded = seeded;
  // Gives each row that ends in an empty reason an empty seed as well. After the insertion the
  // text at this place is ",,\n"; going on from at + 2 steps past the second comma, which would
  // otherwise match again and keep the loop from ending.
  for (std::size_t at = unseeded.find(",\n"); at != std::string::npos; at = unseeded.find(",\n", at + 2))
    unseeded.insert(at + 1, ",");
  unseeded.replace(unseeded.find(",reason,seed\n"), 13, ",reason\n");
  unseeded.replace(unseeded.find(",reason\n"), 8, ",reason,seed\n");
  dir.write("unseeded.csv", unseeded);
  gprtest::Captured u = summary(dir, "--format csv --measures npv --stats mean unseeded.csv", false);
  ASSERT_EQ(u.status, 0) << u.output;
  // The whole header is compared, so a stray seed column would show. It also pins the order of the
  // status columns, which is neither alphabetical nor that of first appearance: not_found comes
  // last although the fixture has it before time_limit.
  EXPECT_EQ(u.output.substr(0, u.output.find('\n')),
            "negative_pct,deadline_offset,rate,problems,optimal,infeasible,time_limit,invalid_data,not_found,npv_mean");
  // A grid's column of setting names is text, a column to group by.
  std::string named;
  std::istringstream grid(fixture);
  std::getline(grid, line);
  named = line + ",setting\n";
  // The first five rows are those at offset 5. As the names are text, "off10" sorts before "off5"
  // in the rows expected below, the reverse of the numeric offsets.
  for (int k = 0; std::getline(grid, line); k++) named += line + (k < 5 ? ",off5\n" : ",off10\n");
  dir.write("named.csv", named);
  gprtest::Captured g = summary(dir, "--format csv --by setting --measures npv --stats mean named.csv", false);
  ASSERT_EQ(g.status, 0) << g.output;
  rows = csvrows(g.output);
  ASSERT_EQ(rows.size(), 3u) << g.output;
  expectrow(rows[0], rows[1], {{"setting", "off10"}, {"problems", "3"}, {"npv_mean", "-50.0"}});
  expectrow(rows[0], rows[2], {{"setting", "off5"}, {"problems", "5"}, {"npv_mean", "300.0"}});
  // The table a row came from is a column to group by.
  gprtest::Captured t = summary(dir, "--format csv --by table --measures npv gridresults.csv t.csv", false);
  ASSERT_EQ(t.status, 0) << t.output;
  rows = csvrows(t.output);
  ASSERT_EQ(rows.size(), 3u) << t.output;
  // The table is named by its file name without the extension. Its mean runs over both offsets:
  // (100 + 200 + 600 - 50) / 4 = 212.5.
  expectrow(rows[0], rows[1], {{"table", "gridresults"}, {"problems", "8"}, {"npv_mean", "212.5"}});
  expectrow(rows[0], rows[2], {{"table", "t"}, {"problems", "8"}});
}

TEST_F(Gprsummary, TheFourForms) {
  // The same figures go through the text, markdown and LaTeX forms; the CSV form is what the other
  // tests read.
  const std::string args = "--measures npv,passes --stats mean,sd t.csv";
  gprtest::Captured text = summary(dir, args, false);
  ASSERT_EQ(text.status, 0) << text.output;
  // Aligned columns: every line as long as the rule below the header (but
  // for trailing blanks), the figures with their decimals, "-" for none.
  std::istringstream lines(text.output);
  std::string header, rule, first, second;
  std::getline(lines, header);
  std::getline(lines, rule);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(rule.find_first_not_of("- "), std::string::npos) << rule;
  EXPECT_EQ(first.size(), rule.size()) << text.output;
  // Header and figures are aligned at the right. "300.00" is 6 characters wide and "npv_mean" 8,
  // so if the figure starts at 40 it ends at 46 and the name must start at 38.
  EXPECT_EQ(header.find("npv_mean"), first.find("300.00") + 6 - 8) << text.output;
  EXPECT_NE(first.find("  264.58"), std::string::npos) << first;
  EXPECT_NE(first.find("  3.6"), std::string::npos) << first;
  // The seven blanks are two between the columns and five that pad "-" to the six characters of
  // "264.58".
  EXPECT_NE(second.find("  -50.00       -"), std::string::npos) << second;

  gprtest::Captured md = summary(dir, "--format markdown --decimals npv=0 " + args, false);
  ASSERT_EQ(md.status, 0) << md.output;
  EXPECT_EQ(md.output.substr(0, md.output.find('\n')),
            "| negative_pct | deadline_offset | rate | problems | optimal | infeasible | time_limit | invalid_data "
            "| not_found | npv_mean | npv_sd | passes_mean | passes_sd |");
  // The settings are left-aligned as labels; right alignment, "---:", begins with the problem
  // count.
  EXPECT_NE(md.output.find("\n|---|---|---|---:|"), std::string::npos) << md.output;
  // The override reaches npv alone: 264.58 becomes 265, while passes keep their one decimal.
  EXPECT_NE(md.output.find("\n| 50 | 5 | 0.01 | 5 | 3 | 1 | 0 | 0 | 1 | 300 | 265 | 5.0 | 3.6 |\n"),
            std::string::npos)
      << md.output;

  gprtest::Captured tex = summary(dir, "--format latex -o table.tex " + args, false);
  ASSERT_EQ(tex.status, 0) << tex.output;
  // With -o the table goes to the file, relative to the scratch folder, and standard output must
  // stay empty.
  EXPECT_EQ(tex.output, "");
  const std::string latex = readfile(dir.file("table.tex"));
  // A search backwards from position 0 can match at the start alone, so this tests a prefix. The
  // three l columns are the settings; the ten r columns are the problem count, five statuses and
  // two figures for each of two measures.
  EXPECT_EQ(latex.rfind("\\begin{tabular}{lllrrrrrrrrrr}\n\\toprule\n", 0), 0u) << latex;
  EXPECT_NE(latex.find("\\multicolumn{5}{c}{status} & \\multicolumn{2}{c}{NPV} & \\multicolumn{2}{c}{passes}"),
            std::string::npos)
      << latex;
  // The rules must span the same columns as the headings above them: 1-3 are the settings, 4 the
  // problems, 5-9 the statuses, 10-11 npv and 12-13 passes.
  EXPECT_NE(latex.find("\\cmidrule(lr){5-9} \\cmidrule(lr){10-11} \\cmidrule(lr){12-13}\n"), std::string::npos)
      << latex;
  EXPECT_NE(latex.find("\\midrule\n50 & 5 & 0.01 & 5 & 3 & 1 & 0 & 0 & 1 & 300.00 & 264.58 & 5.0 & 3.6 \\\\\n"),
            std::string::npos)
      << latex;
  EXPECT_NE(latex.find("& $-$50.00 & -- &"), std::string::npos) << latex;
  EXPECT_NE(latex.find("\\bottomrule\n\\end{tabular}\n"), std::string::npos) << latex;
  // Names that LaTeX would read otherwise are escaped.
  gprtest::Captured escaped = summary(dir, "--format latex --by status --measures npv --stats max t.csv", false);
  ASSERT_EQ(escaped.status, 0) << escaped.output;
  // A status as a group's value keeps its underscore, escaped. The form with a blank, "not found",
  // must occur too, while a bare "not_found" may not; the escaped spelling does not match that
  // search because of its backslash.
  EXPECT_NE(escaped.output.find("\ninvalid\\_data & 1 &"), std::string::npos) << escaped.output;
  EXPECT_NE(escaped.output.find("not found"), std::string::npos) << escaped.output;
  EXPECT_EQ(escaped.output.find("not_found"), std::string::npos) << escaped.output;
}

TEST_F(Gprsummary, RefusesWhatItCannotSummarise) {
  // Keeps the header line with its newline and no data: a valid table with nothing to summarise,
  // which has exit status 1, unlike the misuse and unreadable input below with 2.
  dir.write("empty.csv", std::string(fixture).substr(0, std::string(fixture).find('\n') + 1));
  dir.write("schedules.csv", "problem,activity,start,duration,finish,cashflow,discounted,tree_other,tree_direction\n");
  // One bad cell after eight good rows: the whole table is refused, and the message must name
  // file, column and value.
  dir.write("bad.csv", std::string(fixture) + "6,D6.gpr,optimal,12,20,30,35,two,100,0.1,50,5,0.01,\n");
  struct Case {
    const char *args;
    int status;
    const char *message;
  } cases[] = {
      {"empty.csv", 1, "no row"},
      {"missing.csv", 2, "cannot read missing.csv"},
      {"schedules.csv", 2, "not a results table"},
      {"bad.csv", 2, "bad.csv: column \"passes\" holds \"two\""},
      {"--by nothing t.csv", 2, "no column \"nothing\""},
      {"--bins activities=0-50,40-60 t.csv", 2, "overlap"},
      {"--bins activities=big t.csv", 2, "is not a class"},
      {"--bins file=0-5 t.csv", 2, "not a numeric column"},
      {"--measures npv,time t.csv", 2, "\"time\" is none of"},
      {"--format html t.csv", 2, "--format"},
      {"--decimals npv=x t.csv", 2, "--decimals"},
      {"--colour t.csv", 2, "unknown option '--colour'"},
      {"--by", 2, "--by needs a value"},
      {"", 2, "no results table"},
  };
  for (const Case &c : cases) {
    // Messages are merged into the output here, since the test searches them for the expected
    // part.
    gprtest::Captured r = summary(dir, c.args);
    // These checks are not fatal, so one wrong refusal does not hide the results of the cases
    // after it.
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  gprtest::Captured v = summary(dir, "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.output.rfind("gprsummary ", 0), 0u) << v.output;
}

}  // namespace
