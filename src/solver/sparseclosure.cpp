// The sparse closure: the longest paths from the start dummy (the earliest
// starts) by a label-correcting pass over the arcs with a FIFO worklist,
// which finds every positive cycle, and the longest paths to the start dummy
// over the reversed arcs (the latest starts). Every activity is reached from
// the start dummy and reaches it (through the end dummy and the deadline
// arc), so a positive cycle anywhere is one the pass from the start dummy
// meets, and the dense closure's verdict and its row 0 and column 0 follow
// from these two passes alone.
#include <climits>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

namespace {

std::vector<long long> label;
std::vector<int> walkarcs, worklist;
std::vector<char> listed;

// One label-correcting pass from the start dummy over the arcs of `start`
// and `arcs` (out of a node, or into it for the reversed pass). Returns 1
// with the labels in label, 0 on a positive cycle or a path beyond maxpath,
// -1 when the time limit ran out.
int longestpaths(const std::vector<int> &start, const std::vector<sparsearc> &arcs) {
  const int n = nract;
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (label.size() < rows) {
    label.assign(rows, 0);
    walkarcs.assign(rows, 0);
    worklist.assign(rows, 0);
    listed.assign(rows, 0);
  }
  for (int i = 0; i < n; i++) {
    label[i] = LLONG_MIN;
    walkarcs[i] = 0;
    listed[i] = 0;
  }
  label[0] = 0;
  // A circular worklist of n + 1 places holds every activity at most once.
  int head = 0, size = 1;
  worklist[0] = 0;
  listed[0] = 1;
  long long steps = 0;
  while (size > 0) {
    const int i = worklist[head];
    head = head == n ? 0 : head + 1;
    size--;
    listed[i] = 0;
    if ((++steps & 4095) == 0 && timeup) return -1;
    const long long base = label[i];
    for (int a = start[i]; a < start[i + 1]; a++) {
      const int j = arcs[a].to;
      const long long t = base + arcs[a].len;
      if (t <= label[j]) continue;
      // A walk of n arcs holds a cycle, and one the labels only ever raised
      // along: a positive one.
      if (t > maxpath || walkarcs[i] + 1 >= n) return 0;
      label[j] = t;
      walkarcs[j] = walkarcs[i] + 1;
      if (!listed[j]) {
        int tail = head + size;
        if (tail > n) tail -= n + 1;
        worklist[tail] = j;
        listed[j] = 1;
        size++;
      }
    }
  }
  return 1;
}

}  // namespace

int closuresparse() {
  const int n = nract;
  buildarcs();
  int got = longestpaths(outstart, outarcs);
  if (got != 1) return infeasible();  // reports the time limit where that ran out
  for (int i = 0; i < n; i++) sstart[i] = static_cast<int>(label[i]);
  // Without a positive cycle the reversed pass meets none.
  got = longestpaths(instart, inarcs);
  if (got != 1) return infeasible();
  for (int i = 0; i < n; i++) slate[i] = static_cast<int>(-label[i]);
  return 1;
}

}  // namespace gpr
