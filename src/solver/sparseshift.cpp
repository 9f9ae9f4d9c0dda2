// The sparse shift step. With every arc's slack s(b) - s(a) - d(a, b) taken
// as its weight, the slack s(k) - s(j) - lp[j][k] of the dense shift step is
// the shortest path from j to k. The block's smallest slack, its smallest
// member j that attains it and then j's smallest outsider k follow from the
// keys (path length, member it starts from) of the outsiders, compared in
// that order, each the smallest over all paths from the members (the end
// dummy excluded): the smallest key is the dense step's (slack, j), and k
// the smallest outsider of that key.
//
// Where every weight is 0 or more (the search's start times meet every arc)
// the keys of length 0 come from searches over tight arcs, and otherwise
// the smallest key is that of one arc out of the block (settle). The
// earliest starts meet every arc, and a move changes only the slacks of the
// arcs across the block's edge, so those are checked after every move; once
// one is below zero the keys are formed by label correction over all arcs
// instead, which needs only that no cycle has negative weight (none has: the
// network has no positive cycle).
#include <algorithm>
#include <climits>
#include <cstring>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

long long negativeslacks = 0;
int shiftmember = -1;
bool startsmeetarcs = true;

namespace {

struct key {
  long long d;
  int src;
  bool operator<(const key &o) const { return d != o.d ? d < o.d : src < o.src; }
  bool operator==(const key &o) const { return d == o.d && src == o.src; }
};


// Per activity the stamp of the labels it was last labelled with, and its
// label, in one record.
struct mark {
  std::uint64_t label;
  key lab;
};
std::vector<mark> marks;
std::uint64_t labelstamp = 0;
// The labels of length 0 of settle's searches over tight arcs, a stamp per
// activity alone: those searches only ask whether an activity is labelled,
// and a table of a byte per activity stays in the processor's caches where
// the marks do not (it is emptied once every 255 searches, as its stamps
// come round again). Where no outsider is reached, the labels go into the
// marks with the member each search started from (searchfrom: where each
// search's part of the queue begins, with its member there).
std::vector<std::uint8_t> zerolabel;
std::uint8_t zerostamp = 0;
std::vector<int> searchfrom;
std::vector<int> fifo, reached;
std::vector<char> onfifo;

// The block is a stretch of the pass's order of entry, entries blockfirst
// to blockfirst + blocksize: a member is an activity whose entry lies there
// (entryof keeps the places of activities the pass dropped, so the entry
// there must be its own).
int blockfirst = 0, blocksize = 0;
bool inblock(int x) {
  const int e = entryof[x];
  return static_cast<unsigned>(e - blockfirst) < static_cast<unsigned>(blocksize) && entered[e] == x;
}
bool labelled(int x) { return marks[x].label == labelstamp; }
void setlabel(int x, key k) {
  sparsework.searched++;
  marks[x].lab = k;
  marks[x].label = labelstamp;
}
long long slack(int a, const sparsearc &arc) { return static_cast<long long>(sstart[arc.to]) - sstart[a] - arc.len; }

}  // namespace

// A bit per arc of outarcs (tightout) and of inarcs (tightin): set where the
// arc's slack is 0 at the search's start times. The searches below follow
// tight arcs alone, and most arcs are not: with these marks they pass over
// a word of an activity's arcs at a time instead of forming every slack.
// A move changes the slacks of the arcs across its block's edge only, and
// shiftsparse sets their marks right.
std::vector<std::uint64_t> tightout, tightin;

