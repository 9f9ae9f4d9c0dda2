// The longest-path closure of the distance matrix with its positive-cycle
// test, in the straightforward reference form and the fast form.
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "clones.h"
#include "gpr.h"
#include "platform.h"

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


// The entries of a row that a step takes: the first n and the row's padding
// up to the next multiple of the form's vector lanes (4, 8 or 16; a row's
// room ends on a multiple of 16), so that the vector loop ends without a
// remainder. A real entry is never formed from the padding, and the padding
// is never read as a result; its sums may wrap (they are formed as unsigned
// numbers), since its values are not bounded like those of the real entries.
inline int paddedwidth(int n, int lanes) { return (n + lanes - 1) / lanes * lanes; }
// c + p: for two real entries inside 32 bits, where unsigned and signed
// addition agree.
GPR_INLINE int wrapsum(int c, int p) { return static_cast<int>(static_cast<unsigned>(c) + static_cast<unsigned>(p)); }

// Eight Floyd-Warshall steps on one row at once, for the pivots k .. k+7:
// row[j] = max(row[j], c_t + p_t[j]) for t = 0 .. 7, where p_t is row k+t
// of the matrix and c_t the row's entry in column k+t, both as they were
// before the call. The row is none of the eight pivot rows.
GPR_INLINE void relaxrow8(int *__restrict row, const int *__restrict p0, const int *__restrict p1,
                          const int *__restrict p2, const int *__restrict p3, const int *__restrict p4,
                          const int *__restrict p5, const int *__restrict p6, const int *__restrict p7,
                          int c0, int c1, int c2, int c3, int c4, int c5, int c6, int c7, int n) {
  for (int j = 0; j < n; j++) {
    int m = row[j], v;
    v = wrapsum(c0, p0[j]); m = v > m ? v : m;
    v = wrapsum(c1, p1[j]); m = v > m ? v : m;
    v = wrapsum(c2, p2[j]); m = v > m ? v : m;
    v = wrapsum(c3, p3[j]); m = v > m ? v : m;
    v = wrapsum(c4, p4[j]); m = v > m ? v : m;
    v = wrapsum(c5, p5[j]); m = v > m ? v : m;
    v = wrapsum(c6, p6[j]); m = v > m ? v : m;
    v = wrapsum(c7, p7[j]); m = v > m ? v : m;
    row[j] = m;
  }
}

// The largest of the first n entries of a row.
GPR_INLINE int largest(const int *row, int n) {
  int top = INT_MIN;
  for (int j = 0; j < n; j++) top = row[j] > top ? row[j] : top;
  return top;
}

// Pivots taken together by relaxrow8.
constexpr int pivotgroup = 8;


// The closure proper, Floyd-Warshall with the pivots outermost, taken in
// groups of eight, so that the matrix streams through the cache once per
// eight pivots instead of once per pivot. First the group's own eight rows go
// through the group's pivots one after the other (which reads no other row,
// groupown); then every other row i takes all eight at once (grouprows):
// lp[i][j] becomes the largest of lp[i][j] and, over the group's activities
// t, lp[i][t] + lp[t][j], with lp[i][t] as it was before the group and
// lp[t][j] as the group's own pass left it. A path from i whose inner
// activities are pivots taken so far splits at its first activity t of the
// group into a part that avoids the group, covered by lp[i][t], and a part
// covered by row t. So after every group each entry is still the length of
// some path, and at least that of every path whose inner activities are
// pivots taken so far. Without a positive cycle the result is therefore the
// unique matrix of longest paths, which the sweeps give too; with one, a
// diagonal entry turns positive by the last pivot at the latest. The
// activities that do not fill a last group of eight are pivots one by one
// (onepivot).
//
// Every entry starts at nolag or above and only grows, and is at most
// maxpath whenever it takes part in a sum: a larger one proves a positive
// cycle and stops the closure before the entry is used. So every sum lies
// between 2 * nolag and 2 * maxpath, inside 32 bits (gpr.h). The rows of a
// group's step are not searched for such entries as they are written; the
// entries a step uses are checked before it: the pivot rows whole, and of
// every other row its entries in the pivots' columns. An entry written but
// never used so is at most 2 * maxpath, and never added. Without a positive
// cycle no check fails, as every entry is the length of a path; with one,
// some check fails or a diagonal entry turns positive. So the verdict is the
// one of a check on every row after every step. During pivot t neither row t
// nor column t changes while lp[t][t] is 0, so row t is left out of its own
// pivot.
//
// While the rows of a group or a single pivot take their step, each row i is
// read and written by its own step alone, and the pivot rows only read; so
// the rows of a step can be shared out between threads, which meet after
// each step. Each routine returns false on a positive cycle.

