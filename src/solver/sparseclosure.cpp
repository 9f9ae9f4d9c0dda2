// The sparse closure: the longest paths from the start dummy (the earliest
// starts) by a label-correcting pass over the arcs in the order of a
// depth-first search, which finds every positive cycle, and the longest
// paths to the start dummy over the reversed arcs (the latest starts), taken
// by descending earliest start. Every activity is reached from
// the start dummy and reaches it (through the end dummy and the deadline
// arc), so a positive cycle anywhere is one the pass from the start dummy
// meets, and the dense closure's verdict and its row 0 and column 0 follow
// from these two passes alone.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

namespace {

std::vector<long long> label;
std::vector<int> walkarcs, order, rank, cursor;
std::vector<std::uint64_t> pending;

void sizeclosure() {
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (label.size() < rows) {
    label.assign(rows, 0);
    walkarcs.assign(rows, 0);
    order.assign(rows, 0);
    rank.assign(rows, 0);
    cursor.assign(rows, 0);
    pending.assign(rows / 64 + 2, 0);
  }
}

// An order for the earliest starts' pass: the activities in the reverse of
// the order in which a depth-first search from the start dummy over the
// arcs of length 0 or more finishes them. Every such arc but those back to
// an activity still on the search's path runs forward in it; the arcs of
// negative length, the maximal lags' mostly, which close the cycles, are
// left out of the search, since as its arcs they put activities ahead of
// those they must follow (on the networks of 5000 activities and 30 lags per
// activity of the benchmarks, the pass then takes each activity about once
// instead of 5 times). The start dummy's arcs to every activity are of
// length 0 or more, so the search from it reaches all; any it did not would
// be taken up from itself. (The reversed pass takes an order of its own,
// below; a search of its own over the reversed arcs, led astray by the
// maximal lags, gave one that took each activity many times more often.)
void sweeporder() {
  const int n = nract;
  for (int x = 0; x < n; x++) rank[x] = -1;
  int done = n;
  std::vector<int> &path = walkarcs;  // free until the passes
  for (int root = 0; root < n; root++) {
    if (rank[root] >= 0) continue;
    int depth = 0;
    path[depth++] = root;
    rank[root] = 0;  // on the path
    cursor[root] = outstart[root];
    while (depth > 0) {
      const int a = path[depth - 1];
      if (cursor[a] < outstart[a + 1]) {
        const sparsearc &arc = outarcs[cursor[a]++];
        const int b = arc.to;
        if (rank[b] >= 0 || arc.len < 0) continue;
        rank[b] = 0;
        cursor[b] = outstart[b];
        path[depth++] = b;
        continue;
      }
      depth--;
      order[--done] = a;
    }
  }
  for (int r = 0; r < n; r++) rank[order[r]] = r;
}

// One label-correcting pass from the start dummy over the arcs of `start`
// and `arcs` (out of a node, or into it for the reversed pass) that always
// takes, of the activities whose labels rose, the first in the order above
// (a bit per place of the order marks them): a label raised by an arc that
// runs backwards in it is carried forward before the activities after it
// are taken, and so most activities are taken once or a few times.
// Returns 1 with the labels in label, 0 on a positive cycle or a path beyond
// maxpath, -1 when the time limit ran out. The labels it ends with are the
// longest paths whatever the order, and so are its verdicts: a label beyond
// maxpath is the length of a walk from the start dummy, which no longest
// path exceeds without a positive cycle, and a walk of n arcs behind a label
// holds a cycle that raised a label along it, a positive one.
int longestpaths(const std::vector<int> &start, const std::vector<sparsearc> &arcs, bool forward) {
  const int n = nract;
  const int words = n / 64 + 1;
  for (int i = 0; i < n; i++) {
    label[i] = LLONG_MIN;
    walkarcs[i] = 0;
  }
  for (int w = 0; w < words; w++) pending[w] = 0;
  // The place of activity x in the order: for the reversed arcs the order
  // backwards.
  auto place = [&](int x) { return forward ? rank[x] : n - 1 - rank[x]; };
  label[0] = 0;
  int count = 1;
  {
    const int p = place(0);
    pending[p >> 6] |= std::uint64_t{1} << (p & 63);
  }
  long long steps = 0;
  int w = 0;  // no activity to take lies before word w of the order
  while (count > 0) {
    while (!pending[w]) w++;
    const int p = 64 * w + __builtin_ctzll(pending[w]);
    pending[w] &= pending[w] - 1;
    count--;
    const int i = forward ? order[p] : order[n - 1 - p];
    if ((++steps & 4095) == 0 && timeup) return -1;
    const long long base = label[i];
    for (int a = start[i]; a < start[i + 1]; a++) {
      const int j = arcs[a].to;
      const long long t = base + arcs[a].len;
      if (t <= label[j]) continue;
      if (t > maxpath || walkarcs[i] + 1 >= n) return 0;
      label[j] = t;
      walkarcs[j] = walkarcs[i] + 1;
      const int q = place(j);
      const std::uint64_t bit = std::uint64_t{1} << (q & 63);
      if (!(pending[q >> 6] & bit)) {
        pending[q >> 6] |= bit;
        count++;
        if ((q >> 6) < w) w = q >> 6;
      }
    }
  }
  return 1;
}

}  // namespace

int closuresparse() {
  const int n = nract;
  buildarcs();
  sizeclosure();
  sweeporder();
  int got = longestpaths(outstart, outarcs, true);
  if (got != 1) return infeasible();  // reports the time limit where that ran out
  for (int i = 0; i < n; i++) sstart[i] = static_cast<int>(label[i]);
  // The reversed pass takes the activities by descending earliest start (the
  // search's order where starts are equal): a minimal lag from i to j puts
  // j's start no earlier than i's, so its reversed arc runs forward in that
  // order, and the maximal lags' arcs, which close the cycles, raise fewer
  // labels again than in the search's order (on the networks of 5000
  // activities and 30 lags per activity of the benchmarks, 5 takes per
  // activity instead of 12 to 14).
  std::sort(order.begin(), order.begin() + n,
            [](int a, int b) { return sstart[a] != sstart[b] ? sstart[a] < sstart[b] : rank[a] < rank[b]; });
  for (int r = 0; r < n; r++) rank[order[r]] = r;
  // Without a positive cycle the reversed pass meets none.
  got = longestpaths(instart, inarcs, false);
  if (got != 1) return infeasible();
  for (int i = 0; i < n; i++) slate[i] = static_cast<int>(-label[i]);
  return 1;
}

}  // namespace gpr
