/*
 * Scans integers and single characters from text in memory by moving one cursor forward. nextint
 * takes what the inline nextintfast hands over, such as signed or long numbers and one that ends
 * the text. quotenext and cursorline describe the cursor's place; quotenext also moves it past
 * white space, so a line number taken afterwards can be a later one.
 */
#include "textscan.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace gpr {

namespace {

// White space as the formatted reads of the C locale take it.
inline bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool digit(char c) { return c >= '0' && c <= '9'; }

inline void skipspace(textcursor *c) {
  while (c->pos < c->end && space(*c->pos)) c->pos++;
}

// Characters quoted by quotenext before "...".
constexpr int quotedchars = 8;

}  // namespace

void startcursor(textcursor *c, const char *text, std::size_t size) {
  assert(text[size] == '\0');
  c->begin = text;
  c->pos = text;
  c->end = text + size;
  if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) c->pos += 3;
}

int nextint(textcursor *c, int *value) {
  skipspace(c);
  if (c->pos == c->end) return scaneof;
  const char *p = c->pos;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    p++;
  }
  if (p == c->end || !digit(*p)) {
    // A lone sign is consumed, as a formatted read consumes it.
    c->pos = p;
    return scannotnum;
  }
  long long magnitude = 0;
  bool toolarge = false;
  // Digits past the limit are still consumed, but no longer added, so magnitude cannot overflow.
  // The limit admits 2147483648 because -2147483648 is valid; the same digits without a minus give
  // scanrange below.
  while (p < c->end && digit(*p)) {
    if (!toolarge) {
      magnitude = magnitude * 10 + (*p - '0');
      if (magnitude > 2147483648LL) toolarge = true;
    }
    p++;
  }
  c->pos = p;
  long long v = negative ? -magnitude : magnitude;
  if (toolarge || v > 2147483647LL || v < -2147483648LL) return scanrange;
  *value = static_cast<int>(v);
  return scanok;
}

// Skipped white space stays skipped on false, so a caller that needs the old place must save pos.
bool nextchar(textcursor *c, char want) {
  skipspace(c);
  if (c->pos == c->end || *c->pos != want) return false;
  c->pos++;
  return true;
}

void quotenext(textcursor *c, char *out, std::size_t size) {
  skipspace(c);
  if (c->pos == c->end) {
    std::snprintf(out, size, "end of file");
    return;
  }
  char text[quotedchars * 4 + 8];
  std::size_t len = 0;
  const char *p = c->pos;
  for (int n = 0; n < quotedchars && p < c->end && !space(*p); n++, p++) {
    // Unsigned, so that byte 0xE9 prints as \xE9 and not as a sign-extended value.
    unsigned char b = static_cast<unsigned char>(*p);
    if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\')
      text[len++] = static_cast<char>(b);
    else
      len += static_cast<std::size_t>(std::snprintf(text + len, sizeof text - len, "\\x%02X", b));
  }
  text[len] = '\0';
  bool more = p < c->end && !space(*p);
  std::snprintf(out, size, "\"%s%s\"", text, more ? "..." : "");
}

int cursorline(const textcursor *c) {
  int line = 1;
  for (const char *p = c->begin; p < c->pos; p++) line += *p == '\n';
  return line;
}

}  // namespace gpr
