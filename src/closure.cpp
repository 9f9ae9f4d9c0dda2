// The longest-path closure of the distance matrix with its positive-cycle
// test, in the straightforward reference form and the fast form.
#include <climits>
#include <cstdio>

#include "clones.h"
#include "gpr.h"

namespace gpr {

int closure() { return refforms ? closureref() : closurefast(); }

// Sweeps over all cells with the pivot innermost, in place, until a sweep
// changes nothing. A positive diagonal entry is a positive cycle. So is any
// entry above maxpath, the longest path a network without a positive cycle
// can have; stopping there keeps every sum inside 32 bits.
int closureref() {
  bool change = true;
  nrsweeps = 0;
  while (nrsweeps < nract && change) {
    change = false;
    nrsweeps++;
    for (int i = 0; i < nract; i++) {
      if (timeup) return infeasible();  // the time limit; infeasible() reports it
      for (int j = 0; j < nract; j++) {
        for (int k = 0; k < nract; k++) {
          int v = lp[i][k] + lp[k][j];
          if (v > lp[i][j]) {
            if (v > maxpath) return infeasible();
            lp[i][j] = v;
            change = true;
          }
        }
        if (i == j && lp[i][i] > 0) return infeasible();
      }
    }
  }
  return 1;
}

namespace {


// One row of a Floyd-Warshall step: row[j] = max(row[j], lik + pivot[j]).
// Returns the largest entry of the new row. The two rows never alias.
GPR_INLINE int relaxrow(int *__restrict row, const int *__restrict pivot, int lik, int n) {
  int top = INT_MIN;
  for (int j = 0; j < n; j++) {
    int v = lik + pivot[j];
    int r = row[j];
    int m = v > r ? v : r;
    row[j] = m;
    top = m > top ? m : top;
  }
  return top;
}

// Eight Floyd-Warshall steps on one row at once, for the pivots k .. k+7:
// row[j] = max(row[j], c_t + p_t[j]) for t = 0 .. 7, where p_t is row k+t
// of the matrix and c_t the row's entry in column k+t, both as they were
// before the call. Returns the largest entry of the new row. The row is none
// of the eight pivot rows.
GPR_INLINE int relaxrow8(int *__restrict row, const int *__restrict p0, const int *__restrict p1,
                         const int *__restrict p2, const int *__restrict p3, const int *__restrict p4,
                         const int *__restrict p5, const int *__restrict p6, const int *__restrict p7,
                         int c0, int c1, int c2, int c3, int c4, int c5, int c6, int c7, int n) {
  int top = INT_MIN;
  for (int j = 0; j < n; j++) {
    int m = row[j], v;
    v = c0 + p0[j]; m = v > m ? v : m;
    v = c1 + p1[j]; m = v > m ? v : m;
    v = c2 + p2[j]; m = v > m ? v : m;
    v = c3 + p3[j]; m = v > m ? v : m;
    v = c4 + p4[j]; m = v > m ? v : m;
    v = c5 + p5[j]; m = v > m ? v : m;
    v = c6 + p6[j]; m = v > m ? v : m;
    v = c7 + p7[j]; m = v > m ? v : m;
    row[j] = m;
    top = m > top ? m : top;
  }
  return top;
}

// Pivots taken together by relaxrow8.
constexpr int pivotgroup = 8;

// The closure proper; 1 when lp is closed, 0 on a positive cycle.
//
// Floyd-Warshall with the pivots outermost, taken in groups of eight, so that
// the matrix streams through the cache once per eight pivots instead of once
// per pivot. First the group's own eight rows go through the group's pivots
// one after the other (which reads no other row); then every other row i
// takes all eight at once: lp[i][j] becomes the largest of lp[i][j] and, over
// the group's activities t, lp[i][t] + lp[t][j], with lp[i][t] as it was
// before the group and lp[t][j] as the group's own pass left it. A path from
// i whose inner activities are pivots taken so far splits at its first
// activity t of the group into a part that avoids the group, covered by
// lp[i][t], and a part covered by row t. So after every group each entry is
// still the length of some path, and at least that of every path whose inner
// activities are pivots taken so far. Without a positive cycle the result is
// therefore the unique matrix of longest paths, which the sweeps give too;
// with one, a diagonal entry turns positive by the last pivot at the latest.
//
// Every entry starts at nolag or above and only grows, and is at most
// maxpath whenever it takes part in a sum (a larger one proves a positive
// cycle and stops the closure at once), so every sum lies between 2 * nolag
// and 2 * maxpath, inside 32 bits (gpr.h). During pivot t neither row t nor
// column t changes while lp[t][t] is 0, so row t is left out of its own
// pivot. The activities that do not fill a last group of eight are pivots one
// by one.
GPR_CLONES int closurecore(int n) {
  int k = 0;
  for (; k + pivotgroup <= n; k += pivotgroup) {
    if (timeup) return 0;  // the time limit; infeasible() reports it
    const int end = k + pivotgroup;
    for (int t = k; t < end; t++) {
      if (lp[t][t] > 0) return 0;
      for (int i = k; i < end; i++) {
        if (i == t) continue;
        int top = relaxrow(lp[i], lp[t], lp[i][t], n);
        if (top > maxpath || lp[i][i] > 0) return 0;
      }
    }
    for (int i = 0; i < n; i++) {
      if (i == k) {
        i = end - 1;
        continue;
      }
      int *row = lp[i];
      int top = relaxrow8(row, lp[k], lp[k + 1], lp[k + 2], lp[k + 3], lp[k + 4], lp[k + 5], lp[k + 6],
                          lp[k + 7], row[k], row[k + 1], row[k + 2], row[k + 3], row[k + 4], row[k + 5],
                          row[k + 6], row[k + 7], n);
      if (top > maxpath || row[i] > 0) return 0;
    }
  }
  for (; k < n; k++) {
    if (lp[k][k] > 0) return 0;
    const int *pivot = lp[k];
    for (int i = 0; i < n; i++) {
      if (i == k) continue;
      int top = relaxrow(lp[i], pivot, lp[i][k], n);
      if (top > maxpath || lp[i][i] > 0) return 0;
    }
  }
  return 1;
}

}  // namespace

// Floyd-Warshall (closurecore): for a network without a positive cycle the
// longest-path matrix is unique, so this gives the sweeps' result, and it
// finds every positive cycle the sweeps find.
int closurefast() { return closurecore(nract) ? 1 : infeasible(); }

}  // namespace gpr
