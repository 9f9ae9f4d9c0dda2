// The parallel batch (--jobs N): N worker processes, forked from the program,
// each with its own copy of the global tables (one set of tables per worker
// in memory; a worker writes all of its copy once at its start, so that no
// solve pays for copying pages). A worker takes problem numbers one at a time
// through a pipe, solves each as one job does, forms its whole text and sends
// it back through another pipe. The program writes the problems in problem
// order, each as soon as it and every problem before it are done: the result
// files are those of one job, and a killed run keeps whole lines in order. A
// solve's time is its worker's own CPU time, taken as with one job. A worker
// that dies (a signal, an abort) costs the problem it held a "worker died"
// line; a new worker takes its place and the batch goes on.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "gpr.h"
#include "platform.h"

namespace gpr {

namespace {

// A worker's message: outcome, solve time, then the five texts, each with its length.
void putbytes(std::string &to, const void *data, std::size_t size) {
  to.append(static_cast<const char *>(data), size);
}

void puttext(std::string &to, const std::string &text) {
  std::uint64_t size = text.size();
  putbytes(to, &size, sizeof size);
  to += text;
}

bool getbytes(const std::string &from, std::size_t *at, void *data, std::size_t size) {
  if (from.size() - *at < size) return false;
  std::memcpy(data, from.data() + *at, size);
  *at += size;
  return true;
}

bool gettext(const std::string &from, std::size_t *at, std::string *text) {
  std::uint64_t size = 0;
  if (!getbytes(from, at, &size, sizeof size) || from.size() - *at < size) return false;
  text->assign(from, *at, static_cast<std::size_t>(size));
  *at += static_cast<std::size_t>(size);
  return true;
}

// A finished problem, waiting for its turn to be written: its outcome at
// each setting (one in a single run).
struct result {
  bool died = false;
  std::string how;  // how the worker died
  std::vector<settingresult> settings;
};

// A message: for each setting its outcome, solve time and five texts.
bool decode(const std::string &message, result *r) {
  std::size_t at = 0;
  while (at < message.size()) {
    settingresult one;
    std::int32_t code = 0;
    if (!getbytes(message, &at, &code, sizeof code) || !getbytes(message, &at, &one.cputime, sizeof one.cputime))
      return false;
    one.outcome = code;
    for (std::string *t : {&one.text.console, &one.text.result, &one.text.info, &one.text.csv, &one.text.schedules})
      if (!gettext(message, &at, t)) return false;
    r->settings.push_back(std::move(one));
  }
  const std::size_t expected = gridsettings.empty() ? 1 : gridsettings.size();
  return r->settings.size() == expected;
}

void encode(std::string &message, int code32, float time, const problemtext &text) {
  std::int32_t code = code32;
  putbytes(message, &code, sizeof code);
  putbytes(message, &time, sizeof time);
  for (const std::string *t : {&text.console, &text.result, &text.info, &text.csv, &text.schedules})
    puttext(message, *t);
}

// The worker: solves each problem number it reads and sends its text, until
// the program closes the pipe.
[[noreturn]] void worker(int in, int out) {
  // A worker must not outlive the program (a killed run leaves no solve behind).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) _exit(1);
  signal(SIGPIPE, SIG_DFL);
  touchtables();
  for (;;) {
    std::int32_t k = 0;
    std::size_t got = 0;
    while (got < sizeof k) {
      ssize_t n = read(in, reinterpret_cast<char *>(&k) + got, sizeof k - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(0);
      got += static_cast<std::size_t>(n);
    }
    std::string message(sizeof(std::uint64_t), '\0');
    if (gridsettings.empty()) {
      solveproblem(k);
      encode(message, outcome, cputime, ptext);
    } else {
      solvegrid(k);
      for (const settingresult &r : unitresults) encode(message, r.outcome, r.cputime, r.text);
    }
    std::uint64_t size = message.size() - sizeof size;
    std::memcpy(&message[0], &size, sizeof size);
    if (!writeall(out, message.data(), message.size())) _exit(1);
  }
}

// A worker holds up to `depth` problems: the one it solves and the next ones,
// handed out before it finishes, so that it never waits for the program
// while the program writes what other workers sent.
constexpr std::size_t depth = 2;

struct running {
  pid_t pid;
  int taskfd, resultfd;
  std::deque<long long> held;  // the problems it holds, as indices into the batch's list, in order
  std::string message;
};

std::vector<running> workers;

// Starts a worker; false when no process can be made.
bool startworker() {
  int task[2], back[2];
  if (pipe(task) != 0) return false;
  if (pipe(back) != 0) {
    close(task[0]);
    close(task[1]);
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {task[0], task[1], back[0], back[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    close(task[1]);
    close(back[0]);
    // Another worker's pipes stay open only in the program, so that each
    // worker sees the end of its own.
    for (const running &w : workers) {
      close(w.taskfd);
      close(w.resultfd);
    }
    worker(task[0], back[1]);
  }
  close(task[0]);
  close(back[1]);
  workers.push_back({pid, task[1], back[0], std::deque<long long>(), std::string()});
  return true;
}

std::string deathtext(int status) {
  std::string how;
  if (WIFSIGNALED(status))
    addtext(how, "signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
  else if (WIFEXITED(status))
    addtext(how, "exit status %d", WEXITSTATUS(status));
  else
    how = "unknown";
  return how;
}

}  // namespace

long long runworkers(const problemlist &list, long long *found) {
  // Results that wait for a slower problem before them; new problems are
  // handed out only this far ahead of the last one written.
  const long long window = 4096 + jobs;
  std::map<long long, result> done;
  long long launched = 0, written = 0, finished = 0, died = 0;
  // Solves a finished problem counts: one per setting.
  const long long units = gridsettings.empty() ? 1 : static_cast<long long>(gridsettings.size());
  // Problems a died worker held but had not begun: handed out again first.
  std::deque<long long> again;
  // A worker that has died must not end the program when it is handed a problem.
  void (*pipeaction)(int) = signal(SIGPIPE, SIG_IGN);
  const int wanted = static_cast<int>(std::min<long long>(jobs, list.count));
  while (static_cast<int>(workers.size()) < wanted && startworker()) {
  }
  if (workers.empty()) {
    std::perror("gprnpv: cannot start a worker process");
    std::exit(exitfile);
  }
  while (written < list.count) {
    // A worker died with the last process to spare: start another when a problem waits.
    if (workers.empty() && !startworker()) {
      std::perror("gprnpv: cannot start a worker process");
      std::exit(exitfile);
    }
    for (running &w : workers) {
      while (w.held.size() < depth && (!again.empty() || (launched < list.count && launched - written < window))) {
        const long long index = again.empty() ? launched : again.front();
        std::int32_t k = list.at(index);
        // A worker that cannot take it has died; its pipe's end tells below.
        if (!writeall(w.taskfd, reinterpret_cast<const char *>(&k), sizeof k)) break;
        w.held.push_back(index);
        if (again.empty())
          launched++;
        else
          again.pop_front();
      }
    }
    std::vector<pollfd> polls;
    for (const running &w : workers) polls.push_back({w.resultfd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("gprnpv: poll");
      std::exit(exitfile);
    }
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      running &w = workers[i];
      char buf[65536];
      ssize_t n = read(w.resultfd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        // The pipe may hold the ends of several messages: take every whole one.
        w.message.append(buf, static_cast<std::size_t>(n));
        std::size_t at = 0;
        for (;;) {
          std::uint64_t size = 0;
          if (w.message.size() - at < sizeof size) break;
          std::memcpy(&size, w.message.data() + at, sizeof size);
          if (w.message.size() - at - sizeof size < size) break;
          result r;
          if (w.held.empty() || !decode(w.message.substr(at + sizeof size, static_cast<std::size_t>(size)), &r)) {
            // A message that is not one: the worker cannot be trusted; end it.
            kill(w.pid, SIGKILL);
            break;
          }
          at += sizeof size + static_cast<std::size_t>(size);
          done[w.held.front()] = std::move(r);
          w.held.pop_front();
          finished += units;
          progressfinished(finished);
        }
        w.message.erase(0, at);
        continue;
      }
      // The end of the pipe: the worker has died (or ended without cause).
      close(w.resultfd);
      close(w.taskfd);
      int status = 0;
      while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (!w.held.empty()) {
        // It died in the first problem it held; the others it had not begun.
        result r;
        r.died = true;
        r.how = deathtext(status);
        done[w.held.front()] = std::move(r);
        finished += units;
        progressfinished(finished);
        again.insert(again.end(), w.held.begin() + 1, w.held.end());
        std::sort(again.begin(), again.end());
      }
      workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
      if ((launched < list.count || !again.empty()) && static_cast<int>(workers.size()) < wanted) startworker();
    }
    // Write every problem whose predecessors are all written.
    for (auto it = done.find(written); it != done.end(); it = done.find(written)) {
      result &r = it->second;
      const int k = list.at(written);
      if (r.died) {
        // Every setting of the problem died with its worker.
        for (std::size_t g = 0; g < std::max<std::size_t>(gridsettings.size(), 1); g++) {
          if (!gridsettings.empty()) {
            usesetting(g);
            usegridsetting(g);
          }
          diedproblem(k, r.how.c_str());
          writeproblem(found);
        }
        died++;
      } else if (!gridsettings.empty()) {
        writegrid(k, r.settings, found);
      } else {
        probnr = k;
        outcome = r.settings[0].outcome;
        cputime = r.settings[0].cputime;
        ptext = std::move(r.settings[0].text);
        writeproblem(found);
      }
      done.erase(it);
      written++;
    }
  }
  // The workers end when their pipes close.
  for (running &w : workers) {
    close(w.taskfd);
    close(w.resultfd);
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  workers.clear();
  signal(SIGPIPE, pipeaction);
  return died;
}

}  // namespace gpr
