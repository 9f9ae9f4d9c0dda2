// gprmerge on shard folders made here: a batch of seven problems with every
// kind of line, cut into shards as gprnpv --shard cuts a batch, merges back
// into the whole run's files; each kind of inconsistent shard set is refused.
// (The merge of real shard runs is tested with the program in shard_test.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "testutil.h"

using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

struct Item {
  int number;
  const char *status;
  const char *time;  // exact time as written to the manifest, or "-"
  const char *output;
  const char *info;
  const char *results;    // results-table row
  const char *schedules;  // schedule rows, or ""
};

// Seven problems; times 0.1, 0.2 and 0.3 are counted: average 0.200,
// standard deviation 0.100. A quoted field holds a comma, a quote and a line end.
const std::vector<Item> batch = {
    {1, "optimal", "0x1.99999ap-4", "\n    1     2  -222.84      0.1000", "\n   1 : (0/0) (1/-12) (2/0) ",
     "1,D1.gpr,optimal,3,2,3,8,2,-222.84,0.100000,50,5,0.01,\n",
     "1,0,0,0,0,0,0,,\n1,1,5,3,8,-12,-11.1,0,in\n1,2,8,0,8,0,0,1,in\n"},
    {2, "not_found", "-", "\n    2    problem not found", "\n   2 : ", "2,D2.gpr,not_found,,,,,,,,50,5,0.01,\n", ""},
    {3, "infeasible", "0x1.99999ap-3", "\n    3     4 infeas. 0.200", "\n   3 : (0/0) (1/7) (2/-3) (3/0) ",
     "3,D3.gpr,infeasible,4,3,5,10,,,0.200000,50,5,0.01,\n", ""},
    {4, "invalid_data", "-", "\n    4    invalid problem data: record 2: successor 9 outside 1..3", "\n   4 : ",
     "4,\"dir, with \"\"quotes\"\"\nand a line end/D4.gpr\",invalid_data,3,,,,,,,50,5,0.01,record 2: successor 9 "
     "outside 1..3\n",
     ""},
    {5, "too_many_activities", "-", "\n    5    too many activities", "\n   5 : ",
     "5,D5.gpr,too_many_activities,1001,,,,,,,50,5,0.01,\n", ""},
    {6, "optimal", "0x1.333334p-2", "\n    6     1    90.19      0.3000", "\n   6 : (0/0) (1/90) (2/0) ",
     "6,D6.gpr,optimal,3,2,1,6,1,90.19,0.300000,50,5,0.01,\n", "6,0,0,0,0,0,0,,\n6,1,0,1,1,90,89.1,0,out\n"},
    {7, "time_limit", "-", "\n    7    time limit", "\n   7 : (0/0) (1/4) (2/0) ",
     "7,D7.gpr,time_limit,3,2,1,6,,,,50,5,0.01,\n", ""},
};

const char *const resultsheader =
    "problem,file,status,activities,relations,critical_path,deadline,passes,npv,cpu_seconds,negative_pct,deadline_"
    "offset,rate,reason\n";
const char *const schedulesheader = "problem,activity,start,duration,finish,cashflow,discounted,tree_other,tree_direction\n";
const char *const infoheader =
    "\nPercentage negative cash flows : 50 \nDeadline (number of time units above critical path) : 5\ninterest : "
    "0.010000 \n\ninformation about the generated cash flows\nproblem number :   (number of activity / cash flow)";
const char *const summary = "\n\n Average computation time (seconds)    :    0.200  (standard deviation :    0.100)";
const char *const settings = "setting negative 50\nsetting offset 5\nsetting rate 0x1.47ae147ae147bp-7\n";

struct Files {
  std::string output, info, results, schedules;
};

Files wholerun() {
  Files f{"", infoheader, resultsheader, schedulesheader};
  for (const Item &it : batch) {
    f.output += it.output;
    f.info += it.info;
    f.results += it.results;
    f.schedules += it.schedules;
  }
  f.output += summary;
  return f;
}

struct ShardPlan {
  int index = 1, parts = 1;
  std::string settings = ::settings;
  std::string batchline = "batch 1 7\n";
  std::vector<int> skip;  // problems of the part it did not reach
  bool done = true;
};

