// Properties of the solver on a few hundred random instances, checked against
// an independent model of each instance built from its file text:
//   - the deadline is the longest path over the listed pairs plus the offset;
//   - the instance is reported infeasible exactly when a 64-bit Bellman-Ford
//     pass finds a positive cycle among its constraints (relations, dummy
//     arcs, deadline arc) or among the listed pairs alone;
//   - the final start times meet every constraint and never lie before the
//     earliest ones, and the reported NPV is the discounted sum over them,
//     no worse than the NPV of the earliest starts;
//   - every instance gives the same line when it is solved again later, and
//     a batch run of the program gives the same files twice.
// The instances come from an in-test generator (all relation kinds, minimal
// and maximal lags, lags up to the reader's bound, listed cycles, dummies
// with relations of their own) and, when it is built, from gprgen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

using gprtest::instancetext;
using gprtest::Relation;

namespace {

// ---------------------------------------------------------------- instance model

struct Group {
  int succ, type, kind;  // succ is the 1-based record number
  long long lag;
};

struct Model {
  int n = 0;
  std::vector<long long> dur;
  std::vector<std::vector<Group>> groups;
};

// Parses the instance format on its own, without the program's reader.
bool parse(const std::string &text, Model *m) {
  std::vector<long long> nums;
  const char *p = text.c_str();
  for (;;) {
    char *end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    if (end == p) break;
    nums.push_back(v);
    p = end;
  }
  std::size_t at = 0;
  auto next = [&](long long *v) {
    if (at >= nums.size()) return false;
    *v = nums[at++];
    return true;
  };
  long long n, r, x;
  if (!next(&n) || !next(&r) || n < 2) return false;
  for (long long k = 0; k < r; k++)
    if (!next(&x)) return false;
  m->n = static_cast<int>(n);
  m->dur.assign(static_cast<std::size_t>(n), 0);
  m->groups.assign(static_cast<std::size_t>(n), {});
  for (int i = 0; i < n; i++) {
    long long g;
    if (!next(&m->dur[i])) return false;
    for (long long k = 0; k < r; k++)
      if (!next(&x)) return false;
    if (!next(&g)) return false;
    for (long long k = 0; k < g; k++) {
      long long a, b, c, d;
      if (!next(&a) || !next(&b) || !next(&c) || !next(&d)) return false;
      m->groups[i].push_back({static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), d});
    }
  }
  return true;
}

struct Arc {
  int from, to;
  long long w;  // s[to] >= s[from] + w
};

// The constraint a group states, as an arc; false for a group of no known type and kind.
bool relationarc(const Model &m, int i, const Group &g, Arc *arc) {
  if ((g.type != 1 && g.type != 2) || g.kind < 1 || g.kind > 4) return false;
  int j = g.succ - 1;
  long long c = g.lag;  // SS
  if (g.kind == 2) c = g.lag - m.dur[j];
  if (g.kind == 3) c = g.lag + m.dur[i];
  if (g.kind == 4) c = g.lag - m.dur[j] + m.dur[i];
  *arc = g.type == 1 ? Arc{i, j, c} : Arc{j, i, -c};
  return true;
}

constexpr long long none = -(1LL << 60);

// Earliest starts over the listed pairs: the least es with es[0] >= 0, every
// other es >= -999, and es[j] >= es[i] + d(i, j) for every listed pair, where
// d(i, j) is the tightest relation from i to j (0 at least on the diagonal);
// a listed pair without a relation in its direction constrains nothing.
// False when the listed pairs hold a positive cycle.
bool earlieststarts(const Model &m, std::vector<long long> *es) {
  const int n = m.n;
  std::vector<std::vector<long long>> d(n, std::vector<long long>(n, none));
  for (int i = 0; i < n; i++) d[i][i] = 0;
  for (int i = 0; i < n; i++)
    for (const Group &g : m.groups[i]) {
      Arc a;
      if (relationarc(m, i, g, &a)) d[a.from][a.to] = std::max(d[a.from][a.to], a.w);
    }
  es->assign(n, -999);
  (*es)[0] = 0;
  for (int round = 0; round <= n; round++) {
    bool change = false;
    for (int i = 0; i < n; i++)
      for (const Group &g : m.groups[i]) {
        int j = g.succ - 1;
        if (d[i][j] == none) continue;
        if ((*es)[i] + d[i][j] > (*es)[j]) {
          (*es)[j] = (*es)[i] + d[i][j];
          change = true;
        }
      }
    if (!change) return true;
  }
  return false;
}

