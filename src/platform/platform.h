// Thin Linux (POSIX) layer for what the program needs of its surroundings:
// a CPU clock, formatted number reading that never overflows, reading
// instance files whole and without blocking, and a single key press.
#ifndef GPR_PLATFORM_H
#define GPR_PLATFORM_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace gpr {

// Process CPU time in milliseconds, with microsecond resolution.
double clockms();
// CPU time of the calling thread in seconds.
double threadseconds();
// The CPUs this process may run on (its affinity mask), at least 1.
int usablecpus();

// Results of scanint and scandouble.
constexpr int scanok = 1;      // a number was read
constexpr int scaneof = 0;     // end of input before any number
constexpr int scannotnum = -1; // the next text is not a number; it is left unread
constexpr int scanrange = -2;  // a number outside the range of the target; it is consumed

// Reads a decimal integer the way "%d" does: skips white space, takes an
// optional sign and the digits, and leaves the next character unread. A value
// outside 32 bits is reported, not wrapped.
int scanint(FILE *f, int *value);
// Reads a floating-point number the way "%lf" does; a result that is not
// finite counts as out of range.
int scandouble(FILE *f, double *value);

// Results of loadfile.
constexpr int loadok = 1;        // the whole file is in the buffer
constexpr int loadmissing = 0;   // nothing of that name could be opened
constexpr int loadrefused = -1;  // something is there but was not read; the reason says why

// Largest file loadfile reads.
constexpr long long maxfilebytes = 1LL << 28;

// Reads an instance file whole into text. The file is opened without blocking, and only a regular file is read: a FIFO,
// a device or a directory is refused with a reason ("is a directory", "not a
// regular file: a FIFO"), as are a file larger than maxfilebytes and one that
// cannot be opened or read for any other cause than its absence.
int loadfile(const char *path, std::string *text, char *reason, std::size_t reasonsize);

// Writes all of data to fd, taking up a write the kernel cut short or a
// signal interrupted; false (errno set, EIO for a write of nothing) when a
// write fails. A text of one record goes to a file in one system call
// wherever the kernel takes it whole, so that a run killed between two
// records leaves the file at a record's end.
bool writeall(int fd, const char *data, std::size_t size);

// Opens /dev/null on standard input, output or error where one is closed, so
// that no file the program opens can take its place.
void keepstdstreams();

// Waits for one key press: without echo on a terminal, otherwise one
// character of standard input (end of input ends the wait as well).
void waitkey();

}  // namespace gpr

#endif
