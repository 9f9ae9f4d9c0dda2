// The solve driver: search set-up, the infeasible outcome, the closure, the
// tree and the passes of the search, then the final NPV.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpr.h"
#include "platform.h"
#include "sparse.h"

namespace gpr {

void initsearch() {
  nrpass = 0;
  npv = 0.0;
  level = 0;
  nrbin = static_cast<int>(nract / 32.0 + 0.9999);
  if (!(nrbin <= maxbin)) {
    std::fprintf(stderr, "gprnpv: assertion failed: nrbin<=maxbin\n");
    std::abort();
  }
  for (int i = nract - 1; i >= 0; i--) {
    emptyrow(subtree[i], nrbin);
    emptyrow(tree[i], nrbin);
    emptyrow(treeparents[i], nrbin);
    std::memcpy(lp[i], dist[i], sizeof(int) * static_cast<std::size_t>(nract));
    lp[i][i] = 0;
  }
  resetfastsearch();
}

namespace {

double elapsedseconds() { return (clockms() - startclock) / 1000.0; }

// Every value the search forms is a sum of discounted cash flows
// cf[i] * exp(-rate * t) of distinct activities, each at a completion time t
// that a schedule within the closure's bounds can reach: from the earliest
// start lp[0][i] to the latest -lp[i][0], plus the duration. So the sum of
// the largest |cf[i]| * exp(-rate * t) over those times bounds every such
// value. It is formed in logarithms, where no term can overflow, and must stay
// below half the largest double, which leaves room for the rounding of the
// products and sums. So must every factor exp(-rate * t) on its own, that of
// an activity without a cash flow too, whose product would otherwise be
// 0 * inf, not 0. Beyond either bound an NPV could come out as inf or nan,
// and the instance is rejected instead.
// early(i) and late(i) are activity i's earliest and latest start.
template <typename Early, typename Late>
bool discountinrange(Early early, Late late) {
  const double limit = std::log(DBL_MAX / 2);
  // The largest exponent -rate * t of activity i's discount factor, at one
  // end of its range of completion times.
  auto exponent = [&](int i) {
    const double first = static_cast<double>(early(i)) + dur[i];
    const double last = static_cast<double>(late(i)) + dur[i];
    return std::max(-rate * first, -rate * last);
  };
  auto term = [&](int i) { return std::log(std::fabs(static_cast<double>(cf[i]))) + exponent(i); };
  // First a bound that needs one logarithm: the logarithm of the sum is at
  // most log(sum |cf|) plus the largest exponent. Where that bound stays a
  // unit below the limit (far more than the rounding of either form), the
  // exact bound below holds as well; the largest exponent is the factor
  // that the exact check takes.
  {
    double largest = -HUGE_VAL, sum = 0.0;
    for (int i = 0; i < nract; i++) {
      largest = std::max(largest, exponent(i));
      sum += std::fabs(static_cast<double>(cf[i]));
    }
    if (largest <= limit && largest + std::log(std::max(sum, 1.0)) <= limit - 1.0) return true;
  }
  double factor = -HUGE_VAL, top = -HUGE_VAL;
  for (int i = 0; i < nract; i++) {
    factor = std::max(factor, exponent(i));
    if (cf[i] != 0) top = std::max(top, term(i));
  }
  double bound = top;
  if (top > -HUGE_VAL && top < HUGE_VAL) {
    double sum = 0.0;  // at least 1: the largest term counts exp(0)
    for (int i = 0; i < nract; i++)
      if (cf[i] != 0) sum += std::exp(term(i) - top);
    bound += std::log(sum);
  }
  const char *what = nullptr;
  if (!(factor <= limit)) {
    what = "discount factors";
    bound = factor;
  } else if (!(bound <= limit)) {
    what = "discounted cash flows";
  }
  if (!what) return true;
  // The power of ten in a form that keeps the reason short enough for its
  // end to stand, however large the power.
  const double power = bound / std::log(10.0);
  std::snprintf(badreason, sizeof badreason,
                power < 1e6 ? "%s could reach 10^%.1f at rate %g, beyond the range of double"
                            : "%s could reach 10^%.3g at rate %g, beyond the range of double",
                what, power, rate);
  return false;
}

}  // namespace

// Also the end of a closure stopped by the time limit: then the outcome is
// the time limit, and so it is for a positive cycle found after the limit.
int infeasible() {
  cputime = static_cast<float>(elapsedseconds());
  if (overtimelimit())
    reporttimelimit();
  else
    reportresult(0);
  return 0;
}

bool sparsesolve = false;
int solverform = solverauto;

bool sparsefits(int n, long long arcs) {
  return n >= sparsefrom && static_cast<long long>(n) * n >= sparsearcs * arcs;
}

int solvebegin() {
  // An instance read into the arc lists alone has no dense form.
  sparsesolve = !foldintodist ||
                (!refforms && (solverform == solversparse ||
                               (solverform == solverauto && sparsefits(nract, countarcs()))));
  if (sparsesolve) {
    nrpass = 0;
    npv = 0.0;
    level = 0;
  } else {
    initsearch();
  }
  // An activity that must start after itself (a positive self-relation) is a
  // positive cycle the closure cannot see, since its matrix has a zero diagonal.
  if (positiveselfrelation()) {
    infeasible();
    return 0;
  }
  closureruns++;
  return sparsesolve ? closuresparse() : closure();
}

void restartsearch() {
  nrpass = 0;
  npv = 0.0;
  level = 0;
  if (sparsesolve) return;  // the sparse tree is built anew from the start times
  for (int i = nract - 1; i >= 0; i--) {
    emptyrow(subtree[i], nrbin);
    emptyrow(tree[i], nrbin);
    emptyrow(treeparents[i], nrbin);
  }
  resetfastsearch();
}

void solvefinish() {
  if (sparsesolve) {
    solvesparsefinish();
    return;
  }
  if (!discountinrange([](int i) { return lp[0][i]; }, [](int i) { return -lp[i][0]; })) {
    reportfail(2);
    return;
  }
  buildtree();
  for (;;) {
    if (timeup) {
      cputime = static_cast<float>(elapsedseconds());
      reporttimelimit();
      return;
    }
    emptyrow(visited, nrbin);
    nrpass++;
    npv = rsearch(0);
    if (!restarted) break;
    level = 0;
  }
  npv = finalnpv();
  cputime = static_cast<float>(elapsedseconds());
  if (overtimelimit())
    reporttimelimit();
  else
    reportresult(1);
}

void solve() {
  if (solvebegin()) solvefinish();
}

namespace {

// The start times and the tree of a sparse solve into row 0 of lp and the
// tree's bit-set rows, where the dense forms' readers find them, for an
// instance that fits the dense tables (the result files read the sparse
// tables themselves).
void publishsparse() {
  const int n = nract;
  if (n > densemaxact) return;
  nrbin = static_cast<int>(n / 32.0 + 0.9999);
  for (int i = 0; i < n; i++) {
    emptyrow(tree[i], nrbin);
    emptyrow(treeparents[i], nrbin);
    lp[0][i] = sstart[i];
  }
  for (int i = 0; i < n; i++)
    for (int id = firstchild[i]; id >= 0; id = nextchild[id]) {
      setbit(tree[i], arcto[id]);
      setbit(treeparents[arcto[id]], i);
    }
  resetfastsearch();
}

}  // namespace

void solvesparsefinish() {
  if (!discountinrange([](int i) { return sstart[i]; }, [](int i) { return slate[i]; })) {
    reportfail(2);
    return;
  }
  buildtreesparse();
  keepvaluessparse();
  for (;;) {
    if (timeup) {
      cputime = static_cast<float>(elapsedseconds());
      reporttimelimit();
      return;
    }
    nrpass++;
    npv = rsearchsparse(0);
    if (!restarted) break;
    level = 0;
  }
  double sum = 0.0;
  for (int i = nract - 1; i >= 1; i--) sum += keptsparse[i];
  npv = sum;
  publishsparse();
  cputime = static_cast<float>(elapsedseconds());
  if (overtimelimit())
    reporttimelimit();
  else
    reportresult(1);
}

}  // namespace gpr
