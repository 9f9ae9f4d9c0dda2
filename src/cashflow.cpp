// The cash-flow generator: a linear congruential sequence, reseeded for every
// instance, so a cash flow depends only on the activity count and the
// percentage of negative cash flows.
#include <cstdio>

#include "gpr.h"

namespace gpr {

namespace {
std::uint32_t cfstate;
}

void seedcf(std::uint32_t seed) { cfstate = seed; }

int drawcf() {
  cfstate = cfstate * 214013u + 2531011u;
  return static_cast<int>((cfstate >> 16) & 0x7fffu);
}

void cashflow(int i) {
  int magnitude = drawcf() % 500 + 1;
  int b = drawcf();
  cf[i] = (b % 100 < pctneg) ? -magnitude : magnitude;
  if (i == 0 || i == nract - 1) cf[i] = 0;
  addtext(ptext.info, "(%d/%d) ", i, cf[i]);
}

}  // namespace gpr
