// The cash flows of an instance: drawn by the generator, a linear
// congruential sequence reseeded for every instance, so that a cash flow
// depends only on the activity count and the percentage of negative cash
// flows (or, with a seed, on the seed and the problem number as well); or, for a study that fixes its cash flows per instance or replays
// those of an earlier run, taken from a file in info.out's own layout, read
// once at start-up.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpr.h"
#include "platform.h"
#include "textscan.h"

namespace gpr {

std::string cfpath;
char cferror[256];

namespace {

std::uint32_t cfstate;

// The cash flows of the file: for each problem listed, where its items begin
// in filecf and how many there are, sorted by problem number.
struct cfentry {
  int problem;
  std::size_t start;
  int count;
};
bool fromfile = false;
std::vector<cfentry> cfentries;
std::vector<int> filecf;
const cfentry *current = nullptr;  // the current problem's entry, set by cashflowsfit

bool loadfailed(int line, const char *what, long long a = 0, long long b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, what, a, b);
  std::snprintf(cferror, sizeof cferror, "cash-flow file \"%.100s\", line %d: %s", cfpath.c_str(), line, text);
  return false;
}

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Reads one item "(i/c)" of a line, white space allowed between its parts.
bool readitem(textcursor *c, int *index, int *value) {
  return nextchar(c, '(') && nextint(c, index) == scanok && nextchar(c, '/') && nextint(c, value) == scanok &&
         nextchar(c, ')');
}

// Reads the item lines "k : (0/c0) (1/c1) ..." of text; every other line (the
// header of an info.out) is passed over.
bool parsecashflows(const std::string &text) {
  textcursor c;
  startcursor(&c, text.data(), text.size());
  const char *fileend = c.end;
  for (int line = 1; c.pos < fileend; line++) {
    const char *lineend =
        static_cast<const char *>(std::memchr(c.pos, '\n', static_cast<std::size_t>(fileend - c.pos)));
    if (!lineend) lineend = fileend;
    c.end = lineend;
    textcursor head = c;
    int problem;
    if (nextint(&head, &problem) == scanok && nextchar(&head, ':')) {
      c = head;
      cfentry entry{problem, filecf.size(), 0};
      while (true) {
        while (c.pos < c.end && blank(*c.pos)) c.pos++;
        if (c.pos == c.end) break;
        int index, value;
        if (!readitem(&c, &index, &value))
          return loadfailed(line, "item %lld of problem %lld is not (activity/cash flow)", entry.count + 1, problem);
        if (index != entry.count)
          return loadfailed(line, "activity %lld where activity %lld was due", index, entry.count);
        filecf.push_back(value);
        entry.count++;
      }
      cfentries.push_back(entry);
    }
    c.pos = lineend < fileend ? lineend + 1 : fileend;
    c.end = fileend;
  }
  std::stable_sort(cfentries.begin(), cfentries.end(),
                   [](const cfentry &a, const cfentry &b) { return a.problem < b.problem; });
  for (std::size_t e = 1; e < cfentries.size(); e++)
    if (cfentries[e].problem == cfentries[e - 1].problem) {
      std::snprintf(cferror, sizeof cferror, "cash-flow file \"%.100s\": problem %d is listed twice", cfpath.c_str(),
                    cfentries[e].problem);
      return false;
    }
  return true;
}

}  // namespace

int loadcashflows() {
  fromfile = false;
  cfentries.clear();
  filecf.clear();
  if (cfpath.empty()) return 1;
  std::string text;
  char reason[128];
  int loaded = loadfile(cfpath.c_str(), &text, reason, sizeof reason);
  if (loaded != loadok) {
    std::snprintf(cferror, sizeof cferror, "cash-flow file \"%.100s\": %s", cfpath.c_str(),
                  loaded == loadmissing ? "not found" : reason);
    return 0;
  }
  if (!parsecashflows(text)) {
    cfentries.clear();
    filecf.clear();
    return 0;
  }
  fromfile = true;
  return 1;
}

void givecashflows(int problem, const std::vector<int> &values) {
  cfentries.assign(1, cfentry{problem, 0, static_cast<int>(values.size())});
  filecf = values;
  fromfile = true;
}

