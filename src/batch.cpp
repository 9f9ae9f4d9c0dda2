// The batch: the result files, the loop over the problem numbers and the end
// of a run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpr.h"
#include "platform.h"

namespace gpr {

void fatalfile(const char *name) {
  const char *why = std::strerror(errno);
  std::fflush(stdout);
  std::fprintf(stderr, "\ngprnpv: cannot write \"%s\": %s\n", name, why);
  std::exit(EXIT_FAILURE);
}

void openoutfile(const char *mode) {
  outfile = std::fopen(outpath, mode);
  if (!outfile) fatalfile(outpath);
}

// Closes the result file; a failed close means a result line may be lost.
void closeoutfile() {
  errno = 0;
  bool bad = std::ferror(outfile) != 0;
  if (std::fclose(outfile) != 0) bad = true;
  outfile = nullptr;
  if (bad) fatalfile(outpath);
}


void initoutput() {
  std::strcpy(outpath, "output");
  std::strcat(outpath, ".txt");
  openoutfile("w");
  closeoutfile();
  sumtime = 0.0f;
  sumsq = 0.0;
  nrsolved = 0;
}

int runprogram() {
  askparams();
  initoutput();
  infofile = std::fopen("info.out", "w");
  if (!infofile) fatalfile("info.out");
  std::fprintf(infofile,
               "\nPercentage negative cash flows : %d \nDeadline (number of time units above critical path) : "
               "%d\ninterest : %lf \n",
               pctneg, dlextra, rate);
  std::fprintf(infofile, "\ninformation about the generated cash flows");
  std::fprintf(infofile, "\nproblem number :   (number of activity / cash flow)");
  if (firstprob <= lastprob) {
    // The counter stops at lastprob itself, so the largest int ends the loop too.
    for (probnr = firstprob;; probnr++) {
      std::fprintf(infofile, "\n%4d : ", probnr);
      openoutfile("a");
      if (readinstance()) {
        startclock = clockms();
        solve();
      }
      closeoutfile();
      if (std::fflush(infofile) != 0) fatalfile("info.out");
      std::fflush(stdout);
      if (probnr == lastprob) break;
    }
  }
  writesummary();
  if (std::fclose(infofile) != 0) fatalfile("info.out");
  infofile = nullptr;
  std::printf("\n\n gprnpv 1.0.0, max-npv scheduling with generalized precedence relations");
  std::printf("\n Documented in the README of the gprnpv distribution");
  std::printf("\n Report problems on the issue tracker of the gprnpv repository");
  std::printf("\n\n PRESS ANY KEY");
  std::fflush(stdout);
  waitkey();
  return 0;
}

}  // namespace gpr