// One row of a step over its padding as well: row[j] = max(row[j], lik +
// pivot[j]), the sums of the padding wrapping (see paddedwidth).
GPR_INLINE void relaxrowpadded(int *__restrict row, const int *__restrict pivot, int lik, int width) {
  for (int j = 0; j < width; j++) {
    int v = wrapsum(lik, pivot[j]);
    int r = row[j];
    row[j] = v > r ? v : r;
  }
}

// The group k .. k+7 on its own rows. Each pivot row is checked whole before
// its step and each row's entry in the pivot's column before it is added, so
// every sum formed from real entries lies inside 32 bits; the group's rows,
// which the step of every other row takes whole, are checked once more at
// the end.
GPR_INLINE bool groupown(int k, int n, int lanes) {
  const int end = k + pivotgroup;
  const int width = paddedwidth(n, lanes);
  for (int t = k; t < end; t++) {
    if (lp[t][t] > 0 || largest(lp[t], n) > maxpath) return false;
    const int *pivot = lp[t];
    for (int i = k; i < end; i++) {
      if (i == t) continue;
      int *row = lp[i];
      const int lik = row[t];
      if (lik > maxpath) return false;
      relaxrowpadded(row, pivot, lik, width);
      if (row[i] > 0) return false;
    }
  }
  for (int t = k; t < end; t++)
    if (largest(lp[t], n) > maxpath) return false;
  return true;
}

// The group k .. k+7 on the rows from .. to-1 outside it.
GPR_INLINE bool grouprows(int k, int n, int from, int to, int lanes) {
  const int *p0 = lp[k], *p1 = lp[k + 1], *p2 = lp[k + 2], *p3 = lp[k + 3];
  const int *p4 = lp[k + 4], *p5 = lp[k + 5], *p6 = lp[k + 6], *p7 = lp[k + 7];
  for (int i = from; i < to; i++) {
    if (i == k) {
      i = k + pivotgroup - 1;
      continue;
    }
    if (i > k && i < k + pivotgroup) continue;
    int *row = lp[i];
    if (largest(row + k, pivotgroup) > maxpath) return false;
    relaxrow8(row, p0, p1, p2, p3, p4, p5, p6, p7, row[k], row[k + 1], row[k + 2], row[k + 3], row[k + 4],
              row[k + 5], row[k + 6], row[k + 7], paddedwidth(n, lanes));
    if (row[i] > 0) return false;
  }
  return true;
}

// The single pivot k on the rows from .. to-1 (row k left out), over their
// padding too. The pivot row is checked whole and each row's entry in its
// column before they are added; an entry that grows beyond maxpath here is
// checked before any later step adds it.
GPR_INLINE bool onepivot(int k, int n, int from, int to, int lanes) {
  if (lp[k][k] > 0 || largest(lp[k], n) > maxpath) return false;
  const int *pivot = lp[k];
  const int width = paddedwidth(n, lanes);
  for (int i = from; i < to; i++) {
    if (i == k) continue;
    int *row = lp[i];
    const int lik = row[k];
    if (lik > maxpath) return false;
    relaxrowpadded(row, pivot, lik, width);
    if (row[i] > 0) return false;
  }
  return true;
}

// The steps of one instruction-set form.
struct closuresteps {
  bool (*own)(int k, int n);
  bool (*rows)(int k, int n, int from, int to);
  bool (*single)(int k, int n, int from, int to);
};

#define GPR_CLOSURE_FORM(name, attributes, lanes)                                                          \
  attributes bool name##own(int k, int n) { return groupown(k, n, lanes); }                              \
  attributes bool name##rows(int k, int n, int from, int to) { return grouprows(k, n, from, to, lanes); } \
  attributes bool name##single(int k, int n, int from, int to) { return onepivot(k, n, from, to, lanes); } \
  constexpr closuresteps name##steps = {name##own, name##rows, name##single};

