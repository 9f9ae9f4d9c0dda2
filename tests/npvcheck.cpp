#include "npvcheck.h"

#include <algorithm>
#include <vector>

#include "gpr.h"
#include "mincut.h"

namespace gprtest {

ClosureOptimum optimumbyclosure(double rate) {
  const int n = gpr::nract;
  std::vector<int> dur(gpr::dur, gpr::dur + n), cf(gpr::cf, gpr::cf + n);
  std::vector<gprmincut::Arc> arcs;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (gpr::dist[i][j] > gpr::nolag && (i != j || gpr::dist[i][j] > 0)) arcs.push_back({i, j, gpr::dist[i][j]});
  // The end dummy starts by the deadline and after every finish, so no start
  // lies beyond the deadline less the shortest negative duration.
  long long horizon = gpr::deadline;
  if (horizon >= 0) horizon -= std::min(0, *std::min_element(dur.begin(), dur.end() - 1));
  gprmincut::Optimum best = gprmincut::maxnpv(n, dur, cf, arcs, horizon, rate);
  return {best.feasible, best.npv};
}

}  // namespace gprtest
