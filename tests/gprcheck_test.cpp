// Tests of gprcheck, the independent checker of a run's tables: it accepts the
// schedules of generated batches with every relation kind and maximal lags,
// rejects corrupted schedules and results with the line that names the fault,
// proves the optima by their certificate at every size and by the minimum cut
// on small horizons (agreeing with brute-force enumeration), and rejects
// broken certificates.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gpr.h"
#include "hardinputs.h"
#include "quiet.h"
#include "bignet.h"
#include "testutil.h"

namespace {

using gprtest::readfile;
using gprtest::ScratchDir;

std::string shortest(double v) {
  char buffer[40];
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  return buffer;
}

struct Settings {
  int pctneg, offset;
  double rate;
};

// Runs the program over the instance files DIR/D<k>.gpr, k = first..last,
// writing results.csv, schedules.csv and info.out in DIR.
void runbatch(const ScratchDir &dir, int first, int last, const Settings &s, const std::string &options = "") {
  std::string command = "cd '" + dir.path() + "' && '" + GPRNPV_BIN + "' --first " + std::to_string(first) +
                        " --last " + std::to_string(last) + " --negative " + std::to_string(s.pctneg) + " --offset " +
                        std::to_string(s.offset) + " --rate " + shortest(s.rate) +
                        " --dir . --csv results.csv --schedules schedules.csv " + options + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

using Check = gprtest::Captured;

// Runs gprcheck in DIR on the run's three files there.
Check runcheck(const ScratchDir &dir, const std::string &options = "--optimal") {
  std::string command =
      "cd '" + dir.path() + "' && '" + GPRCHECK_BIN + "' " + options + " results.csv schedules.csv info.out 2>&1";
  return gprtest::capture(command);
}

void generate(const ScratchDir &dir, int first, int last, const std::string &options) {
  std::string command = std::string(GPRGEN_BIN) + " --quiet --out '" + dir.path() + "' --first " +
                        std::to_string(first) + " --last " + std::to_string(last) + " " + options;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The run's files as lines of fields, to be corrupted and written back. A
// split at every comma joins back to the same text, quoted fields included.
struct RunFiles {
  std::vector<std::vector<std::string>> results, schedules;
  std::string info;
};

std::vector<std::vector<std::string>> splitcsv(const std::string &text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
      std::size_t comma = line.find(',', from);
      fields.push_back(line.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    rows.push_back(fields);
  }
  return rows;
}

std::string joincsv(const std::vector<std::vector<std::string>> &rows) {
  std::string text;
  for (const auto &row : rows) {
    for (std::size_t k = 0; k < row.size(); k++) text += (k ? "," : "") + row[k];
    text += "\n";
  }
  return text;
}

RunFiles load(const ScratchDir &dir) {
  return {splitcsv(readfile(dir.file("results.csv"))), splitcsv(readfile(dir.file("schedules.csv"))),
          readfile(dir.file("info.out"))};
}

void save(const ScratchDir &dir, const RunFiles &f) {
  dir.write("results.csv", joincsv(f.results));
  dir.write("schedules.csv", joincsv(f.schedules));
  dir.write("info.out", f.info);
}

// Column numbers of the two tables.
enum { rProblem, rFile, rStatus, rActivities, rRelations, rCritical, rDeadline, rPasses, rNpv };
enum { sProblem, sActivity, sStart, sDuration, sFinish, sCashflow, sDiscounted, sOther, sDirection };

std::vector<std::string> &schedulerow(RunFiles &f, int problem, int activity) {
  for (auto &row : f.schedules)
    if (row[sProblem] == std::to_string(problem) && row[sActivity] == std::to_string(activity)) return row;
  throw std::runtime_error("no schedule row");
}

std::vector<std::string> &resultrow(RunFiles &f, int problem) {
  for (auto &row : f.results)
    if (row[rProblem] == std::to_string(problem)) return row;
  throw std::runtime_error("no results row");
}

// Moves an activity to another start and keeps the row and the reported NPV
// consistent with it, so that only the constraints can object.
void setstart(RunFiles &f, int problem, int activity, int start, double rate) {
  auto &row = schedulerow(f, problem, activity);
  const int finish = start + std::stoi(row[sDuration]);
  row[sStart] = std::to_string(start);
  row[sFinish] = std::to_string(finish);
  row[sDiscounted] = shortest(std::stoi(row[sCashflow]) * std::exp(-rate * finish));
  double npv = 0.0;
  for (const auto &r : f.schedules)
    if (r[sProblem] == std::to_string(problem)) npv += std::stod(r[sDiscounted]);
  resultrow(f, problem)[rNpv] = shortest(npv);
}

void settree(RunFiles &f, int problem, int activity, int other, const char *direction) {
  auto &row = schedulerow(f, problem, activity);
  row[sOther] = std::to_string(other);
  row[sDirection] = direction;
}

// A small network whose optimum is known: with only positive cash flows every
// activity starts as early as it can, s = (0, 0, 4, 2, 6), the critical path
// is 6 and the deadline 9. Activity 3 starts exactly 2 after activity 1 (a
// minimal and a maximal start-start lag of 2). Problem 2 is infeasible: its
// maximal lag lies below its minimal one.
const Settings fixture{0, 3, 0.01};
void writefixture(const ScratchDir &dir) {
  using R = gprtest::Relation;
  dir.write("D1.gpr", gprtest::instancetext({0, 3, 2, 4, 0}, {R{0, 1, 1, 1, 0}, R{1, 2, 1, 3, 1}, R{1, 3, 1, 1, 2},
                                                              R{1, 3, 2, 1, 2}, R{2, 4, 1, 3, 0}, R{3, 4, 1, 3, 0}}));
  dir.write("D2.gpr", gprtest::instancetext({0, 3, 2, 0},
                                            {R{0, 1, 1, 1, 0}, R{1, 2, 1, 1, 5}, R{1, 2, 2, 1, 3}, R{2, 3, 1, 3, 0}}));
  runbatch(dir, 1, 2, fixture);
  // The certificate of the optimum, written here so the broken ones below
  // differ from it in one arc.
  RunFiles f = load(dir);
  settree(f, 1, 1, 0, "in");
  settree(f, 1, 2, 1, "in");
  settree(f, 1, 3, 1, "in");
  settree(f, 1, 4, 2, "in");
  save(dir, f);
}

TEST(GprcheckFixture, TheFixtureIsOptimalAndItsCertificateHolds) {
  ScratchDir dir;
  writefixture(dir);
  RunFiles f = load(dir);
  const int starts[] = {0, 0, 4, 2, 6};
  for (int i = 0; i < 5; i++) EXPECT_EQ(schedulerow(f, 1, i)[sStart], std::to_string(starts[i]));
  EXPECT_EQ(resultrow(f, 1)[rDeadline], "9");
  EXPECT_EQ(resultrow(f, 2)[rStatus], "infeasible");
  Check c = runcheck(dir);
  EXPECT_EQ(c.status, 0) << c.output;
  EXPECT_NE(c.output.find("2 problems: 1 optimal, 1 infeasible, 0 other; 1 optima proved by their certificate (4 "
                          "tight tree arcs, 0 of them paths of relations), 1 checked by the minimum cut; 0 violations"),
            std::string::npos)
      << c.output;
}

// At rate 0 the NPV does not depend on the schedule: the same wrong sign is
// no violation, while the tree must still span and be tight.
TEST(GprcheckFixture, AtRateZeroOnlyTheTreeCounts) {
  ScratchDir dir;
  writefixture(dir);
  RunFiles f = load(dir);
  for (auto &row : f.results)
    if (row[rProblem] != "problem") row[12] = "0";
  f.info.replace(f.info.find("interest : 0.010000"), 19, "interest : 0.000000");
  for (int i = 0; i < 5; i++) setstart(f, 1, i, std::stoi(schedulerow(f, 1, i)[sStart]), 0.0);
  settree(f, 1, 3, 1, "out");
  save(dir, f);
  Check c = runcheck(dir);
  EXPECT_EQ(c.status, 0) << c.output;
  settree(f, 1, 3, 2, "in");
  save(dir, f);
  c = runcheck(dir);
  EXPECT_EQ(c.status, 1) << c.output;
  EXPECT_NE(c.output.find("problem 1: tree arc 2 -> 3 (\"in\" for 3) is not tight"), std::string::npos) << c.output;
}

struct Corruption {
  const char *name;
  std::function<void(RunFiles &)> apply;
  const char *line;  // what gprcheck must say
  const char *options;
  const char *also = "";  // and a second line, where one is expected
};

const Corruption corruptions[] = {
    {"StartMovedByOne", [](RunFiles &f) { setstart(f, 1, 2, 3, fixture.rate); },
     "problem 1: activities 1 and 2: minimal FS lag 1 from 1 to 2 is not met: start 2 (3) - finish 1 (3) = 0 < 1", ""},
    {"MaximalLagExceeded",
     [](RunFiles &f) {
       setstart(f, 1, 3, 3, fixture.rate);
       setstart(f, 1, 4, 7, fixture.rate);
     },
     "problem 1: activities 1 and 3: maximal SS lag 2 from 1 to 3 is not met: start 3 (3) - start 1 (0) = 3 > 2", ""},
    {"SwappedPair",
     [](RunFiles &f) {
       setstart(f, 1, 2, 2, fixture.rate);
       setstart(f, 1, 3, 4, fixture.rate);
     },
     "problem 1: activities 1 and 2: minimal FS lag 1 from 1 to 2 is not met: start 2 (2) - finish 1 (3) = -1 < 1", ""},
    {"EndDummyBeforeAFinish", [](RunFiles &f) { setstart(f, 1, 4, 5, fixture.rate); },
     "problem 1: the end dummy 4 starts at 5, before activity 2 finishes at 6", ""},
    {"DeadlineMissed", [](RunFiles &f) { setstart(f, 1, 4, 10, fixture.rate); },
     "problem 1: the end dummy 4 starts at 10, after the deadline 9", ""},
    {"WrongNpv", [](RunFiles &f) { resultrow(f, 1)[rNpv] = shortest(std::stod(resultrow(f, 1)[rNpv]) * (1 + 1e-8)); },
     "problem 1: NPV ", ""},
    {"ScheduleForAnInfeasibleProblem",
     [](RunFiles &f) {
       for (int i = 0; i < 4; i++) {
         auto row = schedulerow(f, 1, i);
         row[sProblem] = "2";
         f.schedules.push_back(row);
       }
     },
     "problem 2: a schedule (4 rows) for an infeasible problem", ""},
    {"InfeasibleVerdictWithASchedule",
     [](RunFiles &f) {
       resultrow(f, 1)[rStatus] = "infeasible";
       std::vector<std::vector<std::string>> kept;
       for (auto &row : f.schedules)
         if (row[sProblem] != "1") kept.push_back(row);
       f.schedules = kept;
     },
     "problem 1: reported infeasible, but the relations and the deadline hold no cycle of positive length", ""},
    {"MissingRow",
     [](RunFiles &f) {
       std::vector<std::vector<std::string>> kept;
       for (auto &row : f.schedules)
         if (!(row[sProblem] == "1" && row[sActivity] == "3")) kept.push_back(row);
       f.schedules = kept;
     },
     "problem 1: activity 3 has no row in the schedules table", ""},
    {"WrongDeadline", [](RunFiles &f) { resultrow(f, 1)[rDeadline] = "10"; },
     "problem 1: deadline 10 in the results table, critical path 6 plus offset 3 gives 9", ""},
    {"WrongCriticalPath", [](RunFiles &f) { resultrow(f, 1)[rCritical] = "7"; },
     "problem 1: critical path 7 in the results table, the file gives 6", ""},
    {"WrongDuration", [](RunFiles &f) { schedulerow(f, 1, 2)[sDuration] = "3"; },
     "activity 2 with duration 3 and finish 6, the file gives duration 2, so the finish is 6", ""},
    {"WrongCashFlow",
     [](RunFiles &f) {
       auto &row = schedulerow(f, 1, 2);
       row[sCashflow] = std::to_string(std::stoi(row[sCashflow]) + 1);
     },
     "activity 2 with cash flow ", ""},
    {"WrongDiscountedValue",
     [](RunFiles &f) {
       auto &row = schedulerow(f, 1, 3);
       row[sDiscounted] = shortest(std::stod(row[sDiscounted]) * (1 + 1e-8));
     },
     "activity 3 discounted ", ""},
    // Broken certificates.
    {"NonTightTreeArc", [](RunFiles &f) { settree(f, 1, 3, 2, "in"); },
     "problem 1: tree arc 2 -> 3 (\"in\" for 3) is not tight: s3 - s2 = -2, but the longest path from 2 to 3 is -5",
     "--optimal"},
    {"TreeThatDoesNotSpan",
     [](RunFiles &f) {
       settree(f, 1, 3, 4, "out");
       settree(f, 1, 4, 3, "in");
     },
     "problem 1: the tree does not span: 2 activities (3, 4) do not reach the start dummy through their tree arcs",
     "--optimal"},
    {"SubtreeOfTheWrongSign", [](RunFiles &f) { settree(f, 1, 3, 1, "out"); },
     "problem 1: tree arc 3 -> 1 (\"out\" for 3): the subtree of 3 (1 activities) is worth ", "--optimal",
     "beyond the tolerance (problem 1, subtree of 3)"},
    {"FeasibleButNotOptimal",
     [](RunFiles &f) {
       setstart(f, 1, 2, 5, fixture.rate);
       setstart(f, 1, 4, 7, fixture.rate);
     },
     "but the minimum cut over starts 0..9 reaches ", "--optimal"},
    {"FeasibleButNotOptimalArcs",
     [](RunFiles &f) {
       setstart(f, 1, 2, 5, fixture.rate);
       setstart(f, 1, 4, 7, fixture.rate);
     },
     "problem 1: tree arc 1 -> 2 (\"in\" for 2) is not tight: s2 - s1 = 5, but the longest path from 1 to 2 is 4",
     "--optimal"},
};

// The cases are shown by their names and options, not as bytes.
void PrintTo(const Corruption &c, std::ostream *os) {
  *os << c.name << " (gprcheck " << (*c.options ? c.options : "without options") << ")";
}

class Corrupted : public ::testing::TestWithParam<Corruption> {};

INSTANTIATE_TEST_SUITE_P(Gprcheck, Corrupted, ::testing::ValuesIn(corruptions),
                         [](const ::testing::TestParamInfo<Corruption> &info) { return info.param.name; });

TEST_P(Corrupted, IsRejectedWithTheLineThatNamesTheFault) {
  ScratchDir dir;
  writefixture(dir);
  RunFiles f = load(dir);
  GetParam().apply(f);
  save(dir, f);
  Check c = runcheck(dir, GetParam().options);
  EXPECT_EQ(c.status, 1) << c.output;
  EXPECT_NE(c.output.find(GetParam().line), std::string::npos) << c.output;
  EXPECT_NE(c.output.find(GetParam().also), std::string::npos) << c.output;
  // The closing count follows the violation lines.
  EXPECT_EQ(c.output.find("; 0 violations"), std::string::npos) << c.output;
  EXPECT_NE(c.output.rfind("gprcheck: 2 problems"), std::string::npos) << c.output;
}

// ---------------------------------------------------------------- what the tables claim

// A run with every outcome the files can give: 1 optimal, 2 infeasible, 3 not
// found, 4 invalid data, 5 too many activities, 6 listed pairs with a positive
// cycle (infeasible, no critical path). Problem 2 is feasible from an offset
// of 5 on, and problem 1 infeasible at an offset of -1.
void writestatusfixture(const ScratchDir &dir) {
  using R = gprtest::Relation;
  dir.write("D1.gpr", gprtest::instancetext({0, 3, 2, 4, 0}, {R{0, 1, 1, 1, 0}, R{1, 2, 1, 3, 1}, R{1, 3, 1, 1, 2},
                                                              R{1, 3, 2, 1, 2}, R{2, 4, 1, 3, 0}, R{3, 4, 1, 3, 0}}));
  // Activity 2 (8 long) lists no successor, so the critical path (3) runs
  // through activity 1 alone, while activity 2 must still finish by the
  // deadline: infeasible below an offset of 5.
  dir.write("D2.gpr", gprtest::instancetext({0, 3, 8, 0}, {R{0, 1, 1, 3, 0}, R{0, 2, 1, 3, 0}, R{1, 3, 1, 3, 0}}));
  dir.write("D4.gpr", "4 0\n0 1 2 1 1 0\n3 x\n");
  dir.write("D5.gpr", "1001 0\n");
  dir.write("D6.gpr", gprtest::instancetext({0, 2, 2, 0}, {R{0, 1, 1, 1, 0}, R{1, 2, 1, 3, 0}, R{2, 1, 1, 1, 1},
                                                           R{2, 3, 1, 3, 0}}));
}

// The run's files in dir/NAME (absolute table paths, so that any rule for
// relative ones gives the same files), at the fixture's settings but for
// the options given.
RunFiles runinto(const ScratchDir &dir, const std::string &name, const std::string &settings) {
  const std::string out = dir.file(name);
  std::string command = "cd '" + dir.path() + "' && '" + GPRNPV_BIN + "' --first 1 --last 6 --dir . --out '" + out +
                        "' --csv '" + out + "/results.csv' --schedules '" + out + "/schedules.csv' " + settings +
                        " > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return {splitcsv(readfile(out + "/results.csv")), splitcsv(readfile(out + "/schedules.csv")),
          readfile(out + "/info.out")};
}

const char *const statussettings = "--negative 0 --offset 3 --rate 0.01";

// The rows of one problem taken out of a table (kept with the header).
std::vector<std::vector<std::string>> takeout(std::vector<std::vector<std::string>> &rows, int problem) {
  std::vector<std::vector<std::string>> taken, kept;
  for (auto &row : rows) (row[0] == std::to_string(problem) ? taken : kept).push_back(row);
  rows = kept;
  return taken;
}

// Problem k's row and schedule replaced by those of another run.
void transplant(RunFiles &f, const RunFiles &other, int problem) {
  RunFiles from = other;
  auto row = takeout(from.results, problem);
  auto schedule = takeout(from.schedules, problem);
  takeout(f.schedules, problem);
  resultrow(f, problem) = row.at(0);
  f.schedules.insert(f.schedules.end(), schedule.begin(), schedule.end());
}

// A solved problem's row made to claim another outcome: its schedule gone
// and the fields the status leaves empty emptied.
void claim(RunFiles &f, int problem, const char *status) {
  takeout(f.schedules, problem);
  auto &row = resultrow(f, problem);
  row[rStatus] = status;
  for (int c : {int{rActivities}, int{rRelations}, int{rCritical}, int{rDeadline}, int{rPasses}, int{rNpv}, 9})
    row[static_cast<std::size_t>(c)] = "";
}

struct Tampering {
  const char *name;
  std::function<void(const ScratchDir &, RunFiles &)> apply;
  const char *line;  // what gprcheck must say
};

const Tampering tamperings[] = {
    {"RowAndScheduleFromARunAtAnotherRate",
     [](const ScratchDir &d, RunFiles &f) {
       transplant(f, runinto(d, "other", "--negative 0 --offset 3 --rate 0.02"), 1);
     },
     "problem 1: rate \"0.02\" in the results table, info.out gives 0.010000"},
    {"InfeasibleReportedOptimalWithItsOffsetChanged",
     [](const ScratchDir &d, RunFiles &f) {
       transplant(f, runinto(d, "other", "--negative 0 --offset 5 --rate 0.01"), 2);
     },
     "problem 2: deadline_offset \"5\" in the results table, info.out gives 3"},
    {"OptimalReportedInfeasibleWithOffsetMinusOne",
     [](const ScratchDir &d, RunFiles &f) {
       transplant(f, runinto(d, "other", "--negative 0 --offset -1 --rate 0.01"), 1);
     },
     "problem 1: deadline_offset \"-1\" in the results table, info.out gives 3"},
    {"OptimalReportedNotFound", [](const ScratchDir &, RunFiles &f) { claim(f, 1, "not_found"); },
     "problem 1: reported not_found, but ./D1.gpr opens"},
    {"OptimalReportedInvalidData", [](const ScratchDir &, RunFiles &f) { claim(f, 1, "invalid_data"); },
     "problem 1: reported invalid_data, but ./D1.gpr reads and its deadline and cash flows fit"},
    {"OptimalReportedTimeLimit", [](const ScratchDir &, RunFiles &f) { claim(f, 1, "time_limit"); },
     "problem 1: reported time_limit, but the run had no time limit"},
    {"InfeasibleReportedTooMany", [](const ScratchDir &, RunFiles &f) { claim(f, 2, "too_many_activities"); },
     "problem 2: reported too_many_activities, but ./D2.gpr has 4 activities, within the capacity 1000"},
    {"TooManyReportedInvalidData",
     [](const ScratchDir &, RunFiles &f) { resultrow(f, 5)[rStatus] = "invalid_data"; },
     "problem 5: reported invalid_data, but ./D5.gpr has 1001 activities, above the capacity 1000"},
    {"InvalidDataReportedTooMany",
     [](const ScratchDir &, RunFiles &f) { resultrow(f, 4)[rStatus] = "too_many_activities"; },
     "problem 4: reported too_many_activities, but ./D4.gpr is not valid data: record 2: not a number"},
    {"InvalidDataReportedInfeasible",
     [](const ScratchDir &, RunFiles &f) {
       resultrow(f, 4)[rStatus] = "infeasible";
       resultrow(f, 4)[9] = "0.000001";
     },
     "problem 4: reported infeasible, but ./D4.gpr is not valid data: record 2: not a number"},
    {"NotFoundReportedInvalidDataForAFolder",
     [](const ScratchDir &d, RunFiles &f) {
       ASSERT_EQ(mkdir(d.file("D3.gpr").c_str(), 0755), 0);
       resultrow(f, 3)[rStatus] = "infeasible";
     },
     "problem 3: reported infeasible, but ./D3.gpr is not valid data: not a regular file"},
    {"ProblemDeletedFromBothTables",
     [](const ScratchDir &, RunFiles &f) {
       takeout(f.results, 1);
       takeout(f.schedules, 1);
     },
     "problem 1: info.out lists it, but the results table has no row for it"},
    {"ProblemMissingFromInfoOut",
     [](const ScratchDir &, RunFiles &f) {
       std::size_t at = f.info.find("\n   2 : ");
       f.info.erase(at, f.info.find('\n', at + 1) - at);
     },
     "problem 2: info.out has no line for it"},
    {"CashFlowChangedInInfoOutAndSchedule",
     [](const ScratchDir &, RunFiles &f) {
       std::size_t at = f.info.find("(2/", f.info.find("\n   1 : "));
       f.info.replace(at, f.info.find(')', at) - at + 1, "(2/7)");
       schedulerow(f, 1, 2)[sCashflow] = "7";
       setstart(f, 1, 2, std::stoi(schedulerow(f, 1, 2)[sStart]), 0.01);
     },
     "problem 1: info.out gives activity 2 the cash flow 7, the generator "},
    {"CashFlowsListedForAProblemNotRead",
     [](const ScratchDir &, RunFiles &f) {
       std::size_t at = f.info.find("\n   4 : ");
       f.info.insert(at + 8, "(0/0) (1/5) (2/0) ");
     },
     "problem 4: info.out lists 3 cash flows for a problem not read"},
    {"HeaderOffsetChanged",
     [](const ScratchDir &, RunFiles &f) {
       std::size_t at = f.info.find("critical path) : 3");
       f.info.replace(at, 18, "critical path) : 4");
     },
     "problem 4: deadline_offset \"3\" in the results table, info.out gives 4"},
    {"OneRowWithAnotherPercentage",
     [](const ScratchDir &, RunFiles &f) { resultrow(f, 3)[10] = "50"; },
     "problem 3: negative_pct \"50\" in the results table, line 2 has \"0\": the rows come from different runs"},
    {"SeedOnOneRow", [](const ScratchDir &, RunFiles &f) { resultrow(f, 2)[14] = "7"; },
     "problem 2: seed \"7\" in the results table, info.out gives none"},
    {"UnknownStatus", [](const ScratchDir &, RunFiles &f) { resultrow(f, 3)[rStatus] = "solved"; },
     "problem 3: status \"solved\" is none the program writes"},
    {"PassesOnAnInfeasibleRow", [](const ScratchDir &, RunFiles &f) { resultrow(f, 2)[rPasses] = "1"; },
     "problem 2: passes \"1\" in the results table for a problem reported infeasible"},
    {"CriticalPathForAListedPositiveCycle",
     [](const ScratchDir &, RunFiles &f) {
       resultrow(f, 6)[rCritical] = "4";
       resultrow(f, 6)[rDeadline] = "7";
     },
     "problem 6: critical path \"4\" and deadline \"7\" in the results table, but the listed pairs hold a cycle"},
    {"ListedPositiveCycleReportedOptimal",
     [](const ScratchDir &, RunFiles &f) { resultrow(f, 6)[rStatus] = "optimal"; },
     "problem 6: reported optimal, but the listed pairs hold a cycle of positive length"},
};

void PrintTo(const Tampering &t, std::ostream *os) { *os << t.name; }

class Tampered : public ::testing::TestWithParam<Tampering> {};

INSTANTIATE_TEST_SUITE_P(Gprcheck, Tampered, ::testing::ValuesIn(tamperings),
                         [](const ::testing::TestParamInfo<Tampering> &info) { return info.param.name; });

TEST_P(Tampered, IsNamed) {
  ScratchDir dir;
  writestatusfixture(dir);
  RunFiles f = runinto(dir, "run", statussettings);
  GetParam().apply(dir, f);
  dir.write("run/results.csv", joincsv(f.results));
  dir.write("run/schedules.csv", joincsv(f.schedules));
  dir.write("run/info.out", f.info);
  Check c = gprtest::capture("cd '" + dir.path() + "' && '" + GPRCHECK_BIN +
                             "' --optimal run/results.csv run/schedules.csv run/info.out 2>&1");
  EXPECT_EQ(c.status, 1) << c.output;
  EXPECT_NE(c.output.find(GetParam().line), std::string::npos) << c.output;
}

// The untouched run holds every outcome, and gprcheck accepts it; told of a
// time limit the run had, it accepts a problem the limit stopped.
TEST(GprcheckStatuses, EveryOutcomeOfAnUntouchedRunHolds) {
  ScratchDir dir;
  writestatusfixture(dir);
  RunFiles f = runinto(dir, "run", statussettings);
  std::string statuses;
  for (std::size_t r = 1; r < f.results.size(); r++) statuses += f.results[r][rStatus] + " ";
  ASSERT_EQ(statuses, "optimal infeasible not_found invalid_data too_many_activities infeasible ");
  const std::string command = "cd '" + dir.path() + "' && '" + GPRCHECK_BIN + "' --optimal ";
  const std::string tables = " run/results.csv run/schedules.csv run/info.out 2>&1";
  Check c = gprtest::capture(command + tables);
  EXPECT_EQ(c.status, 0) << c.output;
  EXPECT_NE(c.output.find("6 problems: 1 optimal, 2 infeasible, 3 other"), std::string::npos) << c.output;
  claim(f, 1, "time_limit");
  resultrow(f, 1)[rActivities] = "5";
  resultrow(f, 1)[rRelations] = "6";
  resultrow(f, 1)[rCritical] = "6";
  resultrow(f, 1)[rDeadline] = "9";
  dir.write("run/results.csv", joincsv(f.results));
  dir.write("run/schedules.csv", joincsv(f.schedules));
  c = gprtest::capture(command + "--time-limit 0.5" + tables);
  EXPECT_EQ(c.status, 0) << c.output;
  EXPECT_NE(c.output.find("1 stopped by the time limit (not solved, so not checked)"), std::string::npos)
      << c.output;
  // The same file read at a smaller capacity is too many activities.
  c = gprtest::capture(command + "--time-limit 0.5 --max-activities 4" + tables);
  EXPECT_EQ(c.status, 1) << c.output;
  EXPECT_NE(c.output.find("problem 1: reported time_limit, but ./D1.gpr has 5 activities, above the capacity 4"),
            std::string::npos)
      << c.output;
}

// A problem the limit stopped in its earliest-start pass, before its time
// analysis ended, has a row with its activity count alone and no cash flows:
// every activity lists every later one, and a positive cycle between the
// first two raises them all again on every turn.
TEST(GprcheckStatuses, AProblemTheLimitStoppedInItsTimeAnalysis) {
  ScratchDir dir;
  const int n = 1000;
  std::string text = std::to_string(n) + " 0\n0 1 2 1 1 0\n";
  for (int i = 1; i < n - 1; i++) {
    std::string rels;
    int count = 0;
    for (int j = i + 1; j < n - 1; j++, count++) rels += " " + std::to_string(j + 1) + (i == 1 && j == 2 ? " 1 1 1" : " 1 1 0");
    if (i == 2) rels += " 2 1 1 0", count++;
    text += "1 " + std::to_string(count) + rels + "\n";
  }
  dir.write("cycle.gpr", text + "0 0\n");
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(),
                             {"--negative", "50", "--offset", "5", "--rate", "0.01", "--time-limit", "0.05", "--csv",
                              dir.file("results.csv"), "--schedules", dir.file("schedules.csv"), "cycle.gpr"}),
            0);
  ASSERT_NE(readfile(dir.file("results.csv")).find(",time_limit,1000,,,,"), std::string::npos);
  const std::string tables = " results.csv schedules.csv info.out 2>&1";
  Check told = gprtest::capture("cd '" + dir.path() + "' && '" + GPRCHECK_BIN + "' --time-limit 0.05" + tables);
  EXPECT_EQ(told.status, 0) << told.output;
  EXPECT_NE(told.output.find("1 stopped by the time limit"), std::string::npos) << told.output;
  Check untold = gprtest::capture("cd '" + dir.path() + "' && '" + GPRCHECK_BIN + "'" + tables);
  EXPECT_EQ(untold.status, 1) << untold.output;
  EXPECT_NE(untold.output.find("problem 1: reported time_limit, but the run had no time limit"), std::string::npos)
      << untold.output;
}