namespace {

void marktight(std::uint64_t *bits, int x, bool on) {
  const std::uint64_t bit = std::uint64_t{1} << (x & 63);
  if (on)
    bits[x >> 6] |= bit;
  else
    bits[x >> 6] &= ~bit;
}

// The first marked arc at or after x and before last, or last.
inline int nexttight(const std::uint64_t *bits, int x, int last) {
  while (x < last) {
    const std::uint64_t w = bits[x >> 6] >> (x & 63);
    if (w) return std::min(last, x + __builtin_ctzll(w));
    x = (x | 63) + 1;
  }
  return last;
}

// Where the arc from i to j lies in i's arcs out (outindex) or in j's arcs
// in (inindex): both lists are sorted by the other end.
int outindex(int i, int j) {
  const sparsearc *first = &outarcs[outstart[i]], *last = &outarcs[outstart[i + 1]];
  return static_cast<int>(
      std::lower_bound(first, last, j, [](const sparsearc &a, int head) { return a.to < head; }) - outarcs.data());
}
int inindex(int i, int j) {
  const sparsearc *first = &inarcs[instart[j]], *last = &inarcs[instart[j + 1]];
  return static_cast<int>(
      std::lower_bound(first, last, i, [](const sparsearc &a, int tail) { return a.to < tail; }) - inarcs.data());
}

bool marked(const std::uint64_t *bits, int x) { return (bits[x >> 6] >> (x & 63)) & 1; }

// The heads of each activity's tight arcs out, where there are no more than
// slotheads of them (count -1: more, and the marks and arcs give them): a
// search over tight arcs then reads one slot per activity, a cache line,
// instead of its marks and the arcs they point at, which lie far apart in
// the arc lists. (With 7 heads, a seventh of the activities of the networks
// of 30 lags per activity of the benchmarks had more at their earliest
// starts, and the passes took a quarter longer.) In no particular order:
// each search takes the smallest of what it finds.
constexpr int slotheads = 15;
struct headslot {
  int count, head[slotheads];
};
std::vector<headslot> slots;

// Forms a's slot from its marks.
void fillslot(int a) {
  headslot &t = slots[a];
  t.count = 0;
  for (int x = nexttight(tightout.data(), outstart[a], outstart[a + 1]), last = outstart[a + 1]; x < last;
       x = nexttight(tightout.data(), x + 1, last)) {
    if (t.count == slotheads) {
      t.count = -1;
      return;
    }
    t.head[t.count++] = outarcs[x].to;
  }
}

// Calls f with the head of every tight arc out of a.
template <class F>
inline void fortightheads(int a, F f) {
  const headslot &t = slots[a];
  if (t.count >= 0) {
    for (int k = 0; k < t.count; k++) f(t.head[k]);
    return;
  }
  const std::uint64_t *tight = tightout.data();
  for (int x = nexttight(tight, outstart[a], outstart[a + 1]), last = outstart[a + 1]; x < last;
       x = nexttight(tight, x + 1, last))
    f(outarcs[x].to);
}

// The marks of the arc from i to j (outarcs[x]), in both tables and in i's
// slot, as its slack is now.
void remark(int i, int x) {
  const int j = outarcs[x].to;
  const bool on = slack(i, outarcs[x]) == 0;
  if (marked(tightout.data(), x) == on) return;
  marktight(tightout.data(), x, on);
  marktight(tightin.data(), inindex(i, j), on);
  headslot &t = slots[i];
  if (on) {
    if (t.count == slotheads)
      t.count = -1;
    else if (t.count >= 0)
      t.head[t.count++] = j;
  } else if (t.count >= 0) {
    int k = 0;
    while (k < t.count && t.head[k] != j) k++;
    if (k < t.count) t.head[k] = t.head[--t.count];
  } else {
    fillslot(i);  // perhaps few enough again
  }
}


std::vector<int> layer, ties;
std::vector<int> atbest;  // settle's arcs of the best slack: tail, index, ...
// A byte per activity, 1 for a member of the block but the end dummy, and
// 8 bytes more at the end for the reads of 8 at a time (settle).
std::vector<std::uint8_t> memberflag;
std::vector<std::uint64_t> tiemark;
std::uint64_t tiestamp = 0;

// The smallest activity that each activity reaches over tight arcs, itself
// included (lowest), kept while the start times stay: a move that shifts
// nothing changes no slack, so the searches of the moves between two shifts
// share it. Valid for x where reach[x].valid is startsversion; formed by
// Tarjan's algorithm over the tight arcs (every member of a strongly
// connected component reaches what the others reach), with the visits of
// one run stamped by visitstamp.
struct reachmark {
  std::uint64_t valid, visit;
  int lowest, index, low, cursor;
};
std::vector<reachmark> reach;
std::vector<int> callstack, compstack;
std::uint64_t visitstamp = 0;

int lowestreached(int x) {
  reachmark *r = reach.data();
  if (r[x].valid == startsversion) return r[x].lowest;
  const int *out = outstart.data();
  const sparsearc *arcs = outarcs.data();
  const std::uint64_t *tight = tightout.data();
  const headslot *slotted = slots.data();
  const std::uint64_t visit = ++visitstamp, valid = startsversion;
  int counter = 0, depth = 0, top = 0;
  auto open = [&](int v) {
    r[v].visit = visit;
    r[v].index = r[v].low = counter++;
    r[v].lowest = v;
    r[v].cursor = slotted[v].count >= 0 ? 0 : out[v];
    callstack[depth++] = v;
    compstack[top++] = v;
  };
  open(x);
  while (depth > 0) {
    const int a = callstack[depth - 1];
    int b = -1;
    if (slotted[a].count >= 0) {
      if (r[a].cursor < slotted[a].count) b = slotted[a].head[r[a].cursor++];
    } else {
      const int c = nexttight(tight, r[a].cursor, out[a + 1]);
      r[a].cursor = c + 1;
      if (c < out[a + 1]) b = arcs[c].to;
    }
    if (b >= 0) {
      if (r[b].valid == valid) {
        r[a].lowest = std::min(r[a].lowest, r[b].lowest);  // a finished component
      } else if (r[b].visit != visit) {
        open(b);
      } else {
        r[a].low = std::min(r[a].low, r[b].index);  // on the component stack
      }
      continue;
    }
    depth--;
    sparsework.searched++;
    if (depth > 0) {
      const int p = callstack[depth - 1];
      r[p].low = std::min(r[p].low, r[a].low);
      r[p].lowest = std::min(r[p].lowest, r[a].lowest);
    }
    if (r[a].low == r[a].index) {
      // a heads a component: what a reached is what every member reaches.
      int v;
      do {
        v = compstack[--top];
        r[v].lowest = r[a].lowest;
        r[v].valid = valid;
      } while (v != a);
    }
  }
  return r[x].lowest;
}

// Dijkstra form: whether it found an outsider. The labels of length 0 come
// first, by a search over the tight arcs (slack 0) from each member in
// ascending order, which labels what it reaches with the smallest member
// that reaches it. Where that reaches an outsider, the first member that
// does and the smallest outsider its search reached are the step's.
// Otherwise every activity labelled is a member, and the keys above 0 are
// those of the arcs out of the block from them, each with its tail's label
// (the arcs of that key, whichever label, in atbest for the marks).
bool settle(const int *members, int nrmembers, key *best, int *bk) {
  const int end = nract - 1;
  // A flag per member, the end dummy left out: the members in ascending
  // order, and the test of membership, from a table small enough to stay in
  // the processor's first cache. Bytes, not bits: the members come in no
  // order, and setting bits of one word one after another would wait on
  // each other. The flags from the lowest to the highest member are emptied
  // again as settle returns.
  int lo = nract, hi = -1;
  std::uint8_t *flag = memberflag.data();
  for (int m = 0; m < nrmembers; m++) {
    const int j = members[m];
    if (j == end) continue;
    flag[j] = 1;
    lo = std::min(lo, j);
    hi = std::max(hi, j);
  }
  struct emptied {
    std::uint8_t *flag;
    int lo, hi;
    ~emptied() {
      if (hi >= lo) std::memset(flag + lo, 0, static_cast<std::size_t>(hi - lo) + 1);
    }
  } emptyafter{flag, lo, hi};
  const bool endin = inblock(end);
  auto member = [&](int x) { return flag[x] != 0 || (x == end && endin); };
  ties.clear();
  atbest.clear();
  bool candidate = false;  // an arc out of the block seen, the best in *best
  // The tables as plain pointers and the stamps as locals, so that the loop
  // below keeps them in registers across the stores it makes.
  int *queue = layer.data();
  int size = 0;
  mark *mk = marks.data();
  const int *start = sstart.data(), *out = outstart.data();
  const sparsearc *arcs = outarcs.data();
  const std::uint64_t stamp = labelstamp;
  if (++zerostamp == 0) {  // the stamps wrapped: none of the old ones may match
    std::fill(zerolabel.begin(), zerolabel.end(), 0);
    zerostamp = 1;
  }
  std::uint8_t *zl = zerolabel.data();
  const std::uint8_t zs = zerostamp;
  searchfrom.clear();
  // The flags 8 at a time, each byte 0 or 1: the lowest bit set gives the
  // next member.
  for (int w = lo; w <= hi; w += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, flag + w, sizeof eight);
    for (; eight; eight &= eight - 1) {
      const int j = w + (__builtin_ctzll(eight) >> 3);
      if (zl[j] == zs) continue;
      zl[j] = zs;
      const int first = size;
      searchfrom.push_back(first);
      queue[size++] = j;
      bool found = false;
      for (int at = first; at < size; at++) {
        const int a = queue[at];
        // The slot of an activity a few places on in the queue, which lies
        // far from this one's: its load overlaps this one's work.
        if (at + 6 < size) __builtin_prefetch(&slots[queue[at + 6]]);
        if (!member(a)) {
          // An outsider: the smallest activity it reaches, where that is an
          // outsider too, is the smallest outsider it leads to, and its arcs
          // are not searched; otherwise the search goes on through them.
          const int low = lowestreached(a);
          const bool settled = !member(low);
          const int k = settled ? low : a;
          if (!found || k < *bk) *bk = k;
          found = true;
          if (settled) continue;
        }
        fortightheads(a, [&](int b) {
          if (zl[b] == zs) return;
          zl[b] = zs;
          queue[size++] = b;
        });
      }
      sparsework.searched += size - first;
      if (found) {
        *best = {0, j};
        return true;
      }
    }
  }
  for (std::size_t s = 0; s < searchfrom.size(); s++) {
    const int last = s + 1 < searchfrom.size() ? searchfrom[s + 1] : size, j = queue[searchfrom[s]];
    for (int at = searchfrom[s]; at < last; at++) {
      mk[queue[at]].lab = key{0, j};
      mk[queue[at]].label = stamp;
    }
  }
  // The arcs out of the block from the activities labelled, by their keys.
  // Only an arc whose slack is no more than the best key's needs a look at
  // its head.
  for (int at = 0; at < size; at++) {
    const int a = queue[at];
    const int src = mk[a].lab.src;
    const long long sa = start[a];
    for (int x = out[a], last = out[a + 1]; x < last; x++) {
      const int b = arcs[x].to;
      const long long weight = start[b] - sa - arcs[x].len;
      if (weight == 0 || (candidate && weight > best->d) || member(b)) continue;
      if (!candidate || weight < best->d) atbest.clear();
      atbest.push_back(a);
      atbest.push_back(x);
      const key k{weight, src};
      if (!candidate || k < *best) {
        candidate = true;
        *best = k;
        ties.clear();
      }
      if (k == *best) ties.push_back(b);
    }
  }
  // No outsider at length 0, so the layer is the block's members but perhaps
  // the end dummy (no start of a search), all of length 0. With no weight
  // below 0, the first outsider on a path is never further than the one it
  // ends at: the smallest key of an outsider is that of one arc out of the
  // block (taken above), or out of the end dummy, whose label is one arc
  // from a member. Every outsider of that key is reached from such an arc's
  // end by a path of weight 0.
  if (endin && !labelled(end)) {
    for (int x = instart[end]; x < instart[end + 1]; x++) {
      const int i = inarcs[x].to;
      if (!labelled(i)) continue;  // outside the block
      const key k{static_cast<long long>(sstart[end]) - sstart[i] - inarcs[x].len, marks[i].lab.src};
      if (!labelled(end) || k < marks[end].lab) {
        setlabel(end, k);
      }
    }
    if (labelled(end))
      for (int x = outstart[end]; x < outstart[end + 1]; x++) {
        const int b = outarcs[x].to;
        if (member(b)) continue;
        const key k{marks[end].lab.d + slack(end, outarcs[x]), marks[end].lab.src};
        if (!candidate || k < *best) {
          candidate = true;
          *best = k;
          ties.clear();
        }
        if (k == *best) ties.push_back(b);
      }
  }
  if (!candidate) return false;
  // The outsiders of the best key, and what paths of weight 0 from them reach
  // outside the block, or through the end dummy where its own key is not
  // smaller.
  tiestamp++;
  std::size_t kept = 0;
  for (int b : ties)
    if (tiemark[b] != tiestamp) {
      tiemark[b] = tiestamp;
      ties[kept++] = b;
    }
  ties.resize(kept);
  *bk = ties.front();
  for (std::size_t at = 0; at < ties.size(); at++) {
    const int a = ties[at];
    if (!member(a) && a < *bk) *bk = a;
    fortightheads(a, [&](int b) {
      if (tiemark[b] == tiestamp) return;
      if (member(b) && (b != end || (labelled(end) && marks[end].lab < *best))) return;
      tiemark[b] = tiestamp;
      ties.push_back(b);
      sparsework.searched++;
    });
  }
  return true;
}

