// The time limit of a problem: a timer on the CPU clock of the thread that
// reads and solves it raises SIGXCPU once that thread has used the run's
// limit, and its handler only sets a flag. The clock is that one thread's, so
// the closure's helper threads (--threads) never bring the limit nearer: the
// verdict does not depend on their number. The timer is armed before the
// instance is read, so the earliest-start pass, which can take long on a
// positive cycle among the listed pairs, is bounded as well. The solve looks at the flag where stopping is cheap and safe (the
// start of a search pass, a group of pivots of the fast closure, a row of the
// reference closure) and then ends with the time-limit outcome; no table is
// left half-written in a way that a later problem could see, since every
// problem sets up the tables it uses. A solve that ends within the limit never
// looks at anything else, so its result is exactly that of a run without one.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gpr.h"
#include "platform.h"

namespace gpr {

volatile std::sig_atomic_t timeup = 0;

namespace {

timer_t cputimer;
pid_t timerowner = 0;  // the process the timer belongs to (a worker makes its own)
// The thread whose CPU clock the timer counts: the one whose own number is
// the timer's (a thread's identity may be reused once it has ended; these
// numbers are not).
int timernumber = 0;
thread_local int threadtimer = 0;
double armedat = 0.0;  // the thread's CPU seconds when the limit was armed

void ontimeup(int) { timeup = 1; }

void settimer(double seconds) {
  itimerspec timing{};
  if (seconds > 0.0) {
    double whole = std::floor(seconds);
    timing.it_value.tv_sec = static_cast<time_t>(whole);
    timing.it_value.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    if (timing.it_value.tv_sec == 0 && timing.it_value.tv_nsec == 0) timing.it_value.tv_nsec = 1;
  }
  timer_settime(cputimer, 0, &timing, nullptr);
}

}  // namespace

void armtimelimit() {
  timeup = 0;
  if (timelimit <= 0.0) return;
  const bool ownprocess = timerowner == getpid();
  // A program that solves on another thread than before (the Python module
  // solves on the thread that calls it) needs a timer on that thread's clock.
  if (!ownprocess || threadtimer != timernumber) {
    if (ownprocess) {
      timer_delete(cputimer);
    } else {
      struct sigaction action {};
      action.sa_handler = ontimeup;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(SIGXCPU, &action, nullptr);
    }
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &cputimer) != 0) {
      std::perror("gprnpv: cannot start the CPU-time timer of --time-limit");
      std::exit(exitfile);
    }
    timerowner = getpid();
    threadtimer = ++timernumber;
  }
  armedat = threadseconds();
  settimer(timelimit);
}

// The flag is cleared as well, so that a reading or solve that follows
// without a limit of its own never sees the last problem's.
void disarmtimelimit() {
  if (timelimit > 0.0 && timerowner == getpid()) settimer(0.0);
  timeup = 0;
}

bool overtimelimit() { return timelimit > 0.0 && (timeup || threadseconds() - armedat > timelimit); }

}  // namespace gpr
