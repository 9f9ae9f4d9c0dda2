// The initial tree of binding constraints and the recursive search over it,
// with the shift step that moves a block of activities later, in the
// straightforward reference form and the fast form.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
// its tree children (a block worth less than -tolerance is moved and the pass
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
    if (!(w < -tolerance)) {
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
inline int maskcount(int words) { return (words + 63) >> 6; }
inline void setword(std::uint64_t *mask, int w) { mask[w >> 6] |= std::uint64_t{1} << (w & 63); }
inline void clearword(std::uint64_t *mask, int w) { mask[w >> 6] &= ~(std::uint64_t{1} << (w & 63)); }

// A table of one row per activity (or level) of `stride` entries, in one
// block of the run's tables (see placesearchtables).
template <typename T>
struct rowtable {
  T *base = nullptr;
  std::size_t stride = 0;
  T *operator[](int x) const { return base + static_cast<std::size_t>(x) * stride; }
};

// An activity on the way down of the fast search, below the one on top: the
// value of its subtree so far, its level, its place in the order of entry,
// and where the enumeration of its tree children (stage 0) or parents (stage
// 1) stands: the mask word, the words of it still to visit, the row word and
// the arcs of it still to visit.
struct frame {
  double value;
  std::uint64_t maskleft;
  std::uint32_t bitsleft;
  int node, level, entry, stage, maskword, word;
};

// What the fast search derives from the search tables. It is built again on
// the first pass after resetfastsearch() (initsearch and buildtree call it,
// and so do the placing and the writing of the tables), and afterwards only
// the fast shift step changes the tables it comes from:
// - childwords[x] (parentwords[x]): the words of tree[x] (of treeparents[x])
//   that hold an arc;
// - slackbound[j]: a lower bound on every slack s(k) - s(j) - lp[j][k] of
//   row j, k over all activities, or nobound;
// - tightknown[j]: whether tightrow[j] holds exactly the activities k with a
//   slack of 0 in row j, all of whose slacks are then 0 or more, and
//   positivebound[j] is a lower bound on its slacks above 0 (LLONG_MAX: none).
// Rows 1 and up of lp stay as the closure left them; the start times the
// slacks were formed with are kept in boundstarts, and start times that
// differ from these (a search started again from other ones) drop them all.
// Row 0 of lp is the start times themselves, so nothing is kept for it.
// The tables have a row for every activity the run's capacity allows (and
// one more); shiftoutside (gpr.h) is the shift step's: -1 for an activity
// outside the block, 0 for a member, all -1 between two shift steps.
bool derived = false;
std::uint64_t derivals = 0;  // how often the tables were built
int derivedact = -1, derivedbins = -1;
rowtable<std::uint64_t> childwords, parentwords;
constexpr long long nobound = LLONG_MIN;
long long *slackbound;
bool *tightknown;
long long *positivebound;
rowtable<std::uint32_t> tightrow;
int *boundstarts;

// For the shift step: the members in ascending order; per member the
// smallest slack of its row to the activities inside and outside the block,
// and whether its row was seen.
int *members;
long long *lowinside, *lowoutside;
bool *scanned;
long long *candidatelow;  // per member, what is known of its smallest slack outside
int *blockword;           // the words of the block in use, and their bits
std::uint32_t *blockbits;
int *byorder;             // the members in the order they are taken up

// Node values (see nodevaluefast) and their completion times.
double *keptvalue;
int *kepttime;

// The subtree rows of the fast search: levelwords[L] holds the words of
// subtree[L] that may be non-empty, known since the row was first entered
// after the fast search's tables were last built (levelsince[L] = derivals).
// Its content before that is not known, so the first entry empties the row
// whole and later ones only the words in use; a union touches only the words
// in use of the row it takes. Between two passes only the fast search itself
// writes these rows (initsearch empties them, which keeps the words in use
// right).
rowtable<std::uint64_t> levelwords;
std::uint64_t *levelsince;

// The stack of the fast search (frame), the activities in the order the
// current pass entered them, and for each entry where its record in the
// journal begins. The journal holds what every entry overwrote of its
// level's subtree row: the level, the number of words, the words in use
// before (pairs of 32-bit halves) and the words themselves (index and
// content). With it a pass can be taken back to an earlier entry.
int *entered;
int *journalat;
std::uint32_t *journal;
// Per entry of the current pass: the frame it pushed (that of its tree
// neighbour below it as it was then), its subtree's value and the journal's
// length when it was done; per activity its entry.
frame *pushed;
double *finished;
int *finishedat;
int *entryof;

// The entry with which the current pass first reached each level (valid
// where levelfirstof[L] = passid, the number of the pass).
int *levelfirst;
std::uint64_t *levelfirstof;
std::uint64_t passid = 0;

void forgetslacks() {
  for (int x = 0; x < nract; x++) {
    slackbound[x] = nobound;
    tightknown[x] = false;
  }
}

void derive() {
  const int n = nract, words = nrbin, mw = maskcount(words);
  for (int x = 0; x < n; x++) {
    for (int m = 0; m < mw; m++) childwords[x][m] = parentwords[x][m] = 0;
    for (int w = 0; w < words; w++) {
      if (tree[x][w]) setword(childwords[x], w);
      if (treeparents[x][w]) setword(parentwords[x], w);
    }
    boundstarts[x] = lp[0][x];
    shiftoutside[x] = -1;
  }
  // The one-word form's shift step reads its padding (lowestoutside).
  for (int x = n; x < (n + 15) / 16 * 16; x++) shiftoutside[x] = 0;
  forgetslacks();
  derivals++;
  derived = true;
  derivedact = n;
  derivedbins = words;
}

// The node values kept by the fast search (below): when they were last all
// computed, and with which rate.
void keepvalues();
std::uint64_t keptsince = 0;
double keptrate;

// samestarts: the tables are built for this network and boundstarts are
// the start times now.
void preparefast(bool samestarts) {
  const int n = nract;
  if (!derived || derivedact != n || derivedbins != nrbin) {
    derive();
  } else if (!samestarts) {
    for (int x = 0; x < n; x++) boundstarts[x] = lp[0][x];
    forgetslacks();
  }
  if (keptsince != derivals || std::memcmp(&keptrate, &rate, sizeof rate) != 0) {
    keepvalues();
    keptsince = derivals;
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


// One row j of slacks in 32 bits: the smallest s(k) - row[k] over the
// activities k < n outside the block (out[k] = -1) into *outside and over
// those inside it (out[k] = 0) into *inside, INT_MAX where there is none,
// in tight (words words) the activities k with s(k) - row[k] = sj, the
// slacks of 0, and the smallest s(k) - row[k] above sj into *above. The differences wrap (as unsigned numbers) and are checked,
// not trusted: the result is false when one left the 32-bit range, and the
// values are then not the exact ones.
GPR_CLONES bool scanrow(const int *__restrict s, const int *__restrict row, const int *__restrict out, int n,
                        int words, int sj, int *outside, int *inside, int *above, std::uint32_t *__restrict tight) {
  int lo = INT_MAX, li = INT_MAX, la = INT_MAX;
  unsigned wrap = 0;
  for (int k = 0; k < n; k++) {
    unsigned a = static_cast<unsigned>(s[k]), r = static_cast<unsigned>(row[k]);
    unsigned o = static_cast<unsigned>(out[k]);
    unsigned d = a - r;
    wrap |= (a ^ r) & (a ^ d);
    int vo = static_cast<int>((d & o) | (0x7fffffffu & ~o));
    int vi = static_cast<int>((d & ~o) | (0x7fffffffu & o));
    unsigned g = 0u - static_cast<unsigned>(static_cast<int>(d) > sj);
    int va = static_cast<int>((d & g) | (0x7fffffffu & ~g));
    lo = vo < lo ? vo : lo;
    li = vi < li ? vi : li;
    la = va < la ? va : la;
  }
  const unsigned target = static_cast<unsigned>(sj);
  const int full = n >> 5;
  for (int w = 0; w < full; w++) {
    const int *sw = s + 32 * w, *rw = row + 32 * w;
    std::uint32_t bits = 0;
    for (int b = 0; b < 32; b++)
      bits |= static_cast<std::uint32_t>(static_cast<unsigned>(sw[b]) - static_cast<unsigned>(rw[b]) == target) << b;
    tight[w] = bits;
  }
  for (int w = full; w < words; w++) {
    std::uint32_t bits = 0;
    for (int k = 32 * w; k < n; k++)
      bits |= static_cast<std::uint32_t>(static_cast<unsigned>(s[k]) - static_cast<unsigned>(row[k]) == target)
              << (k & 31);
    tight[w] = bits;
  }
  *outside = lo;
  *inside = li;
  *above = la;
  return (wrap >> 31) == 0;
}

// Looks at row j (member m of the block) for the shift step: its smallest
// slacks inside and outside the block, and for j > 0 its bound and, where
// the row has no negative slack, its slacks of 0.
void seerow(int m, int j, int n, int words) {
  const int *s = lp[0];
  const int sj = s[j];
  const int *row = lp[j];
  int outside, inside, above;
  std::uint32_t *tight = tightrow[j];
  bool exact = scanrow(s, row, shiftoutside, n, words, sj, &outside, &inside, &above, tight);
  long long lowin = static_cast<long long>(inside) - sj, lowout = static_cast<long long>(outside) - sj;
  long long positive = above == INT_MAX ? LLONG_MAX : static_cast<long long>(above) - sj;
  if (!exact) {
    lowin = lowout = positive = LLONG_MAX;
    for (int w = 0; w < words; w++) tight[w] = 0;
    for (int k = 0; k < n; k++) {
      long long slack = static_cast<long long>(s[k]) - sj - row[k];
      long long &low = shiftoutside[k] ? lowout : lowin;
      low = slack < low ? slack : low;
      if (slack == 0) setbit(tight, k);
      if (slack > 0 && slack < positive) positive = slack;
    }
  } else if (outside == INT_MAX) {
    // INT_MAX is also the value for no k outside at all.
    lowout = LLONG_MAX;
    for (int k = 0; k < n; k++)
      if (shiftoutside[k]) {
        lowout = static_cast<long long>(INT_MAX) - sj;
        break;
      }
  }
  scanned[m] = true;
  lowinside[m] = lowin;
  lowoutside[m] = lowout;
  if (j == 0) return;
  const long long low = lowin < lowout ? lowin : lowout;  // row j has j itself inside
  slackbound[j] = low;
  tightknown[j] = low >= 0;
  positivebound[j] = positive;
}

// The first activity k outside the block (in ascending order) with slack
// `slack` in row j, which has one.
int firstoutside(int j, long long slack) {
  const int *s = lp[0];
  const int *row = lp[j];
  int k = 0;
  while (!(shiftoutside[k] && static_cast<long long>(s[k]) - s[j] - row[k] == slack)) k++;
  return k;
}

// The shift step of the fast search: the pair (j, k) of the reference's scan,
// j a member of the block (the end dummy excluded) and k outside it, with the
// smallest slack, ties to the smallest j and then the smallest k (the
// reference replaces its pair only on a strictly smaller slack); block is
// the subtree row of the child and blockwords the words of it in use.
//
// Where every member's row is known to have no negative slack, the pair has
// slack 0 if any member has a slack of 0 to an activity outside: then it is
// the first such member with its first such activity, read off tightrow. Else
// every member row that might win is looked at whole: one whose slacks are all
// known to be at least the best so far (slackbound) cannot win.
//
// The kept slacks then follow the move by delta = the best slack: the slacks
// of a member to the activities outside fall by delta, those of an outside
// activity to a member rise by it, all others stay. A member row seen here
// gets its exact smallest slack after the move, one not seen its bound
// lowered by delta, and neither keeps its slacks of 0; an outside row loses
// the members from its slacks of 0. A move to earlier times (delta < 0,
// never on a network the closure made) drops all that is kept.
// The arc the last fast shift step added, or -1 where it added none.
int shiftj = -1, shiftk = -1;

// Picks the pair of the shift step for the block of nrmembers members (in
// members, marked in shiftoutside) and moves the block.
void shiftblock(const std::uint32_t *block, const std::uint64_t *blockwords, int nrmembers) {
  const int n = nract, words = nrbin, mw = maskcount(words);
  // Members j up to n - 2 are the candidates.
  int candidates = nrmembers;
  while (candidates > 0 && members[candidates - 1] > n - 2) candidates--;

  long long best = INT_MAX;
  int bj = -1, bk = -1;
  bool nonegative = true;
  for (int m = 0; m < candidates && nonegative; m++) {
    const int j = members[m];
    if (j == 0 || !tightknown[j]) seerow(m, j, n, words);
    if (j == 0 || !tightknown[j]) {
      nonegative = false;
      break;
    }
    if (bj >= 0) continue;
    const std::uint32_t *tight = tightrow[j];
    for (int w = 0; w < words; w++) {
      const std::uint32_t zero = tight[w] & ~block[w];
      if (zero) {
        best = 0;
        bj = j;
        bk = w * 32 + __builtin_ctz(zero);
        break;
      }
    }
  }
  if (!nonegative || bj < 0) {
    // Every candidate with what is known of its smallest slack outside: the
    // exact value for a row seen here or known to have one of 0, else a lower
    // bound. They are taken up by that in ascending order (then by j), the
    // pair kept being the smallest slack with the smallest j, so that a row
    // whose bound is past the best so far is not looked at.
    int nrorder = 0;
    for (int m = 0; m < candidates; m++) {
      const int j = members[m];
      long long low;
      if (scanned[m]) {
        low = lowoutside[m];
      } else if (j != 0 && tightknown[j]) {
        low = positivebound[j];
        const std::uint32_t *tight = tightrow[j];
        for (int w = 0; w < words; w++)
          if (tight[w] & ~block[w]) {
            low = 0;
            break;
          }
      } else {
        low = j != 0 ? slackbound[j] : nobound;
      }
      candidatelow[m] = low;
      byorder[nrorder++] = m;
    }
    std::sort(byorder, byorder + nrorder, [](int x, int y) {
      return candidatelow[x] != candidatelow[y] ? candidatelow[x] < candidatelow[y] : x < y;
    });
    best = INT_MAX;
    bj = bk = -1;
    for (int o = 0; o < nrorder; o++) {
      const int m = byorder[o], j = members[m];
      const long long low = candidatelow[m];
      if (low > best || (low == best && bj >= 0 && j > bj)) break;
      if (low == best && bj < 0) break;  // no slack below INT_MAX reaches a pair
      long long slack;
      int k;
      if (scanned[m]) {
        slack = lowoutside[m];
        k = -1;
      } else if (j != 0 && tightknown[j] && low == 0) {
        slack = 0;
        k = -1;
        const std::uint32_t *tight = tightrow[j];
        for (int w = 0; w < words && k < 0; w++)
          if (const std::uint32_t zero = tight[w] & ~block[w]) k = w * 32 + __builtin_ctz(zero);
      } else {
        seerow(m, j, n, words);
        slack = lowoutside[m];
        k = -1;
      }
      if (slack < best || (slack == best && bj >= 0 && j < bj)) {
        best = slack;
        bj = j;
        bk = k >= 0 ? k : firstoutside(j, best);
      }
    }
  }
  if (bj < 0) return;  // a rejected block always has a member with a cash flow
  addarcfast(bj, bk);
  shiftj = bj;
  shiftk = bk;
  const long long delta = best;
  if (delta == 0) return;
  if (delta < 0) {
    forgetslacks();
  } else {
    for (int m = 0; m < nrmembers; m++) {
      const int j = members[m];
      long long &bound = slackbound[j];
      tightknown[j] = false;
      if (scanned[m] && j <= n - 2) {
        const long long out = lowoutside[m] == LLONG_MAX ? LLONG_MAX : lowoutside[m] - delta;
        bound = lowinside[m] < out ? lowinside[m] : out;
      } else if (bound != nobound) {
        bound -= delta;
      }
    }
    // The block's words in use, listed once for all rows.
    int nrwords = 0;
    for (int m = 0; m < mw; m++)
      for (std::uint64_t used = blockwords[m]; used; used &= used - 1) {
        const int w = m * 64 + __builtin_ctzll(used);
        blockword[nrwords] = w;
        blockbits[nrwords++] = block[w];
      }
    for (int x = 0; x < n; x++) {
      if (!tightknown[x]) continue;
      std::uint32_t *tight = tightrow[x];
      std::uint32_t lost = 0;
      for (int b = 0; b < nrwords; b++) {
        const std::uint32_t t = tight[blockword[b]];
        lost |= t & blockbits[b];
        tight[blockword[b]] = t & ~blockbits[b];
      }
      // Its slacks of 0 to members are delta now.
      if (lost && delta < positivebound[x]) positivebound[x] = delta;
    }
  }
  slackbound[0] = nobound;
  tightknown[0] = false;
  const int shift = static_cast<int>(delta);
  for (int m = 0; m < nrmembers; m++) {
    lp[0][members[m]] += shift;
    boundstarts[members[m]] += shift;
  }
}

void shiftfast(int a, int child, const std::uint32_t *block, const std::uint64_t *blockwords) {
  removearcfast(a, child);
  shiftj = shiftk = -1;
  const int n = nract, mw = maskcount(nrbin);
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
  shiftblock(block, blockwords, nrmembers);
  for (int m = 0; m < nrmembers; m++) shiftoutside[members[m]] = -1;
}

// Node values of the fast search, each kept with the completion time s(x) +
// dur[x] it was computed for. A node value depends on nothing else but the
// cash flow and the rate, which stay the same through a search (the kept
// values are all computed again when the tables are built or the rate's bits
// differ), so a kept value is what nodevalue would compute again, bit for
// bit; between passes only the moved block's start times change.

void keepvalues() {
  for (int x = 0; x < nract; x++) {
    kepttime[x] = lp[0][x] + dur[x];
    keptvalue[x] = nodevalue(x);
  }
  keptrate = rate;
}

GPR_INLINE double nodevaluefast(int x) {
  const int time = lp[0][x] + dur[x];
  if (time != kepttime[x]) {
    kepttime[x] = time;
    keptvalue[x] = nodevalue(x);
  }
  return keptvalue[x];
}

// Where the next pass may start instead of at the root. A pass that moved a
// block B (the subtree of child, which its tree parent a rejected) and the
// next pass go step for step alike up to the first moment T at which the
// next one finds something changed: the shift step changed the values only
// in B, and the arcs only at a (child, which a reaches at the moment it
// entered child), inside B, and at the activity k outside that B now hangs
// from (a new tree parent j in B, which k's enumeration of its parents
// reaches at the moment it gets past the parents below j). Until T no
// activity of B is entered, so T is the earlier of the two moments; where k
// was not entered by a's, or still had its parents to enumerate, it is a's.
// The next pass takes up the previous one at T: the stack and the activity
// on top as they were then (the stack is the frames the entries pushed), the
// activities entered before T visited, and the subtree rows as they were
// then, which the journal gives back. Every enumeration on the stack goes on
// by the tree rows as they are now, after the activity above it (at k's
// moment k's from j): a frame may come from a pass several shift steps ago.
struct resumepoint {
  bool valid = false;
  std::uint64_t since = 0;  // derivals when it was made
  int root = -1;
  frame top;       // the activity on top at T
  int entries;     // activities entered before T
  int journalled;  // the journal's length at T
  int journalend;  // and at the end of the pass
  int from;        // where the enumeration of the activity on top goes on
} resume;

// A journal record: the level (with mergedflag for a union, else an entry),
// the number of words, the words in use before (pairs of 32-bit halves), the
// words themselves before (index and content), and the record's length.
constexpr std::uint32_t mergedflag = 0x80000000u;

// Takes the subtree rows back to what the pass would have left in them at
// the moment the journal had `length` words and `entries` entries, the
// later records undone last to first: a level that the pass had reached by
// then gets back its row as it was; one that it reached only later keeps
// what it holds now, as a pass from the root would find it there.
void undojournal(int length, int entries, int journalled, int mw) {
  for (int at = journalled; at > length;) {
    at -= static_cast<int>(journal[at - 1]);
    const std::uint32_t *J = journal + at;
    const int L = static_cast<int>(J[0] & ~mergedflag), count = static_cast<int>(J[1]);
    if (levelfirstof[L] != passid || levelfirst[L] >= entries) {
      levelfirstof[L] = 0;
      continue;
    }
    std::uint32_t *row = subtree[L];
    std::uint64_t *used = levelwords[L];
    for (int m = 0; m < mw; m++) {
      if (!(J[0] & mergedflag))
        for (std::uint64_t u = used[m]; u; u &= u - 1) row[m * 64 + __builtin_ctzll(u)] = 0;
      used[m] = static_cast<std::uint64_t>(J[2 + 2 * m]) | static_cast<std::uint64_t>(J[3 + 2 * m]) << 32;
    }
    const std::uint32_t *pairs = J + 2 + 2 * mw;
    for (int c = 0; c < count; c++) row[pairs[2 * c]] = pairs[2 * c + 1];
    levelsince[L] = derivals;
  }
}

// Sets the enumeration of frame f (its activity, in its stage) to the
// activities from `from` on, by the rows as they are now.
void enumeratefrom(frame &f, int from) {
  const std::uint32_t *row = f.stage == 0 ? tree[f.node] : treeparents[f.node];
  const std::uint64_t *mask = f.stage == 0 ? childwords[f.node] : parentwords[f.node];
  if (from >= 32 * nrbin) {
    f.word = 0;
    f.maskword = maskcount(nrbin) - 1;
    f.bitsleft = 0;
    f.maskleft = 0;
    return;
  }
  f.word = from >> 5;
  f.maskword = f.word >> 6;
  f.bitsleft = row[f.word] & (~0u << (from & 31));
  const int bit = f.word & 63;
  f.maskleft = bit == 63 ? 0 : mask[f.maskword] & (~std::uint64_t{0} << (bit + 1));
}

// Fills in the resume point r after a shift step that took the arc a->child
// away (a is the activity on top, with the frame fa, child entry
// childentry) and added j->k: T, the stack's top then and what came before;
// the pass made entries entries and a journal of journalled words (or
// records). The same for both forms of the search, with their frames F:
// levelof(e) is the level of entry e, atend(e) the frame of entry e's
// activity at its end.
template <typename F, typename P, typename LevelOf, typename AtEnd>
void fillresume(P &r, const F *frames, const F &fa, int child, int childentry, int entries, int journalled, int root,
                LevelOf levelof, AtEnd atend) {
  r.valid = false;
  const int j = shiftj, k = shiftk;
  if (k < 0) return;
  r.top = frames[childentry];
  r.from = child + 1;
  r.entries = childentry;
  r.journalled = journalat[childentry];
  if (testbit(visited, k)) {
    const int ek = entryof[k];
    // Is k on the stack, and which activity of its enumeration is the last taken?
    int passed = -1, kstage = 0;
    bool onstack = false;
    for (const F *f = &fa;; f = &frames[f->entry]) {
      if (f->node == k) {
        kstage = f->stage;
        onstack = true;
        break;
      }
      passed = f->node;
      if (f->entry == 0) break;  // the root
    }
    if (onstack && kstage == 0) {
      // k has yet to enumerate its parents.
    } else if (onstack && passed == -1) {
      return;  // k is a itself, which enumerates its children: cannot be
    } else if (onstack && j > passed) {
      // k learns of j when the stack is set up again.
    } else {
      // k's moment: before the first of its parents above j that it entered, or at its end.
      int next = -1;
      for (int e = ek + 1; e < entries && next < 0; e++)
        if (frames[e].entry == ek && frames[e].stage == 1 && entered[e] > j) next = e;
      if (next >= 0) {
        r.top = frames[next];
        r.entries = next;
        r.journalled = journalat[next];
      } else {
        if (onstack) return;  // k on the stack has entered the activity above it
        r.top = atend(ek);
        int end = ek + 1;
        while (end < entries && levelof(end) > r.top.level) end++;
        r.entries = end;
        r.journalled = finishedat[ek];
      }
      r.top.stage = 1;
      r.from = j;
    }
  }
  r.valid = true;
  r.since = derivals;
  r.root = root;
  r.journalend = journalled;
}

void makeresume(const frame &fa, int child, int childentry, int entries, int journalled, int root) {
  auto levelof = [](int e) { return static_cast<int>(journal[journalat[e]]); };
  auto atend = [&](int e) { return frame{finished[e], 0, 0, entered[e], levelof(e), e, 1, 0, 0}; };
  fillresume(resume, pushed, fa, child, childentry, entries, journalled, root, levelof, atend);
}

// One pass of the fast search from activity root, the same steps as
// rsearchref in the same order with a stack of its own instead of the
// recursion: the values are summed in the same order, the levels and rows
// go through the same states, and a pass that moves a block ends at once.
// The activity on top is held in local variables. With resumed the pass
// takes up the previous one where the resume point says.
//
// Its tree children are visited in ascending order, then its tree parents,
// each found through the words of its row that hold an arc. A tree row
// changes only in a shift step, after which the pass ends, so a word may be
// taken before its bits are visited (a pass taken up sets the enumerations
// on its stack again from the rows).
double searchpass(int root, bool resumed) {
  const int words = nrbin, mw = maskcount(words);
  // The tables in local names, which stores into rows cannot change, and the
  // level in a local variable, given back to level whenever the pass ends.
  std::uint32_t *const *const treerows = tree, *const *const parentrows = treeparents;
  std::uint32_t *const *const subrows = subtree;
  std::uint32_t *const seen = visited;
  std::uint64_t *const childbase = childwords.base, *const parentbase = parentwords.base,
                       *const levelbase = levelwords.base;
  const std::size_t maskstride = childwords.stride;
  auto childmasks = [=](int x) { return childbase + static_cast<std::size_t>(x) * maskstride; };
  auto parentmasks = [=](int x) { return parentbase + static_cast<std::size_t>(x) * maskstride; };
  auto levelmasks = [=](int x) { return levelbase + static_cast<std::size_t>(x) * maskstride; };
  int *const order = entered, *const orderat = journalat, *const first = levelfirst;
  std::uint32_t *const log = journal;
  std::uint64_t *const since = levelsince, *const firstof = levelfirstof;
  const std::uint64_t built = derivals, thispass = resumed ? passid : ++passid;
  int lev = level;
  double value;
  std::uint64_t maskleft;
  std::uint32_t bitsleft;
  int node, L, entry, stage, maskword, word;
  const std::uint32_t *arcs;
  const std::uint64_t *arcwords;
  int entries = 0, journalused = 0;
  auto enter = [&](int a) GPR_INLINE_LAMBDA {
    L = ++lev;
    std::uint32_t *row = subrows[L];
    std::uint64_t *used = levelmasks(L);
    entry = entries++;
    order[entry] = a;
    entryof[a] = entry;
    if (firstof[L] != thispass) {
      firstof[L] = thispass;
      first[L] = entry;
    }
    orderat[entry] = journalused;
    std::uint32_t *J = log + journalused;
    std::uint32_t *pairs = J + 2 + 2 * mw;
    int count = 0;
    J[0] = static_cast<std::uint32_t>(L);
    if (since[L] != built) {
      for (int w = 0; w < words; w++) {
        pairs[2 * count] = static_cast<std::uint32_t>(w);
        pairs[2 * count + 1] = row[w];
        count++;
        row[w] = 0;
      }
      for (int m = 0; m < mw; m++) {
        const int left = words - 64 * m;
        const std::uint64_t all = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
        J[2 + 2 * m] = static_cast<std::uint32_t>(all);
        J[3 + 2 * m] = static_cast<std::uint32_t>(all >> 32);
        used[m] = 0;
      }
      since[L] = built;
    } else {
      for (int m = 0; m < mw; m++) {
        J[2 + 2 * m] = static_cast<std::uint32_t>(used[m]);
        J[3 + 2 * m] = static_cast<std::uint32_t>(used[m] >> 32);
        for (std::uint64_t u = used[m]; u; u &= u - 1) {
          const int w = m * 64 + __builtin_ctzll(u);
          pairs[2 * count] = static_cast<std::uint32_t>(w);
          pairs[2 * count + 1] = row[w];
          count++;
          row[w] = 0;
        }
        used[m] = 0;
      }
    }
    J[1] = static_cast<std::uint32_t>(count);
    journalused += 3 + 2 * mw + 2 * count;
    log[journalused - 1] = static_cast<std::uint32_t>(3 + 2 * mw + 2 * count);
    setbit(row, a);
    setword(used, a >> 5);
    setbit(seen, a);
    value = nodevaluefast(a);
    node = a;
    stage = 0;
    arcs = treerows[a];
    arcwords = childmasks(a);
    maskword = 0;
    maskleft = arcwords[0];
    bitsleft = 0;
    word = 0;
  };
  auto load = [&](const frame &f) GPR_INLINE_LAMBDA {
    value = f.value;
    maskleft = f.maskleft;
    bitsleft = f.bitsleft;
    node = f.node;
    L = f.level;
    entry = f.entry;
    stage = f.stage;
    maskword = f.maskword;
    word = f.word;
    arcs = stage == 0 ? treerows[node] : parentrows[node];
    arcwords = stage == 0 ? childmasks(node) : parentmasks(node);
  };
  if (resumed) {
    const resumepoint &r = resume;
    undojournal(r.journalled, r.entries, r.journalend, mw);
    journalused = r.journalled;
    entries = r.entries;
    for (int e = 0; e < entries; e++) setbit(seen, order[e]);
    // The stack is the frames the entries pushed, from the activity on top
    // down; each enumeration goes on after the activity above it by the rows
    // as they are now, since a frame may come from a pass before several
    // shift steps.
    frame topframe = r.top;
    enumeratefrom(topframe, r.from);
    for (int e = r.top.entry, above = r.top.node; e > 0;) {
      frame &f = pushed[e];
      enumeratefrom(f, above + 1);
      above = f.node;
      e = f.entry;
    }
    load(topframe);
    lev = L;
  } else {
    enter(root);
  }
  for (;;) {
    int next = -1;
    for (;;) {
      if (bitsleft) {
        const int i = word * 32 + __builtin_ctz(bitsleft);
        bitsleft &= bitsleft - 1;
        if (testbit(seen, i)) continue;
        next = i;
        break;
      }
      if (maskleft) {
        word = maskword * 64 + __builtin_ctzll(maskleft);
        maskleft &= maskleft - 1;
        bitsleft = arcs[word];
        continue;
      }
      if (++maskword < mw) {
        maskleft = arcwords[maskword];
        continue;
      }
      if (stage != 0) break;
      stage = 1;
      arcs = parentrows[node];
      arcwords = parentmasks(node);
      maskword = 0;
      maskleft = arcwords[0];
    }
    if (next >= 0) {
      pushed[entries] = frame{value, maskleft, bitsleft, node, L, entry, stage, maskword, word};
      enter(next);
      continue;
    }
    if (entry == 0) {
      level = lev;
      return value;
    }
    const double v = value;
    const int child = node, childentry = entry;
    finished[childentry] = v;
    finishedat[childentry] = journalused;
    load(pushed[childentry]);
    if (stage == 0 ? v < -tolerance : restarted) {
      level = lev;
      if (restarted) return restartnpv;
      shiftfast(node, child, subrows[L + 1], levelmasks(L + 1));
      restarted = true;
      // Where the next pass may take this one up.
      makeresume(pushed[childentry], child, childentry, entries, journalused, root);
      return restartnpv;
    }
    value += v;
    lev--;
    {
      // The union, journalled: the words in use before and the words it changes.
      std::uint32_t *into = subrows[L];
      const std::uint32_t *from = subrows[L + 1];
      std::uint64_t *intowords = levelmasks(L);
      const std::uint64_t *fromwords = levelmasks(L + 1);
      std::uint32_t *J = log + journalused;
      std::uint32_t *pairs = J + 2 + 2 * mw;
      int count = 0;
      J[0] = static_cast<std::uint32_t>(L) | mergedflag;
      for (int m = 0; m < mw; m++) {
        J[2 + 2 * m] = static_cast<std::uint32_t>(intowords[m]);
        J[3 + 2 * m] = static_cast<std::uint32_t>(intowords[m] >> 32);
        std::uint64_t u = fromwords[m];
        intowords[m] |= u;
        for (; u; u &= u - 1) {
          const int w = m * 64 + __builtin_ctzll(u);
          pairs[2 * count] = static_cast<std::uint32_t>(w);
          pairs[2 * count + 1] = into[w];
          count++;
          into[w] |= from[w];
        }
      }
      J[1] = static_cast<std::uint32_t>(count);
      journalused += 3 + 2 * mw + 2 * count;
      log[journalused - 1] = static_cast<std::uint32_t>(3 + 2 * mw + 2 * count);
    }
  }
}

// ---------------------------------------------------------------- one-word form

// The fast search for networks of at most 64 activities, where every bit-set
// row fits one 64-bit word: the same steps as rsearchref in the same order,
// each row read and written as one word (of its one or two 32-bit words),
// the visited set held in a word of its own and given back to the table when
// the pass ends. A pass that rejects a block moves it with a shift step of
// its own and ends at once, as the reference's does.
//
// Like the general form it takes up the previous pass where that one first
// differs from a pass from the root (see resumepoint): the activities the
// pass entered (entered, entryof), for each entry the frame of the activity
// below it as it was then (wordpushed), its level and, once it is done, its
// subtree's value (finished), and a journal of every write to a level's row
// (the level and the word before) give back the state at that moment.
struct wordframe {
  double value;
  std::uint64_t rest;  // the tree children (stage 0) or parents (stage 1) still to take up
  int node, stage, level, entry;
};
wordframe *wordpushed;
int *wordlevel;          // per entry: its level
std::uint64_t *wordgot;  // per entry: the activities entered up to it
int *wordjournallevel;   // per journal record: the level written
std::uint64_t *wordjournalold;  // and its row before
// The kept slacks of the general form do not follow the one-word form's
// shift steps: they are dropped before the general form's next pass.
bool slacksstale = false;
// Nor does its knowledge of the subtree rows in use (levelsince) follow the
// rows the one-word form writes.
bool wordrowswritten = false;

struct wordresumepoint {
  bool valid = false;
  std::uint64_t since = 0;  // derivals when it was made
  int root = -1;
  wordframe top;   // the activity on top at the moment the next pass takes up
  int entries;     // activities entered before it
  int journalled;  // the journal's length then
  int journalend;  // and at the end of the pass
  int from;        // where the enumeration of the activity on top goes on
} wordresume;

inline std::uint64_t loadword(const std::uint32_t *row, int words) {
  return words > 1 ? static_cast<std::uint64_t>(row[0]) | static_cast<std::uint64_t>(row[1]) << 32 : row[0];
}
inline void storeword(std::uint32_t *row, int words, std::uint64_t bits) {
  row[0] = static_cast<std::uint32_t>(bits);
  if (words > 1) row[1] = static_cast<std::uint32_t>(bits >> 32);
}
// The activities from `from` on of a row.
inline std::uint64_t wordfrom(std::uint64_t bits, int from) { return from >= 64 ? 0 : bits & (~std::uint64_t{0} << from); }

// The smallest s(k) - row[k] over the activities k < n outside the block
// (out[k] = -1; 0 for a member), INT_MAX where there is none, in 32 bits.
// The differences wrap (as unsigned numbers) and are checked, not trusted:
// the result is false when one left the 32-bit range.
// Only the activities outside count, the wrap of a difference too; the loop
// runs over the rows' padding to the next multiple of the form's vector
// lanes as well (4, 8 or 16), where out is 0 up to the next multiple of 16.
// Built for the instruction sets of the closure's forms, the one the closure
// takes running (all give the same results).
GPR_INLINE bool lowestbody(const int *__restrict s, const int *__restrict row, const int *__restrict out, int n,
                           int *lowest, int lanes) {
  int lo = INT_MAX;
  unsigned wrap = 0;
  const int width = (n + lanes - 1) / lanes * lanes;
  for (int k = 0; k < width; k++) {
    unsigned a = static_cast<unsigned>(s[k]), r = static_cast<unsigned>(row[k]);
    unsigned o = static_cast<unsigned>(out[k]);
    unsigned d = a - r;
    wrap |= (a ^ r) & (a ^ d) & o;
    int v = static_cast<int>((d & o) | (0x7fffffffu & ~o));
    lo = v < lo ? v : lo;
  }
  *lowest = lo;
  return (wrap >> 31) == 0;
}

// The first activity k < n outside the block with s(k) - row[k] = target
// (the differences wrapping as in lowestbody), -1 where there is none; in
// the vector forms a block of the form's lanes at a time, over the padding
// of the last block too, where out is 0.
int firstbaseline(const int *s, const int *row, const int *out, int n, unsigned target) {
  for (int k = 0; k < n; k++)
    if (out[k] && static_cast<unsigned>(s[k]) - static_cast<unsigned>(row[k]) == target) return k;
  return -1;
}

using lowestform = bool (*)(const int *, const int *, const int *, int, int *);
using firstform = int (*)(const int *, const int *, const int *, int, unsigned);
bool lowestbaseline(const int *s, const int *row, const int *out, int n, int *lowest) {
  return lowestbody(s, row, out, n, lowest, 4);
}
#if GPR_ISA_FORMS
GPR_TARGET_AVX2 bool lowestavx2(const int *s, const int *row, const int *out, int n, int *lowest) {
  return lowestbody(s, row, out, n, lowest, 8);
}
GPR_TARGET_AVX512 bool lowestavx512(const int *s, const int *row, const int *out, int n, int *lowest) {
  return lowestbody(s, row, out, n, lowest, 16);
}
GPR_TARGET_AVX2 int firstavx2(const int *s, const int *row, const int *out, int n, unsigned target) {
  const __m256i want = _mm256_set1_epi32(static_cast<int>(target));
  for (int k = 0; k < n; k += 8) {
    const __m256i d = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + k)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + k)));
    const __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi32(d, want),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out + k)));
    const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(hit));
    if (bits) return k + __builtin_ctz(static_cast<unsigned>(bits));
  }
  return -1;
}
GPR_TARGET_AVX512 int firstavx512(const int *s, const int *row, const int *out, int n, unsigned target) {
  const __m512i want = _mm512_set1_epi32(static_cast<int>(target));
  for (int k = 0; k < n; k += 16) {
    const __m512i d = _mm512_sub_epi32(_mm512_loadu_si512(s + k), _mm512_loadu_si512(row + k));
    const __m512i o = _mm512_loadu_si512(out + k);
    const unsigned bits = _mm512_mask_cmpeq_epi32_mask(_mm512_test_epi32_mask(o, o), d, want);
    if (bits) return k + __builtin_ctz(bits);
  }
  return -1;
}
#endif
struct rowscan {
  lowestform lowest;
  firstform first;
};
rowscan scanof(int form) {
#if GPR_ISA_FORMS
  if (form == closureavx512 && closureformsupported(form)) return {lowestavx512, firstavx512};
  if (form == closureavx2 && closureformsupported(form)) return {lowestavx2, firstavx2};
#endif
  (void)form;
  return {lowestbaseline, firstbaseline};
}

