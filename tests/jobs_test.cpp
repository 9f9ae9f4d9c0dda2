// Parallel batches (--jobs) and time limits: the result files of many workers
// are those of one job, a worker killed in a solve costs only its problem,
// and a time limit stops only the solve that needs longer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "studybatch.h"
#include "testutil.h"

using namespace gprtest;

namespace {

// Result-file text without its summary line, which covers other solves when
// one problem's outcome differs.
std::string withoutsummary(const std::string &text) { return text.substr(0, text.rfind("\n\n Average")); }

std::string batchoptions(const std::string &out, const std::string &more) {
  return "--first 1 --last 14 --dir inst " + studysettings + " --out " + out +
         " --csv results.csv --schedules schedules.csv " + more;
}

// One job and eight give the same files, with every outcome among them:
// optimal, infeasible, not found, invalid data, too many activities, time limit.
TEST(Jobs, OneAndEightWriteTheSameFiles) {
  ScratchDir dir;
  makestudy(dir);
  ASSERT_EQ(gprnpv(dir, batchoptions("one", "--time-limit 0.25 --jobs 1")), 0) << readfile(dir.file("run.err"));
  ASSERT_EQ(gprnpv(dir, batchoptions("eight", "--time-limit 0.25 --jobs 8")), 0) << readfile(dir.file("run.err"));
  Results one = results(dir.file("one")), eight = results(dir.file("eight"));
  EXPECT_EQ(one, eight);
  EXPECT_EQ(one.csv, eight.csv);
  EXPECT_EQ(one.schedules, eight.schedules);
  for (const char *line : {" infeas. ", "\n    4    problem not found", "\n    7    invalid problem data",
                           "\n    9    too many activities", "\n   11    time limit"})
    EXPECT_NE(one.output.find(line), std::string::npos) << line << " in\n" << one.output;
  EXPECT_NE(one.csv.find("\n11,inst/D11.gpr,time_limit,800,"), std::string::npos) << one.csv;
  // The console names the outcome too.
  EXPECT_NE(readfile(dir.file("run.txt")).find("inst/D11.gpr\t\t\t\t\t time limit"), std::string::npos);
}

// A solve within the limit gives exactly the result it gives without one;
// only the slow chain's line differs, and it counts in no statistic.
TEST(Jobs, TimeLimitStopsOnlyTheLongSolve) {
  ScratchDir dir;
  makestudy(dir);
  ASSERT_EQ(gprnpv(dir, batchoptions("free", "")), 0);
  ASSERT_EQ(gprnpv(dir, batchoptions("limited", "--time-limit 0.25")), 0);
  Results free = results(dir.file("free")), limited = results(dir.file("limited"));
  const std::string chainline = "\n   11    time limit";
  std::size_t at = limited.output.find(chainline);
  ASSERT_NE(at, std::string::npos) << limited.output;
  std::size_t freeat = free.output.find("\n   11 ");
  std::size_t freeend = free.output.find('\n', freeat + 1);
  ASSERT_NE(freeat, std::string::npos);
  const std::string solved = free.output.substr(freeat, freeend - freeat);
  EXPECT_TRUE(solved.find("time limit") == std::string::npos && solved.find(".####") != std::string::npos)
      << "without a limit the chain is solved: " << solved;
  std::string rest = limited.output;
  rest.replace(at, chainline.size(), solved);
  EXPECT_EQ(withoutsummary(rest), withoutsummary(free.output));
  EXPECT_EQ(limited.info, free.info);
  // The schedules table lacks only the chain's rows.
  std::string schedfree;
  std::istringstream lines(free.schedules);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("11,", 0) != 0) schedfree += line + "\n";
  EXPECT_EQ(limited.schedules, schedfree);
  // The limit counts in no statistic: the summary is formed from the other solves.
  std::string summary = readfile(dir.file("limited/output.txt"));
  summary = summary.substr(summary.rfind("\n\n"));
  EXPECT_NE(summary.find("Average computation time (seconds)    :    0.0"), std::string::npos) << summary;
}

// The process ids of the children of pid, and the CPU ticks each has used.
std::vector<std::pair<int, long long>> children(int pid) {
  std::vector<std::pair<int, long long>> found;
  DIR *proc = opendir("/proc");
  if (!proc) return found;
  while (dirent *e = readdir(proc)) {
    int child = std::atoi(e->d_name);
    if (child <= 0) continue;
    // Read with read(2): a process that ends between the listing and the
    // read makes the read fail (ESRCH), which a stream would throw for.
    std::string stat;
    int fd = open(("/proc/" + std::string(e->d_name) + "/stat").c_str(), O_RDONLY);
    if (fd < 0) continue;
    char buf[1024];
    ssize_t got = read(fd, buf, sizeof buf);
    close(fd);
    if (got <= 0) continue;
    stat.assign(buf, static_cast<std::size_t>(got));
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(paren + 2));
    std::string state;
    long long ppid = 0, skip = 0, utime = 0, stime = 0;
    fields >> state >> ppid;
    for (int f = 0; f < 9; f++) fields >> skip;
    fields >> utime >> stime;
    if (ppid == pid) found.push_back({child, utime + stime});
  }
  closedir(proc);
  return found;
}

