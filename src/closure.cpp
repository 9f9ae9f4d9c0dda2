// The longest-path closure of the distance matrix with its positive-cycle
// test, in the straightforward reference form and the fast form.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "clones.h"
#include "gpr.h"

// The fast closure is built for three instruction sets where the compiler can
// (AVX-512, AVX2 and the baseline) and runs the best one the processor offers;
// all give the same results.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(GPR_NO_CLONES)
#define GPR_CLOSURE_FORMS 1
#else
#define GPR_CLOSURE_FORMS 0
#endif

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
// maxpath whenever it takes part in a sum (a larger one proves a positive
// cycle and stops the closure before the entry is used), so every sum lies
// between 2 * nolag and 2 * maxpath, inside 32 bits (gpr.h). During pivot t
// neither row t nor column t changes while lp[t][t] is 0, so row t is left
// out of its own pivot.
//
// While the rows of a group or a single pivot take their step, each row i is
// read and written by its own step alone, and the pivot rows only read; so
// the rows of a step can be shared out between threads, which meet after
// each step. Each routine returns false on a positive cycle.

// The group k .. k+7 on its own rows.
GPR_INLINE bool groupown(int k, int n) {
  const int end = k + pivotgroup;
  for (int t = k; t < end; t++) {
    if (lp[t][t] > 0) return false;
    for (int i = k; i < end; i++) {
      if (i == t) continue;
      int top = relaxrow(lp[i], lp[t], lp[i][t], n);
      if (top > maxpath || lp[i][i] > 0) return false;
    }
  }
  return true;
}

// The group k .. k+7 on the rows from .. to-1 outside it.
GPR_INLINE bool grouprows(int k, int n, int from, int to) {
  const int *p0 = lp[k], *p1 = lp[k + 1], *p2 = lp[k + 2], *p3 = lp[k + 3];
  const int *p4 = lp[k + 4], *p5 = lp[k + 5], *p6 = lp[k + 6], *p7 = lp[k + 7];
  for (int i = from; i < to; i++) {
    if (i == k) {
      i = k + pivotgroup - 1;
      continue;
    }
    if (i > k && i < k + pivotgroup) continue;
    int *row = lp[i];
    int top = relaxrow8(row, p0, p1, p2, p3, p4, p5, p6, p7, row[k], row[k + 1], row[k + 2], row[k + 3],
                        row[k + 4], row[k + 5], row[k + 6], row[k + 7], n);
    if (top > maxpath || row[i] > 0) return false;
  }
  return true;
}

// The single pivot k on the rows from .. to-1 (row k left out).
GPR_INLINE bool onepivot(int k, int n, int from, int to) {
  if (lp[k][k] > 0) return false;
  const int *pivot = lp[k];
  for (int i = from; i < to; i++) {
    if (i == k) continue;
    int top = relaxrow(lp[i], pivot, lp[i][k], n);
    if (top > maxpath || lp[i][i] > 0) return false;
  }
  return true;
}

// The steps of one instruction-set form.
struct closuresteps {
  bool (*own)(int k, int n);
  bool (*rows)(int k, int n, int from, int to);
  bool (*single)(int k, int n, int from, int to);
};

#define GPR_CLOSURE_FORM(name, attributes)                                                        \
  attributes bool name##own(int k, int n) { return groupown(k, n); }                           \
  attributes bool name##rows(int k, int n, int from, int to) { return grouprows(k, n, from, to); } \
  attributes bool name##single(int k, int n, int from, int to) { return onepivot(k, n, from, to); } \
  constexpr closuresteps name##steps = {name##own, name##rows, name##single};

