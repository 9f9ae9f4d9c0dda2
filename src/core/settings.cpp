// Checks of the run's settings. An answer of the dialogue and a value of a
// command-line option must each be one complete number of its kind; the same
// checks serve both, so both refuse the same texts with the same words.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpr.h"

namespace gpr {

namespace {

// Writes "what: text" into settingerror, the text quoted as found: at most 40
// characters, and a byte that does not print as \xNN.
const char *refuse(const char *what, const char *text) {
  char shown[200];
  int len = 0;
  int count = 0;
  for (const char *p = text; *p && len < static_cast<int>(sizeof shown) - 8; p++, count++) {
    if (count == 40) {
      len += std::snprintf(shown + len, sizeof shown - len, "...");
      break;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x7f)
      shown[len++] = static_cast<char>(c);
    else
      len += std::snprintf(shown + len, sizeof shown - len, "\\x%02X", c);
  }
  shown[len] = '\0';
  std::snprintf(settingerror, sizeof settingerror, "%s: %s", what, shown);
  return settingerror;
}

bool isdigitchar(char c) { return c >= '0' && c <= '9'; }

}  // namespace

char settingerror[256];

const char *checkwhole(const char *text, int *value) {
  const char *p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!isdigitchar(*p)) return refuse("not a whole number", text);
  long long magnitude = 0;
  for (; isdigitchar(*p); p++) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > 2147483648LL) magnitude = 2147483649LL;  // stays out of range, never overflows
  }
  if (*p != '\0') return refuse("not a whole number", text);
  long long v = negative ? -magnitude : magnitude;
  if (v < -2147483648LL || v > 2147483647LL) return refuse("whole number outside the 32-bit range", text);
  *value = static_cast<int>(v);
  return nullptr;
}

// A whole number from lo to hi.
const char *checkrange(const char *text, int *value, int lo, int hi) {
  int v = 0;
  if (checkwhole(text, &v) || v < lo || v > hi) {
    char what[64];
    std::snprintf(what, sizeof what, "not a whole number from %d to %d", lo, hi);
    return refuse(what, text);
  }
  *value = v;
  return nullptr;
}

const char *checkpercent(const char *text, int *value) { return checkrange(text, value, 0, 100); }
const char *checkcapacity(const char *text, int *value) { return checkrange(text, value, 2, maxcapacity); }
const char *checkthreads(const char *text, int *value) { return checkrange(text, value, 0, maxclosurethreads); }

// A seed: a whole number of 32 bits without a sign, written in decimal.
const char *checkseed(const char *text, std::uint32_t *value) {
  const char *p = text;
  if (*p == '+') p++;
  if (!isdigitchar(*p)) return refuse("not a whole number from 0 to 4294967295", text);
  unsigned long long v = 0;
  for (; isdigitchar(*p); p++) {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    if (v > 4294967295ULL) return refuse("not a whole number from 0 to 4294967295", text);
  }
  if (*p != '\0') return refuse("not a whole number from 0 to 4294967295", text);
  *value = static_cast<std::uint32_t>(v);
  return nullptr;
}

// A decimal or hexadecimal floating-point number, as a formatted read takes
// it, that is finite and not negative. Infinity and nan are refused; so is a
// negative rate, with which the search's block moves would no longer hold
// (they assume that a later completion discounts more). A value below the
// smallest double reads as that underflowed value, as a formatted read gives.
const char *checkrate(const char *text, double *value) {
  const char *p = text;
  // strtod would also skip leading white space and take "inf" or "nan".
  if (!(isdigitchar(*p) || *p == '.' || *p == '+' || *p == '-')) return refuse("not a finite number of at least 0", text);
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || v < 0.0)
    return refuse("not a finite number of at least 0", text);
  // "-0" is the rate 0: written as 0 in every file, so its runs and shards
  // are those of --rate 0.
  *value = v == 0.0 ? 0.0 : v;
  return nullptr;
}

// The search's tolerance: a finite number above 0. At 0 or below a block
// worth nothing (or more) would be moved, and a move that gains nothing could
// be followed by others for ever.
const char *checktolerance(const char *text, double *value) {
  double v = 0.0;
  if (checkrate(text, &v) || !(v > 0.0)) return refuse("not a finite number above 0", text);
  *value = v;
  return nullptr;
}

}  // namespace gpr