// Every input the program solves, gprcheck reads the same way: over the
// fuzz inputs and the generator's edge cases (byte-order marks, negative
// resource counts, signs that end a number, positive cycles among the listed
// pairs, values at the arithmetic's limits, the .sch layout), runs with
// generated cash flows, with a cash-flow seed, and with the cash flows read
// from a file and another search tolerance hold with 0 violations.
TEST(GprcheckHardInputs, TheProgramsRunsHold) {
  ScratchDir inputs;
  const std::vector<std::string> files = gprtest::hardinputs(inputs);
  ASSERT_GT(files.size(), 20u);
  const std::string fromfile = "--cashflows '" + inputs.file("flows.out") + "' --offset 3 --rate 0.05 --tolerance 0.001";
  for (const std::string &settings :
       {std::string("--negative 50 --offset 0 --rate 0.01"), std::string("--negative 80 --offset 7 --rate 0.2 --seed 3"),
        fromfile}) {
    SCOPED_TRACE(settings);
    ScratchDir run;
    std::string command = "cd '" + run.path() + "' && '" + GPRNPV_BIN + "' --quiet " + settings +
                          " --csv '" + run.file("results.csv") + "' --schedules '" + run.file("schedules.csv") + "'";
    for (const std::string &f : files) command += " '" + f + "'";
    ASSERT_EQ(std::system((command + " > /dev/null 2>&1").c_str()), 0);
    Check c = gprtest::capture("cd '" + run.path() + "' && '" + GPRCHECK_BIN +
                               "' --optimal results.csv schedules.csv info.out 2>&1");
    EXPECT_EQ(c.status, 0) << c.output;
    EXPECT_NE(c.output.find("; 0 violations"), std::string::npos) << c.output;
    // An earlier run's cash flows are the last one's cash-flow file.
    if (settings != fromfile) gprtest::writefile(inputs.file("flows.out"), readfile(run.file("info.out")));
  }
}

