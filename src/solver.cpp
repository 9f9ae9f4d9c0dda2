// The max-npv solver: search tables, the longest-path closure with its
// positive-cycle test, the initial tree of binding constraints, the recursive
// search and the solve driver.
//
// The closure and the search come in two forms with identical results: the
// straightforward reference forms and the fast forms that the program runs.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gpr.h"
#include "platform.h"

namespace gpr {

// ================================================================ search tables

int lp[maxact + 1][maxact + 1];
bitrow tree[maxact + 1];
bitrow treeparents[maxact + 1];
bitrow subtree[maxact + 1];
bitrow visited;
int level;
int nrbin;
int nrpass;
double npv;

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

// ================================================================ closure

namespace {

double elapsedseconds() { return (clockms() - startclock) / 1000.0; }

int infeasible() {
  cputime = static_cast<float>(elapsedseconds());
  reportresult(0);
  return 0;
}

}  // namespace

int closure() { return refforms ? closureref() : closurefast(); }

// Sweeps over all cells with the pivot innermost, in place, until a sweep
// changes nothing. A positive diagonal entry is a positive cycle. So is any
// entry above maxpath, the longest path a network without a positive cycle
// can have; stopping there keeps every sum inside 32 bits.
int closureref() {
  bool change = true;
  int sweeps = 0;
  while (sweeps < nract && change) {
    change = false;
    sweeps++;
    for (int i = 0; i < nract; i++) {
      for (int j = 0; j < nract; j++) {
        for (int k = 0; k < nract; k++) {
          int v = lp[i][k] + lp[k][j];
          if (v > lp[i][j]) {
            if (v > maxpath) return infeasible();
            lp[i][j] = v;
            change = true;
          }
        }
        if (i == j && lp[i][i] > 0) return infeasible();
      }
    }
  }
  return 1;
}

namespace {

// One row of a Floyd-Warshall step: row[j] = max(row[j], lik + pivot[j]).
// Returns the largest entry of the new row. The two rows never alias.
int relaxrow(int *__restrict row, const int *__restrict pivot, int lik, int n) {
  int top = INT_MIN;
  for (int j = 0; j < n; j++) {
    int v = lik + pivot[j];
    int r = row[j];
    int m = v > r ? v : r;
    row[j] = m;
    top = m > top ? m : top;
  }
  return top;
}

}  // namespace

// Floyd-Warshall with the pivot outermost. For a network without a positive
// cycle the longest-path matrix is unique, so this gives the sweeps' result.
// Before pivot k every entry is at most maxpath (or the pass has stopped), so
// the sums of the step stay inside 32 bits. During pivot k neither row k nor
// column k changes, since lp[k][k] is 0 there, so row k is skipped.
int closurefast() {
  const int n = nract;
  for (int k = 0; k < n; k++) {
    if (lp[k][k] > 0) return infeasible();
    const int *pivot = lp[k];
    for (int i = 0; i < n; i++) {
      if (i == k) continue;
      int top = relaxrow(lp[i], pivot, lp[i][k], n);
      if (top > maxpath || lp[i][i] > 0) return infeasible();
    }
  }
  return 1;
}

// ================================================================ initial tree

// Every activity j gets one incoming arc from the highest-numbered activity
// below j whose constraint binds at the earliest start times; activity 0 binds
// always, so every parent has a lower number than its child and the tree joins
// every activity to the start dummy.
void buildtree() {
  for (int j = 1; j < nract; j++) {
    for (int i = j - 1; i >= 0; i--) {
      if (lp[0][i] + lp[i][j] == lp[0][j]) {
        setbit(tree[i], j);
        setbit(treeparents[j], i);
        break;
      }
    }
  }
}

// ================================================================ search

namespace {

constexpr double rejectbelow = -0.00001;

double nodevalue(int x) { return cf[x] * std::exp(-rate * (lp[0][x] + dur[x])); }

void addarc(int i, int j) {
  setbit(tree[i], j);
  setbit(treeparents[j], i);
}

void removearc(int i, int j) {
  clearbit(tree[i], j);
  clearbit(treeparents[j], i);
}

// Moves the block S later by the smallest slack between a member j (the end
// dummy excluded) and an activity k outside S, and replaces the arc a->child
// by the binding arc j->k. Ties go to the smallest j, then the smallest k.
void shiftref(int a, int child, const std::uint32_t *block) {
  removearc(a, child);
  long long best = INT_MAX;
  int bj = -1, bk = -1;
  for (int j = 0; j <= nract - 2; j++) {
    if (!testbit(block, j)) continue;
    for (int k = 0; k < nract; k++) {
      if (testbit(block, k)) continue;
      long long slack = static_cast<long long>(lp[0][k]) - lp[0][j] - lp[j][k];
      if (slack < best) {
        best = slack;
        bj = j;
        bk = k;
      }
    }
  }
  if (bj < 0) return;  // a rejected block always has a member with a cash flow
  addarc(bj, bk);
  if (best != 0)
    for (int x = 0; x < nract; x++)
      if (testbit(block, x)) lp[0][x] += static_cast<int>(best);
}

// The same shift, visiting only the set bits of the block's words for j and
// the clear bits for k, in the same ascending order.
void shiftfast(int a, int child, const std::uint32_t *block) {
  removearc(a, child);
  long long best = INT_MAX;
  int bj = -1, bk = -1;
  const int n = nract;
  const int words = nrbin;
  // Mask of the bits of word w that belong to activities below n.
  auto inrange = [n](int w) -> std::uint32_t {
    int left = n - w * 32;
    return left >= 32 ? 0xffffffffu : (left <= 0 ? 0u : ((1u << left) - 1u));
  };
  for (int wj = 0; wj < words; wj++) {
    std::uint32_t members = block[wj] & inrange(wj);
    while (members) {
      int j = wj * 32 + __builtin_ctz(members);
      members &= members - 1;
      if (j > n - 2) break;
      const int sj = lp[0][j];
      const int *row = lp[j];
      for (int wk = 0; wk < words; wk++) {
        std::uint32_t outside = ~block[wk] & inrange(wk);
        while (outside) {
          int k = wk * 32 + __builtin_ctz(outside);
          outside &= outside - 1;
          long long slack = static_cast<long long>(lp[0][k]) - sj - row[k];
          if (slack < best) {
            best = slack;
            bj = j;
            bk = k;
          }
        }
      }
    }
  }
  if (bj < 0) return;
  addarc(bj, bk);
  if (best != 0) {
    int shift = static_cast<int>(best);
    for (int w = 0; w < words; w++) {
      std::uint32_t members = block[w] & inrange(w);
      while (members) {
        int x = w * 32 + __builtin_ctz(members);
        members &= members - 1;
        lp[0][x] += shift;
      }
    }
  }
}

}  // namespace

double rsearch(int a) { return refforms ? rsearchref(a) : rsearchfast(a); }

// One step of the search from activity a: its own value, then the blocks of
// its tree children (a block worth less than -0.00001 is moved and the pass
// restarts), then the blocks of its tree parents, whatever their value.
double rsearchref(int a) {
  level++;
  const int L = level;
  emptyrow(subtree[L], nrbin);
  setbit(subtree[L], a);
  setbit(visited, a);
  double value = nodevalue(a);
  for (int i = 0; i < nract; i++) {
    if (!testbit(tree[a], i) || testbit(visited, i)) continue;
    double w = rsearchref(i);
    if (!(w < rejectbelow)) {
      value += w;
      level--;
      unionrow(subtree[L], subtree[L + 1], nrbin);
      continue;
    }
    if (w == restartnpv) return restartnpv;
    shiftref(a, i, subtree[L + 1]);
    return restartnpv;
  }
  for (int i = 0; i < nract; i++) {
    if (!testbit(tree[i], a) || testbit(visited, i)) continue;
    double w = rsearchref(i);
    if (w == restartnpv) return restartnpv;
    value += w;
    level--;
    unionrow(subtree[L], subtree[L + 1], nrbin);
  }
  return value;
}

// The same search, finding a's tree children and parents word by word in
// tree and its transpose. A tree row changes only in a shift step, after which
// the pass ends, so a word may be copied before its bits are visited.
double rsearchfast(int a) {
  level++;
  const int L = level;
  const int words = nrbin;
  emptyrow(subtree[L], words);
  setbit(subtree[L], a);
  setbit(visited, a);
  double value = nodevalue(a);
  for (int w = 0; w < words; w++) {
    std::uint32_t children = tree[a][w];
    while (children) {
      int i = w * 32 + __builtin_ctz(children);
      children &= children - 1;
      if (testbit(visited, i)) continue;
      double v = rsearchfast(i);
      if (!(v < rejectbelow)) {
        value += v;
        level--;
        unionrow(subtree[L], subtree[L + 1], words);
        continue;
      }
      if (v == restartnpv) return restartnpv;
      shiftfast(a, i, subtree[L + 1]);
      return restartnpv;
    }
  }
  for (int w = 0; w < words; w++) {
    std::uint32_t parents = treeparents[a][w];
    while (parents) {
      int i = w * 32 + __builtin_ctz(parents);
      parents &= parents - 1;
      if (testbit(visited, i)) continue;
      double v = rsearchfast(i);
      if (v == restartnpv) return restartnpv;
      value += v;
      level--;
      unionrow(subtree[L], subtree[L + 1], words);
    }
  }
  return value;
}

// ================================================================ solve driver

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
    emptyrow(visited, nrbin);
    nrpass++;
    npv = rsearch(0);
    if (npv != restartnpv) break;
    level = 0;
  }
  npv = 0.0;
  for (int i = nract - 1; i >= 1; i--) npv += nodevalue(i);
  cputime = static_cast<float>(elapsedseconds());
  reportresult(1);
}

}  // namespace gpr
