// An independent max-npv optimum for small horizons: the problem over
// integer start times as a maximum-weight closure over (activity, time)
// pairs, solved as a minimum cut. Shared by the tests and gprcheck; it
// knows nothing of the program's tables or its search.
#ifndef GPR_MINCUT_H
#define GPR_MINCUT_H

#include <vector>

namespace gprmincut {

// A constraint between two start times: s[to] - s[from] >= lag.
struct Arc {
  int from, to;
  long long lag;
};

// The size of the cut's graph by default at most: (activities + arcs) times
// the horizon, which bounds its arcs (about 30 bytes each) and its time.
constexpr long long defaultlimit = 500000;

struct Optimum {
  bool feasible = false;
  double npv = 0.0;         // valid when feasible
  std::vector<int> starts;  // an optimal schedule, when feasible
};

// The size of the cut's graph for n activities, the given number of arcs and
// the horizon, in the measure of defaultlimit.
long long graphsize(int n, long long arcs, long long horizon);

// Maximises sum cf[i] * exp(-rate * (s[i] + dur[i])) over integer starts with
// s[0] = 0 and 0 <= s[i] <= horizon for every other activity, subject to the
// arcs. The horizon must bound every start a schedule can take (for the
// program's model: the deadline, plus the longest negative duration); a
// negative horizon leaves no schedule. The caller keeps graphsize() within what
// it can afford: memory and time grow with it.
Optimum maxnpv(int n, const std::vector<int> &dur, const std::vector<int> &cf, const std::vector<Arc> &arcs,
               long long horizon, double rate);

}  // namespace gprmincut

#endif
