// Finding the numbered files of a batch: a file missing in its own case is
// taken in another, and the console and the results table name the file
// opened; a batch that finds none says where it looked first. And a rate
// written "-0" is the rate 0 in every file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testutil.h"

using gprtest::concat;
using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

const std::vector<std::string> settings = {"--negative", "50", "--offset", "5", "--rate", "0.01"};

// A chain of k + 2 activities: the results table's activity count tells
// which file a problem read.
std::string instance(int k) {
  std::vector<int> durations(static_cast<std::size_t>(k) + 2, 1);
  durations.front() = durations.back() = 0;
  std::vector<gprtest::Relation> relations;
  for (int i = 0; i + 1 < k + 2; i++) relations.push_back({i, i + 1, 1, 3, 0});
  return gprtest::instancetext(durations, relations);
}

TEST(BatchFiles, NumberedFilesInAnyCase) {
  ScratchDir dir;
  mkdir(dir.file("set").c_str(), 0777);
  struct File {
    const char *name;
    int k;
  };
  // Problem 2 in its own case and another: its own is taken. Problem 3 in two
  // other cases: the first in byte order. Problem 4 in none.
  for (const File &f : {File{"psp1.sch", 1}, File{"PSP2.SCH", 2}, File{"psp2.sch", 9}, File{"pSP3.sch", 9},
                        File{"Psp3.Sch", 3}, File{"PSP40.SCH", 9}})
    dir.write(std::string("set/") + f.name, instance(f.k));
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(),
                             concat({"--first", "1", "--last", "4", "--dir", "set", "--pattern", "PSP%d.SCH", "--format",
                                     "gpr", "--csv", "r.csv"},
                                    settings)),
            0);
  const std::string console = readfile(dir.file("stdout.txt")), table = readfile(dir.file("r.csv"));
  struct Expect {
    const char *opened, *status, *activities;
  };
  const Expect expected[] = {{"set/psp1.sch", "optimal", "3"},
                             {"set/PSP2.SCH", "optimal", "4"},
                             {"set/Psp3.Sch", "optimal", "5"},
                             {"set/PSP4.SCH", "not_found", ""}};
  for (int k = 1; k <= 4; k++) {
    const Expect &e = expected[k - 1];
    SCOPED_TRACE(e.opened);
    EXPECT_NE(console.find(std::string("\n ") + e.opened + (*e.activities ? "   optimal" : "\t")), std::string::npos)
        << console;
    EXPECT_NE(table.find("\n" + std::to_string(k) + "," + e.opened + "," + e.status + "," + e.activities + ","),
              std::string::npos)
        << table;
  }
}

TEST(BatchFiles, NoFileFoundSaysWhereItLooked) {
  ScratchDir dir;
  mkdir(dir.file("empty").c_str(), 0777);
  struct Case {
    std::vector<std::string> args;
    std::string tried, where, hint;
  };
  const std::string numbered = "--dir names the folder of the numbered files, --pattern their names";
  const Case cases[] = {
      {concat({"--first", "5", "--last", "6", "--dir", "empty"}, settings), "empty/D5.gpr", "the folder \"empty\"",
       numbered},
      {concat({"--first", "5", "--last", "9", "--dir", "empty", "--pattern", "p%d.sch", "--shard", "2/3"}, settings),
       "empty/p6.sch", "the folder \"empty\"", numbered},
      {concat({"--first", "1", "--last", "1"}, settings), "d:/users/pelken/data/1440/D1.gpr",
       "the folder \"d:/users/pelken/data/1440\"", numbered},
      {concat(settings, {"a.gpr", "empty/b.gpr"}), "a.gpr", "the working folder",
       "the FILE arguments are paths from the working folder"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tried);
    EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), concat(c.args, {"--out", "o"})), 3);
    EXPECT_EQ(readfile(dir.file("stderr.txt")), "gprnpv: not one instance file was found; the first one tried was \"" +
                                                    c.tried + "\" in " + c.where + " (" + c.hint + ")\n");
  }
}

// "-0" and "0" give the same info.out and shard manifest, so their shards
// merge with each other.
TEST(BatchFiles, RateMinusZeroIsZero) {
  ScratchDir dir;
  dir.write("D1.gpr", instance(1));
  std::string info[2], manifest[2];
  const char *rates[] = {"0", "-0"};
  for (int r = 0; r < 2; r++) {
    const std::string out = std::string("o") + std::to_string(r);
    ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(),
                               {"--negative", "50", "--offset", "5", "--rate", rates[r], "--first", "1", "--last", "1",
                                "--dir", ".", "--shard", "1/1", "--out", out}),
              0);
    info[r] = readfile(dir.file(out + "/info.out"));
    const std::string m = readfile(dir.file(out + "/shard-manifest.txt"));
    const std::size_t at = m.find("setting rate ");
    ASSERT_NE(at, std::string::npos) << m;
    manifest[r] = m.substr(at, m.find('\n', at) - at);
  }
  EXPECT_NE(info[0].find("interest : 0.000000 \n"), std::string::npos) << info[0];
  EXPECT_EQ(info[1], info[0]);
  EXPECT_EQ(manifest[1], manifest[0]);
}

}  // namespace
