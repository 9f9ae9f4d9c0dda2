// The output folder's lock. While one run writes into a folder, a second run
// that would write the same output.txt is refused at once (status 1, a
// message naming the folder) and touches nothing; once the first run has
// ended, even by SIGKILL, the folder is free again. (The dialogue cannot
// hold the folder at its key press on a pipe: the end of the last answer's
// line is that key.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

const std::vector<std::string> settings = {"--negative", "50", "--offset", "5", "--rate", "0.01"};

TEST(FolderLock, SecondRunRefusedWhileTheFirstHoldsIt) {
  ScratchDir held, other;
  // The first run: a long batch of one sample named many times, stopped
  // (SIGSTOP) once its first result is written, so that it holds the folder
  // and its files stay as they are while the second runs try.
  const std::string sample = std::string(GPR_SOURCE_DIR) + "/examples/instances/D2.gpr";
  ASSERT_EQ(symlink(sample.c_str(), held.file("D2.gpr").c_str()), 0);
  int first = gprtest::startprogram(GPRNPV_BIN, held.path(), "",
                                    gprtest::concat(settings, std::vector<std::string>(20000, "D2.gpr")));
  auto start = std::chrono::steady_clock::now();
  // output.txt and info.out are written one after the other at the end of a
  // problem: wait for both to hold the first result.
  while (readfile(held.file("output.txt")).find("\n    1 ") == std::string::npos ||
         readfile(held.file("info.out")).find("\n   1 : ") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "no result written";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(first, SIGSTOP);
  int stopped = 0;
  ASSERT_EQ(waitpid(first, &stopped, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(stopped)) << "the first run ended before it was stopped";
  const std::string output = readfile(held.file("output.txt"));
  const std::string info = readfile(held.file("info.out"));
  ASSERT_NE(info.find("\n   1 : "), std::string::npos);
  ASSERT_EQ(symlink(held.path().c_str(), other.file("link").c_str()), 0);

  struct Case {
    const char *what;
    bool dialogue;  // in the held folder itself, else from `other`
    std::vector<std::string> args;
    std::string named;  // the folder the message names
  };
  const Case cases[] = {
      {"--out names the folder", false,
       gprtest::concat({"--first", "1", "--last", "1", "--out", held.path()}, settings), held.path()},
      {"--out names it by another path", false,
       gprtest::concat({"--first", "1", "--last", "1", "--out", "link/."}, settings), "link/."},
      {"a run of named files", false, gprtest::concat({"--out", "link"}, gprtest::concat(settings, {"D1.gpr"})),
       "link"},
      {"the dialogue in the same folder", true, {}, "."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string &dir = c.dialogue ? held.path() : other.path();
    int status = c.dialogue ? gprtest::runprogram(GPRNPV_BIN, dir, "3 4 10 0 0.5\n", 20)
                            : gprtest::runargs(GPRNPV_BIN, dir, c.args, "", 20);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readfile(dir + "/stderr.txt"),
              "\ngprnpv: another run is writing its results in the folder \"" + c.named + "\"\n");
    EXPECT_EQ(readfile(held.file("output.txt")), output);
    EXPECT_EQ(readfile(held.file("info.out")), info);
    EXPECT_EQ(readfile(other.file("output.txt")), "");
  }
  // Another folder is not held.
  EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, other.path(), gprtest::concat({"--first", "1", "--last", "1"}, settings),
                             "", 20),
            3);

  // Killed, the first run frees the folder.
  kill(first, SIGKILL);
  EXPECT_EQ(gprtest::waitprogram(first, 20), 128 + SIGKILL);
  EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, other.path(),
                             gprtest::concat({"--first", "7", "--last", "7", "--out", "link"}, settings), "", 20),
            3);
  EXPECT_EQ(readfile(other.file("stderr.txt")),
            "gprnpv: not one instance file was found; the first one tried was \"d:/users/pelken/data/1440/D7.gpr\" in "
            "the folder \"d:/users/pelken/data/1440\" (--dir names the folder of the numbered files, --pattern their "
            "names)\n");
  EXPECT_EQ(gprtest::masktimes(readfile(held.file("output.txt"))),
            "\n    7    problem not found"
            "\n\n Average computation time (seconds)    :    #.###  (standard deviation :    #.###)");
}

}  // namespace