// Writes the folder a gprnpv --shard I/N run of `batch` would leave.
std::string makeshard(const ScratchDir &root, const std::string &name, const ShardPlan &plan) {
  std::string dir = root.file(name);
  mkdir(dir.c_str(), 0755);
  Files f{"", infoheader, resultsheader, schedulesheader};
  std::string manifest = "gprnpv shard manifest 1\n" + plan.settings + plan.batchline + "shard " +
                         std::to_string(plan.index) + " " + std::to_string(plan.parts) +
                         "\ntable results.csv\ntable schedules.csv\n";
  for (const Item &it : batch) {
    if ((it.number - 1) % plan.parts != plan.index - 1) continue;
    bool skipped = false;
    for (int k : plan.skip) skipped |= (k == it.number);
    if (skipped) continue;
    f.output += it.output;
    f.info += it.info;
    f.results += it.results;
    f.schedules += it.schedules;
    manifest += "problem " + std::to_string(it.number) + " " + it.status + " " + it.time + "\n";
  }
  if (plan.done) {
    // A shard's own summary covers only its part: the merge forms the batch's anew.
    f.output += "\n\n Average computation time (seconds)    :    9.999  (standard deviation :    9.999)";
    manifest += "done\n";
  }
  gprtest::writefile(dir + "/output.txt", f.output);
  gprtest::writefile(dir + "/info.out", f.info);
  gprtest::writefile(dir + "/results.csv", f.results);
  gprtest::writefile(dir + "/schedules.csv", f.schedules);
  gprtest::writefile(dir + "/shard-manifest.txt", manifest);
  return dir;
}

