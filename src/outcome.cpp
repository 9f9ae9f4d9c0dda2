// Outcome lines of a problem on the console and in the result file, and the
// summary of the run's solve times.
#include <cmath>
#include <cstdio>

#include "gpr.h"

namespace gpr {

void reportfail(int status) {
  if (status == 0) {
    std::printf("\t\t\t\t\t not found");
    std::fprintf(outfile, "\n%5d    problem not found", probnr);
  } else if (status == 1) {
    std::printf("\t\t\t\t\t maxact too low");
    std::fprintf(outfile, "\n%5d    too many activities", probnr);
  } else {
    std::printf("\t\t\t\t\t invalid data: %s", badreason);
    std::fprintf(outfile, "\n%5d    invalid problem data: %s", probnr, badreason);
  }
  if (instfile) {
    std::fclose(instfile);
    instfile = nullptr;
  }
}

void reportresult(int status) {
  sumtime = sumtime + cputime;
  sumsq = sumsq + static_cast<double>(cputime) * static_cast<double>(cputime);
  nrsolved++;
  if (status == 0) {
    std::printf(" infeasible          %10.3f", static_cast<double>(cputime));
    std::fprintf(outfile, "\n%5d %5d infeas. %0.3f", probnr, nract, static_cast<double>(cputime));
  } else {
    std::printf("   optimal  %8.2lf %10.3f", npv, static_cast<double>(cputime));
    std::fprintf(outfile, "\n%5d %5d %8.2lf %11.4f", probnr, nrpass, npv, static_cast<double>(cputime));
  }
}

void writesummary() {
  // With fewer than two counted times the deviation is undefined and shown
  // as 0; with none the average is too. A numerator that rounding leaves
  // slightly below zero belongs to equal times, whose deviation is 0.
  mean = nrsolved > 0 ? static_cast<float>(static_cast<double>(sumtime) / nrsolved) : 0.0f;
  double numerator = nrsolved * sumsq - static_cast<double>(sumtime) * static_cast<double>(sumtime);
  double divisor = (static_cast<double>(nrsolved) - 1.0) * static_cast<double>(nrsolved);
  stddev = (nrsolved > 1 && numerator > 0.0) ? std::sqrt(numerator / divisor) : 0.0;
  const char *line = "\n\n Average computation time (seconds)    : %8.3f  (standard deviation : %8.3f)";
  std::printf(line, static_cast<double>(mean), stddev);
  openoutfile("a");
  std::fprintf(outfile, line, static_cast<double>(mean), stddev);
  closeoutfile();
}

}  // namespace gpr
