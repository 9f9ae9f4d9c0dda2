// Outcome lines of a problem on the console and in the result file, and the
// summary of the run's solve times. The lines are formed into the problem's
// text (ptext); the batch writes them whole.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "gpr.h"

namespace gpr {

void addtext(std::string &to, const char *format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (n < static_cast<int>(sizeof small)) {
    to.append(small, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(&big[0], big.size(), format, args);
  va_end(args);
  to.append(big.data(), static_cast<std::size_t>(n));
}

void reportfail(int status) {
  if (status == 0) {
    outcome = outnotfound;
    addtext(ptext.console, "\t\t\t\t\t not found");
    addtext(ptext.result, "\n%5d    problem not found", probnr);
  } else if (status == 1) {
    outcome = outtoomany;
    addtext(ptext.console, "\t\t\t\t\t maxact too low");
    addtext(ptext.result, "\n%5d    too many activities", probnr);
  } else {
    outcome = outinvalid;
    addtext(ptext.console, "\t\t\t\t\t invalid data: %s", badreason);
    addtext(ptext.result, "\n%5d    invalid problem data: %s", probnr, badreason);
  }
  if (instfile) {
    std::fclose(instfile);
    instfile = nullptr;
  }
}

void reportresult(int status) {
  if (status == 0) {
    outcome = outinfeasible;
    addtext(ptext.console, " infeasible          %10.3f", static_cast<double>(cputime));
    addtext(ptext.result, "\n%5d %5d infeas. %0.3f", probnr, nract, static_cast<double>(cputime));
  } else {
    outcome = outoptimal;
    addtext(ptext.console, "   optimal  %8.2lf %10.3f", npv, static_cast<double>(cputime));
    addtext(ptext.result, "\n%5d %5d %8.2lf %11.4f", probnr, nrpass, npv, static_cast<double>(cputime));
  }
}

// A solve stopped by the run's time limit; it counts in no statistic.
void reporttimelimit() {
  outcome = outtimelimit;
  addtext(ptext.console, "\t\t\t\t\t time limit");
  addtext(ptext.result, "\n%5d    time limit", probnr);
}

// The worker process of a parallel run that solved the problem died; `how`
// names the signal or exit status. It counts in no statistic.
void reportworkerdied(const char *how) {
  outcome = outworkerdied;
  addtext(ptext.console, "\t\t\t\t\t worker died: %s", how);
  addtext(ptext.result, "\n%5d    worker died", probnr);
}

void countoutcome() {
  if (outcome != outinfeasible && outcome != outoptimal) return;
  sumtime = sumtime + cputime;
  sumsq = sumsq + static_cast<double>(cputime) * static_cast<double>(cputime);
  nrsolved++;
}

// The run statistics count the solve times of the infeasible and optimal
// outcomes, in problem order.
void summarytext(std::string &line) {
  // With fewer than two counted times the deviation is undefined and shown
  // as 0; with none the average is too. A numerator that rounding leaves
  // slightly below zero belongs to equal times, whose deviation is 0.
  mean = nrsolved > 0 ? static_cast<float>(static_cast<double>(sumtime) / nrsolved) : 0.0f;
  double numerator = nrsolved * sumsq - static_cast<double>(sumtime) * static_cast<double>(sumtime);
  double divisor = (static_cast<double>(nrsolved) - 1.0) * static_cast<double>(nrsolved);
  stddev = (nrsolved > 1 && numerator > 0.0) ? std::sqrt(numerator / divisor) : 0.0;
  addtext(line, "\n\n Average computation time (seconds)    : %8.3f  (standard deviation : %8.3f)",
          static_cast<double>(mean), stddev);
}

}  // namespace gpr
