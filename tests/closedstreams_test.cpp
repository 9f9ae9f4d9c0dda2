// Standard streams closed at start. The program puts /dev/null in their place
// before it opens anything, so no result file takes descriptor 0, 1 or 2 and
// no console or error text lands in output.txt, info.out or a table: the
// files equal those of a run with every stream open (solve times masked).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testutil.h"

using gprtest::concat;
using gprtest::masktimes;
using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

const std::string samples = std::string(GPR_SOURCE_DIR) + "/examples/instances";

void linksamples(const ScratchDir &dir) { ASSERT_FALSE(gprtest::builtinfolder(dir, samples).empty()); }

TEST(ClosedStreams, NoConsoleTextInTheResultFiles) {
  struct Case {
    std::vector<int> closed;
    bool dialogue;
    int status;
  };
  const Case cases[] = {
      {{0}, false, 0},    {{1}, false, 0},   {{2}, false, 0},    {{0, 1}, false, 0}, {{0, 2}, false, 0},
      {{1, 2}, false, 0}, {{0, 1, 2}, false, 0}, {{1}, true, 0}, {{2}, true, 0},     {{1, 2}, true, 0},
      // No answers at all: refused before any file is touched.
      {{0}, true, 2},     {{0, 1, 2}, true, 2},
      // The results table on /dev/full: the message about it is no line of info.out.
      {{2}, false, 1},    {{1, 2}, false, 1},
  };
  const std::vector<std::string> args = concat({"--first", "1", "--last", "32", "--dir", samples, "--csv", "t.csv",
                                                "--schedules", "s.txt", "--negative", "50", "--offset", "5"},
                                               {"--rate", "0.01"});
  const std::string answers = "1 32 50 5 0.01\n";
  ScratchDir open;
  linksamples(open);
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, open.path(), args, "", 120), 0);
  const std::string schedules = readfile(open.file("s.txt"));
  const std::string csvopen = readfile(open.file("t.csv"));
  ScratchDir opendialogue;
  linksamples(opendialogue);
  ASSERT_EQ(gprtest::runprogram(GPRNPV_BIN, opendialogue.path(), answers, 120), 0);

  for (const Case &c : cases) {
    std::string what = c.dialogue ? "the dialogue with" : "options with";
    for (int fd : c.closed) what += " " + std::to_string(fd);
    SCOPED_TRACE(what + " closed");
    ScratchDir dir;
    linksamples(dir);
    const std::vector<int> closed = c.closed;
    auto closeall = [closed] {
      for (int fd : closed) close(fd);
    };
    std::vector<std::string> runargs = args;
    if (c.status == 1) std::replace(runargs.begin(), runargs.end(), std::string("t.csv"), std::string("/dev/full"));
    int status = c.dialogue
                     ? gprtest::waitprogram(gprtest::startprogram(GPRNPV_BIN, dir.path(), answers, {}, closeall), 120)
                     : gprtest::runargs(GPRNPV_BIN, dir.path(), runargs, "", 120, closeall);
    EXPECT_EQ(status, c.status);
    if (c.status == 1) {
      const std::string info = readfile(open.file("info.out"));
      EXPECT_EQ(readfile(dir.file("info.out")), info.substr(0, info.find("\n   1 : ")));
      EXPECT_EQ(readfile(dir.file("output.txt")), "");
      continue;
    }
    if (c.status == 2) {
      EXPECT_EQ(readfile(dir.file("output.txt")), "");
      EXPECT_EQ(readfile(dir.file("info.out")), "");
      EXPECT_NE(access(dir.file("output.txt").c_str(), F_OK), 0) << "output.txt was made";
      continue;
    }
    const ScratchDir &ref = c.dialogue ? opendialogue : open;
    for (const char *name : {"output.txt", "info.out"})
      EXPECT_EQ(masktimes(readfile(dir.file(name))), masktimes(readfile(ref.file(name)))) << name;
    if (!c.dialogue) {
      EXPECT_EQ(readfile(dir.file("s.txt")), schedules);
      // The results table carries unmasked solve times: no console text in it is enough.
      std::string csv = readfile(dir.file("t.csv"));
      EXPECT_EQ(csv.find("filename"), std::string::npos);
      EXPECT_EQ(csv.find(samples + "/D1.gpr   optimal"), std::string::npos);
      EXPECT_EQ(csv.find("Average"), std::string::npos);
      EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), std::count(csvopen.begin(), csvopen.end(), '\n'));
    }
    // A stream left open still shows its text.
    bool outopen = true;
    for (int fd : c.closed) outopen = outopen && fd != 1;
    EXPECT_EQ(readfile(dir.file("stdout.txt")).find("Average computation time") != std::string::npos, outopen);
  }
}

// Standard output a pipe whose reader goes away once it has the header: the
// run ends at its next console line by SIGPIPE, with one job or four, and
// leaves the whole lines of the problems written up to there and no summary.
TEST(ClosedStreams, ReaderGoneEndsTheRunTheSameWithAndWithoutJobs) {
  const std::vector<std::string> args = concat({"--negative", "50", "--offset", "5", "--rate", "0.01", "--out", "o",
                                                "--csv", "t.csv"},
                                               std::vector<std::string>(20000, samples + "/D1.gpr"));
  ScratchDir whole;
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, whole.path(), args, "", 300), 0);
  const std::string all = masktimes(readfile(whole.file("o/output.txt")));
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    ScratchDir dir;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int pid = gprtest::startprogram(GPRNPV_BIN, dir.path(), "", concat(args, {"--jobs", jobs}), [ends] {
      dup2(ends[1], 1);
      close(ends[0]);
      close(ends[1]);
    });
    close(ends[1]);
    std::string seen;
    char buffer[256];
    while (seen.find("error") == std::string::npos) {
      const ssize_t got = read(ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    EXPECT_EQ(gprtest::waitprogram(pid, 300), 128 + SIGPIPE);
    const std::string output = masktimes(readfile(dir.file("o/output.txt")));
    const long long lines = std::count(output.begin(), output.end(), '\n');
    EXPECT_EQ(output.find("Average"), std::string::npos);
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, 20000);
    EXPECT_EQ(all.compare(0, output.size(), output), 0) << "not the first lines of the batch";
    EXPECT_EQ(all[output.size()], '\n') << "a line cut short";
    const std::string csv = readfile(dir.file("o/t.csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), lines + 1) << "the table and output.txt differ";
  }
}

}  // namespace