// Runs gprmerge with the given arguments in `root`; returns its exit status.
int merge(const ScratchDir &root, const std::string &args) {
  std::string cmd = "cd '" + root.path() + "' && '" GPRMERGE_BIN "' " + args + " >stdout.txt 2>stderr.txt";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void expectwhole(const ScratchDir &root, const std::string &out) {
  Files whole = wholerun();
  EXPECT_EQ(readfile(root.file(out + "/output.txt")), whole.output);
  EXPECT_EQ(readfile(root.file(out + "/info.out")), whole.info);
  EXPECT_EQ(readfile(root.file(out + "/results.csv")), whole.results);
  EXPECT_EQ(readfile(root.file(out + "/schedules.csv")), whole.schedules);
}

TEST(Merge, ShardsOfOneThreeAndSevenPartsGiveTheWholeRun) {
  for (int parts : {1, 3, 7}) {
    SCOPED_TRACE("parts " + std::to_string(parts));
    ScratchDir root;
    std::string args = "out";
    // Given in reverse order: the merge orders by problem number, not by folder.
    for (int i = parts; i >= 1; i--) {
      ShardPlan plan;
      plan.index = i;
      plan.parts = parts;
      makeshard(root, "s" + std::to_string(i), plan);
      args += " s" + std::to_string(i);
    }
    ASSERT_EQ(merge(root, args), 0) << readfile(root.file("stderr.txt"));
    expectwhole(root, "out");
    // The merged folder is a shard of one part: merging it again changes nothing.
    ASSERT_EQ(merge(root, "again out"), 0) << readfile(root.file("stderr.txt"));
    expectwhole(root, "again");
  }
}

// A shard killed after problem 4 (its part 1/3 is 1, 4, 7): the lines of
// problem 7 it did not reach are absent, a torn line after the manifest's
// last problem is not taken.
TEST(Merge, PartialNamesTheMissingProblems) {
  ScratchDir root;
  ShardPlan first;
  first.parts = 3;
  first.skip = {7};
  first.done = false;
  std::string dir = makeshard(root, "s1", first);
  gprtest::writefile(dir + "/output.txt", readfile(dir + "/output.txt") + "\n    7    ti");
  for (int i : {2, 3}) {
    ShardPlan plan;
    plan.index = i;
    plan.parts = 3;
    makeshard(root, "s" + std::to_string(i), plan);
  }
  EXPECT_EQ(merge(root, "out s1 s2 s3"), 3);
  EXPECT_NE(readfile(root.file("stderr.txt")).find("1 problem of the batch missing: 7"), std::string::npos)
      << readfile(root.file("stderr.txt"));
  struct stat st {};
  EXPECT_NE(stat(root.file("out").c_str(), &st), 0) << "a refused merge writes nothing";

  ASSERT_EQ(merge(root, "--partial out s1 s2 s3"), 0);
  EXPECT_NE(readfile(root.file("stderr.txt")).find("missing problem: 7"), std::string::npos)
      << readfile(root.file("stderr.txt"));
  Files whole = wholerun();
  std::string expected = whole.output;
  expected.erase(expected.find("\n    7    time limit"), std::string("\n    7    time limit").size());
  EXPECT_EQ(readfile(root.file("out/output.txt")), expected);
  // Its manifest lists problem 7 as missing: the folder merges again.
  EXPECT_NE(readfile(root.file("out/shard-manifest.txt")).find("\nproblem 6 optimal 0x1.333334p-2 "),
            std::string::npos);
  EXPECT_NE(readfile(root.file("out/shard-manifest.txt")).find("\nmissing 7\n"), std::string::npos);
  EXPECT_EQ(merge(root, "again out"), 3);
  EXPECT_NE(readfile(root.file("stderr.txt")).find("1 problem of the batch missing: 7"), std::string::npos);
  ASSERT_EQ(merge(root, "--partial again out"), 0) << readfile(root.file("stderr.txt"));
  EXPECT_EQ(readfile(root.file("again/output.txt")), expected);
  EXPECT_EQ(readfile(root.file("again/shard-manifest.txt")), readfile(root.file("out/shard-manifest.txt")));
}

struct Refusal {
  const char *name;
  std::vector<ShardPlan> shards;
  const char *message;  // part of the message on standard error
};

ShardPlan part(int i, int n) {
  ShardPlan s;
  s.index = i;
  s.parts = n;
  return s;
}

ShardPlan withsettings(ShardPlan s, const std::string &settings) {
  s.settings = settings;
  return s;
}

ShardPlan withbatch(ShardPlan s, const std::string &line) {
  s.batchline = line;
  return s;
}

TEST(Merge, RefusesShardsThatAreNotOneBatch) {
  const std::vector<Refusal> cases = {
      {"different rate",
       {part(1, 2), withsettings(part(2, 2), "setting negative 50\nsetting offset 5\nsetting rate 0x1p-7\n")},
       "different settings: \"setting rate 0x1.47ae147ae147bp-7\" against \"setting rate 0x1p-7\""},
      {"one setting more", {part(1, 2), withsettings(part(2, 2), std::string(settings) + "setting time-limit 10\n")},
       "different settings: nothing more against \"setting time-limit 10\""},
      {"other batch", {part(1, 2), withbatch(part(2, 2), "batch 1 6\n")}, "parts of different batches"},
      {"same part twice", {part(1, 2), part(2, 2), part(2, 2)}, "overlap: both are part 2/2"},
      {"overlapping splits", {part(1, 2), part(2, 2), part(1, 3)}, "overlap: both hold problem 1"},
      {"missing part", {part(1, 3), part(3, 3)}, "2 problems of the batch missing: 2, 5 (--partial"},
  };
  for (const Refusal &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    std::string args = "out";
    for (std::size_t k = 0; k < c.shards.size(); k++) {
      makeshard(root, "s" + std::to_string(k), c.shards[k]);
      args += " s" + std::to_string(k);
    }
    EXPECT_EQ(merge(root, args), 3);
    std::string err = readfile(root.file("stderr.txt"));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    struct stat st {};
    EXPECT_NE(stat(root.file("out").c_str(), &st), 0) << "a refused merge writes nothing";
  }
}

// Folders that are no shards, or damaged ones, are refused with the reason.
TEST(Merge, RefusesDamagedShardFolders) {
  struct Damage {
    const char *name;
    const char *file;
    std::string text;  // the file's new content ("" removes the file)
    const char *message;
  };
  const std::vector<Damage> cases = {
      {"no manifest", "shard-manifest.txt", "", "no shard-manifest.txt"},
      {"foreign manifest", "shard-manifest.txt", "something else\n", "not a gprnpv shard manifest"},
      {"problem of another part", "shard-manifest.txt",
       "gprnpv shard manifest 1\n" + std::string(settings) + "batch 1 7\nshard 1 1\nproblem 9 optimal 0x1p-4\n",
       "problem 9 lies outside the batch"},
      {"line missing in output.txt", "output.txt", "\n    1     2  -222.84      0.1000",
       "shard-manifest.txt:10: problem 2 has no line in s1/output.txt"},
      {"problem twice in info.out", "info.out", std::string(infoheader) + "\n   1 : \n   1 : ", "info.out:9: problem 1 a second time"},
      {"results table missing", "results.csv", "", "shard-manifest.txt:7: the result table s1/results.csv is missing"},
  };
  for (const Damage &d : cases) {
    SCOPED_TRACE(d.name);
    ScratchDir root;
    std::string dir = makeshard(root, "s1", ShardPlan());
    if (d.text.empty())
      std::remove((dir + "/" + d.file).c_str());
    else
      gprtest::writefile(dir + "/" + d.file, d.text);
    EXPECT_EQ(merge(root, "out s1"), 3);
    std::string err = readfile(root.file("stderr.txt"));
    EXPECT_NE(err.find(d.message), std::string::npos) << err;
  }
}

TEST(Merge, UsageErrorsAndTheOutputFolder) {
  ScratchDir root;
  makeshard(root, "s1", ShardPlan());
  EXPECT_EQ(merge(root, "out"), 2);
  EXPECT_EQ(merge(root, "--bogus out s1"), 2);
  EXPECT_EQ(merge(root, "--help"), 0);
  EXPECT_NE(readfile(root.file("stdout.txt")).find("Usage: gprmerge"), std::string::npos);
  // OUT may not be a shard folder: its files would be overwritten.
  EXPECT_EQ(merge(root, "s1/. s1"), 3);
  EXPECT_NE(readfile(root.file("stderr.txt")).find("is one of the shard folders"), std::string::npos);
  gprtest::writefile(root.file("plainfile"), "x");
  EXPECT_EQ(merge(root, "plainfile s1"), 1);
}

}  // namespace
