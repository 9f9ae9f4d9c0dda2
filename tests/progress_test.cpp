// The progress line: on a terminal's standard error, updated in place; never
// on a pipe or with --quiet; and the console lines stay as they are.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "studybatch.h"
#include "testutil.h"

using namespace gprtest;

namespace {

struct TerminalRun {
  int status;
  std::string terminal;  // all that the terminal received
};

// Runs the program on a pseudo-terminal: standard error on it, standard
// output too unless stdoutfile names a file for it.
TerminalRun onterminal(const ScratchDir &dir, std::vector<std::string> args, const std::string &stdoutfile = "") {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {-1, "forkpty failed"};
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    if (!stdoutfile.empty()) {
      int fd = open(stdoutfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(127);
      dup2(fd, 1);
    }
    args.insert(args.begin(), GPRNPV_BIN);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  TerminalRun run{0, ""};
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    run.terminal.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(master);
  return run;
}

const std::vector<std::string> batch = {"--first", "1", "--last", "14", "--dir", "inst", "--negative", "35",
                                        "--offset", "10", "--rate", "0.01", "--time-limit", "0.25"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(Progress, OnATerminalInPlace) {
  ScratchDir dir;
  makestudy(dir);
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    TerminalRun run = onterminal(dir, with(batch, {"--out", "o", "--jobs", jobs}));
    EXPECT_EQ(run.status, 0);
    // Drawn from its row's start, ended with an erase of the rest of the row.
    EXPECT_NE(run.terminal.find("\r 0/14 problems, elapsed 0:00\033[K"), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find("\r 14/14 problems, elapsed 0:0"), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" left\033[K"), std::string::npos) << "an estimate of the time left";
    // The console lines are all there.
    EXPECT_NE(run.terminal.find("inst/D11.gpr\t\t\t\t\t time limit"), std::string::npos);
    EXPECT_NE(run.terminal.find("Average computation time"), std::string::npos);
  }
}

// A grid counts every problem at every setting.
TEST(Progress, GridCountsProblemsTimesSettings) {
  ScratchDir dir;
  makestudy(dir);
  for (const char *jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    TerminalRun run = onterminal(dir, {"--first", "1", "--last", "14", "--dir", "inst", "--negative", "35,36",
                                       "--offset", "10", "--rate", "0.01", "--time-limit", "0.25", "--out",
                                       std::string("g") + jobs, "--jobs", jobs});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.terminal.find("\r 0/28 problems, elapsed 0:00\033[K"), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find("\r 28/28 problems, elapsed 0:0"), std::string::npos) << run.terminal;
  }
}

// Standard output to a file and standard error on a terminal: the progress
// line goes to the terminal, and the file holds the console as without it.
TEST(Progress, ConsoleUnchangedAndQuiet) {
  ScratchDir dir;
  makestudy(dir);
  TerminalRun shown = onterminal(dir, with(batch, {"--out", "a"}), "shown.txt");
  TerminalRun quiet = onterminal(dir, with(batch, {"--out", "b", "--quiet"}), "quiet.txt");
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_NE(shown.terminal.find("\r 14/14 problems"), std::string::npos) << shown.terminal;
  EXPECT_EQ(quiet.terminal, "") << "--quiet turns the progress line off";
  EXPECT_EQ(masktimes(readfile(dir.file("shown.txt"))), masktimes(readfile(dir.file("quiet.txt"))));
  EXPECT_NE(readfile(dir.file("shown.txt")).find("\n inst/D1.gpr "), std::string::npos);
}

TEST(Progress, NothingOnAPipe) {
  ScratchDir dir;
  makestudy(dir);
  ASSERT_EQ(shell("cd " + shq(dir.path()) + " && " + shq(GPRNPV_BIN) + " --first 1 --last 14 --dir inst " +
                  studysettings + " --time-limit 0.25 --out o 2>&1 </dev/null | cat >piped.txt"),
            0);
  std::string piped = readfile(dir.file("piped.txt"));
  EXPECT_EQ(piped.find("problems, elapsed"), std::string::npos) << piped;
  EXPECT_NE(piped.find("Average computation time"), std::string::npos);
}

}  // namespace
