// The initial tree of binding constraints and the recursive search over it,
// with the shift step that moves a block of activities later, in the
// straightforward reference form and the fast form.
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
  resetfastsearch();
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

// ================================================================ fast form

namespace {

// A mask over the words of a bit-set row: bit w % 64 of mask word w / 64
// stands for word w of the row. A row of nrbin words needs maskcount(nrbin)
// mask words.
constexpr int maskwords = (rowwords + 63) / 64;
using wordmask = std::uint64_t[maskwords];

inline int maskcount(int words) { return (words + 63) >> 6; }
inline void setword(std::uint64_t *mask, int w) { mask[w >> 6] |= std::uint64_t{1} << (w & 63); }
inline void clearword(std::uint64_t *mask, int w) { mask[w >> 6] &= ~(std::uint64_t{1} << (w & 63)); }

// What the fast search derives from the search tables. It is built again on
// the first pass after resetfastsearch() (initsearch and buildtree call it),
// and afterwards only the fast shift step changes the tables it comes from:
// - childwords[x] (parentwords[x]): the words of tree[x] (of treeparents[x])
//   that hold an arc;
// - slackbound[j]: a lower bound on every slack s(k) - s(j) - lp[j][k] of
//   row j, k over all activities, or nobound; rows 1 and up of lp stay as the
//   closure left them, and the start times the bounds hold for are kept in
//   boundstarts. Start times that differ from these (a search started again
//   from other ones) drop every bound.
bool derived = false;
int derivedact = -1, derivedbins = -1;
wordmask childwords[maxact + 1];
wordmask parentwords[maxact + 1];
constexpr long long nobound = LLONG_MIN;
long long slackbound[maxact + 1];
int boundstarts[maxact + 1];

void derive() {
  const int n = nract, words = nrbin, mw = maskcount(words);
  for (int x = 0; x < n; x++) {
    for (int m = 0; m < mw; m++) childwords[x][m] = parentwords[x][m] = 0;
    for (int w = 0; w < words; w++) {
      if (tree[x][w]) setword(childwords[x], w);
      if (treeparents[x][w]) setword(parentwords[x], w);
    }
    slackbound[x] = nobound;
    boundstarts[x] = lp[0][x];
  }
  derived = true;
  derivedact = n;
  derivedbins = words;
}

void preparefast() {
  const int n = nract;
  if (!derived || derivedact != n || derivedbins != nrbin) {
    derive();
    return;
  }
  if (std::memcmp(boundstarts, lp[0], sizeof(int) * static_cast<std::size_t>(n)) != 0)
    for (int x = 0; x < n; x++) {
      slackbound[x] = nobound;
      boundstarts[x] = lp[0][x];
    }
}

void addarcfast(int i, int j) {
  addarc(i, j);
  setword(childwords[i], j >> 5);
  setword(parentwords[j], i >> 5);
}

void removearcfast(int i, int j) {
  removearc(i, j);
  if (!tree[i][j >> 5]) clearword(childwords[i], j >> 5);
  if (!treeparents[j][i >> 5]) clearword(parentwords[j], i >> 5);
}

// For the shift step: -1 for an activity outside the block, 0 for a member;
// the members in ascending order; per member the smallest slack of its row to
// the activities inside and outside the block, and whether its row was seen.
int shiftoutside[maxact + 1];
int members[maxact + 1];
long long lowinside[maxact + 1], lowoutside[maxact + 1];
bool scanned[maxact + 1];

// The smallest s(k) - row[k] over the activities k < n outside the block
// (out[k] = -1) into *outside and over those inside it (out[k] = 0) into
// *inside, formed in 32 bits, INT_MAX where there is none. The differences
// wrap (as unsigned numbers) and are checked, not trusted: the result is
// false when one left the 32-bit range, and the two values are then not the
// exact ones.
GPR_CLONES bool leastdiffs(const int *__restrict s, const int *__restrict row, const int *__restrict out, int n,
                           int *outside, int *inside) {
  int lo = INT_MAX, li = INT_MAX;
  unsigned wrap = 0;
  for (int k = 0; k < n; k++) {
    unsigned a = static_cast<unsigned>(s[k]), b = static_cast<unsigned>(row[k]);
    unsigned o = static_cast<unsigned>(out[k]);
    unsigned d = a - b;
    wrap |= (a ^ b) & (a ^ d);
    int vo = static_cast<int>((d & o) | (0x7fffffffu & ~o));
    int vi = static_cast<int>((d & ~o) | (0x7fffffffu & o));
    lo = vo < lo ? vo : lo;
    li = vi < li ? vi : li;
  }
  *outside = lo;
  *inside = li;
  return (wrap >> 31) == 0;
}

// The shift step of the fast search; block is the subtree row of the child
// and blockwords the words of it in use. For every member j (ascending, the
// end dummy excluded) the smallest slack s(k) - s(j) - lp[j][k] over the
// activities k outside S is s(j) below the smallest s(k) - lp[j][k], which
// leastdiffs finds over a whole row at once; only when that beats the best so
// far is k sought, as the first activity in ascending order that reaches it.
// That is the pair the reference's scan settles on: it replaces its pair only
// on a strictly smaller slack, so for the same j it keeps the first k with
// j's smallest slack, and a later j wins only with a strictly smaller one.
// For the same reason a row whose slacks are all known to be at least the
// best so far (slackbound) cannot win and is not looked at. Where the 32-bit
// differences do not hold the exact values, or where the smallest is INT_MAX
// (also the value for no k at all), the row is scanned as in the reference,
// in 64 bits.
//
// The bounds then follow the move by delta = the best slack: the slacks of a
// member to the activities outside fall by delta, those of an outside
// activity to a member rise by it, all others stay. A row seen here gets its
// exact smallest slack after the move, one not seen its bound lowered by
// delta; a move to earlier times (delta < 0, never on a network the closure
// made) drops every bound.
void shiftfast(int a, int child, const std::uint32_t *block, const std::uint64_t *blockwords) {
  removearcfast(a, child);
  long long best = INT_MAX;
  int bj = -1, bk = -1;
  const int n = nract;
  const int mw = maskcount(nrbin);
  const int *s = lp[0];
  for (int k = 0; k < n; k++) shiftoutside[k] = -1;
  int nrmembers = 0;
  for (int m = 0; m < mw; m++)
    for (std::uint64_t used = blockwords[m]; used; used &= used - 1) {
      const int w = m * 64 + __builtin_ctzll(used);
      for (std::uint32_t bits = block[w]; bits; bits &= bits - 1) {
        const int x = w * 32 + __builtin_ctz(bits);
        if (x >= n) break;
        scanned[nrmembers] = false;
        members[nrmembers++] = x;
        shiftoutside[x] = 0;
      }
    }
  for (int m = 0; m < nrmembers; m++) {
    const int j = members[m];
    if (j > n - 2) break;
    if (j != 0 && slackbound[j] >= best) continue;
    scanned[m] = true;
    const int sj = s[j];
    const int *row = lp[j];
    int outside, inside;
    if (leastdiffs(s, row, shiftoutside, n, &outside, &inside) && outside != INT_MAX) {
      lowinside[m] = static_cast<long long>(inside) - sj;
      lowoutside[m] = static_cast<long long>(outside) - sj;
      if (lowoutside[m] < best) {
        int k = 0;
        while (!(shiftoutside[k] && s[k] - row[k] == outside)) k++;
        best = lowoutside[m];
        bj = j;
        bk = k;
      }
      continue;
    }
    long long lowin = LLONG_MAX, lowout = LLONG_MAX;
    for (int k = 0; k < n; k++) {
      long long slack = static_cast<long long>(s[k]) - sj - row[k];
      if (!shiftoutside[k]) {
        lowin = slack < lowin ? slack : lowin;
        continue;
      }
      lowout = slack < lowout ? slack : lowout;
      if (slack < best) {
        best = slack;
        bj = j;
        bk = k;
      }
    }
    lowinside[m] = lowin;
    lowoutside[m] = lowout;
  }
  if (bj < 0) return;  // a rejected block always has a member with a cash flow
  addarcfast(bj, bk);
  const long long delta = best;
  if (delta < 0) {
    for (int x = 0; x < n; x++) slackbound[x] = nobound;
  } else {
    for (int m = 0; m < nrmembers; m++) {
      long long &bound = slackbound[members[m]];
      if (scanned[m]) {
        const long long out = lowoutside[m] == LLONG_MAX ? LLONG_MAX : lowoutside[m] - delta;
        bound = lowinside[m] < out ? lowinside[m] : out;
      } else if (bound != nobound) {
        bound -= delta;
      }
    }
  }
  slackbound[0] = nobound;  // row 0 of lp is the start times themselves
  if (delta != 0) {
    const int shift = static_cast<int>(delta);
    for (int m = 0; m < nrmembers; m++) {
      lp[0][members[m]] += shift;
      boundstarts[members[m]] += shift;
    }
  }
}

// Node values of the fast search, each kept with what it was computed from:
// the cash flow, the completion time s(x) + dur[x] and the rate (its bits).
// A node value depends on nothing else, so a kept value is what nodevalue
// would compute again, bit for bit; between passes only the moved block's
// start times change. A zero entry is right as it is: cash flow 0 at time 0
// with the rate +0.0 is worth +0.0.
struct keptvalue {
  double value;
  double rate;
  int cf;
  int time;
};
keptvalue kept[maxact + 1];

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

// The subtree rows of the fast search: levelwords[L] holds the words of
// subtree[L] that may be non-empty since the row was first entered in pass
// levelpass[L]. Its content before that is not known, so the first entry of
// a pass empties the row whole and later ones only the words in use; a union
// touches only the words in use of the row it takes.
wordmask levelwords[maxact + 1];
std::uint64_t levelpass[maxact + 1];
std::uint64_t passcount = 0;

// One activity on the way down of the fast search: its level, the value of
// its subtree so far, and where the enumeration of its tree children (stage
// 0) or parents (stage 1) stands: the mask word, the words of it still to
// visit, the row word and the arcs of it still to visit.
struct frame {
  double value;
  std::uint64_t maskleft;
  std::uint32_t bitsleft;
  int node, level, stage, maskword, word;
};
frame stack[maxact + 1];

GPR_INLINE void enter(frame &f, int a, std::uint64_t pass, int words, int mw) {
  level++;
  const int L = level;
  std::uint32_t *row = subtree[L];
  std::uint64_t *used = levelwords[L];
  if (levelpass[L] != pass) {
    emptyrow(row, words);
    levelpass[L] = pass;
  } else {
    for (int m = 0; m < mw; m++)
      for (std::uint64_t u = used[m]; u; u &= u - 1) row[m * 64 + __builtin_ctzll(u)] = 0;
  }
  for (int m = 0; m < mw; m++) used[m] = 0;
  setbit(row, a);
  setword(used, a >> 5);
  setbit(visited, a);
  f.value = nodevaluefast(a);
  f.maskleft = childwords[a][0];
  f.bitsleft = 0;
  f.node = a;
  f.level = L;
  f.stage = 0;
  f.maskword = 0;
  f.word = 0;
}

// The next unvisited tree child of f's activity in ascending order, then the
// next unvisited tree parent; -1 after the last. A tree row changes only in a
// shift step, after which the pass ends, so a word may be taken before its
// bits are visited.
GPR_INLINE int nextneighbour(frame &f, int mw) {
  for (;;) {
    while (f.bitsleft) {
      const int i = f.word * 32 + __builtin_ctz(f.bitsleft);
      f.bitsleft &= f.bitsleft - 1;
      if (!testbit(visited, i)) return i;
    }
    if (f.maskleft) {
      f.word = f.maskword * 64 + __builtin_ctzll(f.maskleft);
      f.maskleft &= f.maskleft - 1;
      f.bitsleft = (f.stage == 0 ? tree : treeparents)[f.node][f.word];
      continue;
    }
    if (++f.maskword < mw) {
      f.maskleft = (f.stage == 0 ? childwords : parentwords)[f.node][f.maskword];
      continue;
    }
    if (f.stage != 0) return -1;
    f.stage = 1;
    f.maskword = 0;
    f.maskleft = parentwords[f.node][0];
  }
}

GPR_INLINE void mergerows(std::uint32_t *__restrict into, const std::uint32_t *__restrict from,
                          std::uint64_t *__restrict intowords, const std::uint64_t *__restrict fromwords, int mw) {
  for (int m = 0; m < mw; m++) {
    std::uint64_t u = fromwords[m];
    intowords[m] |= u;
    for (; u; u &= u - 1) {
      const int w = m * 64 + __builtin_ctzll(u);
      into[w] |= from[w];
    }
  }
}

// One pass of the fast search from activity root, the same steps as
// rsearchref in the same order with a stack of its own instead of the
// recursion: the values are summed in the same order, the levels and rows
// go through the same states, and a pass that moves a block ends at once.
double searchpass(int root) {
  const std::uint64_t pass = ++passcount;
  const int words = nrbin, mw = maskcount(words);
  int top = 0;
  enter(stack[0], root, pass, words, mw);
  for (;;) {
    frame &f = stack[top];
    const int i = nextneighbour(f, mw);
    if (i >= 0) {
      enter(stack[++top], i, pass, words, mw);
      continue;
    }
    const double v = f.value;
    if (top == 0) return v;
    frame &p = stack[--top];
    if (p.stage == 0 ? v < rejectbelow : restarted) {
      if (restarted) return restartnpv;
      shiftfast(p.node, f.node, subtree[p.level + 1], levelwords[p.level + 1]);
      restarted = true;
      return restartnpv;
    }
    p.value += v;
    level--;
    mergerows(subtree[p.level], subtree[p.level + 1], levelwords[p.level], levelwords[p.level + 1], mw);
  }
}

}  // namespace

void resetfastsearch() { derived = false; }

double rsearchfast(int a) {
  preparefast();
  return searchpass(a);
}


}  // namespace gpr