// Every constraint of the instance with the given deadline: the relations,
// no start before the start dummy, every completion by the end dummy's start,
// and the deadline arc, which replaces any relation from the end dummy to the
// start dummy. *selfcycle is set by a self-relation that needs a positive gap.
std::vector<Arc> constraints(const Model &m, long long deadline, bool *selfcycle) {
  const int n = m.n, end = n - 1;
  std::vector<Arc> arcs;
  *selfcycle = false;
  for (int i = 0; i < n; i++)
    for (const Group &g : m.groups[i]) {
      Arc a;
      if (!relationarc(m, i, g, &a)) continue;
      if (a.from == a.to) {
        if (a.w > 0) *selfcycle = true;
        continue;
      }
      if (a.from == end && a.to == 0) continue;
      arcs.push_back(a);
    }
  for (int i = 1; i < n; i++) arcs.push_back({0, i, 0});
  for (int i = 0; i < end; i++) arcs.push_back({i, end, m.dur[i]});
  arcs.push_back({end, 0, -deadline});
  return arcs;
}

bool positivecycle(int n, const std::vector<Arc> &arcs) {
  std::vector<long long> d(n, 0);
  for (int round = 0; round < n; round++) {
    bool change = false;
    for (const Arc &a : arcs)
      if (d[a.from] + a.w > d[a.to]) {
        d[a.to] = d[a.from] + a.w;
        change = true;
      }
    if (!change) return false;
  }
  return true;
}

// Longest paths from the start dummy: the earliest feasible start times.
std::vector<long long> earliestschedule(int n, const std::vector<Arc> &arcs) {
  std::vector<long long> s(n, 0);
  for (bool change = true; change;) {
    change = false;
    for (const Arc &a : arcs)
      if (s[a.from] + a.w > s[a.to]) {
        s[a.to] = s[a.from] + a.w;
        change = true;
      }
  }
  return s;
}

double npvof(const Model &m, const std::vector<long long> &s, double rate) {
  double sum = 0.0;
  for (int i = m.n - 1; i >= 1; i--)
    sum += gpr::cf[i] * std::exp(-rate * static_cast<double>(s[i] + m.dur[i]));
  return sum;
}

// ---------------------------------------------------------------- generator

struct Case {
  std::string what;  // where the instance came from
  std::string text;
  int pctneg, dlextra;
  double rate;
};

