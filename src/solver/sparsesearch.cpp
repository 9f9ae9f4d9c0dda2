// The sparse search: the passes of the recursive search over the tree, in the
// order and with the sums of the dense reference form, kept on a stack of
// its own instead of the call stack (a path of the tree can be as long as
// the network), with a subtree's block the activities it entered (the order
// of entry from its first one on) instead of bit-set rows.
//
// A pass after a move takes the one before up where the two part: a move
// changes the start times of the block alone and the tree neighbours of four
// activities: the block's old tree neighbour a, its child that headed the
// block, and the two ends of the new arc, one inside the block and one, k,
// outside. Until the pass enters a or k (whichever the pass before entered
// first), it enters the same activities in the same order with the same
// values as the pass before did, so it starts there, with the stack as it was
// then: every entry keeps the frame of the activity that entered it, as it
// was at that moment, and the frames below that one did not change while it
// was on top.
#include <cmath>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

double nodevaluesparse(int x) { return cf[x] * std::exp(-rate * (sstart[x] + dur[x])); }

std::vector<double> keptsparse;

void keepvaluessparse() {
  if (keptsparse.size() < static_cast<std::size_t>(maxact) + 2) keptsparse.assign(static_cast<std::size_t>(maxact) + 2, 0.0);
  for (int x = 0; x < nract; x++) keptsparse[x] = nodevaluesparse(x);
}

sparsecounts sparsework{0, 0, 0};

std::vector<int> entered, entryof;
int nrentered = 0;
bool sparseresume = false;
int resumeroot = -1;
std::vector<int> resumeat;

bool visitedsparse(int x) {
  const int e = entryof[x];
  return e >= 0 && e < nrentered && entered[e] == x;
}

namespace {

// entryof[x] is -1 for every activity outside entered[0 .. nrentered), so
// that the passes test an activity with one look-up: the entries a pass
// drops (all of them, or those from where it takes the one before up) are
// cleared as it drops them, at the cost of having entered them.
inline bool inpass(int x) { return entryof[x] >= 0; }

void dropentries(int from) {
  for (int e = from; e < nrentered; e++) entryof[entered[e]] = -1;
  nrentered = from;
}

}  // namespace

namespace {

// An activity on the stack: its subtree's value so far, where its list of
// tree children (stage 0) or parents (stage 1) stands, the child or parent
// it waits for, and its place in the order of entry, where its block begins.
struct sparseframe {
  double value;
  int node, stage, cursor, waiting, entry;
};

std::vector<sparseframe> stack, pushedby;

}  // namespace

void sizesearchsparse() {
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (stack.size() < rows) {
    stack.resize(rows);
    pushedby.resize(rows);
    entered.assign(rows, -1);
    entryof.assign(rows, -1);
    nrentered = 0;
    sparseresume = false;
  }
}

double rsearchsparse(int root) {
  sizesearchsparse();
  restarted = false;
  int depth = 0;
  auto enter = [&](int a) {
    level++;
    entryof[a] = nrentered;
    entered[nrentered] = a;
    if (depth > 0) pushedby[nrentered] = stack[depth - 1];
    stack[depth++] = {keptsparse[a], a, 0, firstchild[a], -1, nrentered};
    nrentered++;
    sparsework.entered++;
  };
  // Where the pass before parts from this one; 0 (or no move before) is a
  // pass of its own from the root.
  int from = 0;
  if (sparseresume && resumeroot == root && level == 0) {
    from = nract;
    for (int x : resumeat)
      if (visitedsparse(x) && entryof[x] < from) from = entryof[x];
    if (from == nract) from = 0;  // cannot happen: a was entered
  }
  sparseresume = false;
  if (from == 0) {
    dropentries(0);
    enter(root);
  } else {
    // The stack when the entry `from` was made: the frames that entered it,
    // each kept with the entry it made.
    int count = 0;
    for (int e = from; e > 0; e = pushedby[e].entry) count++;
    depth = count;
    for (int e = from, d = count - 1; e > 0; e = pushedby[e].entry, d--) stack[d] = pushedby[e];
    level = depth;
    dropentries(from);
    enter(stack[depth - 1].waiting);
  }
  for (;;) {
    sparseframe &f = stack[depth - 1];
    int next = -1;
    if (f.stage == 0) {
      while (f.cursor >= 0 && inpass(arcto[f.cursor])) f.cursor = nextchild[f.cursor];
      if (f.cursor >= 0) {
        next = arcto[f.cursor];
        f.cursor = nextchild[f.cursor];
      } else {
        f.stage = 1;
        f.cursor = firstparent[f.node];
      }
    }
    if (next < 0 && f.stage == 1) {
      while (f.cursor >= 0 && inpass(arcfrom[f.cursor])) f.cursor = nextparent[f.cursor];
      if (f.cursor >= 0) {
        next = arcfrom[f.cursor];
        f.cursor = nextparent[f.cursor];
      }
    }
    if (next >= 0) {
      f.waiting = next;
      enter(next);
      continue;
    }
    // The activity's subtree is done: its value goes to the one below it.
    const double w = f.value;
    const int entry = f.entry;
    depth--;
    if (depth == 0) return w;
    sparseframe &p = stack[depth - 1];
    if (p.stage == 1 || !(w < -tolerance)) {
      p.value += w;
      level--;
      continue;
    }
    const int a = p.node;
    const int bk = shiftsparse(a, p.waiting, &entered[entry], nrentered - entry);
    // The entries of the block lie after a's, and so the pass ends here.
    resumeat.assign({a});
    if (bk >= 0) resumeat.push_back(bk);
    sparseresume = true;
    resumeroot = root;
    restarted = true;
    return restartnpv;
  }
}

}  // namespace gpr