// Schedules gprcheck accepts: generated batches with every relation kind,
// maximal lags and infeasible problems, under several settings.
struct Batch {
  const char *name;
  const char *generator;
  Settings settings;
  const char *runoptions = "";
};

const Batch batches[] = {
    {"AllKindsMaximalLags",
     "--activities 3-40 --max-share 0.5 --kinds 1:1:1:1 --infeasible-share 0.2 --seed 11",
     {50, 5, 0.01}},
    {"NegativeLagsHighRate",
     "--activities 3-40 --max-share 0.3 --lag-min -5 --lag-max 8 --dur-min 0 --infeasible-share 0.2 --seed 12",
     {80, 0, 0.05}},
    {"RateZero", "--activities 3-40 --max-share 0.4 --infeasible-share 0.1 --seed 13", {30, 10, 0.0}},
    {"TinyRate", "--activities 3-40 --max-share 0.4 --seed 14 --feasible 2", {50, 2, 1e-7}},
    // The .sch layout (a maximal lag written as a negative lag the other way),
    // solved by parallel workers.
    {"SchLayoutParallel",
     "--format sch --activities 3-60 --max-share 0.4 --infeasible-share 0.2 --seed 15",
     {50, 5, 0.02},
     "--pattern D%d.sch --jobs 3"},
};