Case randomcase(std::mt19937 &rng, int index) {
  auto uni = [&](long long lo, long long hi) {
    return static_cast<int>(std::uniform_int_distribution<long long>(lo, hi)(rng));
  };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  double sizedraw = std::uniform_real_distribution<double>(0, 1)(rng);
  int real = sizedraw < 0.6 ? uni(1, 20) : sizedraw < 0.9 ? uni(21, 80) : uni(81, 300);
  int n = real + 2, end = n - 1;
  bool longlags = chance(0.2);
  bool negdur = chance(0.05);
  int lagmax = longlags ? gpr::maxtime : 10;
  auto lag = [&]() {
    if (longlags && chance(0.3)) return chance(0.5) ? gpr::maxtime : -gpr::maxtime;
    return uni(longlags ? -lagmax : -3, lagmax);
  };
  std::vector<int> dur(n, 0);
  for (int i = 1; i < end; i++) dur[i] = negdur ? uni(-5, 10) : uni(0, longlags ? gpr::maxtime : 10);
  if (chance(0.05)) dur[0] = uni(0, 5);
  if (chance(0.05)) dur[end] = uni(0, 5);

  std::vector<Relation> rel;
  auto kind = [&]() { return uni(1, 4); };
  // A tree of minimal lags from the start dummy, so most activities are reached.
  for (int j = 1; j < end; j++)
    if (!chance(0.1)) rel.push_back({uni(0, j - 1) * (chance(0.3) ? 0 : 1), j, 1, kind(), std::max(0, lag())});
  double density = std::uniform_real_distribution<double>(0.2, 3.0)(rng);
  double maxshare = std::uniform_real_distribution<double>(0.0, 0.5)(rng);
  int extra = static_cast<int>(density * real);
  for (int e = 0; e < extra && real >= 2; e++) {
    int i = uni(1, end - 2), j = uni(i + 1, end - 1);
    if (chance(maxshare)) {
      // A maximal lag, listed by either end of the pair.
      int l = longlags ? lag() : uni(0, 30);
      if (chance(0.8))
        rel.push_back({i, j, 2, kind(), l});
      else
        rel.push_back({j, i, 2, kind(), -l});
    } else if (chance(0.1)) {
      rel.push_back({j, i, 1, kind(), -uni(0, 20)});  // listed backwards: cycles among listed pairs
    } else {
      rel.push_back({i, j, 1, kind(), lag()});
    }
  }
  // Completion: most activities without a successor list the end dummy.
  for (int i = 1; i < end; i++) {
    bool listed = false;
    for (const Relation &r : rel) listed = listed || (r.from == i && r.type == 1);
    if (!listed && chance(0.7)) rel.push_back({i, end, 1, 3, 0});
  }
  if (longlags && real >= 14 && chance(0.6)) {
    // A chain of lags at the bound, so that paths run past a million time
    // units, and maximal lags that hold other activities near the start:
    // between two such activities there is no relation at all.
    int len = uni(11, std::min(real - 2, 20));
    for (int j = 1; j <= len; j++) rel.push_back({j - 1, j, 1, 3, gpr::maxtime});
    std::vector<int> held;
    for (int k = uni(1, 3); k > 0; k--) held.push_back(uni(len + 1, end - 1));
    auto isheld = [&](int x) { return std::find(held.begin(), held.end(), x) != held.end(); };
    rel.erase(std::remove_if(rel.begin(), rel.end(), [&](const Relation &r) { return isheld(r.from) || isheld(r.to); }),
              rel.end());
    for (int j : held) {
      if (chance(0.7))
        rel.push_back({0, j, 2, 1, uni(0, 50)});
      else
        rel.push_back({len, j, 2, 1, uni(0, 50)});  // listed by the late one only
      if (chance(0.7)) rel.push_back({j, end, 1, 3, 0});
    }
  }
  if (chance(0.03)) {
    int i = uni(1, end - 1);
    rel.push_back({i, i, 1, 1, uni(-1, 1)});  // self-relation
  }
  if (chance(0.05)) rel.push_back({uni(0, end - 1), uni(1, end), chance(0.5) ? 3 : 1, chance(0.5) ? 5 : 1, 7});
  if (chance(0.05)) rel.push_back({0, uni(1, end), 2, 1, uni(0, 50)});       // maximal lag from the start dummy
  if (chance(0.05)) rel.push_back({end, 0, 1, 1, uni(-20, 20)});             // replaced by the deadline arc
  if (chance(0.05)) rel.push_back({end, uni(1, end - 1), 1, kind(), uni(-5, 5)});  // from the end dummy
  std::shuffle(rel.begin(), rel.end(), rng);

  Case c;
  c.what = "generated case " + std::to_string(index);
  c.text = instancetext(dur, rel, uni(0, 2));
  c.pctneg = uni(0, 100);
  double d = std::uniform_real_distribution<double>(0, 1)(rng);
  c.dlextra = d < 0.6    ? uni(0, 20)
              : d < 0.75 ? uni(-10, -1)
              : d < 0.85 ? 0
              : d < 0.95 ? uni(1000, 1000000)
              : d < 0.985 ? 500000000
                         : 2000000000;
  double r = std::uniform_real_distribution<double>(0, 1)(rng);
  c.rate = r < 0.7 ? 0.01 : r < 0.9 ? std::uniform_real_distribution<double>(0, 0.2)(rng) : 0.0;
  return c;
}