// The shift step of the one-word form, the reference's scan made row by row:
// for each member j (the end dummy excluded) in ascending order the smallest
// slack s(k) - s(j) - lp[j][k] to an activity k outside the block, the first
// row with the smallest slack below INT_MAX winning, then in that row its
// first k with that slack; the arc a->child gives way to j->k, and the block
// moves later by the slack.
void shiftword(int a, int child, std::uint64_t block) {
  const rowscan scan = scanof(wordscanform);
  const lowestform lowestoutside = scan.lowest;
  const firstform firstwithslack = scan.first;
  removearcfast(a, child);
  shiftj = shiftk = -1;
  const int n = nract;
  int *s = lp[0];
  int *out = shiftoutside;
  for (std::uint64_t m = block; m; m &= m - 1) out[__builtin_ctzll(m)] = 0;
  const std::uint64_t candidates = n - 1 >= 64 ? block : block & ((std::uint64_t{1} << (n - 1)) - 1);
  long long best = INT_MAX;
  int bj = -1, bestlo = 0;
  bool bestexact = false;
  for (std::uint64_t m = candidates; m; m &= m - 1) {
    const int j = __builtin_ctzll(m);
    const int *row = lp[j];
    int lo;
    long long low;
    const bool exact = lowestoutside(s, row, out, n, &lo) && lo != INT_MAX;
    if (exact) {
      low = static_cast<long long>(lo) - s[j];
    } else {
      low = LLONG_MAX;
      for (int k = 0; k < n; k++)
        if (out[k]) {
          const long long slack = static_cast<long long>(s[k]) - s[j] - row[k];
          low = slack < low ? slack : low;
        }
    }
    if (low < best) {
      best = low;
      bj = j;
      bestlo = lo;
      bestexact = exact;
    }
  }
  int bk = -1;
  if (bj >= 0) {
    const int *row = lp[bj];
    if (bestexact) {
      // The row's differences stay inside 32 bits.
      bk = firstwithslack(s, row, out, n, static_cast<unsigned>(bestlo));
    } else {
      bk = 0;
      while (!(out[bk] && static_cast<long long>(s[bk]) - s[bj] - row[bk] == best)) bk++;
    }
  }
  for (std::uint64_t m = block; m; m &= m - 1) out[__builtin_ctzll(m)] = -1;
  if (bj < 0) return;  // a rejected block always has a member with a cash flow
  addarcfast(bj, bk);
  shiftj = bj;
  shiftk = bk;
  slacksstale = true;
  if (best != 0)
    for (std::uint64_t m = block; m; m &= m - 1) {
      const int x = __builtin_ctzll(m);
      s[x] += static_cast<int>(best);
      boundstarts[x] += static_cast<int>(best);
    }
}

