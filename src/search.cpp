// The initial tree of binding constraints and the recursive search over it,
// with the shift step that moves a block of activities later, in the
// straightforward reference form and the fast form.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "clones.h"
#include "gpr.h"

namespace gpr {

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

// The discounted cash flow of activity x at its start time in lp[0].
double nodevalue(int x) { return cf[x] * std::exp(-rate * (lp[0][x] + dur[x])); }

namespace {

constexpr double rejectbelow = -0.00001;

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

// The smallest s(k) - row[k] over the activities k < n outside the block
// (out[k] = -1), formed in 32 bits; *wrapped is set when a difference left
// the 32-bit range, and INT_MAX is the result when no k is outside. The
// differences wrap (as unsigned numbers) and are checked, not trusted.
GPR_CLONES int leastdiff(const int *__restrict s, const int *__restrict row, const int *__restrict out, int n,
                         bool *wrapped) {
  int least = INT_MAX;
  unsigned wrap = 0;
  for (int k = 0; k < n; k++) {
    unsigned a = static_cast<unsigned>(s[k]), b = static_cast<unsigned>(row[k]);
    unsigned o = static_cast<unsigned>(out[k]);
    unsigned d = a - b;
    wrap |= (a ^ b) & (a ^ d) & o;
    int v = static_cast<int>((d & o) | (0x7fffffffu & ~o));
    least = v < least ? v : least;
  }
  *wrapped = (wrap >> 31) != 0;
  return least;
}

// The same shift. For every member j (ascending, the end dummy excluded) the
// smallest slack s(k) - s(j) - lp[j][k] over the activities k outside S is
// s(j) below the smallest s(k) - lp[j][k], which leastdiff finds over a
// whole row at once; only when that beats the best so far is k sought, as
// the first activity in ascending order that reaches it. That is the pair
// the reference's scan settles on: it replaces its pair only on a strictly
// smaller slack, so for the same j it keeps the first k with j's smallest
// slack, and a later j wins only with a strictly smaller one. Where the
// 32-bit differences do not hold the exact values, or where the smallest is
// INT_MAX (also the value for no k at all), the row is scanned as in the
// reference, in 64 bits.
void shiftfast(int a, int child, const std::uint32_t *block) {
  removearc(a, child);
  long long best = INT_MAX;
  int bj = -1, bk = -1;
  const int n = nract;
  const int words = nrbin;
  const int *s = lp[0];
  for (int k = 0; k < n; k++) shiftoutside[k] = testbit(block, k) ? 0 : -1;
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
      const int sj = s[j];
      const int *row = lp[j];
      bool wrapped = false;
      int least = leastdiff(s, row, shiftoutside, n, &wrapped);
      if (wrapped || least == INT_MAX) {
        for (int k = 0; k < n; k++) {
          if (!shiftoutside[k]) continue;
          long long slack = static_cast<long long>(s[k]) - sj - row[k];
          if (slack < best) {
            best = slack;
            bj = j;
            bk = k;
          }
        }
        continue;
      }
      long long slack = static_cast<long long>(least) - sj;
      if (slack < best) {
        int k = 0;
        while (!(shiftoutside[k] && s[k] - row[k] == least)) k++;
        best = slack;
        bj = j;
        bk = k;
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

// One search pass from activity a. A pass that moves a block or swaps an arc
// returns restartnpv and sets restarted; the flag, not the value, tells the
// callers to end the pass, since with a suitable rate a block can be worth
// exactly restartnpv, and taking that for a restart would repeat the same
// pass forever.
double rsearch(int a) {
  restarted = false;
  return refforms ? rsearchref(a) : rsearchfast(a);
}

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
    if (restarted) return restartnpv;
    shiftref(a, i, subtree[L + 1]);
    restarted = true;
    return restartnpv;
  }
  for (int i = 0; i < nract; i++) {
    if (!testbit(tree[i], a) || testbit(visited, i)) continue;
    double w = rsearchref(i);
    if (restarted) return restartnpv;
    value += w;
    level--;
    unionrow(subtree[L], subtree[L + 1], nrbin);
  }
  return value;
}

namespace {

// A mask of 32 bits tells which words of a bit-set row hold an arc: bit b
// stands for the words b << wordshift .. ((b + 1) << wordshift) - 1, and
// wordshift is 0 while a row has at most 32 words (up to 1024 activities).
int wordshift;

// Node values of the fast search are kept (kept, gpr.h) with what they were
// computed from. A node value depends on nothing else, so a kept value is
// what nodevalue would compute again, bit for bit; between passes only the
// moved block's start times change. A zero entry is right as it is: cash
// flow 0 at time 0 with the rate +0.0 is worth +0.0.

GPR_INLINE double nodevaluefast(int x) {
  const int time = lp[0][x] + dur[x];
  keptvalue &k = kept[x];
  if (k.time == time && k.cf == cf[x] && std::memcmp(&k.rate, &rate, sizeof rate) == 0) return k.value;
  const double value = nodevalue(x);
  k.value = value;
  k.rate = rate;
  k.cf = cf[x];
  k.time = time;
  return value;
}

// Entering activity a at a level: its row of subtree becomes {a} (the words
// in use), and bit w of *childwords (*parentwords) tells whether word w of
// a's tree row (of its column, the row of treeparents) holds an arc. One
// pass over the words does all three.
GPR_INLINE void enterrows(std::uint32_t *__restrict row, const std::uint32_t *__restrict childrow,
                          const std::uint32_t *__restrict parentrow, int a, int words, std::uint32_t *childwords,
                          std::uint32_t *parentwords) {
  const int aword = a >> 5;
  const std::uint32_t abit = bitmask[a & 31];
  std::uint32_t cw = 0, pw = 0;
  for (int w = 0; w < words; w++) {
    row[w] = w == aword ? abit : 0u;
    cw |= static_cast<std::uint32_t>(childrow[w] != 0) << (w >> wordshift);
    pw |= static_cast<std::uint32_t>(parentrow[w] != 0) << (w >> wordshift);
  }
  *childwords = cw;
  *parentwords = pw;
}

// The fast search (rsearchfast). It finds a's tree children and parents in
// tree and its transpose, visiting only the words that hold an arc and, in
// them, only the set bits, in ascending order. A tree row changes only in a
// shift step, after which the pass ends, so a row's words may be taken before
// their bits are visited.
GPR_CLONES double searchfast(int a) {
  level++;
  const int L = level;
  const int words = nrbin;
  const std::uint32_t *childrow = tree[a];
  const std::uint32_t *parentrow = treeparents[a];
  std::uint32_t childwords, parentwords;
  enterrows(subtree[L], childrow, parentrow, a, words, &childwords, &parentwords);
  setbit(visited, a);
  double value = nodevaluefast(a);
  for (std::uint32_t filled = childwords; filled; filled &= filled - 1) {
    const int first = __builtin_ctz(filled) << wordshift;
    const int last = std::min(words, first + (1 << wordshift));
    for (int w = first; w < last; w++) {
      std::uint32_t children = childrow[w];
      while (children) {
        int i = w * 32 + __builtin_ctz(children);
        children &= children - 1;
        if (testbit(visited, i)) continue;
        double v = searchfast(i);
        if (!(v < rejectbelow)) {
          value += v;
          level--;
          unionrow(subtree[L], subtree[L + 1], words);
          continue;
        }
        if (restarted) return restartnpv;
        shiftfast(a, i, subtree[L + 1]);
        restarted = true;
        return restartnpv;
      }
    }
  }
  for (std::uint32_t filled = parentwords; filled; filled &= filled - 1) {
    const int first = __builtin_ctz(filled) << wordshift;
    const int last = std::min(words, first + (1 << wordshift));
    for (int w = first; w < last; w++) {
      std::uint32_t parents = parentrow[w];
      while (parents) {
        int i = w * 32 + __builtin_ctz(parents);
        parents &= parents - 1;
        if (testbit(visited, i)) continue;
        double v = searchfast(i);
        if (restarted) return restartnpv;
        value += v;
        level--;
        unionrow(subtree[L], subtree[L + 1], words);
      }
    }
  }
  return value;
}

}  // namespace

double rsearchfast(int a) {
  wordshift = 0;
  while ((nrbin - 1) >> wordshift >= 32) wordshift++;
  return searchfast(a);
}

}  // namespace gpr
