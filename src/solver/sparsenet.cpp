// The arc lists of the sparse solver forms and the tables of one entry per
// activity of those forms. The arcs come from one of two places:
// - an instance that fits the dense tables has its relations folded into
//   dist, and buildarcs reads every arc out of dist's rows;
// - a larger one (or, for the tests that compare the two, any instance with
//   foldintoarcs set) has them staged one per relation as the reader folds
//   them; finisharcs keeps the largest per ordered pair and gives every
//   successor slot its length for the time analysis, and placedummyarcs
//   joins the dummies' arcs and the deadline arc to them.
// Both give the same lists: one arc per ordered pair, by ascending head, with
// the value dist would hold.
#include <algorithm>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

std::vector<int> outstart, instart;
std::vector<sparsearc> outarcs, inarcs;
std::vector<int> sstart, slate;

bool foldintodist = true, foldintoarcs = false, alsofoldintoarcs = false;
std::vector<int> stagedfrom, slotlen;
long long nrstaged = 0;
bool positiveself = false;

namespace {

std::vector<int> degree, headcount, headlen;
bool arcsplaced = false;  // the dummies' arcs are in outarcs (the read's first placedummyarcs)

// The reversed arcs of outarcs, by ascending tail since the tails are taken in order.
void reversearcs() {
  const int n = nract;
  std::fill(degree.begin(), degree.begin() + n + 1, 0);
  const int m = outstart[n];
  for (int a = 0; a < m; a++) degree[outarcs[a].to]++;
  instart[0] = 0;
  for (int j = 0; j < n; j++) instart[j + 1] = instart[j] + degree[j];
  std::copy(instart.begin(), instart.begin() + n, degree.begin());
  for (int i = 0; i < n; i++)
    for (int a = outstart[i]; a < outstart[i + 1]; a++) inarcs[degree[outarcs[a].to]++] = {i, outarcs[a].len};
}

int sparsecapacity = 0;  // the capacity the tables below are sized for (0: not yet)

// The tables as the current capacity needs them: the default capacity's are
// sized on first use (the tests and benchmarks use the routines so).
void sparsetablesready() {
  if (sparsecapacity != maxact) sizesparsetables(maxact);
}

// The arc lists and the staging tables for every relation the capacity
// admits and the dummies' arcs (every relation gives at most one arc, the
// dummies at most two per activity).
void sizearctables(int capacity) {
  const std::size_t rows = static_cast<std::size_t>(capacity) + 2;
  const std::size_t relations = static_cast<std::size_t>(relationbound(capacity));
  std::vector<sparsearc>(relations + 2 * rows, sparsearc{0, 0}).swap(outarcs);
  std::vector<sparsearc>(relations + 2 * rows, sparsearc{0, 0}).swap(inarcs);
  std::vector<int>(relations, 0).swap(stagedfrom);
  std::vector<int>(relations, 0).swap(slotlen);
}

}  // namespace

void sizesparsetables(int capacity) {
  if (capacity == sparsecapacity) return;
  sparsecapacity = capacity;
  const std::size_t rows = static_cast<std::size_t>(capacity) + 2;
  for (std::vector<int> *t : {&outstart, &instart, &sstart, &slate, &degree, &headcount, &headlen})
    std::vector<int>(rows, 0).swap(*t);
  // Above the dense tables' capacity the arc lists are the network's
  // tables, sized and written now like the others. Within it they take
  // only what the sparse solves of its instances need, growing to the
  // largest (a batch of small instances then starts as fast as before
  // there were arc lists).
  if (capacity > densecapacity) {
    sizearctables(capacity);
  } else {
    for (std::vector<sparsearc> *t : {&outarcs, &inarcs}) std::vector<sparsearc>().swap(*t);
    for (std::vector<int> *t : {&stagedfrom, &slotlen}) std::vector<int>().swap(*t);
  }
}

long long countarcs() {
  long long arcs = 0;
  for (int i = 0; i < nract; i++) arcs += 2LL * nrsucc[i];
  return arcs + 2LL * nract - 1;
}

