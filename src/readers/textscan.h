// A cursor over text held in memory, and the number reads the instance
// readers make with it. The reads behave as the formatted reads of the
// platform layer (scanint) do on a file, with the same results.
#ifndef GPR_TEXTSCAN_H
#define GPR_TEXTSCAN_H

#include <cstddef>

#include "platform.h"

namespace gpr {

struct textcursor {
  const char *begin;  // first character of the text
  const char *pos;    // next character to read
  const char *end;    // one past the last character
};

// Starts a cursor on text of size characters; a UTF-8 byte-order mark at the
// start is skipped. text[size] must be a '\0' (as a std::string's data has
// it): the common case below stops at it instead of testing for the end at
// every character.
void startcursor(textcursor *c, const char *text, std::size_t size);

// Reads a decimal integer as scanint does: skips white space, takes an
// optional sign and the digits, and leaves the next character unread. Returns
// scanok, scaneof, scannotnum (the cursor is left on the text that is not a
// number) or scanrange (a number outside 32 bits; it is consumed).
int nextint(textcursor *c, int *value);

// The common case of nextint, inline: white space, then a short unsigned
// number followed by more text. Everything else goes to nextint.
inline int nextintfast(textcursor *c, int *value) {
  const char *p = c->pos;
  while (*p == ' ' || *p == '\n') p++;  // the '\0' at the end is neither
  int v = 0, n = 0;
  while (n < 9 && static_cast<unsigned>(p[n] - '0') < 10u) v = v * 10 + (p[n++] - '0');
  if (n == 0 || n == 9 || p + n >= c->end) {
    c->pos = p;
    return nextint(c, value);
  }
  c->pos = p + n;
  *value = v;
  return scanok;
}

// Skips white space; if the next character is want, consumes it and returns
// true, otherwise leaves it unread.
bool nextchar(textcursor *c, char want);

// Skips white space and writes the text found there into out, quoted: at most
// a few characters up to the next white space, "..." when it goes on, each
// byte that is not printable as \xNN; "end of file" when nothing is left.
void quotenext(textcursor *c, char *out, std::size_t size);

// The 1-based number of the line the cursor is on.
int cursorline(const textcursor *c);

}  // namespace gpr

#endif