// The resume point of the one-word form (see fillresume).
void makewordresume(const wordframe &fa, int child, int childentry, int entries, int journalled, int root) {
  auto levelof = [](int e) { return wordlevel[e]; };
  auto atend = [](int e) { return wordframe{finished[e], 0, entered[e], 1, wordlevel[e], e}; };
  fillresume(wordresume, wordpushed, fa, child, childentry, entries, journalled, root, levelof, atend);
}

// The pass for bit-set rows of W words (1 or 2), the subtree rows of the
// levels read and written where they are, in the tables.
template <int W>
double searchpasswords(int root, bool resumed) {
  constexpr int words = W;
  std::uint32_t *const *const treerows = tree, *const *const parentrows = treeparents;
  std::uint32_t *const *const subrows = subtree;
  auto getrow = [=](int L) GPR_INLINE_LAMBDA { return loadword(subrows[L], words); };
  auto setrow = [=](int L, std::uint64_t bits) GPR_INLINE_LAMBDA { storeword(subrows[L], words, bits); };
  wordframe *const pushedframes = wordpushed;
  int *const order = entered, *const orderat = journalat, *const levelof = wordlevel;
  int *const jlevel = wordjournallevel;
  std::uint64_t *const jold = wordjournalold;
  std::uint64_t *const firstof = levelfirstof;
  int *const first = levelfirst;
  const std::uint64_t thispass = resumed ? passid : ++passid;
  const int base = level;
  int lev = base, entries = 0, jused = 0;
  std::uint64_t seen = loadword(visited, words), got = 0;
  std::uint64_t *const gotat = wordgot;
  double value;
  std::uint64_t rest;
  int node, stage, entry;
  auto enter = [&](int a) GPR_INLINE_LAMBDA {
    lev++;
    entry = entries++;
    order[entry] = a;
    entryof[a] = entry;
    levelof[entry] = lev;
    got |= std::uint64_t{1} << a;
    gotat[entry] = got;
    orderat[entry] = jused;
    if (firstof[lev] != thispass) {
      firstof[lev] = thispass;
      first[lev] = entry;
    }
    jlevel[jused] = lev;
    jold[jused++] = getrow(lev);
    setrow(lev, std::uint64_t{1} << a);
    seen |= std::uint64_t{1} << a;
    value = nodevaluefast(a);
    rest = loadword(treerows[a], words);
    node = a;
    stage = 0;
  };
  // The visited set and the level back into the tables; the general form's
  // knowledge of the subtree rows (levelsince) no longer holds.
  auto giveback = [&]() GPR_INLINE_LAMBDA {
    wordrowswritten = true;
    storeword(visited, words, seen);
    level = lev;
  };
  if (resumed) {
    const wordresumepoint &r = wordresume;
    // The rows back to what they were at the moment the pass takes up: a
    // level reached by then gets back its row as it was, one reached only
    // later keeps what it holds now, as a pass from the root would find it.
    entries = r.entries;
    for (int at = r.journalend; at > r.journalled;) {
      const int L = jlevel[--at];
      const bool reached = firstof[L] == thispass && first[L] < entries;
      if (reached) setrow(L, jold[at]);
      firstof[L] = reached ? firstof[L] : 0;
    }
    jused = r.journalled;
    if (entries > 0) {
      got = gotat[entries - 1];
      seen |= got;
    }
    // The stack: the frames the entries pushed, each enumeration going on
    // after the activity above it by the rows as they are now.
    for (int e = r.top.entry, above = r.top.node; e > 0;) {
      wordframe &f = pushedframes[e];
      f.rest = wordfrom(loadword(f.stage == 0 ? treerows[f.node] : parentrows[f.node], words), above + 1);
      above = f.node;
      e = f.entry;
    }
    value = r.top.value;
    node = r.top.node;
    stage = r.top.stage;
    entry = r.top.entry;
    lev = r.top.level;
    rest = wordfrom(loadword(stage == 0 ? treerows[node] : parentrows[node], words), r.from);
  } else {
    enter(root);
  }
  for (;;) {
    rest &= ~seen;
    if (rest) {
      const int i = __builtin_ctzll(rest);
      rest &= rest - 1;
      pushedframes[entries] = wordframe{value, rest, node, stage, lev, entry};
      enter(i);
      continue;
    }
    if (stage == 0) {
      stage = 1;
      rest = loadword(parentrows[node], words);
      continue;
    }
    if (entry == 0) {
      giveback();
      return value;
    }
    const double v = value;
    const int child = node, childentry = entry;
    finished[childentry] = v;
    finishedat[childentry] = jused;
    const wordframe &f = pushedframes[childentry];
    value = f.value;
    rest = f.rest;
    node = f.node;
    stage = f.stage;
    entry = f.entry;
    if (stage == 0 && v < -tolerance) {
      // lev is the child's level, which the reference leaves as it is.
      giveback();
      shiftword(node, child, getrow(lev));
      restarted = true;
      makewordresume(f, child, childentry, entries, jused, root);
      return restartnpv;
    }
    value += v;
    lev--;
    jlevel[jused] = lev;
    const std::uint64_t into = getrow(lev);
    jold[jused++] = into;
    setrow(lev, into | getrow(lev + 1));
  }
}