// Label-correcting form, over every arc the members reach.
bool correct(const int *members, int nrmembers, key *best, int *bk) {
  const int n = nract;
  int head = 0, size = 0;
  reached.clear();
  auto push = [&](int x) {
    if (onfifo[x]) return;
    int tail = head + size;
    if (tail > n) tail -= n + 1;
    fifo[tail] = x;
    onfifo[x] = 1;
    size++;
  };
  for (int m = 0; m < nrmembers; m++) {
    const int j = members[m];
    if (j == n - 1) continue;
    setlabel(j, key{0, j});
    push(j);
  }
  while (size > 0) {
    const int a = fifo[head];
    head = head == n ? 0 : head + 1;
    size--;
    onfifo[a] = 0;
    for (int x = outstart[a]; x < outstart[a + 1]; x++) {
      const int b = outarcs[x].to;
      const key k{marks[a].lab.d + slack(a, outarcs[x]), marks[a].lab.src};
      if (labelled(b) && !(k < marks[b].lab)) continue;
      if (!labelled(b) && !inblock(b)) reached.push_back(b);
      setlabel(b, k);
      push(b);
    }
  }
  // The smallest key over the outsiders labelled, the smallest outsider of
  // that key: from the list of those labelled, not a scan of all activities.
  bool found = false;
  for (int x : reached)
    if (!found || marks[x].lab < *best || (marks[x].lab == *best && x < *bk)) {
      found = true;
      *best = marks[x].lab;
      *bk = x;
    }
  return found;
}

