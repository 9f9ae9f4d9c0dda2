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

// The tight arcs' strongly connected components (comp, numbered as Tarjan's
// algorithm finishes them) with their members in ascending order
// (members[compstart[c] .. compstart[c + 1])), the arcs between components
// (dagstart, dagarcs), and per component the last candidate whose search met
// it (met) and how many of its members lie at or below that one (low).
std::vector<int> comp, compstart, members, dagstart, dagarcs, met, low, nextopen, parentof;
std::vector<int> order, lowlink, callstack, cursor, frontier, seen, lowest, lastchild;
std::vector<char> onstack;

// The smallest activity from x on that has no parent yet (nextopen links
// each activity that has one to the one after it, with paths halved).
int firstopen(int x) {
  while (nextopen[x] != x) {
    nextopen[x] = nextopen[nextopen[x]];
    x = nextopen[x];
  }
  return x;
}

bool tight(int a, const sparsearc &arc) { return static_cast<long long>(sstart[arc.to]) - sstart[a] - arc.len == 0; }

// Tarjan's algorithm over the tight arcs, without recursion; returns the
// number of components.
int components(int n) {
  int counter = 0, comps = 0, top = 0;
  std::vector<int> &stack = frontier;  // the component stack
  for (int x = 0; x < n; x++) order[x] = -1;
  for (int root = 0; root < n; root++) {
    if (order[root] >= 0) continue;
    int depth = 0;
    callstack[depth++] = root;
    order[root] = lowlink[root] = counter++;
    cursor[root] = outstart[root];
    stack[top++] = root;
    onstack[root] = 1;
    while (depth > 0) {
      const int a = callstack[depth - 1];
      if (cursor[a] < outstart[a + 1]) {
        const sparsearc &arc = outarcs[cursor[a]++];
        if (!tight(a, arc)) continue;
        const int b = arc.to;
        if (order[b] < 0) {
          order[b] = lowlink[b] = counter++;
          cursor[b] = outstart[b];
          stack[top++] = b;
          onstack[b] = 1;
          callstack[depth++] = b;
        } else if (onstack[b] && order[b] < lowlink[a]) {
          lowlink[a] = order[b];
        }
        continue;
      }
      depth--;
      if (depth > 0 && lowlink[a] < lowlink[callstack[depth - 1]]) lowlink[callstack[depth - 1]] = lowlink[a];
      if (lowlink[a] == order[a]) {
        int x;
        do {
          x = stack[--top];
          onstack[x] = 0;
          comp[x] = comps;
        } while (x != a);
        comps++;
      }
    }
  }
  return comps;
}

}  // namespace

