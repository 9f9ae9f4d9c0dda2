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

// Dinic's maximum flow on double capacities. The arcs are gathered first and
// then laid out node by node, each beside its reverse, so that the searches
// read every node's arcs from one stretch of memory. The blocking-flow search
// keeps its path in a vector rather than on the call stack: a level graph
// over (activity, time) cells can be hundreds of thousands of cells deep.
class MaxFlow {
 public:
  explicit MaxFlow(int nodes) : nodes_(nodes), level_(nodes), next_(nodes) {}

  void arc(int from, int to, double capacity) { arcs_.push_back({from, to, capacity}); }

  double run(int source, int sink) {
    layout();
    double total = 0.0;
    while (levels(source, sink)) {
      std::copy(start_.begin(), start_.end() - 1, next_.begin());
      total += blockingflow(source, sink);
      if (total >= infinite / 2) break;
    }
    return total;
  }

  // After run: whether the node lies on the source side of a minimum cut.
  bool sourceside(int v) const { return level_[v] >= 0; }

 private:
  struct Given {
    int from, to;
    double capacity;
  };
  struct Edge {
    int to, reverse;  // the head, and the index of the reverse edge
    double capacity;
  };

  // Edges of node v: start_[v] .. start_[v + 1] - 1.
  void layout() {
    start_.assign(nodes_ + 1, 0);
    for (const Given &g : arcs_) {
      start_[g.from + 1]++;
      start_[g.to + 1]++;
    }
    for (int v = 0; v < nodes_; v++) start_[v + 1] += start_[v];
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    edges_.assign(static_cast<std::size_t>(start_[nodes_]), Edge{0, 0, 0.0});
    for (const Given &g : arcs_) {
      int e = fill[g.from]++, r = fill[g.to]++;
      edges_[e] = {g.to, r, g.capacity};
      edges_[r] = {g.from, e, 0.0};
    }
    std::vector<Given>().swap(arcs_);
  }

  // Breadth-first levels over the residual arcs, up to the sink's level: no
  // shortest path goes beyond it. The last call (no path to the sink) labels
  // everything the source reaches, exactly the source side of a minimum cut.
  bool levels(int source, int sink) {
    std::fill(level_.begin(), level_.end(), -1);
    queue_.clear();
    queue_.push_back(source);
    level_[source] = 0;
    for (std::size_t head = 0; head < queue_.size(); head++) {
      int v = queue_[head];
      if (level_[sink] >= 0 && level_[v] >= level_[sink]) break;
      for (int e = start_[v]; e < start_[v + 1]; e++)
        if (edges_[e].capacity > eps && level_[edges_[e].to] < 0) {
          level_[edges_[e].to] = level_[v] + 1;
          queue_.push_back(edges_[e].to);
        }
    }
    return level_[sink] >= 0;
  }

  bool usable(int e, int v) const { return edges_[e].capacity > eps && level_[edges_[e].to] == level_[v] + 1; }

  double blockingflow(int source, int sink) {
    double total = 0.0;
    std::vector<int> &path = path_;  // edges from the source to v
    path.clear();
    int v = source;
    for (;;) {
      if (v == sink) {
        double pushed = infinite * 4;
        for (int e : path) pushed = std::min(pushed, edges_[e].capacity);
        for (int e : path) {
          edges_[e].capacity -= pushed;
          edges_[edges_[e].reverse].capacity += pushed;
        }
        total += pushed;
        if (total >= infinite / 2) return total;
        // Retreat to the tail of the first edge the push used up.
        std::size_t keep = 0;
        while (keep < path.size() && edges_[path[keep]].capacity > eps) keep++;
        path.resize(keep);
        v = path.empty() ? source : edges_[path.back()].to;
        continue;
      }
      int &e = next_[v];
      while (e < start_[v + 1] && !usable(e, v)) e++;
      if (e < start_[v + 1]) {
        path.push_back(e);
        v = edges_[e].to;
        continue;
      }
      // A dead end: no more flow passes v in this level graph.
      if (path.empty()) return total;
      level_[v] = -2;
      int back = path.back();
      path.pop_back();
      v = edges_[edges_[back].reverse].to;
      next_[v]++;
    }
  }

  int nodes_;
  std::vector<Given> arcs_;
  std::vector<Edge> edges_;
  std::vector<int> start_, level_, next_, queue_, path_;
};

}  // namespace

