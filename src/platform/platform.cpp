#include "platform.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace gpr {

double clockms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec / 1000) / 1000.0;
}

double threadseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int usablecpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (n <= 0) n = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  return n > 0 ? n : 1;
}

namespace {

// Skips white space; returns the first other character, or EOF.
int skipspace(FILE *f) {
  int c = getc(f);
  while (c != EOF && std::isspace(c)) c = getc(f);
  return c;
}

}  // namespace

int scanint(FILE *f, int *value) {
  int c = skipspace(f);
  if (c == EOF) return scaneof;
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = (c == '-');
    c = getc(f);
  }
  if (c == EOF || !std::isdigit(c)) {
    if (c != EOF) ungetc(c, f);
    return scannotnum;
  }
  long long magnitude = 0;
  bool toolarge = false;
  while (c != EOF && std::isdigit(c)) {
    if (!toolarge) {
      magnitude = magnitude * 10 + (c - '0');
      if (magnitude > 2147483648LL) toolarge = true;
    }
    c = getc(f);
  }
  if (c != EOF) ungetc(c, f);
  long long v = negative ? -magnitude : magnitude;
  if (toolarge || v > 2147483647LL || v < -2147483648LL) return scanrange;
  *value = static_cast<int>(v);
  return scanok;
}

int scandouble(FILE *f, double *value) {
  int c = skipspace(f);
  if (c == EOF) return scaneof;
  // Collect the characters a decimal or hexadecimal floating-point number may
  // consist of; strtod then takes the longest number at the front. Infinity
  // and nan are not taken as numbers, since no setting may be either.
  char text[512];
  int len = 0;
  bool toolong = false;
  while (c != EOF && (std::isxdigit(c) || c == '+' || c == '-' || c == '.' || c == 'x' || c == 'X' || c == 'p' ||
                      c == 'P')) {
    if (len < static_cast<int>(sizeof text) - 1)
      text[len++] = static_cast<char>(c);
    else
      toolong = true;
    c = getc(f);
  }
  if (c != EOF) ungetc(c, f);
  text[len] = '\0';
  if (len == 0) return scannotnum;
  char *end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text) return scannotnum;
  // A number longer than the buffer is not cut short into another one. A
  // result below the smallest double (an underflow) is kept, as a formatted
  // read keeps it; one beyond the largest is out of range.
  if (toolong || !std::isfinite(v)) return scanrange;
  *value = v;
  return scanok;
}

namespace {

// What a file that is not a regular one is, for the reason of a refusal.
const char *filekind(mode_t mode) {
  if (S_ISFIFO(mode)) return "not a regular file: a FIFO";
  if (S_ISCHR(mode)) return "not a regular file: a character device";
  if (S_ISBLK(mode)) return "not a regular file: a block device";
  if (S_ISSOCK(mode)) return "not a regular file: a socket";
  return "not a regular file";
}

// An open that failed because nothing of that name is there.
bool absent(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

// Reads the open regular file whole; returns 0 or the errno of the failure,
// EFBIG for a file above maxfilebytes.
int readall(int fd, long long sizehint, std::string *text) {
  text->clear();
  std::size_t room = static_cast<std::size_t>(sizehint > 0 && sizehint <= maxfilebytes ? sizehint : 0) + 4096;
  text->resize(room);
  std::size_t used = 0;
  for (;;) {
    if (used == text->size()) {
      if (static_cast<long long>(used) > maxfilebytes) return EFBIG;
      text->resize(used * 2);
    }
    const std::size_t asked = text->size() - used;
    ssize_t got = read(fd, &(*text)[used], asked);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    // A regular file gives less than was asked for only at its end.
    if (static_cast<std::size_t>(got) < asked) break;
  }
  text->resize(used);
  return static_cast<long long>(used) > maxfilebytes ? EFBIG : 0;
}

}  // namespace

bool writeall(int fd, const char *data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    errno = 0;
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (errno == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int loadfile(const char *path, std::string *text, char *reason, std::size_t reasonsize) {
  text->clear();
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (absent(error)) return loadmissing;
    std::snprintf(reason, reasonsize, "cannot be opened: %s", std::strerror(error));
    return loadrefused;
  }
  struct stat st {};
  int status = loadok;
  if (fstat(fd, &st) != 0) {
    std::snprintf(reason, reasonsize, "cannot be examined: %s", std::strerror(errno));
    status = loadrefused;
  } else if (S_ISDIR(st.st_mode)) {
    std::snprintf(reason, reasonsize, "is a directory");
    status = loadrefused;
  } else if (!S_ISREG(st.st_mode)) {
    std::snprintf(reason, reasonsize, "%s", filekind(st.st_mode));
    status = loadrefused;
  } else if (static_cast<long long>(st.st_size) > maxfilebytes) {
    std::snprintf(reason, reasonsize, "file of %lld bytes, above the limit of %lld", static_cast<long long>(st.st_size),
                  maxfilebytes);
    status = loadrefused;
  } else {
    int failure = readall(fd, static_cast<long long>(st.st_size), text);
    if (failure == EFBIG) {
      std::snprintf(reason, reasonsize, "file grew above the limit of %lld bytes while it was read", maxfilebytes);
      status = loadrefused;
    } else if (failure != 0) {
      std::snprintf(reason, reasonsize, "read error: %s", std::strerror(failure));
      status = loadrefused;
    }
  }
  close(fd);
  if (status != loadok) text->clear();
  return status;
}

void keepstdstreams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

namespace {

// The terminal mode before the key press, restored by a signal that ends the
// program while it waits.
termios savedmode;
const int endsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreandraise(int sig) {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedmode);
  std::signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void waitkey() {
  std::fflush(stdout);
  if (isatty(STDIN_FILENO)) {
    if (tcgetattr(STDIN_FILENO, &savedmode) == 0) {
      struct sigaction act {}, old[sizeof endsignals / sizeof endsignals[0]];
      act.sa_handler = restoreandraise;
      sigemptyset(&act.sa_mask);
      for (std::size_t s = 0; s < sizeof endsignals / sizeof endsignals[0]; s++)
        sigaction(endsignals[s], &act, &old[s]);
      termios raw = savedmode;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      unsigned char key = 0;
      ssize_t got = read(STDIN_FILENO, &key, 1);
      (void)got;
      tcsetattr(STDIN_FILENO, TCSANOW, &savedmode);
      for (std::size_t s = 0; s < sizeof endsignals / sizeof endsignals[0]; s++)
        sigaction(endsignals[s], &old[s], nullptr);
      return;
    }
  }
  (void)std::getchar();
}

}  // namespace gpr
