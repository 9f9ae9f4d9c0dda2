// The dialogue with a terminal on standard input (a pseudo-terminal here):
// a refused answer is named and its question asked again, and the run goes
// on with the next answers; a signal that ends the program while it waits for
// the key press leaves the terminal in the mode it found it in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testutil.h"

using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

// A pseudo-terminal: the test holds the master side and a descriptor of the
// slave side, and the program gets the slave as standard input and output.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slavename_ = ptsname(master_);
    slave_ = open(slavename_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }

  // Puts the slave on standard input and output; runs in the child.
  void attach() const {
    int fd = open(slavename_.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(126);
    dup2(fd, 0);
    dup2(fd, 1);
    close(fd);
  }

  void type(const std::string &keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads what the program shows until `text` appears after everything
  // awaited before; false after 20 seconds without it.
  bool await(const std::string &text) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
      std::size_t at = shown_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) shown_.append(buf, static_cast<std::size_t>(n));
      }
    }
  }

  termios mode() const {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }

  const std::string &shown() const { return shown_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string slavename_;
  std::string shown_;
  std::size_t seen_ = 0;
};

TEST(Terminal, RefusedAnswerIsAskedAgain) {
  Terminal term;
  ASSERT_TRUE(term.ok());
  ScratchDir dir;
  int pid = gprtest::startprogram(GPRNPV_BIN, dir.path(), "", {}, [&term] { term.attach(); });
  ASSERT_TRUE(term.await("Number of first problem : "));
  term.type("1\n");
  ASSERT_TRUE(term.await("Number of last problem : "));
  term.type("2\n");
  ASSERT_TRUE(term.await("Percentage negative cash flows (e.g. 50) : "));
  // The rest of the refused answer's line is dropped: the 7 is no answer.
  term.type("50% 7\n");
  ASSERT_TRUE(term.await(" not a whole number from 0 to 100: 50%")) << term.shown();
  ASSERT_TRUE(term.await("Percentage negative cash flows (e.g. 50) : ")) << term.shown();
  term.type("101\n");
  ASSERT_TRUE(term.await(" not a whole number from 0 to 100: 101")) << term.shown();
  ASSERT_TRUE(term.await("Percentage negative cash flows (e.g. 50) : ")) << term.shown();
  term.type("50\n");
  ASSERT_TRUE(term.await("Deadline (expressed as number of time units above critical path ) : "));
  term.type("5\n");
  ASSERT_TRUE(term.await("Interest rate (e.g. 0.01) : "));
  term.type("-0.5\n");
  ASSERT_TRUE(term.await(" not a finite number of at least 0: -0.5")) << term.shown();
  ASSERT_TRUE(term.await("Interest rate (e.g. 0.01) : ")) << term.shown();
  term.type("0.01\n");
  ASSERT_TRUE(term.await("PRESS ANY KEY")) << term.shown();
  term.type("x");
  EXPECT_EQ(gprtest::waitprogram(pid, 30), 3);  // no instance files here
  EXPECT_EQ(gprtest::masktimes(readfile(dir.file("output.txt"))),
            "\n    1    problem not found\n    2    problem not found"
            "\n\n Average computation time (seconds)    :    #.###  (standard deviation :    #.###)");
  EXPECT_EQ(readfile(dir.file("info.out")),
            "\nPercentage negative cash flows : 50 \nDeadline (number of time units above critical path) : 5"
            "\ninterest : 0.010000 \n\ninformation about the generated cash flows"
            "\nproblem number :   (number of activity / cash flow)\n   1 : \n   2 : ");
  EXPECT_EQ(readfile(dir.file("stderr.txt")), "");
}

TEST(Terminal, SignalAtTheKeyPressRestoresTheMode) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Terminal term;
    ASSERT_TRUE(term.ok());
    const termios before = term.mode();
    ASSERT_TRUE(before.c_lflag & ECHO);
    ASSERT_TRUE(before.c_lflag & ICANON);
    ScratchDir dir;
    int pid = gprtest::startprogram(GPRNPV_BIN, dir.path(), "", {}, [&term] {
      rlimit nocore{0, 0};
      setrlimit(RLIMIT_CORE, &nocore);
      term.attach();
    });
    term.type("1 1 50 5 0.01\n");
    ASSERT_TRUE(term.await("PRESS ANY KEY")) << term.shown();
    // The key-press mode is set just after the text is shown.
    auto start = std::chrono::steady_clock::now();
    while (term.mode().c_lflag & ECHO) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "echo never went off";
      usleep(1000);
    }
    kill(pid, sig);
    EXPECT_EQ(gprtest::waitprogram(pid, 30), 128 + sig);
    const termios after = term.mode();
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  }
}

}  // namespace