// The tight marks of the arcs across the block's edge after a move by best.d
// (the start times moved already). In the Dijkstra form (ahead: a move by a
// slack above 0 from start times that meet every arc) an arc into the block
// can only lose its mark, which it has only where it was tight, and one out
// of it can only gain one where its slack was best.d: those settle kept in
// atbest, from every member but perhaps the end dummy, whose arcs out are
// looked at here. Otherwise every arc across the edge is looked at.
void remarkedge(const int *members, int nrmembers, bool ahead) {
  const int end = nract - 1;
  for (int m = 0; m < nrmembers; m++) {
    const int a = members[m];
    if (ahead) {
      for (int y = nexttight(tightin.data(), instart[a], instart[a + 1]), last = instart[a + 1]; y < last;
           y = nexttight(tightin.data(), y + 1, last)) {
        const int i = inarcs[y].to;
        if (!inblock(i)) remark(i, outindex(i, a));
      }
      if (a != end) continue;
    } else {
      for (int y = instart[a]; y < instart[a + 1]; y++) {
        const int i = inarcs[y].to;
        if (!inblock(i)) remark(i, outindex(i, a));
      }
    }
    for (int x = outstart[a]; x < outstart[a + 1]; x++)
      if (!inblock(outarcs[x].to)) remark(a, x);
  }
  if (ahead)
    for (std::size_t k = 0; k < atbest.size(); k += 2) remark(atbest[k], atbest[k + 1]);
}

}  // namespace