void PrintTo(const Batch &b, std::ostream *os) {
  *os << b.name << " (gprgen " << b.generator << (*b.runoptions ? "; gprnpv " : "") << b.runoptions << ")";
}

class Accepted : public ::testing::TestWithParam<Batch> {};

INSTANTIATE_TEST_SUITE_P(Gprcheck, Accepted, ::testing::ValuesIn(batches),
                         [](const ::testing::TestParamInfo<Batch> &info) { return info.param.name; });

TEST_P(Accepted, EverySchedulePassesAndEveryOptimumIsProved) {
  ScratchDir dir;
  generate(dir, 1, 40, GetParam().generator);
  runbatch(dir, 1, 40, GetParam().settings, GetParam().runoptions);
  Check plain = runcheck(dir, "");
  EXPECT_EQ(plain.status, 0) << plain.output;
  Check c = runcheck(dir);
  EXPECT_EQ(c.status, 0) << c.output;
  int optimal = 0, infeasible = 0, certified = 0, bycut = 0, arcs = 0, paths = 0;
  ASSERT_EQ(std::sscanf(c.output.c_str(),
                        "gprcheck: 40 problems: %d optimal, %d infeasible, 0 other; %d optima proved by their "
                        "certificate (%d tight tree arcs, %d of them paths of relations), %d checked by the minimum "
                        "cut; 0 violations",
                        &optimal, &infeasible, &certified, &arcs, &paths, &bycut),
            6)
      << c.output;
  EXPECT_GT(optimal, 15);
  // One tree arc per activity but the start dummy, every one of them checked.
  int expected = 0;
  RunFiles f = load(dir);
  for (const auto &row : f.results)
    if (row[rStatus] == "optimal") expected += std::stoi(row[rActivities]) - 1;
  EXPECT_EQ(arcs, expected);
  EXPECT_EQ(certified, optimal);
  EXPECT_EQ(bycut, optimal);
}

