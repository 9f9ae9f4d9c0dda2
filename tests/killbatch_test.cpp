// No lost results: a batch run killed with SIGKILL in the middle keeps, in
// "output.txt", a complete line for every problem number whose console line
// was complete, and no torn or foreign line; "info.out" holds the whole run's
// lines up to the problem being solved, each whole. The batch mixes every outcome;
// its chains are slow enough that a kill often lands inside a solve, and its
// large networks give info.out lines longer than a stream's buffer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "studybatch.h"
#include "testutil.h"

using gprtest::instancetext;
using gprtest::masktimes;
using gprtest::readfile;
using gprtest::Relation;
using gprtest::ScratchDir;

namespace {

const int lastprob = 16;
const std::string answers = "1 16 50 10 0.01\n";

// A feasible network of the given size: every activity follows one or two
// recent ones with finish-start lags, and activities that nothing follows
// lead to the end dummy.
std::string bignetwork(std::mt19937 &rng, int real) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int n = real + 2;
  std::vector<int> dur(n, 0);
  std::vector<bool> followed(n, false);
  std::vector<Relation> rel;
  for (int j = 1; j <= real; j++) {
    dur[j] = pick(1, 10);
    for (int p = pick(1, 2); p > 0; p--) {
      int i = std::max(0, j - pick(1, 30));
      rel.push_back({i, j, 1, pick(1, 4), pick(0, 5)});
      followed[i] = true;
    }
  }
  for (int i = 1; i <= real; i++)
    if (!followed[i]) rel.push_back({i, n - 1, 1, 3, 0});
  return instancetext(dur, rel, 1);
}

void makebatch(const ScratchDir &dir) {
  const std::string path = gprtest::builtinfolder(dir);
  ASSERT_FALSE(path.empty());
  std::mt19937 rng(77);
  for (int k = 1; k <= lastprob; k++) {
    std::string text;
    if (k == 4 || k == 9) continue;  // not found
    if (k == 7)
      text = "5 0\n0 1 2 1 3 0\n1 1 9 1 3 0\n";  // invalid: successor outside 1..5
    else if (k == 12)
      text = "1001 0\n";  // too many activities
    else if (k == 14)
      text = instancetext({0, 3, 4, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 1, 5}, {1, 2, 2, 1, 3}, {2, 3, 1, 3, 0}});
    else if (k % 4 == 2)
      text = bignetwork(rng, std::uniform_int_distribution<int>(500, 900)(rng));
    else
      text = gprtest::chaintext(std::uniform_int_distribution<int>(150, 300)(rng));
    gprtest::writefile(path + "/D" + std::to_string(k) + ".gpr", text);
  }
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    if (end == text.size()) break;
    pos = end + 1;
  }
  return out;
}

// True when `t` is a masked time: blanks, then '#' digits, a point and
// `decimals` further '#'.
bool maskedtime(const std::string &t, std::size_t decimals) {
  std::size_t digits = t.find_first_not_of(' ');
  std::size_t point = t.find('.');
  return digits != std::string::npos && point != std::string::npos && point > digits &&
         t.find_first_not_of('#', digits) == point && t.size() == point + 1 + decimals &&
         t.find_first_not_of('#', point + 1) == std::string::npos;
}

// True when `rest`, a result line after its "%5d" problem number and with
// the solve time masked, has one of the five layouts.
bool wellformed(const std::string &rest) {
  if (rest == "    problem not found" || rest == "    too many activities") return true;
  if (rest.compare(0, 26, "    invalid problem data: ") == 0) return rest.size() > 26;
  int count = 0;
  double npv = 0;
  char head[64];
  if (std::sscanf(rest.c_str(), "%d", &count) != 1) return false;
  std::snprintf(head, sizeof head, " %5d infeas. ", count);
  if (rest.compare(0, std::strlen(head), head) == 0) return maskedtime(rest.substr(std::strlen(head)), 3);
  if (std::sscanf(rest.c_str(), "%d %lf", &count, &npv) != 2) return false;
  std::snprintf(head, sizeof head, " %5d %8.2lf ", count, npv);
  std::size_t hl = std::strlen(head);
  return rest.compare(0, hl, head) == 0 && rest.size() >= hl + 11 && maskedtime(rest.substr(hl), 4);
}

// Console lines of problem numbers, by number; the echo begins each one.
std::vector<std::string> consolelines(const std::string &console) {
  const std::string echo = " d:\\users\\pelken\\data\\1440\\D";
  std::vector<std::string> byprob(lastprob + 1);
  for (const std::string &line : lines(masktimes(console))) {
    if (line.compare(0, echo.size(), echo) != 0) continue;
    int k = std::atoi(line.c_str() + echo.size());
    if (k >= 1 && k <= lastprob) byprob[k] = line;
  }
  return byprob;
}

