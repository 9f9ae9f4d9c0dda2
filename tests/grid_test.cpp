// Setting grids: each setting's folder holds what a single run at that
// setting writes, with one job and with several; the grid's tables are the
// single runs' rows, instance then setting, each naming its setting; the
// closure runs once per deadline offset; lists that cannot form a grid are
// refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gpr.h"
#include "studybatch.h"
#include "testutil.h"

using namespace gprtest;

namespace {

// The study's instances with a short chain in place of the slow one: every
// outcome but the time limit, each solved in a moment at any setting.
class Grid : public ::testing::Test {
 protected:
  void SetUp() override {
    makestudy(dir);
    writefile(dir.file("inst/D11.gpr"), chaintext(30));
  }
  ScratchDir dir;
};

struct Setting {
  const char *negative, *offset, *rate, *seed, *name;
};
const Setting settings[] = {
    {"20", "3", "0.01", "5", "neg20_off3_rate0.01_seed5"},  {"20", "3", "0.05", "5", "neg20_off3_rate0.05_seed5"},
    {"20", "10", "0.01", "5", "neg20_off10_rate0.01_seed5"}, {"20", "10", "0.05", "5", "neg20_off10_rate0.05_seed5"},
    {"60", "3", "0.01", "5", "neg60_off3_rate0.01_seed5"},  {"60", "3", "0.05", "5", "neg60_off3_rate0.05_seed5"},
    {"60", "10", "0.01", "5", "neg60_off10_rate0.01_seed5"}, {"60", "10", "0.05", "5", "neg60_off10_rate0.05_seed5"},
};
const std::string batch = "--dir inst --first 1 --last 14 --quiet";
const std::string gridlists = "--negative 20,60 --offset 3,10 --rate 0.01,0.05 --seed 5";

bool isfolder(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The rows of a table, header apart, each with a last column appended.
std::vector<std::string> rowsof(const std::string &table, const std::string &column) {
  std::vector<std::string> rows;
  for (std::size_t at = table.find('\n') + 1, end; at < table.size(); at = end + 1) {
    end = table.find('\n', at);
    rows.push_back(table.substr(at, end - at) + column);
  }
  return rows;
}

// The problem number a row begins with.
int problemof(const std::string &row) { return std::stoi(row.substr(0, row.find(','))); }

TEST_F(Grid, SettingFoldersEqualSingleRuns) {
  for (const Setting &s : settings) {
    ASSERT_EQ(gprnpv(dir, batch + " --negative " + s.negative + " --offset " + s.offset + " --rate " + s.rate +
                              " --seed " + s.seed + " --out single/" + s.name +
                              " --csv results.csv --schedules schedules.csv"),
              0)
        << readfile(dir.file("run.err"));
    // A single value of each keeps the single run's layout: no setting folder.
    EXPECT_FALSE(isfolder(dir.file("single/" + std::string(s.name) + "/" + s.name)));
  }
  // The single runs' rows, instance then setting, each naming its setting.
  std::vector<std::string> results, schedules;
  for (int k = 1; k <= studylast; k++)
    for (const Setting &s : settings) {
      const Results single = gprtest::results(dir.file("single/" + std::string(s.name)));
      for (const std::string &row : rowsof(single.csv, std::string(",") + s.name))
        if (problemof(row) == k) results.push_back(row);
      for (const std::string &row : rowsof(single.schedules, std::string(",") + s.name))
        if (problemof(row) == k) schedules.push_back(row);
    }
  for (const char *jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::string out = std::string("grid") + jobs;
    ASSERT_EQ(gprnpv(dir, batch + " " + gridlists + " --jobs " + jobs + " --out " + out +
                              " --csv results.csv --schedules schedules.csv"),
              0)
        << readfile(dir.file("run.err"));
    for (const Setting &s : settings) {
      const Results single = gprtest::results(dir.file("single/" + std::string(s.name)));
      const std::string folder = dir.file(out + "/" + s.name);
      EXPECT_EQ(masktimes(readfile(folder + "/output.txt")), single.output) << s.name;
      EXPECT_EQ(readfile(folder + "/info.out"), single.info) << s.name;
    }
    const std::string csv = maskcsvtimes(readfile(dir.file(out + "/results.csv")));
    const std::string sched = readfile(dir.file(out + "/schedules.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "problem,file,status,activities,relations,critical_path,deadline,passes,npv,cpu_seconds,"
              "negative_pct,deadline_offset,rate,reason,seed,tolerance,setting");
    EXPECT_EQ(sched.substr(0, sched.find('\n')),
              "problem,activity,start,duration,finish,cashflow,discounted,tree_other,tree_direction,setting");
    EXPECT_EQ(rowsof(csv, ""), results);
    EXPECT_EQ(rowsof(sched, ""), schedules);
  }
}

// The time limit stops the slow chain at every setting of a grid, as it
// stops it in each single run, and no other problem, with one job or three.
TEST(GridTimeLimit, AsInSingleRuns) {
  ScratchDir dir;
  makestudy(dir);
  const std::string limited = "--dir inst --first 1 --last 14 --quiet --negative 35 --offset 10 --time-limit 0.25";
  for (const char *rate : {"0.01", "0.02"})
    ASSERT_EQ(gprnpv(dir, limited + " --rate " + rate + " --out single" + rate), 0);
  for (const char *jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    ASSERT_EQ(gprnpv(dir, limited + " --rate 0.01,0.02 --jobs " + jobs + " --out grid" + jobs), 0);
    for (const char *rate : {"0.01", "0.02"}) {
      const std::string output = readfile(dir.file(std::string("grid") + jobs + "/neg35_off10_rate" + rate + "/output.txt"));
      EXPECT_NE(output.find("\n   11    time limit"), std::string::npos) << output;
      EXPECT_EQ(masktimes(output), masktimes(readfile(dir.file(std::string("single") + rate + "/output.txt"))));
    }
  }
}

// A problem rejected when it is read is rejected at every setting, in workers too.
TEST_F(Grid, RejectedAtEverySetting) {
  writefile(dir.file("inst/D11.gpr"), chaintext(3000));  // too many activities: read, then rejected
  ASSERT_EQ(gprnpv(dir, batch + " --negative 20,60 --offset 3 --rate 0.01 --jobs 2 --out g --csv r.csv"), 0);
  const std::string csv = readfile(dir.file("g/r.csv"));
  EXPECT_NE(csv.find("\n11,inst/D11.gpr,too_many_activities,3000,,,,,,,20,3,0.01,,,1e-05,neg20_off3_rate0.01\n"
                     "11,inst/D11.gpr,too_many_activities,3000,,,,,,,60,3,0.01,,,1e-05,neg60_off3_rate0.01\n"),
            std::string::npos)
      << csv;
}

// The closure runs once per deadline offset of a problem, whatever the
// percentages, rates and seeds; and a setting's solve gives the same results
// as the problem solved at that setting alone.
TEST_F(Grid, OneClosurePerOffset) {
  gpr::instfiles = {dir.file("inst/D1.gpr"), dir.file("inst/D2.gpr")};
  gpr::gridnegative = {20, 60, 90};
  gpr::gridoffset = {3, 10};
  gpr::gridrate = {0.01, 0.05};
  gpr::gridseed = {};
  gpr::makegrid();
  ASSERT_EQ(gpr::gridsettings.size(), 12u);
  const long long before = gpr::closureruns;
  gpr::csvpath = "results.csv";  // rows formed, nothing written
  gpr::solvegrid(1);
  EXPECT_EQ(gpr::closureruns - before, 2);
  const std::vector<gpr::settingresult> grid = gpr::unitresults;
  gpr::gridsettings.clear();
  for (std::size_t s = 0; s < 12; s++) {
    gpr::pctneg = gpr::gridnegative[s / 4];
    gpr::dlextra = gpr::gridoffset[s / 2 % 2];
    gpr::rate = gpr::gridrate[s % 2];
    gpr::gridname.clear();
    gpr::solveproblem(1);
    EXPECT_EQ(grid[s].outcome, gpr::outcome) << s;
    EXPECT_EQ(grid[s].text.result.substr(0, 20), gpr::ptext.result.substr(0, 20)) << s;
    EXPECT_EQ(grid[s].text.info, gpr::ptext.info) << s;
    EXPECT_EQ(grid[s].text.schedules, gpr::ptext.schedules) << s;
  }
  gpr::instfiles.clear();
  gpr::csvpath.clear();
}

// gprcheck takes a grid's tables with the grid's folder: every row against
// the info.out of its setting. A row moved to another setting's name is found.
TEST_F(Grid, CheckedAgainstEachSettingsFolder) {
  ASSERT_EQ(gprnpv(dir, batch + " --negative 20,60 --offset 3 --rate 0.01,0.05 --out g --csv r.csv --schedules s.csv"),
            0);
  const std::string check = "cd " + shq(dir.path()) + " && " + shq(GPRCHECK_BIN) + " --optimal --mincut-limit 0 ";
  EXPECT_EQ(shell(check + "g/r.csv g/s.csv g >check.txt"), 0) << readfile(dir.file("check.txt"));
  EXPECT_NE(readfile(dir.file("check.txt")).find("gprcheck: 56 problems"), std::string::npos)
      << readfile(dir.file("check.txt"));
  // The info.out of one setting for the tables of four: refused.
  EXPECT_EQ(shell(check + "g/r.csv g/s.csv g/neg20_off3_rate0.01/info.out >check.txt 2>&1"), 2);
  std::string rows = readfile(dir.file("g/r.csv"));
  const std::string from = ",neg20_off3_rate0.05\n", to = ",neg60_off3_rate0.05\n";
  rows.replace(rows.find(from), from.size(), to);
  writefile(dir.file("moved.csv"), rows);
  EXPECT_EQ(shell(check + "moved.csv g/s.csv g >check.txt"), 1);
  EXPECT_NE(readfile(dir.file("check.txt")).find("listed twice"), std::string::npos) << readfile(dir.file("check.txt"));
}

// A grid run in shards: each shard's setting folders and tables, merged by
// gprmerge, are the grid's own.
TEST_F(Grid, ShardsMergedEqualTheGrid) {
  const std::string lists = " --negative 20,60 --offset 3,10 --rate 0.05 --csv results.csv --schedules schedules.csv";
  ASSERT_EQ(gprnpv(dir, batch + lists + " --out whole"), 0) << readfile(dir.file("run.err"));
  for (const char *part : {"1/3", "2/3", "3/3"})
    ASSERT_EQ(gprnpv(dir, batch + lists + " --shard " + part + " --out part" + part[0]), 0)
        << readfile(dir.file("run.err"));
  EXPECT_TRUE(isfolder(dir.file("part1/neg20_off3_rate0.05")));
  ASSERT_EQ(shell("cd " + shq(dir.path()) + " && " + shq(GPRMERGE_BIN) + " merged part3 part1 part2 2>merge.err"), 0)
      << readfile(dir.file("merge.err"));
  for (const char *setting : {"neg20_off3_rate0.05", "neg20_off10_rate0.05", "neg60_off3_rate0.05",
                              "neg60_off10_rate0.05"}) {
    const std::string whole = dir.file(std::string("whole/") + setting), merged = dir.file(std::string("merged/") + setting);
    EXPECT_EQ(masktimes(readfile(merged + "/output.txt")), masktimes(readfile(whole + "/output.txt"))) << setting;
    EXPECT_EQ(readfile(merged + "/info.out"), readfile(whole + "/info.out")) << setting;
  }
  EXPECT_EQ(maskcsvtimes(readfile(dir.file("merged/results.csv"))), maskcsvtimes(readfile(dir.file("whole/results.csv"))));
  EXPECT_EQ(readfile(dir.file("merged/schedules.csv")), readfile(dir.file("whole/schedules.csv")));
  // A shard of a single run is no part of the grid.
  ASSERT_EQ(gprnpv(dir, batch + " --negative 20 --offset 3 --rate 0.05 --shard 2/3 --out single"), 0);
  EXPECT_EQ(shell("cd " + shq(dir.path()) + " && " + shq(GPRMERGE_BIN) + " other part1 single part3 2>merge.err"), 3)
      << readfile(dir.file("merge.err"));
}

TEST_F(Grid, ListsRefused) {
  const char *refused[] = {
      "--negative 20,20 --offset 3 --rate 0.01",           // a value twice
      "--negative 20, --offset 3 --rate 0.01",             // an empty value
      "--negative 20 --offset 3,,4 --rate 0.01",           //
      "--negative 20,101 --offset 3 --rate 0.01",          // one value out of range
      "--negative 20 --offset 3 --rate 0.01,0.010",        // one rate twice, written two ways
      "--negative 20 --offset 3 --rate 0.01 --seed 1,x",   //
      "--negative 20,30 --offset 3 --rate 0.01 --cashflows inst/D1.gpr",  // the file fixes the cash flows
      "--negative 20,30 --offset 3 --rate 0.01 --shard 1/2 --csv grid-manifest.txt",  // the grid's manifest
  };
  for (const char *lists : refused)
    EXPECT_EQ(gprnpv(dir, batch + " --out x " + lists), 2) << lists;
}

}  // namespace