void marktightarcs() {
  const int n = nract, m = outstart[n];
  const std::size_t words = static_cast<std::size_t>(m) / 64 + 1;
  for (std::vector<std::uint64_t> *t : {&tightout, &tightin}) {
    if (t->size() < words) t->resize(std::max(words, outarcs.size() / 64 + 1));
    std::fill(t->begin(), t->begin() + static_cast<std::ptrdiff_t>(words), 0);
  }
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (slots.size() < rows) slots.resize(rows);
  for (int a = 0; a < n; a++) {
    for (int x = outstart[a]; x < outstart[a + 1]; x++)
      if (slack(a, outarcs[x]) == 0) marktight(tightout.data(), x, true);
    fillslot(a);
    for (int y = instart[a]; y < instart[a + 1]; y++)
      if (static_cast<long long>(sstart[a]) - sstart[inarcs[y].to] - inarcs[y].len == 0)
        marktight(tightin.data(), y, true);
  }
}

std::vector<int> tightheadsof(int a) {
  std::vector<int> heads;
  fortightheads(a, [&](int b) { heads.push_back(b); });
  std::sort(heads.begin(), heads.end());
  return heads;
}

bool arctight(int x) { return marked(tightout.data(), x); }
bool inarctight(int y) { return marked(tightin.data(), y); }

