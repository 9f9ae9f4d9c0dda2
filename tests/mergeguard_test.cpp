// gprmerge on damaged shards and in places it must not write: two real
// shards of the study batch, one of them changed after its run, either merge
// into exactly the files of the undamaged shards or are refused with the file
// and line; OUT held by a running run, OUT that is a shard folder seen
// through a bind mount, and a disk that fills during the merge leave every
// file as it was. Table names with a space or a line end go through the
// manifest and merge.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "studybatch.h"
#include "testutil.h"

using namespace gprtest;

namespace {

const std::string batch = "--first 1 --last 14 --dir inst " + studysettings + " --time-limit 0.25";
const std::vector<std::string> shardfiles = {"output.txt", "info.out", "results.csv", "schedules.csv",
                                             "shard-manifest.txt"};

int gprmerge(const std::string &dir, const std::string &args) {
  return shell("cd " + shq(dir) + " && " + shq(GPRMERGE_BIN) + " " + args + " >merge.txt 2>merge.err");
}

// Every file of a folder, by name.
std::string folderfiles(const std::string &folder) {
  Captured c = capture("cd " + shq(folder) + " && for f in $(ls -A | sort); do echo \"== $f\"; cat \"$f\"; done");
  return c.output;
}

// The study's two shards s1 and s2 (tables results.csv and schedules.csv)
// and their merge ref, made once for the tests of this file.
class MergeGuard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    makestudy(*dir);
    for (int i : {1, 2}) {
      std::string s = "s" + std::to_string(i);
      ASSERT_EQ(gprnpv(*dir, batch + " --shard " + std::to_string(i) + "/2 --out " + s +
                                 " --csv results.csv --schedules schedules.csv"),
                0)
          << readfile(dir->file("run.err"));
    }
    ASSERT_EQ(gprmerge(dir->path(), "ref s1 s2"), 0) << readfile(dir->file("merge.err"));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // A fresh copy of shard 2 as folder `name`.
  static void copyshard(const std::string &name) {
    ASSERT_EQ(shell("cd " + shq(dir->path()) + " && rm -rf " + shq(name) + " && cp -r s2 " + shq(name)), 0);
  }
  static ScratchDir *dir;
};
ScratchDir *MergeGuard::dir = nullptr;

// The lines of a text, each with its line end.
std::vector<std::string> linesof(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l;
  return s;
}

// The first line of text that contains `what`, changed by `edit`.
std::function<std::string(std::string)> online(const std::string &what,
                                               std::function<std::string(std::string)> edit) {
  return [what, edit](std::string text) {
    std::vector<std::string> lines = linesof(text);
    for (std::string &l : lines)
      if (l.find(what) != std::string::npos) {
        l = edit(l);
        break;
      }
    return joined(lines);
  };
}

