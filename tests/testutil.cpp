/*
 * Carries the tests' shared work: scratch folders, solver calls in the test's own process, child
 * program runs, and the texts and states that tests compare. In-process calls pass everything
 * through the solver's global variables, so a read must come before solveread, which works on
 * whatever instance the globals then hold. Child runs go through startprogram, which forks and
 * redirects the streams into files in the run's folder, and waitprogram, which reaps the child and
 * turns its end into one number. Result texts pass through masktimes before comparison, because
 * solve times differ from run to run.
 */
#include "testutil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "gpr.h"
#include "platform.h"

namespace gprtest {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the X's in place, so the name must be a writable array, not a pointer to a
  // literal.
  char name[] = "/tmp/gprtXXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

ScratchDir::~ScratchDir() {
  std::string cmd = "rm -rf '" + path_ + "'";
  // A failed removal is only reported, since throwing from a destructor could end the test
  // program.
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
}

void ScratchDir::write(const std::string &name, const std::string &text) const { writefile(file(name), text); }

std::string builtinfolder(const ScratchDir &dir, const std::string &target) {
  std::string path = dir.path();
  for (const char *part : {"/d:", "/users", "/pelken", "/data"}) {
    path += part;
    // The result is ignored because a parent may exist already; only the last step decides
    // success, so an existing 1440 gives an empty string.
    mkdir(path.c_str(), 0755);
  }
  path += "/1440";
  const int made = target.empty() ? mkdir(path.c_str(), 0755) : symlink(target.c_str(), path.c_str());
  return made == 0 ? path : std::string();
}

// A file that cannot be opened reads as an empty string, so a caller cannot tell a missing file
// from an empty one.
std::string readfile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writefile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string drain(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

namespace {

// Runs read with a fresh problem text and the given settings.
template <typename Read>
ReadResult readwith(Read read, int pctneg, int dlextra, int number) {
  gpr::pctneg = pctneg;
  gpr::dlextra = dlextra;
  gpr::probnr = number;
  // Starting from a fresh text keeps lines of an earlier problem out of the returned output and
  // info.
  gpr::ptext = gpr::problemtext();
  ReadResult r;
  r.status = read();
  r.output = gpr::ptext.result;
  r.info = gpr::ptext.info;
  return r;
}

}  // namespace

ReadResult readtext(const std::string &instance, int pctneg, int dlextra, int number) {
  ScratchDir dir;
  dir.write("D" + std::to_string(number) + ".gpr", instance);
  gpr::instpath = dir.path() + "/D" + std::to_string(number) + ".gpr";
  return readwith([] { return gpr::readinstance(); }, pctneg, dlextra, number);
}

ReadResult readpath(const std::string &path, int pctneg, int dlextra, int number) {
  return readwith([&] { return gpr::readinstancefile(path.c_str()); }, pctneg, dlextra, number);
}

std::string solveread(double rate) {
  gpr::rate = rate;
  // Drops what the read wrote, so the returned text holds only the lines of this solve.
  gpr::ptext = gpr::problemtext();
  gpr::startclock = gpr::clockms();
  gpr::solve();
  return gpr::ptext.result;
}

int startprogram(const std::string &binary, const std::string &dir, const std::string &answers,
                 const std::vector<std::string> &args, const std::function<void()> &inchild) {
  writefile(dir + "/stdin.txt", answers);
  // The array is built before the fork and holds pointers into binary and args, which outlive the
  // exec call.
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(binary.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // Empties the stdio buffers first; otherwise the child would inherit a copy of pending output
  // that could be written twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The relative names opened below depend on this chdir. Failures here leave by _exit, so the
    // child never runs the test program's exit handlers or returns into its tests.
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open("stdin.txt", O_RDONLY);
    int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A descriptor of 0 to 2 may itself be one of the standard streams, when the parent had that
    // one closed, so only higher ones are closed.
    if (in > 2) close(in);
    if (out > 2) close(out);
    if (err > 2) close(err);
    // Runs after the redirection so that it can replace a stream, as a terminal put on standard
    // input and output does.
    if (inchild) inchild();
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int waitprogram(int pid, double timeoutseconds) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    // Polls without blocking so the timeout can be checked every 5 ms. A child killed by signal 9
    // gives 128 + 9 = 137.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    if (waited.count() > timeoutseconds) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so no zombie is left and its files no longer change.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int runprogram(const std::string &binary, const std::string &dir, const std::string &answers,
               double timeoutseconds) {
  return waitprogram(startprogram(binary, dir, answers), timeoutseconds);
}

int runargs(const std::string &binary, const std::string &dir, const std::vector<std::string> &args,
            const std::string &answers, double timeoutseconds, const std::function<void()> &inchild) {
  return waitprogram(startprogram(binary, dir, answers, args, inchild), timeoutseconds);
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

namespace {

// Masks the digits of line[from, to). A time of ten seconds or more (as
// sanitizer builds reach) masks to the same text as a shorter one: the
// integer part becomes one '#', and where the field is padded to a width
// with spaces before it, the width is kept with spaces.
void maskdigits(std::string &line, std::size_t from, std::size_t to) {
  std::string out = line.substr(0, from);
  const std::size_t end = to < line.size() ? to : line.size();
  for (std::size_t i = from; i < end;) {
    if (line[i] < '0' || line[i] > '9') {
      out += line[i++];
      continue;
    }
    std::size_t run = i;
    while (run < end && line[run] >= '0' && line[run] <= '9') run++;
    const bool integerpart = run < end && line[run] == '.';
    // Two spaces before the number mark a padded field. There "  12.345" and "   1.234" both
    // become "   #.###": each integer digit beyond the first turns into a space, so the width
    // stays.
    const bool padded = i >= 2 && line[i - 1] == ' ' && line[i - 2] == ' ';
    if (integerpart && padded) {
      out.append(run - i - 1, ' ');
      out += '#';
    } else if (integerpart) {
      out += '#';
    } else {
      out.append(run - i, '#');
    }
    i = run;
  }
  line = out + line.substr(end);
}

}  // namespace

std::string masktimes(const std::string &text) {
  std::string result;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // The summary line holds two values, so everything after its first colon is masked; a result
    // line has only its last field masked, leaving problem numbers and values to be compared
    // exactly.
    if (line.find("Average computation time") != std::string::npos) {
      maskdigits(line, line.find(':'), line.size());
    } else if (line.find("infeas.") != std::string::npos || line.find("infeasible") != std::string::npos ||
               line.find("optimal") != std::string::npos ||
               (line.size() > 20 && line.find_first_not_of(" 0123456789.-") == std::string::npos)) {
      // The time is the last field of a result line.
      std::size_t last = line.find_last_of(' ');
      if (last != std::string::npos) maskdigits(line, last, line.size());
    }
    result += line;
    if (end == text.size()) break;
    result += '\n';
    pos = end + 1;
  }
  return result;
}

// Relations are grouped by their from activity, and targets are written 1-based. Durations {0, 0}
// with the relation {0, 1, 1, 1, 3} and no resources give the lines "2 0", "0 1  2 1 1 3" and "0
// 0".
std::string instancetext(const std::vector<int> &durations, const std::vector<Relation> &relations,
                         int resources) {
  std::ostringstream s;
  s << durations.size() << ' ' << resources;
  for (int r = 0; r < resources; r++) s << ' ' << 10 + r;
  s << '\n';
  for (std::size_t i = 0; i < durations.size(); i++) {
    s << durations[i];
    for (int r = 0; r < resources; r++) s << ' ' << r;
    int count = 0;
    for (const Relation &rel : relations)
      if (rel.from == static_cast<int>(i)) count++;
    s << ' ' << count;
    for (const Relation &rel : relations)
      if (rel.from == static_cast<int>(i))
        s << "  " << rel.to + 1 << ' ' << rel.type << ' ' << rel.kind << ' ' << rel.lag;
    s << '\n';
  }
  return s.str();
}

// The output is read to its end before pclose, so a command that fills the pipe is not left
// blocked. Standard error is not captured.
Captured capture(const std::string &command) {
  Captured c{-1, ""};
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return c;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) c.output.append(buffer, got);
  int status = pclose(pipe);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return c;
}

// Stricter than ==: 0.0 and -0.0 differ, while a NaN equals another with the same bits.
bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

SearchState savestate(int n) {
  SearchState s;
  s.value = gpr::npv;
  s.row0.assign(gpr::lp[0], gpr::lp[0] + n);
  // Copies n whole rows as one block, relying on the rows lying one after another; subtree takes n
  // + 1 rows.
  s.tree.assign(&gpr::tree[0][0], &gpr::tree[n][0]);
  s.parents.assign(&gpr::treeparents[0][0], &gpr::treeparents[n][0]);
  s.subtree.assign(&gpr::subtree[0][0], &gpr::subtree[n + 1][0]);
  s.visited.assign(gpr::visited, gpr::visited + gpr::rowwords);
  s.level = gpr::level;
  s.restarted = gpr::restarted;
  return s;
}

// Copies back as many elements as were saved, so the global tables must still have the row layout
// they had at the time of saving.
void loadstate(const SearchState &s) {
  std::copy(s.row0.begin(), s.row0.end(), gpr::lp[0]);
  std::copy(s.tree.begin(), s.tree.end(), &gpr::tree[0][0]);
  std::copy(s.parents.begin(), s.parents.end(), &gpr::treeparents[0][0]);
  std::copy(s.subtree.begin(), s.subtree.end(), &gpr::subtree[0][0]);
  std::copy(s.visited.begin(), s.visited.end(), gpr::visited);
  gpr::level = s.level;
}

}  // namespace gprtest
