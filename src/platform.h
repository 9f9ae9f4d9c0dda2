// Thin Linux (POSIX) layer for what the program needs of its surroundings:
// a CPU clock, formatted number reading that never overflows, opening
// instance files named with backslash separators, and a single key press.
#ifndef GPR_PLATFORM_H
#define GPR_PLATFORM_H

#include <cstdio>

namespace gpr {

// Process CPU time in milliseconds, with microsecond resolution.
double clockms();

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

// Opens an instance file for reading. The path is first tried with every
// backslash taken as a directory separator, then as the literal text.
FILE *openinstance(const char *path);

// Opens /dev/null on standard input, output or error where one is closed, so
// that no file the program opens can take its place.
void keepstdstreams();

// Waits for one key press: without echo on a terminal, otherwise one
// character of standard input (end of input ends the wait as well).
void waitkey();

}  // namespace gpr

#endif