// Activity j's parent is the highest-numbered i below j with s(i) + lp[i][j]
// = s(j): a path from i to j as long as their starts are apart, every arc on
// it tight (slack 0) since no arc's slack is negative at the earliest
// starts. Within a component of the tight arcs every activity reaches every
// other, so the search runs over the components: the candidates i are taken
// from n - 2 down, each with a search from its component that gives every
// activity above i in a component it reaches, and without a parent yet, the
// parent i. After the search from i, every activity above i that i reaches
// has its parent; so a later search (from a lower i) that meets a component
// an earlier one met, from i' at the lowest, finds nothing new beyond it
// unless an activity between i and i' (i' included) still has no parent,
// and stops there. The start dummy reaches every activity.
void buildtreesparse() {
  const int n = nract;
  cleartreesparse();
  startsmeetarcs = true;
  sparseresume = false;
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (comp.size() < rows) {
    for (std::vector<int> *t : {&comp, &compstart, &members, &dagstart, &met, &low, &nextopen, &parentof, &order,
                                &lowlink, &callstack, &cursor, &frontier, &seen, &lowest, &lastchild})
      t->assign(rows, 0);
    onstack.assign(rows, 0);
  }
  const int comps = components(n);
  // The members of each component, in ascending order.
  std::fill(compstart.begin(), compstart.begin() + comps + 1, 0);
  for (int x = 0; x < n; x++) compstart[comp[x] + 1]++;
  for (int c = 0; c < comps; c++) compstart[c + 1] += compstart[c];
  for (int c = 0; c < comps; c++) cursor[c] = compstart[c];
  for (int x = 0; x < n; x++) members[cursor[comp[x]]++] = x;
  // The arcs between components, each once.
  dagarcs.clear();
  for (int c = 0; c < comps; c++) seen[c] = -1;
  for (int c = 0; c < comps; c++) {
    dagstart[c] = static_cast<int>(dagarcs.size());
    seen[c] = c;
    for (int m = compstart[c]; m < compstart[c + 1]; m++) {
      const int a = members[m];
      for (int x = outstart[a]; x < outstart[a + 1]; x++) {
        const int d = comp[outarcs[x].to];
        if (seen[d] == c || !tight(a, outarcs[x])) continue;
        seen[d] = c;
        dagarcs.push_back(d);
      }
    }
  }
  dagstart[comps] = static_cast<int>(dagarcs.size());
  for (int c = 0; c < comps; c++) {
    met[c] = n;  // met by no search yet
    low[c] = compstart[c + 1] - compstart[c];
  }
  for (int x = 0; x <= n; x++) {
    parentof[x] = -1;
    nextopen[x] = x;
  }
  nextopen[0] = 1;  // the start dummy takes no parent
  // An activity that no activity from 1 to below it reaches takes the start
  // dummy: closed at once, so that it keeps no search open to the end. The
  // lowest activity but the start dummy that reaches each component, by the
  // components in topological order (Tarjan's algorithm finishes a
  // component after every one it reaches, so they come by descending number).
  for (int c = 0; c < comps; c++) {
    const int *m = &members[compstart[c]];
    const int size = compstart[c + 1] - compstart[c];
    lowest[c] = m[0] != 0 ? m[0] : size > 1 ? m[1] : n;
  }
  for (int c = comps - 1; c >= 0; c--)
    for (int x = dagstart[c]; x < dagstart[c + 1]; x++) lowest[dagarcs[x]] = std::min(lowest[dagarcs[x]], lowest[c]);
  for (int j = 1; j < n; j++)
    if (lowest[comp[j]] >= j) nextopen[j] = j + 1;
  for (int i = n - 2; i >= 0; i--) {
    int size = 0;
    frontier[size++] = comp[i];
    for (int at = 0; at < size; at++) {
      const int c = frontier[at];
      // Its members above i and at or below the last candidate that met it.
      const int *m = &members[compstart[c]];
      while (low[c] > 0 && m[low[c] - 1] > i) {
        const int j = m[--low[c]];
        parentof[j] = i;
        nextopen[j] = j + 1;
      }
      met[c] = i;
      for (int x = dagstart[c]; x < dagstart[c + 1]; x++) {
        const int d = dagarcs[x];
        if (met[d] == i || (met[d] < n && firstopen(i + 1) > met[d])) continue;
        met[d] = i;
        frontier[size++] = d;
      }
    }
  }
  // The start dummy binds always, as in the dense form's test. The arcs go
  // in by ascending head, so each goes at the end of its tail's list of
  // children, and it is its head's one parent.
  for (int x = 0; x < n; x++) lastchild[x] = -1;
  for (int j = 1; j < n; j++) {
    const int i = parentof[j] < 0 ? 0 : parentof[j];
    const int id = freearcs.back();
    freearcs.pop_back();
    arcfrom[id] = i;
    arcto[id] = j;
    nextchild[id] = nextparent[id] = -1;
    if (lastchild[i] < 0)
      firstchild[i] = id;
    else
      nextchild[lastchild[i]] = id;
    lastchild[i] = id;
    firstparent[j] = id;
  }
}

}  // namespace gpr
