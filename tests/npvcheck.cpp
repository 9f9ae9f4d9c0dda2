#include "npvcheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include "gpr.h"

namespace gprtest {

namespace {

constexpr double infinite = 1e18;

// Dinic's maximum flow on double capacities.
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
      for (;;) {
        double pushed = push(source, sink, infinite * 4);
        if (pushed <= 0.0) break;
        total += pushed;
      }
    }
    return total;
  }

 private:
  struct Edge {
    int to, next;
    double capacity;
  };
  static constexpr double eps = 1e-12;
  bool levels(int source, int sink) {
    std::fill(level_.begin(), level_.end(), -1);
    std::queue<int> q;
    level_[source] = 0;
    q.push(source);
    while (!q.empty()) {
      int v = q.front();
      q.pop();
      for (int e = first_[v]; e >= 0; e = edges_[e].next)
        if (edges_[e].capacity > eps && level_[edges_[e].to] < 0) {
          level_[edges_[e].to] = level_[v] + 1;
          q.push(edges_[e].to);
        }
    }
    return level_[sink] >= 0;
  }
  double push(int v, int sink, double limit) {
    if (v == sink) return limit;
    for (int &e = next_[v]; e >= 0; e = edges_[e].next) {
      Edge &edge = edges_[e];
      if (edge.capacity <= eps || level_[edge.to] != level_[v] + 1) continue;
      double got = push(edge.to, sink, std::min(limit, edge.capacity));
      if (got > 0.0) {
        edge.capacity -= got;
        edges_[e ^ 1].capacity += got;
        return got;
      }
    }
    return 0.0;
  }
  std::vector<Edge> edges_;
  std::vector<int> first_, level_, next_;
};

}  // namespace

ClosureOptimum optimumbyclosure(double rate) {
  const int n = gpr::nract;
  const int horizon = gpr::deadline;
  if (horizon < 0) return {false, 0.0};
  // Node (i, t) for activity i >= 1 and t = 1..horizon: "s_i >= t".
  auto node = [horizon](int i, int t) { return (i - 1) * horizon + (t - 1); };
  const int source = (n - 1) * horizon, sink = source + 1;
  MaxFlow flow(sink + 1);
  auto value = [rate](int i, int t) { return gpr::cf[i] * std::exp(-rate * (t + gpr::dur[i])); };
  double base = 0.0, positive = 0.0;
  for (int i = 1; i < n; i++) {
    base += value(i, 0);
    for (int t = 1; t <= horizon; t++) {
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
  // s_j >= s_i + l: whenever s_i >= t, also s_j >= t + l.
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      if (i == j) continue;
      const int l = gpr::dist[i][j];
      if (l <= -horizon) continue;  // holds for any two starts in 0..horizon
      for (int t = 0; t <= (i == 0 ? 0 : horizon); t++) {
        int u = t + l;
        if (u <= 0) continue;
        bool always = (t == 0);  // s_i >= 0 holds for every activity
        if (u > horizon || j == 0) {
          if (always) return {false, 0.0};
          flow.arc(node(i, t), sink, infinite);
        } else if (always) {
          flow.arc(source, node(j, u), infinite);
        } else {
          flow.arc(node(i, t), node(j, u), infinite);
        }
      }
    }
  }
  double cut = flow.run(source, sink);
  if (cut >= infinite / 2) return {false, 0.0};
  return {true, base + positive - cut};
}

}  // namespace gprtest