// Starts the program in dir; kills it once "output.txt" holds `kill` result
// lines (plus `extra` microseconds), or lets it finish when `kill` is 0.
void runandkill(const std::string &dir, int kill, int extra) {
  unlink((dir + "/output.txt").c_str());
  pid_t pid = gprtest::startprogram(GPRNPV_BIN, dir, answers);
  ASSERT_GT(pid, 0);
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      EXPECT_EQ(kill, 0) << "the run ended before it was killed";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      return;
    }
    std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    std::string out = readfile(dir + "/output.txt");
    int have = static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    if ((kill > 0 && have >= kill) || waited.count() > 600) {
      std::this_thread::sleep_for(std::chrono::microseconds(extra));
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ASSERT_LT(waited.count(), 600) << "the run did not reach " << kill << " result lines";
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

TEST(KilledBatch, KeepsEveryFinishedResult) {
  ScratchDir dir;
  makebatch(dir);

  // The whole run, for the lines every killed run must agree with.
  runandkill(dir.path(), 0, 0);
  std::vector<std::string> full = lines(masktimes(readfile(dir.file("output.txt"))));
  ASSERT_EQ(full.size(), static_cast<std::size_t>(lastprob + 3));  // "", 16 lines, "", summary
  std::vector<std::string> fullconsole = consolelines(readfile(dir.file("stdout.txt")));
  const std::string fullinfo = readfile(dir.file("info.out"));
  const std::size_t infoheader = 7;  // lines of the settings before the first problem's line
  ASSERT_EQ(lines(fullinfo).size(), infoheader + lastprob);
  for (int k = 1; k <= lastprob; k++) {
    ASSERT_TRUE(wellformed(full[k].substr(5))) << full[k];
    ASSERT_EQ(std::atoi(full[k].c_str()), k);
  }

  // Kills after a growing number of result lines, some a little later.
  std::mt19937 rng(5);
  int cut = 0;
  for (int kill : {1, 3, 6, 9, 12, 15}) {
    int extra = std::uniform_int_distribution<int>(0, 20000)(rng);
    SCOPED_TRACE("killed after " + std::to_string(kill) + " lines and " + std::to_string(extra) + " us");
    runandkill(dir.path(), kill, extra);
    std::string output = readfile(dir.file("output.txt"));
    std::vector<std::string> got = lines(masktimes(output));
    std::vector<std::string> console = consolelines(readfile(dir.file("stdout.txt")));
    // Every line of the file is one the whole run wrote, in its place: none torn, none lost between.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "");
    int written = static_cast<int>(got.size()) - 1;
    bool summary = written > lastprob;
    if (!summary) cut++;
    for (int k = 1; k <= std::min(written, lastprob); k++) EXPECT_EQ(got[k], full[k]);
    // A complete console line means the result line is in the file.
    int shown = 0;
    for (int k = 1; k <= lastprob; k++) {
      if (console[k].empty()) continue;
      EXPECT_EQ(console[k], fullconsole[k]) << "console line of problem " << k;
      EXPECT_LE(k, written) << "problem " << k << " is on the console but not in output.txt";
      shown = std::max(shown, k);
    }
    // The file is written before the console line is shown, so it may be one
    // ahead; the summary follows every console line.
    EXPECT_LE(std::min(written, lastprob), shown + 1);
    if (summary) {
      EXPECT_EQ(shown, lastprob);
    }
    // info.out is the whole run's up to a line end (each line begins with its
    // line feed), and its problem's line follows the output.txt line.
    std::string info = readfile(dir.file("info.out"));
    EXPECT_EQ(fullinfo.compare(0, info.size(), info), 0) << "info.out is not the start of the whole run's";
    EXPECT_TRUE(info.size() == fullinfo.size() || fullinfo[info.size()] == '\n')
        << "info.out ends inside a line at byte " << info.size() << ": ..." << info.substr(info.size() - std::min<std::size_t>(info.size(), 40));
    int infoproblems = static_cast<int>(lines(info).size()) - static_cast<int>(infoheader);
    EXPECT_LE(infoproblems, std::min(written, lastprob));
    EXPECT_GE(infoproblems, std::min(written, lastprob) - 1);
  }
  EXPECT_GE(cut, 3) << "too few kills landed inside the batch";
}

}  // namespace
