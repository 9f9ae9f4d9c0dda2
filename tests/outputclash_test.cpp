// The run's outputs against each other and against its inputs. An output
// that is another output, an instance file of the batch or the cash-flow
// file is refused (status 2, both named) before anything is made, emptied or
// written; so is any output that cannot be opened (status 1), and a table
// that another run is writing. Relative table paths lie in the --out folder.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

using gprtest::concat;
using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

const std::vector<std::string> settings = {"--negative", "50", "--offset", "5", "--rate", "0.01"};
const std::vector<std::string> numbered = concat({"--first", "1", "--last", "3", "--dir", "inst"}, settings);

// Every file and link below dir with its content or target: what a refused
// run must leave as it found it.
std::map<std::string, std::string> snapshot(const std::string &dir, const std::string &below = "") {
  std::map<std::string, std::string> all;
  DIR *d = opendir((dir + below).c_str());
  if (!d) return all;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == "stdout.txt" || name == "stderr.txt") continue;
    const std::string rel = below + "/" + name, path = dir + rel;
    struct stat st {};
    lstat(path.c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      all[rel] = "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      all[rel] = "folder";
      for (const auto &entry : snapshot(dir, rel)) all.insert(entry);
    } else {
      all[rel] = readfile(path);
    }
  }
  closedir(d);
  return all;
}

// A folder with three instances in inst/, an earlier run's files in the
// working folder and in out/, and a cash-flow file.
void makerun(const ScratchDir &dir) {
  mkdir(dir.file("inst").c_str(), 0777);
  for (int k = 1; k <= 3; k++)
    dir.write("inst/D" + std::to_string(k) + ".gpr",
              gprtest::instancetext({0, 2 + k, 3, 0}, {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 1}, {2, 3, 1, 1, 0}}));
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), numbered), 0);
  mkdir(dir.file("out").c_str(), 0777);
  dir.write("flows.txt", readfile(dir.file("info.out")));
  dir.write("out/output.txt", "an earlier output.txt\n");
  dir.write("out/info.out", "an earlier info.out\n");
}

TEST(OutputClash, EveryClashRefusedWithNothingTouched) {
  ScratchDir dir;
  makerun(dir);
  ASSERT_EQ(symlink("inst/D3.gpr", dir.file("link.csv").c_str()), 0);
  ASSERT_EQ(link(dir.file("out/output.txt").c_str(), dir.file("hard.csv").c_str()), 0);
  ASSERT_EQ(symlink("later.csv", dir.file("dangling.csv").c_str()), 0);  // its target is made by the run
  const std::string abs = dir.path();
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string message;  // the refusal, after "gprnpv: "
  };
  const Case cases[] = {
      {"both tables one file", concat(numbered, {"--csv", "t.csv", "--schedules", "t.csv"}),
       "the results table \"t.csv\" and the schedules table \"t.csv\" are one file"},
      {"a table on output.txt, relative to --out", concat(numbered, {"--out", "out", "--csv", "output.txt"}),
       "output.txt \"out/output.txt\" and the results table \"out/output.txt\" are one file"},
      {"a table on info.out by an absolute path", concat(numbered, {"--out", "out", "--schedules", abs + "/out/info.out"}),
       "info.out \"out/info.out\" and the schedules table \"" + abs + "/out/info.out\" are one file"},
      {"a table that is a hard link of output.txt", concat(numbered, {"--out", "out", "--csv", abs + "/hard.csv"}),
       "output.txt \"out/output.txt\" and the results table \"" + abs + "/hard.csv\" are one file"},
      {"two tables not there yet, one by another path",
       concat(numbered, {"--out", "new", "--csv", "../new/x.csv", "--schedules", "x.csv"}),
       "the results table \"new/../new/x.csv\" and the schedules table \"new/x.csv\" are one file"},
      {"a table through a dangling link onto the other",
       concat(numbered, {"--csv", "dangling.csv", "--schedules", "later.csv"}),
       "the results table \"dangling.csv\" and the schedules table \"later.csv\" are one file"},
      {"the cash-flow file", std::vector<std::string>{"--first", "1", "--last", "3", "--dir", "inst", "--cashflows", "flows.txt",
                                                       "--offset", "5", "--rate", "0", "--csv", "flows.txt"},
       "the results table \"flows.txt\" would overwrite the cash-flow file \"flows.txt\""},
      {"a numbered instance", concat(numbered, {"--schedules", "inst/D2.gpr"}),
       "the schedules table \"inst/D2.gpr\" would overwrite the instance file of problem 2 \"inst/D2.gpr\""},
      {"a numbered instance in another case", concat(numbered, {"--csv", "inst/d2.GPR"}),
       "the results table \"inst/d2.GPR\" would overwrite the instance file of problem 2 \"inst/D2.gpr\""},
      {"a numbered instance not there yet", concat(numbered, {"--csv", abs + "/inst/./D3.gpr.x/../D3.gpr"}),
       "the results table \"" + abs + "/inst/./D3.gpr.x/../D3.gpr\" would overwrite the instance file of problem 3 "
       "\"inst/D3.gpr\""},
      {"a numbered instance through a link", concat(numbered, {"--csv", "link.csv"}),
       "the results table \"link.csv\" would overwrite the instance file of problem 3 \"inst/D3.gpr\""},
      {"a numbered instance from a shard's folder",
       concat(numbered, {"--shard", "2/2", "--out", "inst", "--csv", "D1.gpr"}),
       "the results table \"inst/D1.gpr\" would overwrite the instance file of problem 1 \"inst/D1.gpr\""},
      {"a named instance", concat(settings, {"--csv", "inst/D1.gpr", "inst/D2.gpr", "inst/D1.gpr"}),
       "the results table \"inst/D1.gpr\" would overwrite the instance file of problem 2 \"inst/D1.gpr\""},
      {"a named instance that is missing", concat(settings, {"--schedules", "inst/D9.gpr", "inst/D1.gpr", "./inst/D9.gpr"}),
       "the schedules table \"inst/D9.gpr\" would overwrite the instance file of problem 2 \"./inst/D9.gpr\""},
  };
  const auto before = snapshot(dir.path());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), c.args, "", 60), 2);
    EXPECT_EQ(readfile(dir.file("stderr.txt")), "\ngprnpv: " + c.message + "; nothing was written\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  // Problem 9's file is outside the batch 1..3: the table may be written there.
  EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), concat(numbered, {"--csv", "inst/D9.gpr"}), "", 60), 0);
  EXPECT_NE(readfile(dir.file("inst/D9.gpr")).find("problem,file,status"), std::string::npos);
}