long long graphsize(int n, long long arcs, long long horizon) {
  if (horizon <= 0) return 0;
  const long long nodes = std::max(n, 1) + arcs;
  return nodes > LLONG_MAX / horizon ? LLONG_MAX : nodes * horizon;
}

namespace {

// The bounds lo[i] <= s_i <= hi[i] that every schedule keeps: starts in
// 0..H, the start dummy at 0, and each arc s_j >= s_i + l carried over until
// nothing changes (longest paths within the box). False when they cross:
// then no schedule exists (a positive cycle pushes them past each other).
bool bounds(int n, const std::vector<Arc> &arcs, long long H, std::vector<long long> *lo, std::vector<long long> *hi) {
  lo->assign(n, 0);
  hi->assign(n, H);
  (*hi)[0] = 0;
  for (const Arc &a : arcs)
    if (a.from == a.to && a.lag > 0) return false;
  for (bool changed = true; changed;) {
    changed = false;
    for (const Arc &a : arcs) {
      if (a.from == a.to) continue;
      if ((*lo)[a.from] + a.lag > (*lo)[a.to]) {
        (*lo)[a.to] = (*lo)[a.from] + a.lag;
        changed = true;
        if ((*lo)[a.to] > (*hi)[a.to]) return false;
      }
      if ((*hi)[a.to] - a.lag < (*hi)[a.from]) {
        (*hi)[a.from] = (*hi)[a.to] - a.lag;
        changed = true;
        if ((*hi)[a.from] < (*lo)[a.from]) return false;
      }
    }
  }
  return true;
}

}  // namespace

Optimum maxnpv(int n, const std::vector<int> &dur, const std::vector<int> &cf, const std::vector<Arc> &arcs,
               long long horizon, double rate) {
  Optimum none;
  if (n < 1 || horizon < 0) return none;
  // Every schedule keeps each start within its bounds, so only the times
  // between them are open: cell (i, t) for activity i >= 1 and t = lo_i+1..hi_i
  // stands for "s_i >= t". A closure of the cells is a schedule, and its
  // weight the schedule's NPV less that of every activity at its lower bound.
  std::vector<long long> lo, hi;
  if (!bounds(n, arcs, horizon, &lo, &hi)) return none;
  std::vector<long long> offset(n + 1, 0);
  for (int i = 1; i < n; i++) offset[i + 1] = offset[i] + (hi[i] - lo[i]);
  auto node = [&](int i, long long t) { return static_cast<int>(offset[i] + (t - lo[i] - 1)); };
  const int source = static_cast<int>(offset[n]), sink = source + 1;
  MaxFlow flow(sink + 1);
  auto value = [&](int i, long long t) { return cf[i] * std::exp(-rate * static_cast<double>(t + dur[i])); };
  double base = 0.0, positive = 0.0;
  for (int i = 1; i < n; i++) {
    base += value(i, lo[i]);
    for (long long t = lo[i] + 1; t <= hi[i]; t++) {
      double w = value(i, t) - value(i, t - 1);
      if (w > 0) {
        flow.arc(source, node(i, t), w);
        positive += w;
      } else if (w < 0) {
        flow.arc(node(i, t), sink, -w);
      }
      if (t > lo[i] + 1) flow.arc(node(i, t), node(i, t - 1), infinite);
    }
  }
  // s_j >= s_i + l: whenever s_i >= t, also s_j >= t + l. At t = lo_i the
  // premise always holds; a consequence at or below lo_j always holds too.
  // Of the arcs between one pair only the largest lag binds.
  std::vector<Arc> binding(arcs);
  std::sort(binding.begin(), binding.end(), [](const Arc &x, const Arc &y) {
    return x.from != y.from ? x.from < y.from : x.to != y.to ? x.to < y.to : x.lag > y.lag;
  });
  binding.erase(std::unique(binding.begin(), binding.end(),
                            [](const Arc &x, const Arc &y) { return x.from == y.from && x.to == y.to; }),
                binding.end());
  for (const Arc &a : binding) {
    const int i = a.from, j = a.to;
    const long long l = a.lag;
    if (i == j) continue;
    for (long long t = lo[i]; t <= hi[i]; t++) {
      long long u = t + l;
      if (u <= lo[j]) continue;
      bool always = t == lo[i];
      if (u > hi[j]) {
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
  for (int i = 1; i < n; i++) {
    long long t = lo[i];
    while (t < hi[i] && flow.sourceside(node(i, t + 1))) t++;
    best.starts[i] = static_cast<int>(t);
  }
  return best;
}

}  // namespace gprmincut
