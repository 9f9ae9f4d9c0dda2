// The sparse shift step. With every arc's slack s(b) - s(a) - d(a, b) taken
// as its weight, the slack s(k) - s(j) - lp[j][k] of the dense shift step is
// the shortest path from j to k. The block's smallest slack, its smallest
// member j that attains it and then j's smallest outsider k are found by one
// search from all members at once (the end dummy excluded) whose labels are
// the pairs (path length, member it starts from), compared in that order:
// the first outsider it settles has the pair of the dense step's (slack, j),
// and every outsider with that same pair is settled right after it.
//
// Where every weight is 0 or more (the search's start times meet every arc)
// that is a Dijkstra search that stops there. The earliest starts meet every
// arc, and a move changes only the slacks of the arcs across the block's
// edge, so those are checked after every move; once one is below zero the
// labels are formed by label correction over all arcs instead, which needs
// only that no cycle has negative weight (none has: the network has no
// positive cycle).
#include <algorithm>
#include <climits>
#include <queue>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

long long negativeslacks = 0;
bool startsmeetarcs = true;

namespace {

struct key {
  long long d;
  int src;
  bool operator<(const key &o) const { return d != o.d ? d < o.d : src < o.src; }
  bool operator==(const key &o) const { return d == o.d && src == o.src; }
};

struct entry {
  key k;
  int node;
  // The queue's top is the smallest entry.
  bool operator<(const entry &o) const { return o.k < k; }
};

std::vector<std::uint64_t> blockmark, labelmark;
std::uint64_t blockstamp = 0, labelstamp = 0;
std::vector<key> labels;
std::vector<int> fifo;
std::vector<char> onfifo;
std::priority_queue<entry> heap;

bool inblock(int x) { return blockmark[x] == blockstamp; }
bool labelled(int x) { return labelmark[x] == labelstamp; }
long long slack(int a, const sparsearc &arc) { return static_cast<long long>(sstart[arc.to]) - sstart[a] - arc.len; }

std::vector<int> sources, layer;

// Dijkstra form: whether it found an outsider. The labels of length 0 come
// first, by a search over the tight arcs (slack 0) from each member in
// ascending order, which labels what it reaches with the smallest member
// that reaches it; then the rest by their keys.
bool settle(const int *members, int nrmembers, key *best, int *bk) {
  sources.clear();
  for (int m = 0; m < nrmembers; m++)
    if (members[m] != nract - 1) sources.push_back(members[m]);
  std::sort(sources.begin(), sources.end());
  layer.clear();
  for (int j : sources) {
    if (labelled(j)) continue;
    labels[j] = {0, j};
    labelmark[j] = labelstamp;
    const std::size_t first = layer.size();
    layer.push_back(j);
    bool found = false;
    for (std::size_t at = first; at < layer.size(); at++) {
      const int a = layer[at];
      if (!inblock(a) && (!found || a < *bk)) {
        found = true;
        *bk = a;
      }
      for (int x = outstart[a]; x < outstart[a + 1]; x++) {
        const int b = outarcs[x].to;
        if (labelled(b) || slack(a, outarcs[x]) != 0) continue;
        labels[b] = {0, j};
        labelmark[b] = labelstamp;
        layer.push_back(b);
      }
    }
    if (found) {
      *best = {0, j};
      return true;
    }
  }
  while (!heap.empty()) heap.pop();
  for (int a : layer)
    for (int x = outstart[a]; x < outstart[a + 1]; x++) {
      const int b = outarcs[x].to;
      if (labelled(b) && labels[b].d == 0) continue;
      const key k{slack(a, outarcs[x]), labels[a].src};
      if (labelled(b) && !(k < labels[b])) continue;
      labels[b] = k;
      labelmark[b] = labelstamp;
      heap.push({k, b});
    }
  bool found = false;
  while (!heap.empty()) {
    const entry e = heap.top();
    heap.pop();
    if (!(e.k == labels[e.node])) continue;  // an entry a better label replaced
    if (found && *best < e.k) break;
    if (!inblock(e.node)) {
      if (!found) {
        found = true;
        *best = e.k;
        *bk = e.node;
      } else if (e.node < *bk) {
        *bk = e.node;
      }
    }
    const int a = e.node;
    for (int x = outstart[a]; x < outstart[a + 1]; x++) {
      const int b = outarcs[x].to;
      const key k{e.k.d + slack(a, outarcs[x]), e.k.src};
      if (labelled(b) && !(k < labels[b])) continue;
      labels[b] = k;
      labelmark[b] = labelstamp;
      heap.push({k, b});
    }
  }
  return found;
}

// Label-correcting form, over every arc the members reach.
bool correct(const int *members, int nrmembers, key *best, int *bk) {
  const int n = nract;
  int head = 0, size = 0;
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
    labels[j] = {0, j};
    labelmark[j] = labelstamp;
    push(j);
  }
  while (size > 0) {
    const int a = fifo[head];
    head = head == n ? 0 : head + 1;
    size--;
    onfifo[a] = 0;
    for (int x = outstart[a]; x < outstart[a + 1]; x++) {
      const int b = outarcs[x].to;
      const key k{labels[a].d + slack(a, outarcs[x]), labels[a].src};
      if (labelled(b) && !(k < labels[b])) continue;
      labels[b] = k;
      labelmark[b] = labelstamp;
      push(b);
    }
  }
  bool found = false;
  for (int x = 0; x < n; x++) {
    if (inblock(x) || !labelled(x)) continue;
    if (!found || labels[x] < *best) {
      found = true;
      *best = labels[x];
      *bk = x;
    }
  }
  return found;
}

}  // namespace

int shiftsparse(int a, int child, const int *members, int nrmembers) {
  const int n = nract;
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (blockmark.size() < rows) {
    blockmark.assign(rows, 0);
    labelmark.assign(rows, 0);
    labels.assign(rows, key{0, 0});
    fifo.assign(rows, 0);
    onfifo.assign(rows, 0);
  }
  removearcsparse(a, child);
  blockstamp++;
  for (int m = 0; m < nrmembers; m++) blockmark[members[m]] = blockstamp;
  key best{0, -1};
  int bk = -1;
  labelstamp++;
  const bool found = startsmeetarcs ? settle(members, nrmembers, &best, &bk) : correct(members, nrmembers, &best, &bk);
  if (!found) return -1;  // a rejected block always has a member with a cash flow
  addarcsparse(best.src, bk);
  if (best.d == 0) return bk;
  for (int m = 0; m < nrmembers; m++) {
    sstart[members[m]] += static_cast<int>(best.d);
    keptsparse[members[m]] = nodevaluesparse(members[m]);
  }
  // Only the arcs across the block's edge changed their slacks. One below
  // zero (out of the end dummy, which the search's slacks leave out) ends
  // the Dijkstra form for the rest of the search.
  for (int m = 0; m < nrmembers && startsmeetarcs; m++) {
    const int j = members[m];
    for (int x = outstart[j]; x < outstart[j + 1]; x++)
      if (!inblock(outarcs[x].to) && slack(j, outarcs[x]) < 0) startsmeetarcs = false;
    for (int x = instart[j]; x < instart[j + 1]; x++)
      if (!inblock(inarcs[x].to) && static_cast<long long>(sstart[j]) - sstart[inarcs[x].to] - inarcs[x].len < 0)
        startsmeetarcs = false;
  }
  if (!startsmeetarcs) negativeslacks++;
  (void)n;
  return bk;
}

}  // namespace gpr