#ifdef GPRGEN_BIN
// Instances written by gprgen with a few option sets, with random settings.
std::vector<Case> gprgencases(std::mt19937 &rng) {
  const char *optionsets[] = {
      "--first 1 --last 60 --seed 7 --activities 5-40 --max-share 0.5 --lag-min -5 --lag-max 10 "
      "--dur-min 0 --dur-max 10 --infeasible-share 0.3 --resources 2",
      "--first 61 --last 75 --seed 8 --activities 100-300 --density 2 --max-share 0.3 --kinds 1:2:3:4",
      "--first 76 --last 120 --seed 9 --activities 10-60 --feasible 0 --max-share 0.75 --density 3 --resources 0",
  };
  gprtest::ScratchDir dir;
  std::vector<Case> cases;
  for (const char *options : optionsets) {
    std::string cmd = std::string(GPRGEN_BIN) + " --quiet --out '" + dir.path() + "' " + options;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  for (int k = 1; k <= 120; k++) {
    Case c;
    c.what = "gprgen instance " + std::to_string(k);
    c.text = gprtest::readfile(dir.file("D" + std::to_string(k) + ".gpr"));
    if (c.text.empty()) continue;
    c.pctneg = std::uniform_int_distribution<int>(0, 100)(rng);
    c.dlextra = std::uniform_int_distribution<int>(-2, 15)(rng);
    c.rate = k % 3 ? 0.01 : 0.05;
    cases.push_back(c);
  }
  EXPECT_GE(cases.size(), 100u);
  return cases;
}
#endif

std::vector<Case> allcases() {
  std::mt19937 rng(424242);
  std::vector<Case> cases;
  for (int k = 0; k < 250; k++) cases.push_back(randomcase(rng, k));
#ifdef GPRGEN_BIN
  for (Case &c : gprgencases(rng)) cases.push_back(c);
#endif
  return cases;
}

// The result line of one case, read and solved in the process.
std::string solvecase(const Case &c) {
  gprtest::ReadResult r = gprtest::readtext(c.text, c.pctneg, c.dlextra, 1);
  if (r.status != 1) return r.output;
  return gprtest::solveread(c.rate);
}

// ---------------------------------------------------------------- tests

TEST(SolverProperties, RandomInstances) {
  std::vector<Case> cases = allcases();
  int feasible = 0, infeasible = 0, longones = 0;
  std::vector<std::string> lines;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what + ", offset " + std::to_string(c.dlextra) + ":\n" + c.text);
    Model m;
    ASSERT_TRUE(parse(c.text, &m));
    std::string line = solvecase(c);
    lines.push_back(gprtest::masktimes(line));
    ASSERT_EQ(line.compare(0, 7, "\n    1 "), 0) << line;
    ASSERT_EQ(gpr::nract, m.n);

    // A positive cycle among the listed pairs makes the instance infeasible
    // even where it runs through a relation that the deadline arc replaces.
    // Without one, a deadline beyond the time arithmetic's range is invalid
    // data.
    std::vector<long long> es;
    bool listedcycle = !earlieststarts(m, &es);
    if (!listedcycle) {
      long long due = std::max<long long>(es[m.n - 1] + c.dlextra, -1);
      bool beyond = line.find("invalid problem data: deadline ") != std::string::npos;
      ASSERT_EQ(beyond, due > gpr::maxpath) << line;
      if (beyond) continue;
      EXPECT_EQ(gpr::deadline, due);
    }
    bool selfcycle = false;
    std::vector<Arc> arcs = constraints(m, gpr::deadline, &selfcycle);
    bool cycle = listedcycle || selfcycle || positivecycle(m.n, arcs);
    bool reportedinfeasible = line.find("infeas.") != std::string::npos;
    ASSERT_EQ(reportedinfeasible, cycle) << line;
    if (cycle) {
      infeasible++;
      continue;
    }
    feasible++;
    if (gpr::deadline > 1000000) longones++;

    std::vector<long long> s(gpr::lp[0], gpr::lp[0] + m.n);
    EXPECT_EQ(s[0], 0);
    for (const Arc &a : arcs)
      ASSERT_GE(s[a.to], s[a.from] + a.w) << "constraint " << a.from << " -> " << a.to << " of " << a.w;
    std::vector<long long> first = earliestschedule(m.n, arcs);
    for (int i = 0; i < m.n; i++) ASSERT_GE(s[i], first[i]) << "activity " << i << " starts before its earliest start";

    double npv = npvof(m, s, c.rate);
    double scale = 0;
    for (int i = 1; i < m.n; i++) scale += std::abs(gpr::cf[i]);
    EXPECT_NEAR(gpr::npv, npv, 1e-9 * (1 + scale));
    char expect[64];
    std::snprintf(expect, sizeof expect, "%5d %8.2lf ", gpr::nrpass, gpr::npv);
    EXPECT_EQ(line.compare(7, std::strlen(expect), expect), 0) << line;
    EXPECT_GE(gpr::nrpass, 1);
    // Moving a block worth less than nothing later only raises its value.
    EXPECT_GE(npv, npvof(m, first, c.rate) - 1e-9 * (1 + scale));
  }
  // The generators must give both verdicts, and schedules beyond the old sentinel.
  EXPECT_GE(feasible, static_cast<int>(cases.size()) / 4);
  EXPECT_GE(infeasible, static_cast<int>(cases.size()) / 10);
  EXPECT_GE(longones, 5);

  // Solved again in the opposite order, after every other instance has
  // passed through the tables, each gives the same line; the smaller ones
  // also with the reference forms.
  for (std::size_t k = cases.size(); k-- > 0;) {
    EXPECT_EQ(gprtest::masktimes(solvecase(cases[k])), lines[k]) << cases[k].what;
    if (gpr::nract > 60) continue;
    gpr::refforms = true;
    EXPECT_EQ(gprtest::masktimes(solvecase(cases[k])), lines[k]) << cases[k].what << ", reference forms";
    gpr::refforms = false;
  }
}

TEST(SolverProperties, BatchRunRepeats) {
  std::vector<Case> cases = allcases();
  gprtest::ScratchDir dir;
  const std::string path = gprtest::builtinfolder(dir);
  ASSERT_FALSE(path.empty());
  const int count = 60;
  for (int k = 1; k <= count; k++) gprtest::writefile(path + "/D" + std::to_string(k) + ".gpr", cases[k * 5].text);
  std::string answers = "1\n" + std::to_string(count) + "\n40\n5\n0.01\n";
  std::string output[2], info[2];
  for (int run = 0; run < 2; run++) {
    ASSERT_EQ(gprtest::runprogram(GPRNPV_BIN, dir.path(), answers, 300), 0);
    output[run] = gprtest::masktimes(gprtest::readfile(dir.file("output.txt")));
    info[run] = gprtest::readfile(dir.file("info.out"));
  }
  EXPECT_EQ(output[0], output[1]);
  EXPECT_EQ(info[0], info[1]);
  EXPECT_NE(output[0].find("\n   60 "), std::string::npos);
}

}  // namespace