std::function<std::string(std::string)> replaced(const std::string &from, const std::string &to) {
  return [from, to](std::string s) {
    std::size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
}

// The digit before the last of the line changed (an NPV, a time or a sum).
std::string lastdigitchanged(std::string line) {
  for (std::size_t i = line.size(); i-- > 0;)
    if (line[i] >= '0' && line[i] <= '8') {
      line[i]++;
      return line;
    }
  return line;
}

// The line of text (counted from 1) that holds `needle`, or 0.
int lineholding(const std::string &text, const std::string &needle) {
  std::vector<std::string> lines = linesof(text);
  for (std::size_t n = 0; n < lines.size(); n++)
    if (lines[n].find(needle) != std::string::npos) return static_cast<int>(n) + 1;
  return 0;
}

// The n-th comma-separated field (from 0) of the first line holding `what`
// changed by `edit` (rows without quoted fields).
std::function<std::string(std::string)> field(const std::string &what, int n,
                                              std::function<std::string(std::string)> edit) {
  return online(what, [n, edit](std::string line) {
    std::size_t start = 0;
    for (int k = 0; k < n; k++) start = line.find(',', start) + 1;
    std::size_t end = line.find_first_of(",\n", start);
    return line.substr(0, start) + edit(line.substr(start, end - start)) + line.substr(end);
  });
}

TEST_F(MergeGuard, DamagedShardsAreRefusedWithFileAndLine) {
  struct Case {
    const char *what;
    const char *file;
    std::function<std::string(std::string)> edit;
    // The refusal names file `named` at the line that holds `needle` (in the
    // damaged file, else in the undamaged one; "" for any line), and says
    // `message`. No file: the merge gives exactly ref's files.
    const char *named;
    const char *needle;
    const char *message;
  };
  auto removed = [](std::string) { return std::string(); };
  auto lastrowcut = [](std::string t) { return t.substr(0, t.size() - 3); };
  // Shard 2 holds problems 2, 4, ..., 14: 4 is not found, 8 infeasible,
  // 2, 6, 10, 12 and 14 optimal.
  const Case cases[] = {
      {"an NPV in output.txt", "output.txt", replaced(" 6495.34 ", " 6495.35 "), "shard-manifest.txt", "problem 12 ",
       "problem 12 is not as the run wrote it"},
      {"a solve time in output.txt", "output.txt", online("   12 ", lastdigitchanged), "output.txt", "   12 ",
       "the line of problem 12 is not one of status optimal"},
      {"a line of output.txt removed", "output.txt", online("    6 ", removed), "output.txt", "    8 ",
       "problem 8 where problem 6 comes next"},
      {"the summary line removed", "output.txt", [](std::string t) { return t.substr(0, t.rfind("\n\n Average")); },
       "output.txt", "", "no summary line"},
      {"the summary's digits", "output.txt", online(" Average", lastdigitchanged), nullptr, nullptr, nullptr},
      {"a cash flow in info.out", "info.out", online("  12 : ", lastdigitchanged), "shard-manifest.txt",
       "problem 12 ", "problem 12 is not as the run wrote it"},
      {"the rate in info.out's header", "info.out", replaced("0.010000", "0.010001"), "shard-manifest.txt",
       "headers ", "the settings, the tables or the headers"},
      {"a line of info.out twice", "info.out",
       [](std::string t) {
         std::size_t at = t.find("\n   6 : ");
         return t + t.substr(at, t.find('\n', at + 1) - at);
       },
       "info.out", "", "problem 6 a second time"},
      {"a status in the results table", "results.csv", replaced(",not_found,", ",invalid_data,"), "results.csv",
       "4,inst", "status invalid_data of problem 4, where the manifest"},
      {"a solve time in the results table", "results.csv",
       field("2,inst/D2.gpr", 9, [](std::string t) { return t == "0.000001" ? "0.000002" : "0.000001"; }),
       "results.csv", "2,inst/D2.gpr", "solve time"},
      {"a field of the results table removed", "results.csv", replaced(",not_found,", ",not_found"), "results.csv",
       "4,inst", "a row of"},
      {"the results table's last row truncated", "results.csv", lastrowcut, "results.csv", "14,inst",
       "a truncated line"},
      {"a schedule row removed", "schedules.csv", online("2,1,", removed), "shard-manifest.txt", "problem 2 ",
       "is not as the run wrote it"},
      {"a schedule for a problem not found", "schedules.csv",
       [](std::string t) { return t.insert(t.find("\n6,0,") + 1, "4,0,0,0,0,0,0,,\n"); }, "schedules.csv",
       "4,0,0,0,0,0,0,,", "a schedule for problem 4, whose status is not_found"},
      {"a solve time in the manifest", "shard-manifest.txt", online("problem 12 ", lastdigitchanged),
       "shard-manifest.txt", "problem 12 ", "problem 12 is not as the run wrote it"},
      {"a negative solve time", "shard-manifest.txt", online("problem 2 ", replaced(" 0x", " -0x")),
       "shard-manifest.txt", "problem 2 ", "bad solve time"},
      {"an infinite solve time", "shard-manifest.txt",
       online("problem 2 ", [](std::string l) { return l.substr(0, l.rfind(" 0x")) + " inf 0123456789abcdef\n"; }),
       "shard-manifest.txt", "problem 2 ", "bad solve time \"inf\""},
      {"an unknown status", "shard-manifest.txt", replaced(" not_found ", " lost "), "shard-manifest.txt",
       "problem 4 ", "unknown status \"lost\""},
      {"a status that counts without a time", "shard-manifest.txt", replaced(" not_found ", " optimal "),
       "shard-manifest.txt", "problem 4 ", "bad solve time \"-\""},
      {"a record removed", "shard-manifest.txt", online("problem 6 ", removed), "shard-manifest.txt", "problem 8 ",
       "problem 8 where the shard's next problem is 6"},
      {"a setting changed", "shard-manifest.txt", replaced("setting offset 10", "setting offset 11"),
       "shard-manifest.txt", "headers ", "the settings"},
      {"the end record removed", "shard-manifest.txt", replaced("done\n", ""), nullptr, nullptr, nullptr},
      {"the table names swapped", "shard-manifest.txt",
       [](std::string t) {
         t = replaced("table results.csv", "table X")(t);
         t = replaced("table schedules.csv", "table results.csv")(t);
         return replaced("table X", "table schedules.csv")(t);
       },
       "shard-manifest.txt", "", "not as the run wrote"},
  };
  const std::string ref = folderfiles(dir->file("ref"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    copyshard("c");
    std::string path = dir->file(std::string("c/") + c.file);
    std::string before = readfile(path);
    std::string after = c.edit(before);
    ASSERT_NE(after, before) << "the case changes nothing";
    writefile(path, after);
    shell("rm -rf " + shq(dir->file("out")));
    int status = gprmerge(dir->path(), "out s1 c");
    std::string err = readfile(dir->file("merge.err"));
    if (!c.named) {
      ASSERT_EQ(status, 0) << err;
      EXPECT_EQ(folderfiles(dir->file("out")), ref);
      continue;
    }
    EXPECT_EQ(status, 3);
    std::string where = std::string("gprmerge: c/") + c.named + ":";
    if (*c.needle) {
      std::string named = readfile(dir->file(std::string("c/") + c.named));
      int line = lineholding(named, c.needle);
      if (line == 0) line = lineholding(before, c.needle);
      ASSERT_GT(line, 0) << c.needle;
      where += std::to_string(line) + ": ";
    }
    EXPECT_EQ(err.compare(0, where.size(), where), 0) << "not at " << where << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    struct stat st {};
    EXPECT_NE(stat(dir->file("out").c_str(), &st), 0) << "a refused merge writes nothing";
  }
}

// Random damage to one shard file, a bounded number of times: a byte
// changed, removed or added, a line removed, doubled or moved, the file cut.
TEST_F(MergeGuard, RandomDamageMergesExactlyOrIsRefused) {
  const std::string ref = folderfiles(dir->file("ref"));
  // A refusal names a file of the damaged shard and the line, or the
  // problems missing (the manifest cut as a killed run leaves it).
  auto named = [](const std::string &err) {
    for (const std::string &file : shardfiles) {
      std::string start = "gprmerge: c/" + file + ":";
      if (err.compare(0, start.size(), start) != 0) continue;
      std::size_t i = start.size(), digits = i;
      while (i < err.size() && err[i] >= '0' && err[i] <= '9') i++;
      return i > digits && err.compare(i, 2, ": ") == 0;
    }
    std::size_t i = 10;  // after "gprmerge: "
    while (i < err.size() && err[i] >= '0' && err[i] <= '9') i++;
    return err.compare(0, 10, "gprmerge: ") == 0 && i > 10 &&
           (err.compare(i, 29, " problem of the batch missing") == 0 ||
            err.compare(i, 30, " problems of the batch missing") == 0);
  };
  std::mt19937 random(20261219);
  int merged = 0, refused = 0;
  copyshard("c");
  std::vector<std::string> undamaged;
  for (const std::string &file : shardfiles) undamaged.push_back(readfile(dir->file("c/" + file)));
  for (int round = 0; round < 300; round++) {
    std::size_t pick = random() % shardfiles.size();
    const std::string &file = shardfiles[pick];
    std::string path = dir->file("c/" + file);
    std::string text = undamaged[pick];
    std::vector<std::string> lines = linesof(text);
    std::size_t at = random() % text.size();
    std::size_t line = random() % lines.size();
    std::size_t other = random() % lines.size();
    char byte = static_cast<char>(" ,-.0159:\"\nax"[random() % 13]);
    int kind = static_cast<int>(random() % 7);
    switch (kind) {
      case 0: text[at] = text[at] == byte ? '7' : byte; break;
      case 1: text.erase(at, 1); break;
      case 2: text.insert(at, 1, byte); break;
      case 3: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line)); text = joined(lines); break;
      case 4: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), lines[line]); text = joined(lines); break;
      case 5: std::swap(lines[line], lines[other]); text = joined(lines); break;
      default: text.resize(at); break;
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + file + ", change " + std::to_string(kind) + " at byte " +
                 std::to_string(at) + ", line " + std::to_string(line));
    writefile(path, text);
    int status = runargs(GPRMERGE_BIN, dir->path(), {"out", "s1", "c"}, "", 60);
    writefile(path, undamaged[pick]);
    std::string err = readfile(dir->file("stderr.txt"));
    if (status == 0) {
      merged++;
      ASSERT_EQ(folderfiles(dir->file("out")), ref) << err;
      shell("rm -rf " + shq(dir->file("out")));
    } else {
      refused++;
      ASSERT_EQ(status, 3) << err;
      ASSERT_TRUE(named(err)) << err;
    }
  }
  std::printf("merged exactly %d, refused %d\n", merged, refused);
}

