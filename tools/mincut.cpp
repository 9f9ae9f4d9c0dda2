#include "mincut.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

namespace gprmincut {

namespace {

// Larger than any sum of the finite capacities: a cut through such an arc
// means that the constraints leave no schedule.
constexpr double infinite = 1e18;
// Residual capacities at or below this count as used up.
constexpr double eps = 1e-12;

// Dinic's maximum flow on double capacities. The blocking-flow search keeps
// its path in a vector rather than on the call stack: a level graph over
// (activity, time) cells can be hundreds of thousands of cells deep.
class MaxFlow {
 public:
  explicit MaxFlow(int nodes) : first_(nodes, -1), level_(nodes), next_(nodes) {}

  void arc(int from, int to, double capacity) {
    edges_.push_back({to, first_[from], capacity});
    first_[from] = static_cast<int>(edges_.size()) - 1;
    edges_.push_back({from, first_[to], 0.0});
    first_[to] = static_cast<int>(edges_.size()) - 1;
  }

  double run(int source, int sink) {
    double total = 0.0;
    while (levels(source, sink)) {
      next_ = first_;
      total += blockingflow(source, sink);
      if (total >= infinite / 2) break;
    }
    return total;
  }

  // After run: whether the node lies on the source side of a minimum cut.
  bool sourceside(int v) const { return level_[v] >= 0; }

 private:
  struct Edge {
    int to, next;
    double capacity;
  };

  bool usable(int e, int v) const { return edges_[e].capacity > eps && level_[edges_[e].to] == level_[v] + 1; }

  // Breadth-first levels over the residual arcs; the last call (no path to
  // the sink) leaves exactly the source side of a minimum cut labelled.
  bool levels(int source, int sink) {
    std::fill(level_.begin(), level_.end(), -1);
    std::vector<int> queue{source};
    level_[source] = 0;
    for (std::size_t head = 0; head < queue.size(); head++) {
      int v = queue[head];
      for (int e = first_[v]; e >= 0; e = edges_[e].next)
        if (edges_[e].capacity > eps && level_[edges_[e].to] < 0) {
          level_[edges_[e].to] = level_[v] + 1;
          queue.push_back(edges_[e].to);
        }
    }
    return level_[sink] >= 0;
  }

  double blockingflow(int source, int sink) {
    double total = 0.0;
    std::vector<int> path;  // arcs from the source to v
    int v = source;
    for (;;) {
      if (v == sink) {
        double pushed = infinite * 4;
        for (int e : path) pushed = std::min(pushed, edges_[e].capacity);
        for (int e : path) {
          edges_[e].capacity -= pushed;
          edges_[e ^ 1].capacity += pushed;
        }
        total += pushed;
        if (total >= infinite / 2) return total;
        // Retreat to the tail of the first arc the push used up.
        std::size_t keep = 0;
        while (keep < path.size() && edges_[path[keep]].capacity > eps) keep++;
        path.resize(keep);
        v = path.empty() ? source : edges_[path.back()].to;
        continue;
      }
      int &e = next_[v];
      while (e >= 0 && !usable(e, v)) e = edges_[e].next;
      if (e >= 0) {
        path.push_back(e);
        v = edges_[e].to;
        continue;
      }
      // A dead end: no more flow passes v in this level graph.
      if (path.empty()) return total;
      level_[v] = -2;
      int back = path.back();
      path.pop_back();
      v = edges_[back ^ 1].to;
      next_[v] = edges_[next_[v]].next;
    }
  }

  std::vector<Edge> edges_;
  std::vector<int> first_, level_, next_;
};

}  // namespace

long long graphsize(int n, long long arcs, long long horizon) {
  if (horizon <= 0) return 0;
  const long long nodes = std::max(n, 1) + arcs;
  return nodes > LLONG_MAX / horizon ? LLONG_MAX : nodes * horizon;
}

Optimum maxnpv(int n, const std::vector<int> &dur, const std::vector<int> &cf, const std::vector<Arc> &arcs,
               long long horizon, double rate) {
  Optimum none;
  if (n < 1 || horizon < 0) return none;
  const long long H = horizon;
  // Cell (i, t) for activity i >= 1 and t = 1..H stands for "s_i >= t"; a
  // closure of the cells is a schedule, and its weight the schedule's NPV less
  // that of every activity at time 0.
  auto node = [H](int i, long long t) { return static_cast<int>((i - 1) * H + (t - 1)); };
  const int source = static_cast<int>((n - 1) * H), sink = source + 1;
  MaxFlow flow(sink + 1);
  auto value = [&](int i, long long t) { return cf[i] * std::exp(-rate * static_cast<double>(t + dur[i])); };
  double base = 0.0, positive = 0.0;
  for (int i = 1; i < n; i++) {
    base += value(i, 0);
    for (long long t = 1; t <= H; t++) {
      double w = value(i, t) - value(i, t - 1);
      if (w > 0) {
        flow.arc(source, node(i, t), w);
        positive += w;
      } else if (w < 0) {
        flow.arc(node(i, t), sink, -w);
      }
      if (t > 1) flow.arc(node(i, t), node(i, t - 1), infinite);
    }
  }
  // s_j >= s_i + l: whenever s_i >= t, also s_j >= t + l. The start dummy
  // only takes t = 0, and every other activity starts at 0 or later.
  for (const Arc &a : arcs) {
    const int i = a.from, j = a.to;
    const long long l = a.lag;
    if (i == j) {
      if (l > 0) return none;
      continue;
    }
    if (l <= -H) continue;  // holds for any two starts in 0..H
    for (long long t = 0; t <= (i == 0 ? 0 : H); t++) {
      long long u = t + l;
      if (u <= 0) continue;
      bool always = (t == 0);
      if (u > H || j == 0) {
        if (always) return none;
        flow.arc(node(i, t), sink, infinite);
      } else if (always) {
        flow.arc(source, node(j, u), infinite);
      } else {
        flow.arc(node(i, t), node(j, u), infinite);
      }
    }
  }
  double cut = flow.run(source, sink);
  if (cut >= infinite / 2) return none;
  Optimum best;
  best.feasible = true;
  best.npv = base + positive - cut;
  best.starts.assign(n, 0);
  for (int i = 1; i < n; i++)
    for (long long t = 1; t <= H && flow.sourceside(node(i, t)); t++) best.starts[i] = static_cast<int>(t);
  return best;
}

}  // namespace gprmincut