double searchpassword(int root, bool resumed) {
  return nrbin > 1 ? searchpasswords<2>(root, resumed) : searchpasswords<1>(root, resumed);
}

}  // namespace

bool wordsearch = true;
int wordscanform = closurebestform();

double finalnpv() {
  const bool kept = !refforms && derived && derivedact == nract && keptsince == derivals &&
                    std::memcmp(&keptrate, &rate, sizeof rate) == 0;
  double sum = 0.0;
  for (int i = nract - 1; i >= 1; i--) sum += kept ? nodevaluefast(i) : nodevalue(i);
  return sum;
}

void resetfastsearch() { derived = false; }

namespace {

// Lays the fast search's tables out from `at` (or only counts their bytes
// where at is null), each on a 64-byte boundary.
std::size_t searchtables(char *at, std::size_t rows, int words) {
  const std::size_t mw = static_cast<std::size_t>(maskcount(words));
  // An entry and a union per activity, each at most one record of all words.
  const std::size_t journalwords = 2 * rows * (3 + 2 * mw + 2 * static_cast<std::size_t>(words));
  std::size_t used = 0;
  auto take = [&](auto *&table, std::size_t count) {
    using T = std::remove_reference_t<decltype(*table)>;
    if (at) table = reinterpret_cast<T *>(at + used);
    used += (count * sizeof(T) + 63) / 64 * 64;
  };
  take(childwords.base, rows * mw);
  take(parentwords.base, rows * mw);
  take(levelwords.base, rows * mw);
  take(tightrow.base, rows * static_cast<std::size_t>(words));
  take(slackbound, rows);
  take(tightknown, rows);
  take(positivebound, rows);
  take(boundstarts, rows);
  take(members, rows);
  take(lowinside, rows);
  take(lowoutside, rows);
  take(scanned, rows);
  take(candidatelow, rows);
  take(blockword, rows);
  take(blockbits, rows);
  take(byorder, rows);
  take(keptvalue, rows);
  take(kepttime, rows);
  take(levelsince, rows);
  take(entered, rows);
  take(journalat, rows + 1);
  take(journal, journalwords);
  take(levelfirst, rows);
  take(levelfirstof, rows);
  take(pushed, rows);
  take(finished, rows);
  take(finishedat, rows);
  take(entryof, rows);
  take(wordpushed, rows);
  take(wordlevel, rows);
  take(wordgot, rows);
  take(wordjournallevel, 2 * rows);
  take(wordjournalold, 2 * rows);
  if (at) {
    childwords.stride = parentwords.stride = levelwords.stride = mw;
    tightrow.stride = static_cast<std::size_t>(words);
  }
  return used;
}

}  // namespace