void beginarcs() {
  sparsetablesready();
  // An instance within the dense tables staged as well (for the tests that
  // compare the two) has the staging tables sized at their first use.
  if (foldintoarcs && stagedfrom.size() < static_cast<std::size_t>(maxrelations)) sizearctables(maxact);
  nrstaged = 0;
  arcsplaced = false;
  positiveself = false;
}

void finisharcs() {
  const int n = nract;
  // The staged arcs by head into inarcs (counting, with the tail in `to`),
  // then from there by tail into outarcs, taking the heads in ascending
  // order: every tail's arcs then lie by ascending head, and the copies of
  // an ordered pair side by side.
  std::fill(headcount.begin(), headcount.begin() + n + 1, 0);
  for (long long r = 0; r < nrstaged; r++) headcount[outarcs[r].to + 1]++;
  for (int j = 0; j < n; j++) headcount[j + 1] += headcount[j];
  for (long long r = 0; r < nrstaged; r++) inarcs[headcount[outarcs[r].to]++] = {stagedfrom[r], outarcs[r].len};
  // headcount[j] is now where head j's arcs end, and where j + 1's begin.
  std::fill(degree.begin(), degree.begin() + n + 1, 0);
  for (long long r = 0; r < nrstaged; r++) degree[stagedfrom[r]]++;
  instart[0] = 0;
  for (int i = 0; i < n; i++) instart[i + 1] = instart[i] + degree[i];
  std::copy(instart.begin(), instart.begin() + n, degree.begin());
  for (int j = 0, a = 0; j < n; j++)
    for (; a < headcount[j]; a++) outarcs[degree[inarcs[a].to]++] = {j, inarcs[a].len};
  // Per tail, the largest length of every head, back into inarcs.
  int kept = 0;
  for (int i = 0; i < n; i++) {
    const int from = instart[i], to = instart[i + 1];
    instart[i] = kept;
    for (int a = from; a < to; a++) {
      if (a > from && outarcs[a].to == inarcs[kept - 1].to) {
        if (outarcs[a].len > inarcs[kept - 1].len) inarcs[kept - 1].len = outarcs[a].len;
        continue;
      }
      inarcs[kept++] = outarcs[a];
    }
    for (int a = instart[i]; a < kept; a++)
      if (inarcs[a].to == i && inarcs[a].len > 0) positiveself = true;
  }
  instart[n] = kept;
  // Every successor slot's length, as dist holds it before the dummies'
  // arcs: the pair's arc, nolag without one, and a self-relation no shorter
  // than the diagonal's 0. The tail's lengths are looked up by head, marked
  // with the tail in headcount (free again) and held in headlen.
  std::fill(headcount.begin(), headcount.begin() + n, -1);
  for (int i = 0; i < n; i++) {
    for (int a = instart[i]; a < instart[i + 1]; a++) {
      headcount[inarcs[a].to] = i;
      headlen[inarcs[a].to] = inarcs[a].len;
    }
    const long long slot = succ[i] - succpool;
    for (int k = 0; k < nrsucc[i]; k++) {
      const int j = succ[i][k];
      int len = headcount[j] == i ? headlen[j] : nolag;
      if (j == i && len < 0) len = 0;
      slotlen[static_cast<std::size_t>(slot + k)] = len;
    }
  }
}