// An output that cannot be opened ends the run before the earlier results
// are emptied, and a file the run made for another output goes again.
TEST(OutputClash, AnUnwritableOutputEmptiesNothing) {
  ScratchDir dir;
  makerun(dir);
  const std::vector<std::string> out = concat(numbered, {"--out", "out"});
  struct Case {
    std::vector<std::string> args;
    std::string path, reason;
  };
  const Case cases[] = {
      {concat(out, {"--csv", "no/such/dir/r.csv"}), "out/no/such/dir/r.csv", "No such file or directory"},
      {concat(out, {"--csv", "made.csv", "--schedules", dir.file("inst")}), dir.file("inst"), "Is a directory"},
      {concat(out, {"--shard", "1/1", "--csv", "r.csv"}), "out/shard-manifest.txt", "Is a directory"},
  };
  mkdir(dir.file("out/shard-manifest.txt").c_str(), 0777);
  const auto before = snapshot(dir.path());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), c.args, "", 60), 1);
    EXPECT_EQ(readfile(dir.file("stderr.txt")), "\ngprnpv: cannot write \"" + c.path + "\": " + c.reason + "\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A relative table path lies in the --out folder, with or without --shard;
// without --out that is the working folder.
TEST(OutputClash, RelativeTablesLieInTheOutFolder) {
  ScratchDir dir;
  makerun(dir);
  const std::vector<std::string> forms[] = {{}, {"--shard", "1/1"}};
  for (const auto &form : forms) {
    SCOPED_TRACE(form.empty() ? "one run" : "a shard");
    ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(),
                               concat(concat(numbered, form), {"--out", "o", "--csv", "r.csv", "--schedules", "s.csv"}),
                               "", 60),
              0);
    EXPECT_EQ(readfile(dir.file("o/r.csv")).compare(0, 20, "problem,file,status,"), 0);
    EXPECT_EQ(readfile(dir.file("o/s.csv")).compare(0, 16, "problem,activity"), 0);
    EXPECT_NE(access(dir.file("r.csv").c_str(), F_OK), 0);
    std::system(("rm -r '" + dir.file("o") + "'").c_str());
  }
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), concat(numbered, {"--csv", "r.csv"}), "", 60), 0);
  EXPECT_EQ(readfile(dir.file("r.csv")).compare(0, 20, "problem,file,status,"), 0);
}

// Two runs that name one results table from different folders: while the
// first writes it, the second is refused and leaves it, and its own folder,
// as they were.
TEST(OutputClash, TwoRunsCannotShareATable) {
  ScratchDir dir;
  makerun(dir);
  const std::string table = dir.file("shared.csv");
  int first = gprtest::startprogram(
      GPRNPV_BIN, dir.path(), "",
      concat(concat(settings, {"--out", "a", "--csv", table}), std::vector<std::string>(20000, "inst/D1.gpr")));
  auto start = std::chrono::steady_clock::now();
  while (readfile(table).find("\n1,") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "no row written";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(first, SIGSTOP);
  int stopped = 0;
  ASSERT_EQ(waitpid(first, &stopped, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(stopped)) << "the first run ended before it was stopped";
  const auto before = snapshot(dir.path());
  for (const char *jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), concat(numbered, {"--out", "out", "--jobs", jobs, "--csv", table}),
                               "", 60),
              1);
    EXPECT_EQ(readfile(dir.file("stderr.txt")), "\ngprnpv: another run is writing the results table \"" + table + "\"\n");
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  kill(first, SIGKILL);
  EXPECT_EQ(gprtest::waitprogram(first, 20), 128 + SIGKILL);
  // Once the first run has ended the table is free.
  EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), concat(numbered, {"--out", "out", "--csv", table}), "", 60), 0);
  EXPECT_EQ(readfile(table).compare(0, 20, "problem,file,status,"), 0);
}

}  // namespace