bool cashflowsfit() {
  current = nullptr;
  if (!fromfile) return true;
  auto at = std::lower_bound(cfentries.begin(), cfentries.end(), probnr,
                             [](const cfentry &e, int problem) { return e.problem < problem; });
  if (at == cfentries.end() || at->problem != probnr) {
    std::snprintf(badreason, sizeof badreason, "problem %d has no cash flows in the cash-flow file", probnr);
    return false;
  }
  if (at->count != nract) {
    std::snprintf(badreason, sizeof badreason, "the cash-flow file lists %d cash flows, the instance has %d activities",
                  at->count, nract);
    return false;
  }
  // The dummies have no cash flow: the start dummy's would stand outside the
  // NPV, and the search never moves the end dummy for its own value.
  for (int i : {0, nract - 1})
    if (filecf[at->start + static_cast<std::size_t>(i)] != 0) {
      std::snprintf(badreason, sizeof badreason, "the cash-flow file gives dummy activity %d the cash flow %d", i,
                    filecf[at->start + static_cast<std::size_t>(i)]);
      return false;
    }
  current = &*at;
  return true;
}

void cfsettingtext(std::string &to) {
  if (fromfile)
    addtext(to, "\nCash flows read from file : %s \n", cfpath.c_str());
  else
    addtext(to, "\nPercentage negative cash flows : %d \n", pctneg);
}

void seedsettingtext(std::string &to) {
  if (seeded && !fromfile) addtext(to, "Cash-flow seed : %u \n", cfseed);
}

const char *cftitle() {
  return fromfile ? "\ninformation about the cash flows read from the file"
                  : "\ninformation about the generated cash flows";
}

void seedcf(std::uint32_t seed) { cfstate = seed; }

bool seeded = false;
std::uint32_t cfseed = 0;

namespace {

// The finalising mix of a 32-bit hash: a bijection of 32-bit words whose
// every output bit depends on every input bit.
std::uint32_t mix32(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

}  // namespace

// mix32(mix32(S) + k), in unsigned 32-bit arithmetic (k taken modulo 2^32):
// since mix32 is a bijection, two problems of one seed never share a start,
// nor one problem under two seeds.
std::uint32_t cfseedstate(std::uint32_t seed, int problem) {
  return mix32(mix32(seed) + static_cast<std::uint32_t>(problem));
}

int drawcf() {
  cfstate = cfstate * 214013u + 2531011u;
  return static_cast<int>((cfstate >> 16) & 0x7fffu);
}

void cashflow(int i) {
  if (current) {
    cf[i] = filecf[current->start + static_cast<std::size_t>(i)];
  } else {
    int magnitude = drawcf() % 500 + 1;
    int b = drawcf();
    cf[i] = (b % 100 < pctneg) ? -magnitude : magnitude;
    if (i == 0 || i == nract - 1) cf[i] = 0;
  }
}

namespace {

// The items of the last instance and the cash flows they were formed from.
// Drawn cash flows depend only on the activity count, so a batch of one size
// gives the same items for every instance: they are formed once and taken
// again while the cash flows are the same.
std::string lastitems;
std::vector<int> lastcf;

void formitems(std::string &to) {
  // Sixteen items to a call where sixteen are left: the same text, with a
  // fraction of the calls.
  int i = 0;
  for (; i + 16 <= nract; i += 16) {
    const int *c = cf + i;
    addtext(to,
            "(%d/%d) (%d/%d) (%d/%d) (%d/%d) (%d/%d) (%d/%d) (%d/%d) (%d/%d) "
            "(%d/%d) (%d/%d) (%d/%d) (%d/%d) (%d/%d) (%d/%d) (%d/%d) (%d/%d) ",
            i, c[0], i + 1, c[1], i + 2, c[2], i + 3, c[3], i + 4, c[4], i + 5, c[5], i + 6, c[6], i + 7, c[7],
            i + 8, c[8], i + 9, c[9], i + 10, c[10], i + 11, c[11], i + 12, c[12], i + 13, c[13], i + 14, c[14],
            i + 15, c[15]);
  }
  for (; i < nract; i++) addtext(to, "(%d/%d) ", i, cf[i]);
}

}  // namespace

void drawcashflows() {
  seedcf(seeded ? cfseedstate(cfseed, probnr) : 0);
  for (int i = 0; i < nract; i++) cashflow(i);
  cashflowitems();
}

void cashflowitems() {
  const std::size_t n = static_cast<std::size_t>(nract > 0 ? nract : 0);
  if (lastcf.size() != n || (n > 0 && std::memcmp(lastcf.data(), cf, n * sizeof(int)) != 0)) {
    lastcf.assign(cf, cf + n);
    lastitems.clear();
    formitems(lastitems);
  }
  ptext.info += lastitems;
}

}  // namespace gpr
