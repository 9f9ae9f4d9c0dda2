// Sends the console output of the program's routines to /dev/null while an
// object of this class lives; used where tests and benchmarks drive the
// routines directly and their console lines are only noise.
#ifndef GPR_QUIET_H
#define GPR_QUIET_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    saved_ = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  Quiet(const Quiet &) = delete;
  Quiet &operator=(const Quiet &) = delete;

 private:
  int saved_;
};

#endif