int shiftsparse(int a, int child, const int *members, int nrmembers) {
  const int n = nract;
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (marks.size() < rows) {
    marks.assign(rows, mark{0, key{0, 0}});
    zerolabel.assign(rows, 0);
    layer.assign(rows, 0);
    reach.assign(rows, reachmark{0, 0, 0, 0, 0, 0});
    callstack.assign(rows, 0);
    compstack.assign(rows, 0);
    tiemark.assign(rows, 0);
    memberflag.assign(rows + 8, 0);
    fifo.assign(rows, 0);
    onfifo.assign(rows, 0);
  }
  removearcsparse(a, child);
  sparsework.moved += nrmembers;
  blockfirst = entryof[members[0]];
  blocksize = nrmembers;
  key best{0, -1};
  int bk = -1;
  labelstamp++;
  const bool dijkstra = startsmeetarcs;
  const bool found =
      dijkstra ? settle(members, nrmembers, &best, &bk) : correct(members, nrmembers, &best, &bk);
  if (!found) return -1;  // a rejected block always has a member with a cash flow
  addarcsparse(best.src, bk);
  shiftmember = best.src;
  if (best.d == 0) return bk;
  startsversion++;
  for (int m = 0; m < nrmembers; m++) {
    sstart[members[m]] += static_cast<int>(best.d);
    keptsparse[members[m]] = nodevaluesparse(members[m]);
  }
  remarkedge(members, nrmembers, dijkstra && best.d > 0);
  // Only the arcs across the block's edge changed their slacks: those into
  // the block grew, and those out of it lost best.d. In the Dijkstra form
  // every arc out of a member other than the end dummy had a slack of at
  // least best.d (settle took each of them as a key, all members being
  // labelled at length 0), so only the end dummy's arcs out of the block,
  // which the keys leave out, can fall below zero; one that does ends the
  // Dijkstra form for the rest of the search.
  const int end = n - 1;
  if (startsmeetarcs && inblock(end)) {
    for (int x = outstart[end]; x < outstart[end + 1]; x++)
      if (!inblock(outarcs[x].to) && slack(end, outarcs[x]) < 0) startsmeetarcs = false;
    if (!startsmeetarcs) negativeslacks++;
  }
  return bk;
}

}  // namespace gpr