GPR_CLOSURE_FORM(baseline, , 4)
#if GPR_ISA_FORMS
GPR_CLOSURE_FORM(avx2, GPR_TARGET_AVX2, 8)
GPR_CLOSURE_FORM(avx512, GPR_TARGET_AVX512, 16)
#endif
#undef GPR_CLOSURE_FORM

const closuresteps &stepsof(int form) {
#if GPR_ISA_FORMS
  if (form == closureavx512) return avx512steps;
  if (form == closureavx2) return avx2steps;
#endif
  (void)form;
  return baselinesteps;
}

// One thread: the closure, or with several threads its share of the rows.
int closureserial(const closuresteps &steps, int n) {
  int k = 0;
  // The time limit ends the closure between groups; infeasible() reports it.
  for (; k + pivotgroup <= n; k += pivotgroup)
    if (timeup || !steps.own(k, n) || !steps.rows(k, n, 0, n)) return 0;
  for (; k < n; k++)
    if (timeup || !steps.single(k, n, 0, n)) return 0;
  return 1;
}

// Several threads over the rows of every step. A step is a group or a single
// pivot: first its part on the pivots' own rows, then
// its part on all other rows, which the threads take in chunks of a few
// rows, each thread the next chunk not yet taken. The thread that finishes
// the last chunk of a step does the next step's own part and opens its
// chunks. So no thread waits for another one that the system has put aside,
// unless that one holds a chunk, and every row gets the steps in the same
// order as on one thread. A positive cycle found by any step stops all
// threads; the verdict is the one thread's, as a positive cycle is found by
// some step in both, and none is found without one.
struct closurestep {
  int kind;  // 1 a group, 2 a single pivot
  int k;     // its first pivot
};

constexpr int chunkrows = 8;

struct sharedclosure {
  const closuresteps *steps;
  int n;
  int chunks;  // chunks of rows per step
  std::vector<closurestep> order;
  // The open step in the high half, the next chunk to take in the low half.
  std::atomic<long long> open{0};
  std::atomic<int> finished{0};  // chunks of the open step done
  std::atomic<int> stepnr{0};    // the open step; order.size() when all are done
  std::atomic<bool> failed{false};
  // A thread with nothing left to take in the open step looks at the step
  // number for a few microseconds (about the time of a step's chunks at
  // 1000 activities on all cores), then sleeps on `moved` until the step
  // moves on or the closure fails; `sleepers` counts the threads asleep, so
  // that opening a step takes the lock only when one is.
  std::mutex lock;
  std::condition_variable moved;
  std::atomic<int> sleepers{0};
};

constexpr int looksbeforesleep = 20000;

// Wakes the sleeping threads after a change of the step number or failure
// (made before, in the same total order as the sleepers' count): a thread
// that counted itself asleep before the change was seen here waits on
// `moved` already, or sees the change under the lock.
void wake(sharedclosure &c) {
  if (c.sleepers.load() == 0) return;
  { std::lock_guard<std::mutex> hold(c.lock); }
  c.moved.notify_all();
}

void fail(sharedclosure &c) {
  c.failed.store(true);
  wake(c);
}

// The own part of a step: true when it found no positive cycle.
bool ownpart(const sharedclosure &c, const closurestep &step) {
  if (timeup) return false;  // the time limit ends the closure between steps
  if (step.kind == 1) return c.steps->own(step.k, c.n);
  return true;
}

bool rowpart(const sharedclosure &c, const closurestep &step, int from, int to) {
  if (step.kind == 1) return c.steps->rows(step.k, c.n, from, to);
  return c.steps->single(step.k, c.n, from, to);
}

// Opens step s (its own part done), or ends the closure past the last one.
void openstep(sharedclosure &c, int s) {
  c.finished.store(0, std::memory_order_relaxed);
  c.open.store(static_cast<long long>(s) << 32, std::memory_order_release);
  c.stepnr.store(s);
  wake(c);
}