// Starts the program in dir with these words, without a shell, so that the
// program's children are its workers; its console goes to /dev/null.
pid_t startdirect(const ScratchDir &dir, std::vector<std::string> words) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Waits (a minute at most) until one worker of pid has used `ticks` clock
// ticks of CPU: then it is the one child far ahead, solving the slow chain,
// and the others are done or idle. Kills that worker and returns the
// program's wait status; kills the program and returns -1 when no worker got
// so far.
int killbusyworker(pid_t pid, long long ticks) {
  int victim = 0;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    long long most = 0;
    int busiest = 0;
    for (auto &c : children(pid))
      if (c.second > most) {
        most = c.second;
        busiest = c.first;
      }
    if (most >= ticks) {
      victim = busiest;
      break;
    }
  }
  kill(victim == 0 ? pid : victim, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return victim == 0 ? -1 : status;
}

// The worker that solves the slow chain is killed in the middle of its
// solve: its problem gets a "worker died" line, every other line is that of
// one job, and the exit status says that a solve failed.
TEST(Jobs, KilledWorkerCostsOnlyItsProblem) {
  ScratchDir dir;
  makestudy(dir);
  std::string options = "--first 1 --last 14 --dir inst " + studysettings + " --out one --csv results.csv";
  ASSERT_EQ(gprnpv(dir, options), 0);
  std::vector<std::string> words = {GPRNPV_BIN, "--first", "1", "--last", "14", "--dir", "inst", "--negative", "35",
                                    "--offset", "10", "--rate", "0.01", "--out", "three", "--csv",
                                    "results.csv", "--jobs", "3"};
  pid_t pid = startdirect(dir, words);
  ASSERT_GE(pid, 0);
  // A quarter second: far beyond a worker's start, well inside the chain's solve.
  int status = killbusyworker(pid, sysconf(_SC_CLK_TCK) / 4);
  ASSERT_NE(status, -1) << "no worker solved for long";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  std::string one = masktimes(readfile(dir.file("one/output.txt")));
  std::string three = masktimes(readfile(dir.file("three/output.txt")));
  std::size_t at = one.find("\n   11 ");
  std::size_t end = one.find('\n', at + 1);
  ASSERT_NE(at, std::string::npos);
  std::string expected = one.substr(0, at) + "\n   11    worker died" + one.substr(end);
  // The summary of one job counts the chain's time, that of three cannot.
  EXPECT_EQ(withoutsummary(three), withoutsummary(expected));
  std::string csv = maskcsvtimes(readfile(dir.file("three/results.csv")));
  EXPECT_NE(csv.find("\n11,inst/D11.gpr,worker_died,,,,,,,,35,10,0.01,,,1e-05\n"), std::string::npos) << csv;
  EXPECT_EQ(readfile(dir.file("three/info.out")).find("\n  11 : (0/"), std::string::npos)
      << "the died problem's item line holds no cash flows";
}

}  // namespace

namespace {

// In a setting grid a worker solves a problem at every setting: killed in
// the slow chain, it costs that problem at each setting, and nothing else.
TEST(Jobs, KilledWorkerInAGridCostsItsProblemAtEverySetting) {
  ScratchDir dir;
  makestudy(dir);
  std::vector<std::string> words = {GPRNPV_BIN, "--first", "1", "--last", "14", "--dir", "inst", "--negative", "35",
                                    "--offset", "10", "--rate", "0.01,0.02", "--out", "grid", "--csv",
                                    "results.csv", "--jobs", "3"};
  pid_t pid = startdirect(dir, words);
  ASSERT_GE(pid, 0);
  // Half a second: far beyond a worker's start, well inside the chain's
  // two solves of about a second each.
  int status = killbusyworker(pid, sysconf(_SC_CLK_TCK) / 2);
  ASSERT_NE(status, -1) << "no worker solved for long";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string csv = readfile(dir.file("grid/results.csv"));
  for (const char *setting : {"neg35_off10_rate0.01", "neg35_off10_rate0.02"}) {
    const std::string output = readfile(dir.file(std::string("grid/") + setting + "/output.txt"));
    EXPECT_NE(output.find("\n   11    worker died"), std::string::npos) << setting << output;
    EXPECT_EQ(output.find("worker died"), output.rfind("worker died")) << "only problem 11";
    EXPECT_NE(output.find("\n   12 "), std::string::npos) << "the batch went on";
    EXPECT_NE(csv.find(std::string("\n11,inst/D11.gpr,worker_died,") + ",,,,,,,35,10,0.0" + setting[19] + ",,,1e-05," +
                       setting + "\n"),
              std::string::npos)
        << csv;
  }
}

}  // namespace