GPR_CLOSURE_FORM(baseline, )
#if GPR_CLOSURE_FORMS
GPR_CLOSURE_FORM(avx2, __attribute__((target("avx2"))))
GPR_CLOSURE_FORM(avx512, __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512"))))
#endif
#undef GPR_CLOSURE_FORM

const closuresteps &stepsof(int form) {
#if GPR_CLOSURE_FORMS
  if (form == closureavx512) return avx512steps;
  if (form == closureavx2) return avx2steps;
#endif
  (void)form;
  return baselinesteps;
}

// One thread: the closure, or with several threads its share of the rows.
int closureserial(const closuresteps &steps, int n) {
  int k = 0;
  for (; k + pivotgroup <= n; k += pivotgroup)
    if (!steps.own(k, n) || !steps.rows(k, n, 0, n)) return 0;
  for (; k < n; k++)
    if (!steps.single(k, n, 0, n)) return 0;
  return 1;
}

// Where the threads of one closure meet after every step. The last to come
// opens the next round; the others wait for it, spinning a while and then
// giving the processor up, since other programs may want the cores.
class meetingpoint {
 public:
  explicit meetingpoint(int parties) : parties_(parties) {}
  void wait() {
    const int round = round_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == parties_) {
      arrived_.store(0, std::memory_order_relaxed);
      round_.store(round + 1, std::memory_order_release);
      return;
    }
    for (int spins = 0; round_.load(std::memory_order_acquire) == round; spins++)
      if (spins >= 4000) std::this_thread::yield();
  }

 private:
  const int parties_;
  std::atomic<int> arrived_{0};
  std::atomic<int> round_{0};
};

// Several threads over the rows of every step. The first step that finds a
// positive cycle is recorded; every thread reads the record only after a
// meeting, and a later step can only record a later number, so all threads
// stop after the same step, and the verdict is the one thread's: a positive
// cycle is found by some step in both.
struct sharedclosure {
  const closuresteps *steps;
  int n;
  int threads;
  std::atomic<bool> go{false};
  std::atomic<int> failedstep{INT_MAX};
  meetingpoint *meet;
};

void fail(sharedclosure &c, int step) {
  int seen = c.failedstep.load(std::memory_order_relaxed);
  while (step < seen && !c.failedstep.compare_exchange_weak(seen, step, std::memory_order_relaxed)) {
  }
}

void closurethread(sharedclosure &c, int t) {
  while (!c.go.load(std::memory_order_acquire)) std::this_thread::yield();
  const int n = c.n, threads = c.threads;
  const closuresteps &steps = *c.steps;
  const int from = static_cast<int>(static_cast<long long>(n) * t / threads);
  const int to = static_cast<int>(static_cast<long long>(n) * (t + 1) / threads);
  int step = 0;
  int k = 0;
  for (; k + pivotgroup <= n; k += pivotgroup) {
    if (t == 0 && !steps.own(k, n)) fail(c, step);
    c.meet->wait();
    if (c.failedstep.load(std::memory_order_relaxed) <= step) return;
    step++;
    if (!steps.rows(k, n, from, to)) fail(c, step);
    c.meet->wait();
    if (c.failedstep.load(std::memory_order_relaxed) <= step) return;
    step++;
  }
  for (; k < n; k++) {
    if (!steps.single(k, n, from, to)) fail(c, step);
    c.meet->wait();
    if (c.failedstep.load(std::memory_order_relaxed) <= step) return;
    step++;
  }
}

int closurethreaded(const closuresteps &steps, int n, int threads) {
  sharedclosure c;
  c.steps = &steps;
  c.n = n;
  std::vector<std::thread> helpers;
  // As many threads as the system gives, up to the number asked for.
  try {
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; t++) helpers.emplace_back(closurethread, std::ref(c), t);
  } catch (const std::exception &) {
  }
  c.threads = static_cast<int>(helpers.size()) + 1;
  meetingpoint meet(c.threads);
  c.meet = &meet;
  c.go.store(true, std::memory_order_release);
  closurethread(c, 0);
  for (std::thread &h : helpers) h.join();
  return c.failedstep.load() == INT_MAX ? 1 : 0;
}

}  // namespace

int closurethreads = 0;

bool closureformsupported(int form) {
  if (form == closurebaseline) return true;
#if GPR_CLOSURE_FORMS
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
    if (n > defaultmaxact) {
      const unsigned cores = std::thread::hardware_concurrency();
      threads = cores > 0 ? static_cast<int>(cores) : 1;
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
