// The dialogue: the program's title and the five questions of a run.
#include <cstdio>
#include <cstring>

#include "gpr.h"
#include "platform.h"

namespace gpr {

namespace {

const char *const title =
    "Recursive search for the max-npv project scheduling problem with generalized precedence relations";

// Prints a prompt and reads an integer answer; a failed read leaves the setting as it is.
void askint(const char *prompt, int *setting) {
  std::printf("%s", prompt);
  std::fflush(stdout);
  int value = 0;
  if (scanint(stdin, &value) == scanok) *setting = value;
}

void askdouble(const char *prompt, double *setting) {
  std::printf("%s", prompt);
  std::fflush(stdout);
  double value = 0.0;
  if (scandouble(stdin, &value) == scanok) *setting = value;
}

}  // namespace

void askparams() {
  std::printf("\n %s\n ", title);
  for (int i = 0; i < 87; i++) std::putchar('=');
  std::printf("\n\n");
  std::strcpy(prefix, "d:\\users\\pelken\\data\\1440\\D");
  askint("\n Number of first problem : ", &firstprob);
  askint("\n Number of last problem : ", &lastprob);
  askint("\n Percentage negative cash flows (e.g. 50) : ", &pctneg);
  askint("\n Deadline (expressed as number of time units above critical path ) : ", &dlextra);
  askdouble("\n Interest rate (e.g. 0.01) : ", &rate);
  std::printf("\n\n filename  solution     npv     CPU time (sec)     error\n");
  std::fflush(stdout);
}

}  // namespace gpr