// Whether gprcheck's summary says that all `problems` problems are optimal
// and proved by their certificate, with the tight tree arcs it counted and
// how many of them stand for paths of relations.
bool allproved(const std::string &output, int problems, int *arcs, int *paths) {
  const std::string n = std::to_string(problems);
  const std::string format = "gprcheck: " + n + " problems: " + n + " optimal, 0 infeasible, 0 other; " + n +
                             " optima proved by their certificate (%d tight tree arcs, %d of them paths of relations)";
  return std::sscanf(output.c_str(), format.c_str(), arcs, paths) == 2;
}

// The certificate holds on every optimal problem of every size band; the
// minimum cut confirms the small ones and names the large ones.
TEST(GprcheckBands, TheCertificateHoldsAtEverySize) {
  ScratchDir dir;
  generate(dir, 1, 8, "--activities 2-12 --max-share 0.3 --seed 21");
  generate(dir, 9, 12, "--activities 100-200 --max-share 0.3 --density 2 --seed 22 --feasible 5");
  generate(dir, 13, 14, "--activities 400-500 --max-share 0.25 --density 2 --seed 23 --feasible 5");
  generate(dir, 15, 16, "--activities 990-998 --max-share 0.25 --density 2.25 --seed 24 --feasible 5");
  runbatch(dir, 1, 16, {50, 5, 0.01});
  Check c = runcheck(dir);
  EXPECT_EQ(c.status, 0) << c.output;
  int arcs = 0, paths = 0;
  ASSERT_TRUE(allproved(c.output, 16, &arcs, &paths)) << c.output;
  // Many of the search's arcs stand for a path of relations, not one.
  EXPECT_GT(paths, arcs / 10) << c.output;
  EXPECT_NE(c.output.find("too large for the minimum cut (size above 500000): "), std::string::npos) << c.output;
  EXPECT_NE(c.output.find(": 15, 16; 0 violations"), std::string::npos) << c.output;
}