std::size_t searchtablebytes(std::size_t rows, int words) { return searchtables(nullptr, rows, words); }

void placesearchtables(char *at, std::size_t rows, int words) {
  searchtables(at, rows, words);
  resetfastsearch();
  resume.valid = wordresume.valid = false;
}

// A pass takes up the previous one where that one left a resume point, the
// tables are as it left them (lp[0] is checked; the search was not set up
// anew) and the pass starts as the previous one did.
double rsearchfast(int a) {
  const std::uint64_t before = derivals;
  const bool samestarts = derived && derivedact == nract && derivedbins == nrbin &&
                          std::memcmp(boundstarts, lp[0], sizeof(int) * static_cast<std::size_t>(nract)) == 0;
  preparefast(samestarts);
  if (wordsearch && nract <= 64) {
    const bool resumed = wordresume.valid && samestarts && wordresume.since == before && derivals == before &&
                         wordresume.root == a && level == 0;
    wordresume.valid = resume.valid = false;
    return searchpassword(a, resumed);
  }
  if (slacksstale) {
    forgetslacks();
    slacksstale = false;
  }
  if (wordrowswritten) {
    for (int L = 0; L <= densemaxact + 1; L++) levelsince[L] = 0;
    wordrowswritten = false;
  }
  const bool resumed = resume.valid && samestarts && resume.since == before && derivals == before &&
                       resume.root == a && level == 0;
  resume.valid = wordresume.valid = false;
  return searchpass(a, resumed);
}

}  // namespace gpr
