// The instances the solver forms are compared on: networks of 2 to a few
// hundred activities built around a witness schedule, with minimal and
// maximal lags of all four kinds, pairs listed backwards (so that the
// earliest-start pass meets cycles), positive cycles among the listed pairs,
// positive self-relations, activities that no path reaches, ignored relation
// types and repeated successors; and a test for a positive cycle of listed
// pairs.
#ifndef GPR_FORMCORPUS_H
#define GPR_FORMCORPUS_H

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gpr.h"

namespace formcorpus {

// The corpus's size: sanitizer and unoptimised builds run the reference
// closure many times slower, so they take fewer and smaller instances.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr int nrinstances = 300;
constexpr int largest = 100;
#else
constexpr int nrinstances = 1200;
constexpr int largest = 300;
#endif

struct Group {
  int to, type, kind, lag;  // to: 0-based
};

struct Instance {
  std::vector<int> dur;
  std::vector<std::vector<Group>> groups;
  int resources = 0;
  int dlextra = 0;
  double rate = 0.01;
  int pctneg = 50;
};

std::string filetext(const Instance &in, std::mt19937_64 &rng) {
  std::ostringstream s;
  const int n = static_cast<int>(in.dur.size());
  s << n << ' ' << in.resources;
  for (int r = 0; r < in.resources; r++) s << ' ' << 5 + r;
  s << '\n';
  for (int i = 0; i < n; i++) {
    s << in.dur[i];
    for (int r = 0; r < in.resources; r++) s << ' ' << static_cast<int>(rng() % 6);
    s << ' ' << in.groups[i].size();
    for (const Group &g : in.groups[i]) s << "  " << g.to + 1 << ' ' << g.type << ' ' << g.kind << ' ' << g.lag;
    s << '\n';
  }
  return s.str();
}

// Start-to-start part of a relation i -> j that comes from the durations.
int offset(const std::vector<int> &dur, int i, int j, int kind) {
  switch (kind) {
    case 1: return 0;
    case 2: return -dur[j];
    case 3: return dur[i];
    default: return dur[i] - dur[j];
  }
}

class Generator {
 public:
  explicit Generator(std::uint64_t seed, int largest = 300) : rng_(seed), largest_(largest) {}

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
  std::mt19937_64 &rng() { return rng_; }

  int size() {
    int r = uniform(0, 99);
    if (r < 60) return uniform(2, 40);
    if (r < 90) return uniform(41, largest_ < 120 ? largest_ : 120);
    return uniform(largest_ < 120 ? largest_ / 2 : 121, largest_);
  }

