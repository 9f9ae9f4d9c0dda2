// The progress line of a long batch in the command-line form: with a
// terminal on standard error (and no --quiet), one line there, updated in
// place, with the problems done of the batch's total, the elapsed time and an
// estimate of the time left from the finished solves. Nothing otherwise; the
// dialogue form's console stays as it is.
//
// When standard output is the same terminal, each console text (which starts
// with its line end) is written from the start of the progress line's row,
// and the progress line is drawn again on the row below, so the console reads
// as without it.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "gpr.h"

namespace gpr {

namespace {

bool active = false;
bool sharedterminal = false;  // standard output is a terminal too
long long total = 0, finished = 0;
std::chrono::steady_clock::time_point started, drawn;

void clocktext(std::string &to, double seconds) {
  long long s = static_cast<long long>(seconds + 0.5);
  if (s >= 3600)
    addtext(to, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    addtext(to, "%lld:%02lld", s / 60, s % 60);
}

void draw() {
  auto now = std::chrono::steady_clock::now();
  double elapsed = std::chrono::duration<double>(now - started).count();
  std::string line = "\r";
  addtext(line, " %lld/%lld problems, elapsed ", finished, total);
  clocktext(line, elapsed);
  if (finished > 0 && finished < total) {
    line += ", about ";
    clocktext(line, elapsed / static_cast<double>(finished) * static_cast<double>(total - finished));
    line += " left";
  }
  line += "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn = now;
}

}  // namespace

void progressbegin(long long count) {
  active = commandform && !quiet && isatty(STDERR_FILENO);
  if (!active) return;
  sharedterminal = isatty(STDOUT_FILENO) != 0;
  total = count;
  finished = 0;
  started = std::chrono::steady_clock::now();
  if (sharedterminal) {
    std::fputs("\n", stdout);  // the row the progress line lives on
    std::fflush(stdout);
  }
  draw();
}

void progressfinished(long long count) {
  if (!active) return;
  finished = count;
  // Many fast problems: redraw at most ten times a second, and at the end.
  auto now = std::chrono::steady_clock::now();
  if (finished < total && std::chrono::duration<double>(now - drawn).count() < 0.1) return;
  draw();
}

namespace {

// Console text that met a pipe without a reader ends the run as SIGPIPE ends
// a run of one job, even where the batch ignores the signal for its workers'
// pipes: with --jobs or without, the same files and the same end. Other
// failures of the console (a full disk under a redirected stdout) leave the
// run going, since its result files hold everything the console shows.
void putconsole(const char *text, const char *more = "") {
  errno = 0;
  std::fputs(text, stdout);
  std::fputs(more, stdout);
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failed || errno != EPIPE) return;
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
}

}  // namespace

void showconsole(const std::string &text) {
  if (!active || !sharedterminal || text.empty()) {
    putconsole(text.c_str());
    return;
  }
  // Over the progress line's row: the text without its leading line end, then
  // a fresh row for the progress line.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  putconsole(text.c_str() + (text[0] == '\n' ? 1 : 0), "\n");
  draw();
}

void progressend() {
  if (!active) return;
  draw();
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  active = false;
}

}  // namespace gpr
