// Generated networks of any size, for the tests and benchmarks of instances
// beyond the project generator's range: activities in topological order,
// minimal lags of all four kinds to activities a little later, ties to both
// dummies, and maximal lags between activities joined by a chain of minimal
// lags, each at or above the distance the earliest starts give. Such a
// network is feasible for every deadline offset of 0 or more; with
// `contradiction` one maximal lag lies below its minimal path instead, a
// positive cycle (where the network has a minimal lag between two real
// activities).
#ifndef GPR_BIGNET_H
#define GPR_BIGNET_H

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace gprtest {

// How a network draws its minimal lags. A real activity lists activities up
// to n / window later: 0..most of them, or, with most 0, 1..2 or 2..4 with
// even odds (2.25 on average); with distinct, each at most once.
struct netshape {
  int window;
  int most;
  bool distinct;
};

// The file text of a network of n nodes (both dummies included) of the given
// shape, with one maximal lag per four minimal ones.
inline std::string network(int n, const netshape &shape, unsigned seed, bool contradiction = false) {
  std::mt19937 rng(seed);
  auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct Group {
    int succ, type, kind, lag;
  };
  const int end = n - 1;
  std::vector<int> dur(n, 0);
  std::vector<std::vector<Group>> groups(n);
  std::vector<std::vector<int>> next(n);
  std::vector<bool> haspred(n, false);
  for (int i = 1; i < end; i++) dur[i] = uniform(1, 10);
  auto distance = [&dur](int i, int j, int kind, int lag) {
    switch (kind) {
      case 1: return lag;
      case 2: return lag - dur[j];
      case 3: return lag + dur[i];
      default: return lag + dur[i] - dur[j];
    }
  };
  const int window = n / shape.window > 5 ? n / shape.window : 5;
  for (int i = 1; i < end - 1; i++) {
    int count = shape.most > 0 ? uniform(0, shape.most) : (uniform(0, 1) ? uniform(1, 2) : uniform(2, 4));
    for (int c = 0; c < count; c++) {
      int j = i + uniform(1, window);
      if (j >= end) continue;
      bool twice = false;
      if (shape.distinct)
        for (int k : next[i]) twice = twice || k == j;
      if (twice) continue;
      next[i].push_back(j);
      groups[i].push_back({j, 1, uniform(1, 4), uniform(0, 10)});
      haspred[j] = true;
    }
  }
  for (int j = 1; j < end; j++)
    if (!haspred[j]) groups[0].push_back({j, 1, 3, 0});
  for (int i = 1; i < end; i++)
    if (next[i].empty()) groups[i].push_back({end, 1, 3, 0});
  // Earliest starts over the minimal lags, in topological order.
  std::vector<long long> s(n, 0);
  for (int i = 0; i < n; i++)
    for (const Group &g : groups[i]) {
      long long t = s[i] + distance(i, g.succ, g.kind, g.lag);
      if (t > s[g.succ]) s[g.succ] = t;
    }
  int minimal = 0;
  for (int i = 1; i < end; i++) minimal += static_cast<int>(next[i].size());
  auto walk = [&](int i) {
    int j = i;
    for (int step = uniform(1, 3); step > 0 && !next[j].empty(); step--)
      j = next[j][uniform(0, static_cast<int>(next[j].size()) - 1)];
    return j;
  };
  // A contradiction needs a real activity with a minimal lag to another one.
  bool contradicted = !contradiction || minimal == 0;
  for (int m = 0; m < minimal / 4 || !contradicted; m++) {
    int i = uniform(1, end - 1);
    if (next[i].empty()) continue;
    int j = walk(i);
    int kind = uniform(1, 4);
    long long want = s[j] - s[i] + (uniform(0, 1) ? 0 : uniform(0, 10));
    if (!contradicted) {
      // One below the minimal lag from i to its first successor.
      const Group &g = groups[i][0];
      j = g.succ;
      want = distance(i, j, g.kind, g.lag) - 1;
      contradicted = true;
    }
    groups[i].push_back({j, 2, kind, static_cast<int>(want - distance(i, j, kind, 0))});
  }
  std::ostringstream text;
  text << n << " 1 10\n";
  for (int i = 0; i < n; i++) {
    text << dur[i] << ' ' << uniform(0, 10) << ' ' << groups[i].size();
    for (const Group &g : groups[i]) text << "  " << g.succ + 1 << ' ' << g.type << ' ' << g.kind << ' ' << g.lag;
    text << '\n';
  }
  return text.str();
}

// A network with about `density` minimal lags per real activity.
inline std::string bignetwork(int n, double density, unsigned seed, bool contradiction = false) {
  return network(n, netshape{8, static_cast<int>(2 * density + 0.5), false}, seed, contradiction);
}

// A chain numbered backwards, finish-start lags of 0: record 1 lists n-1,
// record 2 lists n, every record i from 3 to n-1 lists i-1. At 35 %
// negative cash flows, offset 10 and rate 0.01 its search takes thousands of
// passes: at 800 activities, 97477 passes and about a second, well beyond
// the studies' time limit of a quarter second even on a much faster machine.
inline std::string chaintext(int n) {
  std::ostringstream s;
  s << n << " 0\n";
  for (int i = 1; i <= n; i++) {
    int d = (i == 1 || i == n) ? 0 : 1 + (i * 7) % 5;
    s << d << ' ';
    if (i == 1)
      s << "1 " << n - 1 << " 1 3 0";
    else if (i == 2)
      s << "1 " << n << " 1 3 0";
    else if (i < n)
      s << "1 " << i - 1 << " 1 3 0";
    else
      s << '0';
    s << '\n';
  }
  return s.str();
}

}  // namespace gprtest

#endif
