// How the sparse search's cost grows with the network: for every instance
// file given, its sparse solve's passes timed on their own (wall time of the
// passes alone, after the closure and the initial tree), with what they
// touched: the activities the passes entered, the members the moves shifted
// and the activities the shift steps' searches labelled, per pass.
//
//   gprpasses [--negative P] [--offset D] [--rate R] FILE...
//
// One line per file: activities, arcs, the closure's and the initial tree's
// wall time, passes, the time of all passes, the
// time per pass, entered / moved / searched per pass, and the time per
// activity the pass touched (entered + searched). The cash flows are drawn
// as the program draws them for problem 1 (default 50 % negative, offset 10,
// rate 0.01, as bench/sparse.sh runs).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpr.h"
#include "quiet.h"
#include "sparse.h"

namespace {

// The largest activity count among the files: the first line of an instance
// file gives it (the program's own layout).
int activitiesof(const char *path) {
  std::FILE *f = std::fopen(path, "r");
  if (!f) return -1;
  int n = -1;
  if (std::fscanf(f, "%d", &n) != 1) n = -1;
  std::fclose(f);
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  int negative = 50, offset = 10;
  double rate = 0.01;
  std::vector<const char *> files;
  for (int a = 1; a < argc; a++) {
    if (a + 1 < argc && std::strcmp(argv[a], "--negative") == 0)
      negative = std::atoi(argv[++a]);
    else if (a + 1 < argc && std::strcmp(argv[a], "--offset") == 0)
      offset = std::atoi(argv[++a]);
    else if (a + 1 < argc && std::strcmp(argv[a], "--rate") == 0)
      rate = std::atof(argv[++a]);
    else if (argv[a][0] == '-') {
      std::fprintf(stderr, "usage: gprpasses [--negative P] [--offset D] [--rate R] FILE...\n");
      return 2;
    } else
      files.push_back(argv[a]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: gprpasses [--negative P] [--offset D] [--rate R] FILE...\n");
    return 2;
  }
  // Real activities, as the file counts them, plus the two dummies.
  int capacity = gpr::defaultmaxact;
  for (const char *f : files) {
    const int n = activitiesof(f);
    if (n < 0) {
      std::fprintf(stderr, "gprpasses: cannot read %s\n", f);
      return 1;
    }
    if (n + 2 > capacity) capacity = n + 2;
  }
  if (!gpr::allocatetables(capacity)) {
    std::fprintf(stderr, "gprpasses: cannot size the tables for %d activities\n", capacity);
    return 1;
  }
  std::printf("%-28s %7s %8s %9s %9s %8s %9s %9s %9s %9s %9s %9s\n", "file", "acts", "arcs", "closure s", "tree s",
              "passes", "passes s",
              "us/pass", "entered", "moved", "searched", "ns/touch");
  for (const char *f : files) {
    gpr::instpath = f;
    gpr::probnr = 1;
    gpr::pctneg = negative;
    gpr::dlextra = offset;
    gpr::rate = rate;
    gpr::ptext = gpr::problemtext();
    {
      Quiet quiet;
      if (!gpr::readinstance()) {
        std::fprintf(stderr, "gprpasses: %s not read\n", f);
        return 1;
      }
    }
    int feasible;
    const auto closing = std::chrono::steady_clock::now();
    {
      Quiet quiet;
      feasible = gpr::closuresparse();
    }
    const double closure = std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
    if (!feasible) {
      std::printf("%-28s %7d infeasible\n", f, gpr::nract);
      continue;
    }
    const auto building = std::chrono::steady_clock::now();
    gpr::buildtreesparse();
    gpr::keepvaluessparse();
    const double tree = std::chrono::duration<double>(std::chrono::steady_clock::now() - building).count();
    gpr::level = 0;
    const gpr::sparsecounts before = gpr::sparsework;
    long long passes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      passes++;
      gpr::rsearchsparse(0);
      if (!gpr::restarted) break;
      gpr::level = 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double entered = static_cast<double>(gpr::sparsework.entered - before.entered);
    const double moved = static_cast<double>(gpr::sparsework.moved - before.moved);
    const double searched = static_cast<double>(gpr::sparsework.searched - before.searched);
    const double p = static_cast<double>(passes);
    std::printf("%-28s %7d %8d %9.4f %9.4f %8lld %9.3f %9.2f %9.1f %9.1f %9.1f %9.1f\n", f, gpr::nract,
                gpr::outstart[gpr::nract], closure, tree, passes, seconds, 1e6 * seconds / p, entered / p, moved / p, searched / p,
                1e9 * seconds / (entered + searched));
  }
  return 0;
}
