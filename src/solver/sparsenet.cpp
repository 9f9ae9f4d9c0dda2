// The arc lists of the sparse solver forms: the network's arcs read from the
// folded relations, the dummies' arcs and the deadline arc, out of and into
// every activity; and the tables of one entry per activity of those forms.
#include <algorithm>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

std::vector<int> outstart, instart;
std::vector<sparsearc> outarcs, inarcs;
std::vector<int> sstart, slate;

namespace {

// A mark per activity, so that every arc is formed once however often its
// pair is listed.
std::vector<int> seenfrom;
std::vector<int> degree;

// Calls take(i, j) for every arc i -> j, a pair twice where it is listed
// twice or where a dummy arc lies on a listed pair.
template <typename F>
void eacharc(F take) {
  const int n = nract;
  for (int i = 0; i < n; i++)
    for (int k = 0; k < nrsucc[i]; k++) {
      const int j = succ[i][k];
      if (j == i) continue;  // a self-relation: solve checks the diagonal
      if (dist[i][j] > nolag) take(i, j);
      if (dist[j][i] > nolag) take(j, i);
    }
  for (int i = 1; i < n; i++) take(0, i);
  for (int i = 0; i <= n - 2; i++) take(i, n - 1);
  take(n - 1, 0);
}

}  // namespace

void sizesparsetables(int capacity) {
  const std::size_t rows = static_cast<std::size_t>(capacity) + 2;
  for (std::vector<int> *t : {&outstart, &instart, &sstart, &slate, &seenfrom, &degree}) t->assign(rows, 0);
}

long long countarcs() {
  long long arcs = 0;
  for (int i = 0; i < nract; i++) arcs += 2LL * nrsucc[i];
  return arcs + 2LL * nract - 1;
}

void buildarcs() {
  const int n = nract;
  if (outstart.size() < static_cast<std::size_t>(maxact) + 2) sizesparsetables(maxact);
  // First every arc with repeats, counted per tail; then per tail the
  // arcs sorted by head with the repeats dropped.
  std::fill(degree.begin(), degree.begin() + n + 1, 0);
  eacharc([](int i, int) { degree[static_cast<std::size_t>(i)]++; });
  outstart[0] = 0;
  for (int i = 0; i < n; i++) outstart[i + 1] = outstart[i] + degree[i];
  outarcs.resize(static_cast<std::size_t>(outstart[n]));
  std::copy(outstart.begin(), outstart.begin() + n, degree.begin());
  eacharc([](int i, int j) { outarcs[static_cast<std::size_t>(degree[i]++)] = {j, dist[i][j]}; });
  std::fill(seenfrom.begin(), seenfrom.begin() + n, -1);
  int kept = 0;
  for (int i = 0; i < n; i++) {
    const int from = outstart[i], to = outstart[i + 1];
    std::sort(outarcs.begin() + from, outarcs.begin() + to,
              [](const sparsearc &x, const sparsearc &y) { return x.to < y.to; });
    outstart[i] = kept;
    for (int a = from; a < to; a++) {
      const int j = outarcs[a].to;
      if (seenfrom[j] == i) continue;
      seenfrom[j] = i;
      outarcs[kept++] = outarcs[a];
    }
  }
  outstart[n] = kept;
  outarcs.resize(static_cast<std::size_t>(kept));
  // The reversed arcs, by ascending tail since the tails are taken in order.
  std::fill(degree.begin(), degree.begin() + n + 1, 0);
  for (const sparsearc &a : outarcs) degree[a.to]++;
  instart[0] = 0;
  for (int j = 0; j < n; j++) instart[j + 1] = instart[j] + degree[j];
  std::copy(instart.begin(), instart.begin() + n, degree.begin());
  inarcs.resize(static_cast<std::size_t>(kept));
  for (int i = 0; i < n; i++)
    for (int a = outstart[i]; a < outstart[i + 1]; a++) inarcs[degree[outarcs[a].to]++] = {i, outarcs[a].len};
}

}  // namespace gpr