// Above 8192 activities the checker takes reachability over the tight
// arcs for blocks of tails at once instead of the closure's rows: a run's
// optimum is proved, and a tree arc moved onto a pair that no tight path
// joins is named.
TEST(GprcheckBands, AboveTheClosureSizeTheTreeArcsAreStillChecked) {
  ScratchDir dir;
  constexpr int n = 9000;
  dir.write("D1.gpr", gprtest::network(n, gprtest::netshape{8, 0, false}, 90001u));
  runbatch(dir, 1, 1, {35, 10, 0.01}, "--max-activities 9000");
  Check c = runcheck(dir, "--optimal --max-activities 9000");
  EXPECT_EQ(c.status, 0) << c.output;
  int arcs = 0, paths = 0;
  ASSERT_TRUE(allproved(c.output, 1, &arcs, &paths)) << c.output;
  EXPECT_EQ(arcs, n - 1);
  EXPECT_GT(paths, 0);
  // A leaf of the tree that starts after 0 gets its arc from the activity
  // that starts last (the end dummy aside), which no tight path joins to it.
  RunFiles f = load(dir);
  std::vector<int> start(n, 0);
  std::vector<char> named(n, 0);
  for (const auto &row : f.schedules) {
    if (row[sProblem] != "1") continue;
    start[std::stoi(row[sActivity])] = std::stoi(row[sStart]);
    if (!row[sOther].empty()) named[std::stoi(row[sOther])] = 1;
  }
  int leaf = -1, last = 1;
  for (int x = 1; x < n - 1; x++) {
    if (leaf < 0 && !named[x] && start[x] > 0) leaf = x;
    if (start[x] > start[last]) last = x;
  }
  ASSERT_GT(leaf, 0);
  ASSERT_GT(start[last], start[leaf]);
  settree(f, 1, leaf, last, "in");
  save(dir, f);
  c = runcheck(dir, "--optimal --max-activities 9000");
  EXPECT_NE(c.status, 0) << c.output;
  const std::string named_arc = "problem 1: tree arc " + std::to_string(last) + " -> " + std::to_string(leaf) +
                                " (\"in\" for " + std::to_string(leaf) + ") is not tight";
  EXPECT_NE(c.output.find(named_arc), std::string::npos) << c.output.substr(0, 2000);
}

// Every schedule of the instance just read (gpr's tables), best first: the
// best NPV, its starts, and the best schedule worth clearly less, if any.
struct Enumerated {
  bool feasible = false;
  double best = -INFINITY, second = -INFINITY;
  std::vector<int> secondstarts;
};

Enumerated enumerate(double rate) {
  const int n = gpr::nract;
  Enumerated e;
  std::vector<int> s(n, 0);
  std::vector<std::vector<int>> all;
  std::vector<double> values;
  std::function<void(int)> assign = [&](int x) {
    if (x == n) {
      double v = 0.0;
      for (int i = 0; i < n; i++) v += gpr::cf[i] * std::exp(-rate * (s[i] + gpr::dur[i]));
      all.push_back(s);
      values.push_back(v);
      return;
    }
    for (int t = 0; t <= (x == 0 ? 0 : gpr::deadline); t++) {
      s[x] = t;
      bool ok = true;
      for (int y = 0; y <= x && ok; y++) ok = s[x] - s[y] >= gpr::dist[y][x] && s[y] - s[x] >= gpr::dist[x][y];
      if (ok) assign(x + 1);
    }
  };
  if (gpr::deadline >= 0) assign(0);
  for (double v : values) e.best = std::max(e.best, v);
  e.feasible = !values.empty();
  for (std::size_t k = 0; k < values.size(); k++)
    if (values[k] < e.best - 1e-3 && values[k] > e.second) {
      e.second = values[k];
      e.secondstarts = all[k];
    }
  return e;
}

// Small random networks of every relation type and kind.
std::string tinyinstance(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int real = pick(1, 4), n = real + 2;
  std::vector<int> durations(n, 0);
  for (int i = 1; i <= real; i++) durations[i] = pick(0, 3);
  std::vector<gprtest::Relation> rel;
  for (int i = 1; i <= real; i++) {
    rel.push_back({0, i, 1, pick(1, 4), pick(0, 2)});
    rel.push_back({i, n - 1, 1, 3, 0});
  }
  for (int e = pick(0, 2 * real); e > 0; e--) {
    int i = pick(1, real), j = pick(1, real);
    if (i != j) rel.push_back({i, j, pick(0, 3) == 0 ? 2 : 1, pick(1, 4), pick(-2, 4)});
  }
  return gprtest::instancetext(durations, rel);
}

// --optimal agrees with the enumeration of every schedule: it accepts the
// program's optima, and a feasible schedule worth less than the best is
// rejected by the minimum cut, whose optimum is the enumerated one.
TEST(GprcheckOptimal, AgreesWithBruteForceEnumeration) {
  std::mt19937 rng(1812);
  ScratchDir dir;
  const Settings settings{50, 2, 0.05};
  const int count = 60;
  std::vector<std::string> texts;
  for (int k = 1; k <= count; k++) {
    texts.push_back(tinyinstance(rng));
    dir.write("D" + std::to_string(k) + ".gpr", texts.back());
  }
  runbatch(dir, 1, count, settings);
  Check c = runcheck(dir);
  EXPECT_EQ(c.status, 0) << c.output;
  RunFiles f = load(dir);
  std::map<int, double> expect;  // problem -> the enumerated best, for the corrupted ones
  int optimal = 0, infeasible = 0;
  for (int k = 1; k <= count; k++) {
    Enumerated e;
    {
      Quiet quiet;
      ASSERT_EQ(gprtest::readtext(texts[k - 1], settings.pctneg, settings.offset, k).status, 1);
      e = enumerate(settings.rate);
    }
    const std::string status = resultrow(f, k)[rStatus];
    EXPECT_EQ(status, e.feasible ? "optimal" : "infeasible") << texts[k - 1];
    if (!e.feasible) {
      infeasible++;
      continue;
    }
    optimal++;
    EXPECT_NEAR(std::stod(resultrow(f, k)[rNpv]), e.best, 1e-9) << texts[k - 1];
    if (e.secondstarts.empty()) continue;
    for (int i = 0; i < static_cast<int>(e.secondstarts.size()); i++)
      setstart(f, k, i, e.secondstarts[i], settings.rate);
    expect[k] = e.best;
  }
  EXPECT_GT(optimal, 30);
  EXPECT_GT(infeasible, 3);
  ASSERT_GT(expect.size(), 20u);
  save(dir, f);
  c = runcheck(dir);
  EXPECT_EQ(c.status, 1) << c.output;
  for (const auto &[k, best] : expect) {
    std::string head = "problem " + std::to_string(k) + ": NPV ";
    std::size_t at = c.output.find(head);
    ASSERT_NE(at, std::string::npos) << "problem " << k << "\n" << c.output;
    std::size_t reach = c.output.find(" reaches ", at);
    ASSERT_NE(reach, std::string::npos) << c.output.substr(at, 200);
    EXPECT_NEAR(std::stod(c.output.substr(reach + 9)), best, 1e-9) << c.output.substr(at, 200);
  }
}

