// The dialogue: the program's title and the five questions of a run. Each
// answer must be one complete number for its setting (see settings.cpp).
// Answers may stand on one line, separated by white space. With a terminal on
// standard input a refused answer is named and its question asked again;
// otherwise the run ends with status 2 before any result file is touched.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpr.h"

namespace gpr {

namespace {

const char *const title =
    "Recursive search for the max-npv project scheduling problem with generalized precedence relations";

// Reads the next answer: the text up to white space or the end of input,
// white space before it skipped. Returns false at the end of input. An answer
// longer than the buffer holds is read to its end and marked too long: cut
// short, it could read as another number.
bool readanswer(char *text, int size, bool *toolong) {
  int c = std::getchar();
  while (c != EOF && std::isspace(c)) c = std::getchar();
  if (c == EOF) return false;
  int len = 0;
  *toolong = false;
  while (c != EOF && !std::isspace(c)) {
    if (len < size - 1)
      text[len++] = static_cast<char>(c);
    else
      *toolong = true;
    c = std::getchar();
  }
  text[len] = '\0';
  if (c != EOF) std::ungetc(c, stdin);
  return true;
}

// Drops what is left of the current input line.
void dropline() {
  int c = std::getchar();
  while (c != EOF && c != '\n') c = std::getchar();
}

[[noreturn]] void refused(const char *question, const char *why) {
  std::fflush(stdout);
  std::fprintf(stderr, "\ngprnpv: %s: %s\n", question, why);
  std::exit(exitusage);
}

// Asks one question until its answer passes check. The name is the
// question's words for a message.
template <typename T>
void ask(const char *prompt, const char *name, const char *(*check)(const char *, T *), T *setting) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  for (;;) {
    std::printf("%s", prompt);
    std::fflush(stdout);
    char text[512];
    bool toolong = false;
    if (!readanswer(text, sizeof text, &toolong)) refused(name, "end of input before the answer");
    const char *why = toolong ? "an answer of more than 511 characters" : check(text, setting);
    if (!why) return;
    if (!terminal) refused(name, why);
    std::printf(" %s\n", why);
    dropline();
  }
}

}  // namespace

void askparams() {
  std::printf("\n %s\n ", title);
  for (int i = 0; i < 87; i++) std::putchar('=');
  std::printf("\n\n");
  ask("\n Number of first problem : ", "number of first problem", checkwhole, &firstprob);
  ask("\n Number of last problem : ", "number of last problem", checkwhole, &lastprob);
  ask("\n Percentage negative cash flows (e.g. 50) : ", "percentage negative cash flows", checkpercent, &pctneg);
  ask("\n Deadline (expressed as number of time units above critical path ) : ", "deadline", checkwhole,
      &dlextra);
  ask("\n Interest rate (e.g. 0.01) : ", "interest rate", checkrate, &rate);
}

void printheader() {
  std::printf("\n\n filename  solution     npv     CPU time (sec)     error\n");
  std::fflush(stdout);
}

}  // namespace gpr