void closurethread(sharedclosure &c) {
  const int last = static_cast<int>(c.order.size());
  for (;;) {
    int s = c.stepnr.load(std::memory_order_acquire);
    if (s >= last || c.failed.load(std::memory_order_acquire)) return;
    // Take the next chunk of step s, unless the step has moved on.
    long long word = c.open.load(std::memory_order_acquire);
    int chunk = -1;
    while (static_cast<int>(word >> 32) == s) {
      if (static_cast<int>(word & 0xffffffff) >= c.chunks) break;
      if (c.open.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel)) {
        chunk = static_cast<int>(word & 0xffffffff);
        break;
      }
    }
    if (chunk < 0) {
      // Nothing left to take: wait for the next step, looking for a short
      // while and then asleep.
      auto stepmoved = [&] { return c.stepnr.load() != s || c.failed.load(); };
      bool done = false;
      for (int look = 0; look < looksbeforesleep && !done; look++) done = stepmoved();
      if (!done) {
        std::unique_lock<std::mutex> hold(c.lock);
        c.sleepers.fetch_add(1);
        c.moved.wait(hold, stepmoved);
        c.sleepers.fetch_sub(1);
      }
      continue;
    }
    const int from = chunk * chunkrows, to = std::min(c.n, from + chunkrows);
    if (!rowpart(c, c.order[static_cast<std::size_t>(s)], from, to)) {
      fail(c);
      return;
    }
    if (c.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == c.chunks) {
      // The last chunk of step s: this thread prepares the next one.
      if (s + 1 < last && !ownpart(c, c.order[static_cast<std::size_t>(s) + 1])) {
        fail(c);
        return;
      }
      openstep(c, s + 1);
    }
  }
}

int closurethreaded(const closuresteps &steps, int n, int threads) {
  sharedclosure c;
  c.steps = &steps;
  c.n = n;
  c.chunks = (n + chunkrows - 1) / chunkrows;
  int k = 0;
  for (; k + pivotgroup <= n; k += pivotgroup) c.order.push_back({1, k});
  for (; k < n; k++) c.order.push_back({2, k});
  if (c.order.empty()) return 1;
  if (!ownpart(c, c.order[0])) return 0;
  openstep(c, 0);
  std::vector<std::thread> helpers;
  // As many threads as the system gives, up to the number asked for.
  try {
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; t++) helpers.emplace_back(closurethread, std::ref(c));
  } catch (const std::exception &) {
  }
  closurethread(c);
  for (std::thread &h : helpers) h.join();
  return c.failed.load() ? 0 : 1;
}

}  // namespace

int closurethreads = 0;

bool closureformsupported(int form) {
  if (form == closurebaseline) return true;
#if GPR_ISA_FORMS
  __builtin_cpu_init();
  if (form == closureavx2) return __builtin_cpu_supports("avx2");
  if (form == closureavx512) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                                    __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
#endif
  return false;
}

int closurebestform() {
  static const int best = closureformsupported(closureavx512) ? closureavx512
                          : closureformsupported(closureavx2) ? closureavx2
                                                               : closurebaseline;
  return best;
}

int closurethreadsfor(int n) {
  int threads = closurethreads;
  if (threads <= 0) {
    threads = 1;
    // The CPUs the process may run on, not all of the machine's: a run
    // confined to a few (taskset, a cluster's allocation) takes those, and
    // each of a parallel run's worker processes its share of them, so that
    // the workers' threads together never outnumber the CPUs.
    const int share = std::max(1, usablecpus() / std::max(1, jobs));
    // Where threads pay, as measured (bench/gprbench's threadsweep): not
    // up to 400 activities, where a step's rows take less than the threads'
    // meeting; up to 1000 about one thread per 56 activities, but not two or
    // three, which lose to one there; above 1000 all of the share.
    if (n > defaultmaxact) {
      threads = share;
    } else if (n > 400) {
      threads = std::min(share, n / 56);
      if (threads < 4) threads = 1;
    }
  }
  // A share of fewer than 16 rows gains nothing.
  const int most = std::max(1, std::min(maxclosurethreads, n / 16));
  return std::min(threads, most);
}

int closurecoreform(int form, int n, int threads) {
  if (!closureformsupported(form)) form = closurebaseline;
  const closuresteps &steps = stepsof(form);
  return threads > 1 ? closurethreaded(steps, n, threads) : closureserial(steps, n);
}

// Floyd-Warshall in the best form the processor runs: for a network without
// a positive cycle the longest-path matrix is unique, so this gives the
// sweeps' result, and it finds every positive cycle the sweeps find.
int closurefast() {
  return closurecoreform(closurebestform(), nract, closurethreadsfor(nract)) ? 1 : infeasible();
}

}  // namespace gpr