  // A network built around a witness schedule s: minimal lags forward along
  // the numbering, maximal lags and backward pairs that s meets, and on
  // purpose some contradictions.
  Instance make(int n) {
    Instance in;
    in.dur.assign(n, 0);
    in.groups.assign(n, {});
    in.resources = uniform(0, 2);
    const int end = n - 1;
    for (int i = 1; i < end; i++) in.dur[i] = chance(0.1) ? 0 : uniform(1, 10);
    const double density = 1.5 + 1.5 * (uniform(0, 100) / 100.0);
    const double maxshare = uniform(0, 40) / 100.0;
    const double backshare = chance(0.5) ? uniform(0, 20) / 100.0 : 0.0;
    const int lagmin = chance(0.3) ? -3 : 0;
    const int window = n / 4 > 4 ? n / 4 : 4;
    std::vector<std::vector<int>> next(n);
    std::vector<bool> haspred(n, false);
    for (int i = 1; i < end; i++) {
      int count = uniform(0, static_cast<int>(2 * density + 0.5));
      for (int c = 0; c < count; c++) {
        int j = i + uniform(1, window);
        if (j >= end) continue;
        next[i].push_back(j);
        in.groups[i].push_back({j, 1, uniform(1, 4), uniform(lagmin, 10)});
        haspred[j] = true;
      }
    }
    for (int j = 1; j < end; j++)
      if (!haspred[j] && !chance(0.02)) in.groups[0].push_back({j, 1, chance(0.8) ? 3 : uniform(1, 4), 0});
    for (int i = 1; i < end; i++)
      if (next[i].empty() || chance(0.3)) in.groups[i].push_back({end, 1, 3, 0});
    if (n >= 2 && in.groups[0].empty()) in.groups[0].push_back({end, 1, 3, 0});

    // The witness: longest paths along the minimal lags, in the numbering's order.
    std::vector<long long> s(n, 0);
    for (int i = 0; i < n; i++)
      for (const Group &g : in.groups[i]) {
        long long t = s[i] + g.lag + offset(in.dur, i, g.to, g.kind);
        if (t > s[g.to]) s[g.to] = t;
      }
    int minimal = 0;
    for (int i = 0; i < n; i++) minimal += static_cast<int>(in.groups[i].size());
    std::vector<int> sources;
    for (int i = 1; i < end; i++)
      if (!next[i].empty()) sources.push_back(i);
    auto walk = [&](int i) {
      int j = i;
      for (int steps = uniform(1, 3); steps > 0 && !next[j].empty(); steps--)
        j = next[j][uniform(0, static_cast<int>(next[j].size()) - 1)];
      return j;
    };
    auto slack = [&]() { return chance(0.5) ? 0 : uniform(0, 6); };
    if (!sources.empty()) {
      // Maximal lags that the witness meets, listed by the earlier activity.
      int maxcount = static_cast<int>(minimal * maxshare / (1.0 - maxshare));
      for (int m = 0; m < maxcount; m++) {
        int i = sources[uniform(0, static_cast<int>(sources.size()) - 1)], j = walk(i), kind = uniform(1, 4);
        long long want = s[j] - s[i] + slack();
        in.groups[i].push_back({j, 2, kind, static_cast<int>(want - offset(in.dur, i, j, kind))});
      }
      // Pairs listed backwards, by the later activity for the earlier one:
      // a minimal lag of at most s[i] - s[j], or a maximal lag of at least it.
      int backcount = static_cast<int>(minimal * backshare);
      for (int m = 0; m < backcount; m++) {
        int i = sources[uniform(0, static_cast<int>(sources.size()) - 1)], j = walk(i), kind = uniform(1, 4);
        if (j == i) continue;
        if (chance(0.5)) {
          long long want = s[i] - s[j] - slack();
          in.groups[j].push_back({i, 1, kind, static_cast<int>(want - offset(in.dur, j, i, kind))});
        } else {
          long long want = s[i] - s[j] + slack();
          in.groups[j].push_back({i, 2, kind, static_cast<int>(want - offset(in.dur, j, i, kind))});
        }
      }
      // Contradictions.
      int r = uniform(0, 99);
      int i = sources[uniform(0, static_cast<int>(sources.size()) - 1)], j = walk(i), kind = uniform(1, 4);
      if (r < 15 && j != i) {
        // A maximal lag below the minimal path (a positive cycle for the closure).
        long long want = s[j] - s[i] - 1 - uniform(0, 3);
        in.groups[i].push_back({j, 2, kind, static_cast<int>(want - offset(in.dur, i, j, kind))});
      } else if (r < 22 && j != i) {
        // A backward minimal lag above the witness: a positive cycle of listed pairs.
        long long want = s[i] - s[j] + 1 + uniform(0, 3);
        in.groups[j].push_back({i, 1, kind, static_cast<int>(want - offset(in.dur, j, i, kind))});
      } else if (r < 25) {
        // An activity that must start after itself.
        in.groups[i].push_back({i, 1, 1, uniform(1, 4)});
      } else if (r < 28) {
        // A harmless self-relation.
        in.groups[i].push_back({i, 1, 1, -uniform(0, 4)});
      }
    }
    // Repeated successors and relations the reader ignores.
    for (int i = 0; i < n; i++) {
      if (!in.groups[i].empty() && chance(0.05)) in.groups[i].push_back(in.groups[i][0]);
      if (chance(0.03)) in.groups[i].push_back({uniform(0, n - 1), chance(0.5) ? 3 : 1, chance(0.5) ? 5 : 0, 7});
    }
    in.dlextra = chance(0.08) ? -uniform(1, 5) : uniform(0, 25);
    in.rate = chance(0.5) ? 0.01 : uniform(1, 50) / 1000.0;
    in.pctneg = uniform(0, 100);
    return in;
  }

 private:
  std::mt19937_64 rng_;
  int largest_;
};

// Whether the pairs that the activity lists hold a cycle of positive length,
// with the distances the reader stores (largest converted lag of either
// direction, nolag where none): the earliest-start pass is defined only
// without one.
bool positivelistedcycle(const Instance &in) {
  const int n = static_cast<int>(in.dur.size());
  std::vector<long long> d(static_cast<std::size_t>(n) * n, gpr::nolag);
  auto at = [&](int i, int j) -> long long & { return d[static_cast<std::size_t>(i) * n + j]; };
  for (int i = 0; i < n; i++) at(i, i) = 0;
  for (int i = 0; i < n; i++)
    for (const Group &g : in.groups[i]) {
      if (g.kind < 1 || g.kind > 4) continue;
      long long c = g.lag + offset(in.dur, i, g.to, g.kind);
      if (g.type == 1 && c > at(i, g.to)) at(i, g.to) = c;
      if (g.type == 2 && -c > at(g.to, i)) at(g.to, i) = -c;
    }
  std::vector<long long> len(n, 0);
  for (int round = 0; round <= n; round++) {
    bool changed = false;
    for (int i = 0; i < n; i++)
      for (const Group &g : in.groups[i]) {
        long long t = len[i] + at(i, g.to);
        if (t > len[g.to]) {
          len[g.to] = t;
          changed = true;
        }
      }
    if (!changed) return false;
  }
  return true;
}

}  // namespace formcorpus

#endif