// The instance files named on the command line, relative to the run's
// working folder (a comma in the name, so the table quotes it): gprcheck
// opens them from that folder (--dir), and says so when it cannot.
TEST(GprcheckFiles, OpensTheInstancesFromTheRunsFolder) {
  ScratchDir dir, elsewhere;
  generate(dir, 1, 3, "--activities 5-20 --max-share 0.3 --seed 31 --feasible 3");
  std::string command = "cd '" + dir.path() + "' && mkdir -p in,st out && mv D1.gpr D2.gpr D3.gpr in,st/ && '" +
                        GPRNPV_BIN +
                        "' --negative 50 --offset 5 --rate 0.01 --out out --csv r.csv"
                        " --schedules s.csv in,st/D3.gpr in,st/D1.gpr > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto check = [&](const std::string &options) {
    std::string run = "cd '" + elsewhere.path() + "' && '" + GPRCHECK_BIN + "' --optimal " + options + " '" +
                      dir.file("out/r.csv") + "' '" + dir.file("out/s.csv") + "' '" + dir.file("out/info.out") +
                      "' 2>&1";
    return gprtest::capture(run);
  };
  Check found = check("--dir '" + dir.path() + "'");
  EXPECT_EQ(found.status, 0) << found.output;
  EXPECT_NE(found.output.find("2 problems: 2 optimal"), std::string::npos) << found.output;
  // Without the run's folder the files are not there: that is no fault of
  // the run, but a check that cannot be made.
  Check lost = check("");
  EXPECT_EQ(lost.status, 2) << lost.output;
  EXPECT_NE(lost.output.find("cannot read the instance file in,st/D3.gpr: No such file or directory"),
            std::string::npos)
      << lost.output;
  EXPECT_NE(lost.output.find("--dir"), std::string::npos) << lost.output;
  EXPECT_EQ(lost.output.find("problem "), std::string::npos) << lost.output;
}

// The .sch layout: the same network of minimal start-to-start lags written
// both ways. The program solves the .gpr file; gprcheck, pointed at the .sch
// file instead (tabs, CR LF line ends, an upper-case name), reads the same
// network and accepts; with one lag raised it names that relation.
std::string schtext(const std::vector<int> &durations, const std::vector<gprtest::Relation> &relations, int raise) {
  const int n = static_cast<int>(durations.size()) - 2;
  std::ostringstream s;
  s << n << "\t1\t0\t0\r\n";
  for (int j = 0; j < n + 2; j++) {
    std::vector<std::pair<int, int>> succ;
    for (std::size_t k = 0; k < relations.size(); k++)
      if (relations[k].from == j)
        succ.push_back({relations[k].to, relations[k].lag + (static_cast<int>(k) == raise ? 1 : 0)});
    s << j << "\t1\t" << succ.size();
    for (auto &x : succ) s << "\t" << x.first;
    for (auto &x : succ) s << "\t[" << x.second << "]";
    s << "\r\n";
  }
  for (int j = 0; j < n + 2; j++) s << j << "\t1\t" << durations[j] << "\t" << j % 3 << "\r\n";
  s << "5\r\n";
  return s.str();
}

TEST(GprcheckSch, ReadsTheSameNetworkFromTheSchLayout) {
  using R = gprtest::Relation;
  const std::vector<int> durations{0, 3, 2, 4, 1, 0};
  const std::vector<R> relations{{0, 1, 1, 1, 0}, {0, 2, 1, 1, 0},  {1, 3, 1, 1, 3}, {2, 3, 1, 1, 2},
                                 {3, 4, 1, 1, 4}, {4, 2, 1, 1, -9}, {4, 5, 1, 1, 1}, {3, 5, 1, 1, 4}};
  ScratchDir dir;
  dir.write("D1.gpr", gprtest::instancetext(durations, relations, 1));
  runbatch(dir, 1, 1, {0, 2, 0.01});
  ASSERT_EQ(runcheck(dir).status, 0);
  RunFiles f = load(dir);
  resultrow(f, 1)[rFile] = "D1.SCH";
  save(dir, f);
  dir.write("D1.SCH", schtext(durations, relations, -1));
  Check same = runcheck(dir);
  EXPECT_EQ(same.status, 0) << same.output;
  // With all cash flows positive every lag on the earliest path is tight:
  // 1 -> 3 is, and one more time unit breaks it.
  dir.write("D1.SCH", schtext(durations, relations, 2));
  Check raised = runcheck(dir);
  EXPECT_EQ(raised.status, 1) << raised.output;
  EXPECT_NE(raised.output.find("problem 1: activities 1 and 3: minimal SS lag 4 from 1 to 3 is not met: start 3 (3) - "
                               "start 1 (0) = 3 < 4"),
            std::string::npos)
      << raised.output;
}

// The cash flows are those the run used, as its info.out shows them: a run
// with its cash flows from a file (one changed) is accepted with its own
// info.out, and named at the changed activity with the other run's.
TEST(GprcheckCashflows, TakesTheCashFlowsTheRunUsed) {
  ScratchDir dir;
  generate(dir, 1, 3, "--activities 10-30 --max-share 0.3 --seed 51 --feasible 5");
  runbatch(dir, 1, 3, {50, 5, 0.01});
  std::string flows = readfile(dir.file("info.out"));
  std::size_t at = flows.find("(4/", flows.find("\n   2 : "));
  ASSERT_NE(at, std::string::npos);
  std::size_t close = flows.find(')', at);
  const int old = std::stoi(flows.substr(at + 3, close - at - 3)), changed = old > 0 ? -old : -old + 1;
  flows.replace(at, close - at + 1, "(4/" + std::to_string(changed) + ")");
  dir.write("flows.txt", flows);
  std::string command = "cd '" + dir.path() + "' && mkdir b && '" + GPRNPV_BIN +
                        "' --first 1 --last 3 --cashflows flows.txt --offset 5 --rate 0.01 --dir . --out b"
                        " --csv results.csv --schedules schedules.csv > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto check = [&dir](const std::string &info) {
    std::string run =
        "cd '" + dir.path() + "' && '" + GPRCHECK_BIN + "' --optimal b/results.csv b/schedules.csv " + info + " 2>&1";
    return gprtest::capture(run);
  };
  Check own = check("b/info.out");
  EXPECT_EQ(own.status, 0) << own.output;
  // The cash-flow file is read too: changed after the run, it disagrees with
  // the info.out of the run that read it.
  std::string later = flows;
  at = later.find("(3/", later.find("\n   1 : "));
  later.replace(at, later.find(')', at) - at + 1, "(3/1)");
  dir.write("flows.txt", later);
  Check changedfile = check("b/info.out");
  EXPECT_EQ(changedfile.status, 1) << changedfile.output;
  EXPECT_NE(changedfile.output.find("problem 1: info.out gives activity 3 the cash flow "), std::string::npos)
      << changedfile.output;
  EXPECT_NE(changedfile.output.find(", the cash-flow file 1\n"), std::string::npos) << changedfile.output;
  dir.write("flows.txt", flows);
  Check other = check("info.out");
  EXPECT_EQ(other.status, 1) << other.output;
  EXPECT_NE(other.output.find("problem 2: schedules line "), std::string::npos) << other.output;
  EXPECT_NE(other.output.find(": activity 4 with cash flow " + std::to_string(changed) + ", info.out gives " +
                              std::to_string(old)),
            std::string::npos)
      << other.output;
  // The other info.out is of another run: its settings differ from every row's.
  EXPECT_NE(other.output.find("problem 1: negative_pct \"\" in the results table, info.out gives 50\n"),
            std::string::npos)
      << other.output;
  EXPECT_EQ(other.output.find("problem 1:"), other.output.rfind("problem 1:")) << other.output;
}

