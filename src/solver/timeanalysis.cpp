// Time analysis: earliest starts over the listed pairs, in a reference and a
// fast form, and the arcs of the two dummies with the deadline.
#include "gpr.h"
#include "sparse.h"

namespace gpr {

// Set when the last earliest-start pass stopped on a positive cycle among the
// listed pairs.
bool escycle;

// esarcs[j]: number of arcs of the walk that gave es[j] its value. Without a
// positive cycle such walks are simple paths; a walk of nract arcs proves a
// positive cycle, and the pass stops there (the solver reports the instance
// infeasible).

// The pass stops on a positive cycle among the listed pairs, at a point that
// depends on its order of work; escycle tells the reader that it did. It
// also stops when the time limit is up (timeup), which can come first on a
// dense network with such a cycle; the reader then looks at nothing it left.
void earlystart() {
  if (!foldintodist)
    earlystartarcs();
  else if (refforms)
    earlystartref();
  else
    earlystartfast();
  escycle = false;
  for (int i = 0; i < nract; i++)
    if (esarcs[i] >= nract) escycle = true;
}

// Scans all listed pairs in order and starts again from activity 0 after every raise.
void earlystartref() {
  for (int i = 0; i <= nract; i++) {
    es[i] = unreached;
    esarcs[i] = 0;
  }
  es[0] = 0;
restart:
  if (timeup) return;
  for (int i = 0; i < nract; i++) {
    for (int k = nrsucc[i] - 1; k >= 0; k--) {
      int j = succ[i][k];
      int t = es[i] + dist[i][j];
      if (t > es[j]) {
        es[j] = t;
        esarcs[j] = esarcs[i] + 1;
        if (esarcs[j] >= nract) return;
        goto restart;
      }
    }
  }
}

namespace {

// Label-correcting pass with a FIFO worklist; it reaches the same least
// solution as the reference pass. length(i, k, j) is the length of the k-th
// listed pair (i, j) of activity i.
template <typename Length>
void earlystartqueue(Length length) {
  for (int i = 0; i <= nract; i++) {
    es[i] = unreached;
    esarcs[i] = 0;
  }
  es[0] = 0;
  // Every activity starts on the list: its floor value may raise its successors.
  int head = 0, size = nract;
  for (int i = 0; i < nract; i++) {
    esqueue[i] = i;
    esqueued[i] = true;
  }
  while (size > 0 && !timeup) {
    int i = esqueue[head];
    head = head == nract ? 0 : head + 1;
    size--;
    esqueued[i] = false;
    int base = es[i];
    for (int k = nrsucc[i] - 1; k >= 0; k--) {
      int j = succ[i][k];
      int t = base + length(i, k, j);
      if (t > es[j]) {
        es[j] = t;
        esarcs[j] = esarcs[i] + 1;
        if (esarcs[j] >= nract) return;
        if (!esqueued[j]) {
          int tail = head + size;
          if (tail > nract) tail -= nract + 1;
          esqueue[tail] = j;
          esqueued[j] = true;
          size++;
        }
      }
    }
  }
}

}  // namespace

void earlystartfast() {
  earlystartqueue([](int i, int, int j) { return dist[i][j]; });
}

// The same pass with the lengths of the successor slots, for an instance
// folded into the arc lists alone (finisharcs gave every slot its length).
void earlystartarcs() {
  earlystartqueue([](int i, int k, int) { return slotlen[static_cast<std::size_t>(succ[i] - succpool + k)]; });
}

void dummyarcs() {
  if (foldintoarcs) placedummyarcs();
  if (!foldintodist) return;
  for (int i = nract - 1; i >= 1; i--)
    if (dist[0][i] < 0) dist[0][i] = 0;
  for (int i = nract - 2; i >= 0; i--)
    if (dist[i][nract - 1] < dur[i]) dist[i][nract - 1] = dur[i];
  dist[nract - 1][0] = -deadline;
}

}  // namespace gpr
