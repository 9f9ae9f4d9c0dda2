// The tree of the sparse search: its n - 1 arcs in a pool of one entry per
// activity, each arc on its tail's list of children and its head's list of
// parents, both kept in ascending order (the order the dense search scans
// its bit-set rows in); and the initial tree by tight-arc reachability.
#include <algorithm>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

std::vector<int> arcfrom, arcto, nextchild, nextparent, firstchild, firstparent;
std::vector<int> freearcs;

void cleartreesparse() {
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  for (std::vector<int> *t : {&arcfrom, &arcto, &nextchild, &nextparent, &firstchild, &firstparent})
    if (t->size() < rows) t->assign(rows, -1);
  freearcs.clear();
  freearcs.reserve(rows);
  for (int x = nract - 1; x >= 0; x--) {
    firstchild[x] = firstparent[x] = -1;
    freearcs.push_back(x);
  }
}

void addarcsparse(int i, int j) {
  const int id = freearcs.back();
  freearcs.pop_back();
  arcfrom[id] = i;
  arcto[id] = j;
  int *at = &firstchild[i];
  while (*at >= 0 && arcto[*at] < j) at = &nextchild[*at];
  nextchild[id] = *at;
  *at = id;
  at = &firstparent[j];
  while (*at >= 0 && arcfrom[*at] < i) at = &nextparent[*at];
  nextparent[id] = *at;
  *at = id;
}

void removearcsparse(int i, int j) {
  int *at = &firstchild[i];
  while (*at >= 0 && arcto[*at] != j) at = &nextchild[*at];
  if (*at < 0) return;  // no such arc
  const int id = *at;
  *at = nextchild[id];
  at = &firstparent[j];
  while (*at != id) at = &nextparent[*at];
  *at = nextparent[id];
  freearcs.push_back(id);
}

namespace {

std::vector<int> reached, frontier;

}  // namespace

// Activity j's parent is the highest-numbered i below j with s(i) + lp[i][j]
// = s(j): a path from i to j as long as their starts are apart, every arc on
// it tight (slack 0) since no arc's slack is negative at the earliest
// starts. So a search back from j over tight arcs finds it, and ends early
// where it reaches j - 1, the highest there can be. The start dummy reaches
// every activity so.
void buildtreesparse() {
  const int n = nract;
  cleartreesparse();
  startsmeetarcs = true;
  sparseresume = false;
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (reached.size() < rows) {
    reached.assign(rows, -1);
    frontier.assign(rows, 0);
  }
  std::fill(reached.begin(), reached.begin() + n, -1);
  for (int j = 1; j < n; j++) {
    int best = -1, size = 0;
    frontier[size++] = j;
    reached[j] = j;
    for (int at = 0; at < size && best < j - 1; at++) {
      const int b = frontier[at];
      for (int a = instart[b]; a < instart[b + 1]; a++) {
        const int i = inarcs[a].to;
        if (reached[i] == j) continue;
        if (static_cast<long long>(sstart[b]) - sstart[i] - inarcs[a].len != 0) continue;
        reached[i] = j;
        frontier[size++] = i;
        if (i < j && i > best) best = i;
      }
    }
    // The start dummy binds always, as in the dense form's test.
    addarcsparse(best < 0 ? 0 : best, j);
  }
}

}  // namespace gpr