// Whatever the files hold, gprcheck ends with a verdict: numbers at the ends
// of the 64-bit range in the tables, beyond 32 bits in the instance file or
// info.out, broken rows and quotes. (The sanitizer build runs these too.)
TEST(GprcheckHostile, EveryInputEndsWithAVerdict) {
  struct Case {
    const char *name;
    std::function<void(const ScratchDir &, RunFiles &)> apply;
    int status;
  } cases[] = {
      {"huge start", [](const ScratchDir &, RunFiles &f) { schedulerow(f, 1, 2)[sStart] = "9223372036854775807"; }, 1},
      {"large start",
       [](const ScratchDir &, RunFiles &f) {
         schedulerow(f, 1, 2)[sStart] = "1125899906842624";
         schedulerow(f, 1, 2)[sFinish] = "1125899906842626";
       },
       1},
      {"lowest deadline", [](const ScratchDir &, RunFiles &f) { resultrow(f, 1)[rDeadline] = "-9223372036854775808"; },
       1},
      {"large deadline and offset",
       [](const ScratchDir &, RunFiles &f) {
         resultrow(f, 1)[rDeadline] = "1125899906842624";
         resultrow(f, 1)[11] = "1125899906842618";
       },
       1},
      {"huge rate", [](const ScratchDir &, RunFiles &f) { resultrow(f, 1)[12] = "1e308"; }, 1},
      {"lag beyond 32 bits",
       [](const ScratchDir &d, RunFiles &) {
         d.write("D1.gpr", "5 0\n0 1 1 1 1 0\n3 1 2 1 3 99999999999\n2 1 5 1 3 0\n4 0\n0 0\n");
       },
       1},
      {"huge cash flow",
       [](const ScratchDir &, RunFiles &f) {
         std::size_t at = f.info.find("(2/");
         f.info.replace(at, f.info.find(')', at) - at + 1, "(2/99999999999999999999)");
       },
       1},
      {"short row", [](const ScratchDir &, RunFiles &f) { schedulerow(f, 1, 3).pop_back(); }, 1},
      {"open quote", [](const ScratchDir &, RunFiles &f) { resultrow(f, 2)[rFile] = "\"D2.gpr"; }, 2},
      {"positive cycle through every activity",
       [](const ScratchDir &d, RunFiles &f) {
         // 1 -> 2 -> ... -> 999 -> 1, each a minimal start-start lag of 1,
         // in the run's files as the program writes them.
         std::string text = "1000 0\n0 1 2 1 1 1\n";
         for (int i = 2; i <= 999; i++) text += "1 1 " + std::to_string(i + 1) + " 1 1 1\n";
         text += "0 1 2 1 1 1\n";
         d.write("D2.gpr", text);
         runbatch(d, 2, 2, fixture);
         RunFiles run = load(d);
         f.results[2] = run.results[1];
         f.info = f.info.substr(0, f.info.find("\n   2 : ")) + run.info.substr(run.info.find("\n   2 : "));
       },
       0},
  };
  for (const Case &k : cases) {
    ScratchDir dir;
    writefixture(dir);
    RunFiles f = load(dir);
    k.apply(dir, f);
    save(dir, f);
    Check c = runcheck(dir);
    EXPECT_EQ(c.status, k.status) << k.name << "\n" << c.output;
    EXPECT_FALSE(c.output.empty()) << k.name;
  }
}

TEST(GprcheckUsage, HelpNamesTheLimitAndBadArgumentsAreRefused) {
  ScratchDir dir;
  Check help = runcheck(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("default 500000"), std::string::npos) << help.output;
  for (const char *bad : {"--mincut-limit -1", "--mincut-limit 99999999999", "--mincut-limit x", "--frobnicate"}) {
    Check c = runcheck(dir, bad);
    EXPECT_EQ(c.status, 2) << bad << "\n" << c.output;
  }
  // No files at all.
  Check missing = runcheck(dir, "");
  EXPECT_EQ(missing.status, 2) << missing.output;
  EXPECT_NE(missing.output.find("cannot read results.csv"), std::string::npos) << missing.output;
  // A results table without its columns.
  dir.write("results.csv", "problem,file\n1,D1.gpr\n");
  dir.write("schedules.csv", "");
  dir.write("info.out", "");
  Check columns = runcheck(dir, "");
  EXPECT_EQ(columns.status, 2) << columns.output;
  EXPECT_NE(columns.output.find("results.csv: no column \"status\""), std::string::npos) << columns.output;
}

// The bound on the successors an instance lists in all, at a capacity above
// 1000 where it is 1,002,000: gprcheck holds it as the program does, so a run
// with an instance right at it (solved) and one a relation beyond it (invalid
// data) is accepted whole.
TEST(GprcheckCapacity, HoldsTheRelationBound) {
  ScratchDir dir;
  constexpr int n = 1100, full = 1002, wide = 1000;
  for (int extra : {0, 1}) {
    std::string text = std::to_string(n) + " 0\n";
    for (int i = 0; i < n; i++) {
      const int count = i < full ? wide : i == full ? extra : 0;
      text += "0 " + std::to_string(count);
      for (int k = 0; k < count; k++) text += " " + std::to_string((i + k) % n + 1) + " 1 1 0";
      text += '\n';
    }
    dir.write("D" + std::to_string(extra + 1) + ".gpr", text);
  }
  const std::string in = "cd '" + dir.path() + "' && '";
  Check run = gprtest::capture(in + GPRNPV_BIN + "' --dir . --first 1 --last 2 --negative 50 --offset 5 "
                               "--rate 0.01 --max-activities 1100 --csv results.csv --schedules schedules.csv "
                               "--quiet 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string results = readfile(dir.file("results.csv"));
  EXPECT_NE(results.find("1,./D1.gpr,optimal,1100,1002000,"), std::string::npos) << results;
  EXPECT_NE(results.find("2,./D2.gpr,invalid_data,"), std::string::npos) << results;
  Check c = gprtest::capture(in + GPRCHECK_BIN +
                             "' --optimal --max-activities 1100 results.csv schedules.csv info.out 2>&1");
  EXPECT_EQ(c.status, 0) << c.output;
}

}  // namespace