void placedummyarcs() {
  const int n = nract;
  if (arcsplaced) {
    // Only the deadline arc depends on the deadline: the first of n - 1's
    // arcs (head 0) and the last into 0 (tail n - 1).
    outarcs[outstart[n - 1]].len = -deadline;
    inarcs[instart[1] - 1].len = -deadline;
    return;
  }
  arcsplaced = true;
  // The relations' arcs (in inarcs, by tail) with the dummies' arcs into
  // outarcs, as dummyarcs raises dist: every arc out of the start dummy at
  // least 0, every arc into the end dummy at least the tail's duration, the
  // deadline arc -deadline whatever a relation says; self-relations left out.
  int at = 0;
  for (int i = 0; i < n; i++) {
    const int from = instart[i], to = instart[i + 1];
    outstart[i] = at;
    int a = from;
    auto relation = [&](int head) {
      while (a < to && inarcs[a].to < head) {
        if (inarcs[a].to != i) outarcs[at++] = inarcs[a];
        a++;
      }
      int len = nolag;
      if (a < to && inarcs[a].to == head) len = inarcs[a++].len;
      return len;
    };
    if (i == 0) {
      for (int j = 1; j < n; j++) {
        int len = std::max(relation(j), 0);
        if (j == n - 1) len = std::max(len, dur[0]);
        outarcs[at++] = {j, len};
      }
    } else if (i == n - 1) {
      relation(0);
      outarcs[at++] = {0, -deadline};
    } else {
      const int len = std::max(relation(n - 1), dur[i]);
      outarcs[at++] = {n - 1, len};
    }
    relation(n);  // the rest of the relations' arcs
  }
  outstart[n] = at;
  reversearcs();
}

void buildarcs() {
  if (foldintoarcs) return;  // placedummyarcs has built them
  sparsetablesready();
  const int n = nract;
  const std::size_t most = static_cast<std::size_t>(countarcs());
  if (outarcs.size() < most) {
    outarcs.resize(most);
    inarcs.resize(most);
  }
  // A cell of dist above nolag off the diagonal is an arc: a relation's,
  // folded into the cell of its listed pair or of the pair reversed, or a
  // dummy's. So the cells to read are, in row 0, every one (the start
  // dummy's arcs go to every activity), and in any other row those of the
  // activity's successors, of the activities that list it as theirs, and
  // the end dummy's (the deadline arc's, in the end dummy's row): not the
  // whole row, which for the networks the sparse forms solve is nearly all
  // nolag. Each row's candidates are put in place by counting, as heads in
  // outarcs, then sorted, and the arcs kept where they lie or before.
  const int end = n - 1;
  std::fill(degree.begin(), degree.begin() + n + 1, 0);
  degree[0] = n - 1;
  for (int i = 0; i < n; i++)
    for (int k = 0; k < nrsucc[i]; k++) {
      const int j = succ[i][k];
      if (i != 0) degree[i]++;
      if (j != 0) degree[j]++;
    }
  for (int i = 1; i < n; i++) degree[i]++;  // the arc to the end dummy, or the deadline arc
  outstart[0] = 0;
  for (int i = 0; i < n; i++) outstart[i + 1] = outstart[i] + degree[i];
  std::copy(outstart.begin(), outstart.begin() + n, degree.begin());
  for (int j = 1; j < n; j++) outarcs[degree[0]++].to = j;
  for (int i = 0; i < n; i++)
    for (int k = 0; k < nrsucc[i]; k++) {
      const int j = succ[i][k];
      if (i != 0) outarcs[degree[i]++].to = j;
      if (j != 0) outarcs[degree[j]++].to = i;
    }
  for (int i = 1; i < n; i++) outarcs[degree[i]++].to = i == end ? 0 : end;
  int at = 0;
  for (int i = 0; i < n; i++) {
    sparsearc *first = &outarcs[outstart[i]], *last = &outarcs[outstart[i + 1]];
    if (i != 0) std::sort(first, last, [](const sparsearc &a, const sparsearc &b) { return a.to < b.to; });
    outstart[i] = at;
    const int *row = dist[i];
    for (int previous = -1; first != last; ++first) {
      const int j = first->to;
      if (j == previous) continue;
      previous = j;
      if (row[j] > nolag && j != i) outarcs[at++] = {j, row[j]};
    }
  }
  outstart[n] = at;
  reversearcs();
}

bool positiveselfrelation() {
  if (!foldintodist) return positiveself;
  for (int i = 0; i < nract; i++)
    if (dist[i][i] > 0) return true;
  return false;
}

}  // namespace gpr
