// The tree of the sparse search: its n - 1 arcs in a pool of one entry per
// activity, each arc on its tail's list of children and its head's list of
// parents, both kept in ascending order (the order the dense search scans
// its bit-set rows in); and the initial tree by tight-arc reachability.
#include <algorithm>
#include <cstdint>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

std::vector<int> arcfrom, arcto, nextchild, nextparent, firstchild, firstparent;
std::vector<int> freearcs;
std::uint64_t startsversion = 0;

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
// (dagstart, dagarcs), and per component the lowest activity but the start
// dummy that reaches it (lowest) and, for a block of candidate parents, the
// mask of those that reach it (compmask).
std::vector<int> comp, compstart, members, dagstart, dagarcs, parentof;
std::vector<int> order, lowlink, callstack, cursor, frontier, seen, lowest, lastchild, blockcomps;
std::vector<std::uint64_t> touched, compmask;
constexpr int blockwords = 8, blockbits = 64 * blockwords;  // candidates of a block
std::vector<char> onstack;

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
// other, so reachability is taken over the components, for 64 candidates
// at a time (the cost is the components each block reaches, not a search
// per candidate). The start dummy reaches every activity and is the parent
// of those no other candidate reaches.
void buildtreesparse() {
  const int n = nract;
  cleartreesparse();
  startsmeetarcs = true;
  startsversion++;
  sparseresume = false;
  marktightarcs();
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (comp.size() < rows) {
    for (std::vector<int> *t : {&comp, &compstart, &members, &dagstart, &parentof, &order,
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
  // The lowest activity but the start dummy that reaches each component, by
  // the components in topological order (Tarjan's algorithm finishes a
  // component after every one it reaches, so they come by descending
  // number). An activity that none from 1 to below it reaches takes the
  // start dummy; every other one is open until its parent is found.
  for (int c = 0; c < comps; c++) {
    const int *m = &members[compstart[c]];
    const int size = compstart[c + 1] - compstart[c];
    lowest[c] = m[0] != 0 ? m[0] : size > 1 ? m[1] : n;
  }
  for (int c = comps - 1; c >= 0; c--)
    for (int x = dagstart[c]; x < dagstart[c + 1]; x++) lowest[dagarcs[x]] = std::min(lowest[dagarcs[x]], lowest[c]);
  int nropen = 0;
  for (int j = 1; j < n; j++) {
    parentof[j] = 0;
    if (lowest[comp[j]] < j) frontier[nropen++] = j;  // open, ascending
  }
  // The candidates in blocks of blockbits, from the highest down: the mask
  // of a component has bit i - b set for every candidate i of the block from
  // b that reaches it, formed over the components the block reaches in
  // topological order. An open activity j above b whose component's mask
  // has a bit below j - b takes the highest of them, the highest candidate
  // below j that reaches it, since every higher one's block came first. The
  // components a block reaches are marked in `touched`, one bit each.
  const std::size_t compwords = (static_cast<std::size_t>(comps) + 63) / 64;
  if (touched.size() < compwords) touched.assign(compwords, 0);
  if (compmask.size() < static_cast<std::size_t>(comps) * blockwords)
    compmask.assign(static_cast<std::size_t>(comps) * blockwords, 0);
  for (int b = (n - 2) / blockbits * blockbits; b >= 0 && nropen > 0; b -= blockbits) {
    int top = -1;
    for (int i = std::max(b, 1); i < std::min(b + blockbits, n - 1); i++) {
      const int c = comp[i];
      compmask[static_cast<std::size_t>(c) * blockwords + ((i - b) >> 6)] |= std::uint64_t{1} << ((i - b) & 63);
      touched[static_cast<std::size_t>(c) >> 6] |= std::uint64_t{1} << (c & 63);
      top = std::max(top, c);
    }
    if (top < 0) continue;
    for (long long w = top >> 6; w >= 0; w--)
      while (touched[w]) {
        const int c = static_cast<int>(w * 64 + 63 - __builtin_clzll(touched[w]));
        touched[w] &= ~(std::uint64_t{1} << (c & 63));
        const std::uint64_t *mask = &compmask[static_cast<std::size_t>(c) * blockwords];
        for (int x = dagstart[c]; x < dagstart[c + 1]; x++) {
          const int d = dagarcs[x];
          std::uint64_t *into = &compmask[static_cast<std::size_t>(d) * blockwords];
          for (int k = 0; k < blockwords; k++) into[k] |= mask[k];
          touched[static_cast<std::size_t>(d) >> 6] |= std::uint64_t{1} << (d & 63);
        }
        blockcomps.push_back(c);  // its mask is cleared after the block
      }
    // The open activities above b, the tail of the ascending list.
    int first = nropen;
    while (first > 0 && frontier[first - 1] > b) first--;
    int kept = first;
    for (int k = first; k < nropen; k++) {
      const int j = frontier[k];
      const std::uint64_t *mask = &compmask[static_cast<std::size_t>(comp[j]) * blockwords];
      // The highest bit of the mask below j - b.
      int found = -1;
      for (int word = std::min(blockwords - 1, (j - b - 1) >> 6); word >= 0 && found < 0; word--) {
        std::uint64_t m = mask[word];
        const int below = j - b - 64 * word;  // bits of this word below j - b
        if (below < 64) m &= (std::uint64_t{1} << below) - 1;
        if (m) found = 64 * word + 63 - __builtin_clzll(m);
      }
      if (found >= 0)
        parentof[j] = b + found;
      else
        frontier[kept++] = j;
    }
    nropen = kept;
    for (int c : blockcomps)
      for (int k = 0; k < blockwords; k++) compmask[static_cast<std::size_t>(c) * blockwords + k] = 0;
    blockcomps.clear();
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
