// The solve driver: search set-up, the infeasible outcome, the closure, the
// tree and the passes of the search, then the final NPV.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gpr.h"
#include "platform.h"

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
    for (int j = nract - 1; j >= 0; j--) lp[i][j] = (i == j) ? 0 : dist[i][j];
  }
}

namespace {

double elapsedseconds() { return (clockms() - startclock) / 1000.0; }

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

void solve() {
  initsearch();
  // An activity that must start after itself (a positive self-relation) is a
  // positive cycle the closure cannot see, since its matrix has a zero diagonal.
  for (int i = 0; i < nract; i++)
    if (dist[i][i] > 0) {
      infeasible();
      return;
    }
  if (!closure()) return;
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
  npv = 0.0;
  for (int i = nract - 1; i >= 1; i--) npv += nodevalue(i);
  cputime = static_cast<float>(elapsedseconds());
  if (overtimelimit())
    reporttimelimit();
  else
    reportresult(1);
}

}  // namespace gpr