// OUT held by a run that is writing into it: gprmerge refuses (status 1)
// and the run's files stay as they were.
TEST_F(MergeGuard, OutHeldByARunIsRefused) {
  ScratchDir held;
  const std::string sample = std::string(GPR_SOURCE_DIR) + "/examples/instances/D2.gpr";
  ASSERT_EQ(symlink(sample.c_str(), held.file("D2.gpr").c_str()), 0);
  int run = startprogram(GPRNPV_BIN, held.path(), "",
                         concat({"--negative", "50", "--offset", "5", "--rate", "0.01"},
                                std::vector<std::string>(20000, "D2.gpr")));
  auto start = std::chrono::steady_clock::now();
  while (readfile(held.file("info.out")).find("\n   1 : ") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "no result written";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(run, SIGSTOP);
  int stopped = 0;
  ASSERT_EQ(waitpid(run, &stopped, WUNTRACED), run);
  ASSERT_TRUE(WIFSTOPPED(stopped)) << "the run ended before it was stopped";
  const std::string before = folderfiles(held.path());
  EXPECT_EQ(gprmerge(dir->path(), shq(held.path()) + " s1 s2"), 1);
  EXPECT_EQ(readfile(dir->file("merge.err")),
            "gprmerge: a run is writing its results in the folder \"" + held.path() + "\"\n");
  EXPECT_EQ(folderfiles(held.path()), before);
  kill(run, SIGKILL);
  EXPECT_EQ(waitprogram(run, 20), 128 + SIGKILL);
  // Free again, the folder takes the merge.
  EXPECT_EQ(gprmerge(dir->path(), shq(held.path()) + " s1 s2"), 0) << readfile(dir->file("merge.err"));
  EXPECT_EQ(readfile(held.file("output.txt")), readfile(dir->file("ref/output.txt")));
}

// OUT that is a shard folder under another name, a link or a bind mount, is
// refused before anything is written.
TEST_F(MergeGuard, OutThatIsAShardByAnotherPathIsRefused) {
  copyshard("c");
  const std::string before = folderfiles(dir->file("c"));
  ASSERT_EQ(symlink(dir->file("c").c_str(), dir->file("link").c_str()), 0);
  EXPECT_EQ(gprmerge(dir->path(), "link s1 c"), 3);
  EXPECT_NE(readfile(dir->file("merge.err")).find("is one of the shard folders"), std::string::npos);
  unlink(dir->file("link").c_str());
  EXPECT_EQ(folderfiles(dir->file("c")), before);

  ASSERT_EQ(mkdir(dir->file("view").c_str(), 0755), 0);
  if (mount(dir->file("c").c_str(), dir->file("view").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    rmdir(dir->file("view").c_str());
    GTEST_SKIP() << "a bind mount is not permitted here (" << std::strerror(errno) << "): the bind-mount case did not run";
  }
  int status = gprmerge(dir->path(), "view s1 c");
  std::string err = readfile(dir->file("merge.err"));
  umount(dir->file("view").c_str());
  rmdir(dir->file("view").c_str());
  EXPECT_EQ(status, 3);
  EXPECT_NE(err.find("is one of the shard folders"), std::string::npos) << err;
  EXPECT_EQ(folderfiles(dir->file("c")), before);
}

// A disk that fills while gprmerge writes (a file-size limit in its process,
// with SIGXFSZ ignored, stands in for it): status 1 with the file named, and
// OUT holds the earlier merge's files exactly, with no temporary file left
// (not even one that a killed merge left before).
TEST_F(MergeGuard, FullDiskLeavesTheEarlierMergeAsItWas) {
  // The files in the order gprmerge writes them, and a limit under which
  // each is the first that does not fit.
  const std::vector<std::string> order = {"output.txt", "info.out", "results.csv", "schedules.csv",
                                          "shard-manifest.txt"};
  // Standard error is a file too: the message must fit.
  std::size_t largest = 200;
  int cases = 0;
  for (const std::string &name : order) {
    std::size_t size = readfile(dir->file("ref/" + name)).size();
    if (size <= largest) {
      largest = std::max(largest, size);
      continue;
    }
    SCOPED_TRACE(name);
    cases++;
    const long limit = static_cast<long>(largest);
    shell("rm -rf " + shq(dir->file("out")));
    // The earlier merge: shard 1 alone; and a temporary file that a killed merge left.
    ASSERT_EQ(gprmerge(dir->path(), "--partial out s1"), 0) << readfile(dir->file("merge.err"));
    const std::string before = folderfiles(dir->file("out"));
    writefile(dir->file("out/.gprmerge-1-0.tmp"), "left by a killed merge");
    int status = runargs(GPRMERGE_BIN, dir->path(), {"out", "s1", "s2"}, "", 60, [limit] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      setrlimit(RLIMIT_FSIZE, &size);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readfile(dir->file("stderr.txt")), "gprmerge: cannot write \"out/" + name + "\": File too large\n");
    EXPECT_EQ(folderfiles(dir->file("out")), before);
    largest = size;
  }
  EXPECT_GE(cases, 2) << "the files' sizes give fewer cases than expected";
}

// A shard killed at any moment (SIGKILL, while it writes) leaves a folder
// that merges with --partial: what it merged is the start of each of the
// killed shard's files, whole problems only, as many as its manifest lists.
TEST(MergeKilled, AKilledShardMergesItsWholeProblems) {
  ScratchDir dir;
  const std::string sample = std::string(GPR_SOURCE_DIR) + "/examples/instances/D2.gpr";
  ASSERT_EQ(symlink(sample.c_str(), dir.file("D2.gpr").c_str()), 0);
  const std::vector<std::string> args =
      concat({"--negative", "50", "--offset", "5", "--rate", "0.01", "--shard", "1/1", "--out", "k", "--csv", "r.csv",
              "--schedules", "s.csv"},
             std::vector<std::string>(20000, "D2.gpr"));
  for (std::size_t bytes : {1, 200, 2000, 20000}) {
    SCOPED_TRACE("killed after " + std::to_string(bytes) + " bytes of output.txt");
    shell("rm -rf " + shq(dir.file("k")) + " " + shq(dir.file("m")));
    int run = startprogram(GPRNPV_BIN, dir.path(), "", args);
    auto start = std::chrono::steady_clock::now();
    struct stat st {};
    while ((stat(dir.file("k/output.txt").c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) < bytes) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(run, SIGKILL);
    ASSERT_EQ(waitprogram(run, 20), 128 + SIGKILL) << "the run ended before it was killed";
    ASSERT_EQ(runargs(GPRMERGE_BIN, dir.path(), {"--partial", "m", "k"}), 0) << readfile(dir.file("stderr.txt"));
    std::string manifest = readfile(dir.file("k/shard-manifest.txt"));
    std::size_t records = 0;
    for (std::size_t at = manifest.find("\nproblem "); at != std::string::npos; at = manifest.find("\nproblem ", at + 1))
      records++;
    std::string merged = readfile(dir.file("m/output.txt"));
    merged.erase(merged.rfind("\n\n Average"));
    EXPECT_EQ(static_cast<std::size_t>(std::count(merged.begin(), merged.end(), '\n')), records);
    for (const char *name : {"output.txt", "info.out", "r.csv", "s.csv"}) {
      SCOPED_TRACE(name);
      std::string part = readfile(dir.file(std::string("m/") + name));
      if (std::string(name) == "output.txt") part = merged;
      std::string whole = readfile(dir.file(std::string("k/") + name));
      EXPECT_EQ(whole.compare(0, part.size(), part), 0);
    }
  }
}

// Table names with a space and with a line end are written into the
// manifest so that they read back: the shards merge, and the merged folder
// merges again, into the tables of one run.
TEST(MergeNames, TablesWithASpaceOrALineEnd) {
  ScratchDir dir;
  makestudy(dir);
  const std::vector<std::string> tables = {"--csv", "my results.csv", "--schedules", "sched\nules.csv"};
  std::vector<std::string> args = {"--first", "1", "--last", "14", "--dir", "inst", "--negative", "35",
                                   "--offset", "10", "--rate", "0.01", "--time-limit", "0.25"};
  args = concat(args, tables);
  ASSERT_EQ(runargs(GPRNPV_BIN, dir.path(), concat(args, {"--out", "single"}), "", 120), 0)
      << readfile(dir.file("stderr.txt"));
  for (const char *part : {"1/2", "2/2"})
    ASSERT_EQ(runargs(GPRNPV_BIN, dir.path(), concat(args, {"--shard", part, "--out", std::string("p") + part[0]}),
                      "", 120),
              0)
        << readfile(dir.file("stderr.txt"));
  EXPECT_NE(readfile(dir.file("p1/shard-manifest.txt")).find("\ntable my results.csv\ntable sched\\nules.csv\n"),
            std::string::npos);
  ASSERT_EQ(runargs(GPRMERGE_BIN, dir.path(), {"merged", "p1", "p2"}), 0) << readfile(dir.file("stderr.txt"));
  ASSERT_EQ(runargs(GPRMERGE_BIN, dir.path(), {"again", "merged"}), 0) << readfile(dir.file("stderr.txt"));
  for (const char *out : {"merged", "again"}) {
    SCOPED_TRACE(out);
    EXPECT_EQ(maskcsvtimes(readfile(dir.file(std::string(out) + "/my results.csv"))),
              maskcsvtimes(readfile(dir.file("single/my results.csv"))));
    EXPECT_EQ(readfile(dir.file(std::string(out) + "/sched\nules.csv")), readfile(dir.file("single/sched\nules.csv")));
  }
}

}  // namespace
