// Timings of the fast and the reference forms at 50, 200, 500 and 1000
// activities: the longest-path closure, the earliest-start pass and one whole
// solve (setup, closure, tree, all passes, final NPV), each on one generated
// feasible instance per size with minimal and maximal lags of all four kinds.
//
// The instances come from tools/gprgen when it is built (GPRGEN_BIN), else
// from the small generator below, which writes the same file format. They
// are written to a scratch folder and read with the program's own reader.
//
// The search passes alone are also timed on pass-heavy instances (see
// "pass-heavy searches" below): the small generator's 1000 activities, and
// chains numbered backwards of 300 and 1000 activities.
//
// After the benchmarks a table gives, per size, the CPU time per run of both
// forms, their ratio and the number of search passes, and a second one the
// pass-heavy searches with the fast form's time per pass.
//
//   build/bench/gprbench                          all of them (the reference at
//                                                 1000 activities takes a while)
//   build/bench/gprbench --benchmark_filter=fast  the fast forms only
//   build/bench/gprbench --benchmark_filter=search/   the searches alone
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bignet.h"
#include "gpr.h"
#include "quiet.h"

namespace {

const int sizes[] = {50, 200, 500, 1000};
constexpr int dlextra = 10;  // deadline offset; the instances are feasible with it
constexpr int pctneg = 50;
constexpr double rate = 0.01;

// ---------------------------------------------------------------- instances

std::string scratch;  // folder of the instance files, removed at the end

std::string scratchdir() {
  if (scratch.empty()) {
    char name[] = "/tmp/gprbenchXXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    scratch = name;
  }
  return scratch;
}

// A network like gprgen's, feasible for every deadline offset of 0 or more:
// 1.5 to 3 distinct minimal lags per real activity to activities up to a
// quarter of the network later, and one maximal lag per four (tests/bignet.h).
std::string generate(int n, unsigned seed) { return gprtest::network(n, gprtest::netshape{4, 0, true}, seed); }

// The instances beyond the generator's range, numbered past every size:
// problem bigfirst + n has n activities and `bigdensity` minimal lags per
// real activity (about 30 relations per activity with the maximal ones, the
// density of the largest public sets).
constexpr int bigfirst = 100000;
constexpr double bigdensity = 24.0;

// The tables sized for n activities, or for the default capacity below it,
// as a run with that capacity sizes them.
void sizetables(int n) {
  const int capacity = std::max(n % bigfirst, gpr::defaultmaxact);
  if (gpr::maxact != capacity && !gpr::allocatetables(capacity))
    throw std::runtime_error("no memory for the tables of " + std::to_string(capacity) + " activities");
}

// Writes the instance of n activities as D<n>.gpr in the scratch folder.
void writeinstance(int n) {
  const std::string dir = scratchdir();
  if (n > bigfirst) {
    std::ofstream out(dir + "/D" + std::to_string(n) + ".gpr");
    out << gprtest::bignetwork(n - bigfirst, bigdensity, 20261218u);
    if (!out) throw std::runtime_error("cannot write the instance of " + std::to_string(n) + " activities");
    return;
  }
#ifdef GPRGEN_BIN
  std::string command = std::string(GPRGEN_BIN) + " --out '" + dir + "' --first " + std::to_string(n) +
                        " --activities " + std::to_string(n - 2) +
                        " --density 2.25 --max-share 0.25 --kinds 1:1:1:1 --lag-min 0 --lag-max 10"
                        " --dur-min 1 --dur-max 10 --feasible " +
                        std::to_string(dlextra) + " --seed 20261218 --quiet";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("gprgen failed: " + command);
#else
  std::ofstream out(dir + "/D" + std::to_string(n) + ".gpr");
  out << generate(n, 20261218u + static_cast<unsigned>(n));
  if (!out) throw std::runtime_error("cannot write the instance of " + std::to_string(n) + " activities");
#endif
}


// Reads the instance file <letter><number>.gpr of the scratch folder into the
// global tables, with the size benchmarks' settings and pctneg negative cash flows.
void readinto(const char *letter, int number, int pctneg) {
  gpr::instpath = scratchdir() + "/" + letter + std::to_string(number) + ".gpr";
  gpr::probnr = number;
  gpr::pctneg = pctneg;
  gpr::dlextra = dlextra;
  gpr::rate = rate;
  gpr::ptext = gpr::problemtext();
  Quiet quiet;
  if (!gpr::readinstance())
    throw std::runtime_error(std::string("instance ") + letter + std::to_string(number) + " not read");
}

// Reads the instance of n activities into the global tables (once per size
// and benchmark run; every benchmark reads its own, so they leave each other
// alone). The earliest-start benchmark runs on the distance matrix that
// readinstance leaves, with the dummy arcs added; the pairs that the files
// list are untouched by them (the start dummy lists its successors and the
// activities list the end dummy as finish-start successors with lag 0).
void load(int n) {
  static std::map<int, bool> written;
  if (!written[n]) {
    writeinstance(n);
    written[n] = true;
  }
  sizetables(n);
  readinto("D", n, pctneg);
}

// ---------------------------------------------------------------- bare kernel

// The yardstick of the closure: the same eight-pivot max-plus step over every
// row outside the group, with nothing else (no group's own pass, no largest
// entry, no test), in the instruction set of one closure form.
#define GPR_KERNEL(name, attributes)                                                                     \
  attributes void name(int n) {                                                                          \
    for (int k = 0; k + 8 <= n; k += 8) {                                                               \
      const int *__restrict p0 = gpr::lp[k], *__restrict p1 = gpr::lp[k + 1], *__restrict p2 = gpr::lp[k + 2]; \
      const int *__restrict p3 = gpr::lp[k + 3], *__restrict p4 = gpr::lp[k + 4];                       \
      const int *__restrict p5 = gpr::lp[k + 5], *__restrict p6 = gpr::lp[k + 6], *__restrict p7 = gpr::lp[k + 7]; \
      for (int i = 0; i < n; i++) {                                                                      \
        if (i >= k && i < k + 8) continue;                                                               \
        int *__restrict row = gpr::lp[i];                                                                \
        const int c0 = row[k], c1 = row[k + 1], c2 = row[k + 2], c3 = row[k + 3];                        \
        const int c4 = row[k + 4], c5 = row[k + 5], c6 = row[k + 6], c7 = row[k + 7];                    \
        for (int j = 0; j < n; j++) {                                                                    \
          int m = row[j], v;                                                                             \
          v = c0 + p0[j]; m = v > m ? v : m;                                                             \
          v = c1 + p1[j]; m = v > m ? v : m;                                                             \
          v = c2 + p2[j]; m = v > m ? v : m;                                                             \
          v = c3 + p3[j]; m = v > m ? v : m;                                                             \
          v = c4 + p4[j]; m = v > m ? v : m;                                                             \
          v = c5 + p5[j]; m = v > m ? v : m;                                                             \
          v = c6 + p6[j]; m = v > m ? v : m;                                                             \
          v = c7 + p7[j]; m = v > m ? v : m;                                                             \
          row[j] = m;                                                                                    \
        }                                                                                                \
      }                                                                                                  \
    }                                                                                                    \
  }
#if defined(__x86_64__) && defined(__GNUC__)
GPR_KERNEL(kernelavx2, __attribute__((target("avx2"))))
GPR_KERNEL(kernelavx512, __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512"))))
#endif
GPR_KERNEL(kernelbaseline, )
#undef GPR_KERNEL

// The earlier AVX2 closure, the yardstick of the AVX-512 form: the same
// groups of eight pivots, but the largest entry of every row formed in the
// inner loop and tested after every row's step.
__attribute__((target("avx2"))) int earlieravx2(int n) {
  auto relax = [](int *__restrict row, const int *__restrict pivot, int lik, int width) {
    int top = INT32_MIN;
    for (int j = 0; j < width; j++) {
      int v = lik + pivot[j], r = row[j], m = v > r ? v : r;
      row[j] = m;
      top = m > top ? m : top;
    }
    return top;
  };
  int **lp = gpr::lp;
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    for (int t = k; t < k + 8; t++) {
      if (lp[t][t] > 0) return 0;
      for (int i = k; i < k + 8; i++) {
        if (i == t) continue;
        if (relax(lp[i], lp[t], lp[i][t], n) > gpr::maxpath || lp[i][i] > 0) return 0;
      }
    }
    const int *__restrict p0 = lp[k], *__restrict p1 = lp[k + 1], *__restrict p2 = lp[k + 2];
    const int *__restrict p3 = lp[k + 3], *__restrict p4 = lp[k + 4], *__restrict p5 = lp[k + 5];
    const int *__restrict p6 = lp[k + 6], *__restrict p7 = lp[k + 7];
    for (int i = 0; i < n; i++) {
      if (i >= k && i < k + 8) continue;
      int *__restrict row = lp[i];
      const int c0 = row[k], c1 = row[k + 1], c2 = row[k + 2], c3 = row[k + 3];
      const int c4 = row[k + 4], c5 = row[k + 5], c6 = row[k + 6], c7 = row[k + 7];
      int top = INT32_MIN;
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
      if (top > gpr::maxpath || row[i] > 0) return 0;
    }
  }
  for (; k < n; k++) {
    if (lp[k][k] > 0) return 0;
    for (int i = 0; i < n; i++)
      if (i != k && (relax(lp[i], lp[k], lp[i][k], n) > gpr::maxpath || lp[i][i] > 0)) return 0;
  }
  return 1;
}

void earlierbench(benchmark::State &state, int n) {
  if (!gpr::closureformsupported(gpr::closureavx2)) {
    state.SkipWithError("the processor lacks AVX2");
    return;
  }
  load(n);
  int ok = 1;
  for (auto _ : state) {
    state.PauseTiming();
    gpr::initsearch();
    state.ResumeTiming();
    ok = earlieravx2(n);
    benchmark::DoNotOptimize(gpr::lp[1][1]);
  }
  if (!ok) state.SkipWithError("instance infeasible");
  state.counters["activities"] = n;
}

void runkernel(int form, int n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (form == gpr::closureavx512) return kernelavx512(n);
  if (form == gpr::closureavx2) return kernelavx2(n);
#endif
  kernelbaseline(n);
}

const char *formname(int form) {
  return form == gpr::closureavx512 ? "avx512" : form == gpr::closureavx2 ? "avx2" : "baseline";
}

// ---------------------------------------------------------------- benchmarks

void closurebench(benchmark::State &state, bool ref, int n) {
  load(n);
  gpr::refforms = ref;
  Quiet quiet;
  int ok = 1;
  for (auto _ : state) {
    state.PauseTiming();
    gpr::initsearch();
    state.ResumeTiming();
    ok = gpr::closure();
  }
  if (!ok) state.SkipWithError("instance infeasible");
  gpr::refforms = false;
  state.counters["activities"] = n % bigfirst;
}

// The fast closure in one instruction-set form on a number of threads (0:
// all cores), or the bare kernel of that form (threads < 0).
void formbench(benchmark::State &state, int form, int threads, int n) {
  if (!gpr::closureformsupported(form)) {
    state.SkipWithError("the processor lacks this instruction set");
    return;
  }
  load(n);
  const int size = n % bigfirst;
  const int used = threads == 0 ? std::max(1, static_cast<int>(std::thread::hardware_concurrency())) : threads;
  Quiet quiet;
  int ok = 1;
  for (auto _ : state) {
    state.PauseTiming();
    gpr::initsearch();
    state.ResumeTiming();
    if (threads < 0)
      runkernel(form, size);
    else
      ok = gpr::closurecoreform(form, size, used);
    benchmark::DoNotOptimize(gpr::lp[1][1]);
  }
  if (!ok) state.SkipWithError("instance infeasible");
  state.counters["activities"] = size;
  if (threads >= 0) state.counters["threads"] = used;
}

void earlystartbench(benchmark::State &state, bool ref, int n) {
  load(n);
  gpr::refforms = ref;
  for (auto _ : state) {
    gpr::earlystart();
    benchmark::DoNotOptimize(gpr::es[n - 1]);
  }
  gpr::refforms = false;
  state.counters["activities"] = n % bigfirst;
}

void solvebench(benchmark::State &state, bool ref, int n) {
  load(n);
  gpr::refforms = ref;
  Quiet quiet;
  for (auto _ : state) {
    gpr::startclock = 0.0;
    gpr::solve();
    benchmark::DoNotOptimize(gpr::npv);
  }
  gpr::refforms = false;
  state.counters["activities"] = n % bigfirst;
  state.counters["passes"] = gpr::nrpass;
}

// The search passes alone on the instance in the tables: the closure and the
// initial tree are made once, and every run starts from them again (lp row 0,
// tree and its transpose).
void searchpasses(benchmark::State &state, bool ref) {
  const int n = gpr::nract;
  Quiet quiet;
  gpr::refforms = false;
  gpr::initsearch();
  if (!gpr::closure()) {
    state.SkipWithError("instance infeasible");
    return;
  }
  gpr::buildtree();
  const std::vector<int> row0(gpr::lp[0], gpr::lp[0] + n);
  std::vector<std::uint32_t> tree(&gpr::tree[0][0], &gpr::tree[n][0]);
  std::vector<std::uint32_t> parents(&gpr::treeparents[0][0], &gpr::treeparents[n][0]);
  gpr::refforms = ref;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(row0.begin(), row0.end(), gpr::lp[0]);
    std::copy(tree.begin(), tree.end(), &gpr::tree[0][0]);
    std::copy(parents.begin(), parents.end(), &gpr::treeparents[0][0]);
    gpr::resetfastsearch();
    gpr::nrpass = 0;
    gpr::level = 0;
    state.ResumeTiming();
    for (;;) {
      gpr::emptyrow(gpr::visited, gpr::nrbin);
      gpr::nrpass++;
      gpr::npv = gpr::rsearch(0);
      if (!gpr::restarted) break;
      gpr::level = 0;
    }
    benchmark::DoNotOptimize(gpr::npv);
  }
  gpr::refforms = false;
  state.counters["activities"] = n % bigfirst;
  state.counters["passes"] = gpr::nrpass;
}

void searchbench(benchmark::State &state, bool ref, int n) {
  load(n);
  searchpasses(state, ref);
}

// ---------------------------------------------------------------- pass-heavy searches

// Instances on which the search passes cost as much as the closure or more,
// timed by searchpasses in both forms:
//   search/<form>/gen1000   the generator above at 1000 activities with the
//                           size benchmarks' settings (file G1000.gpr), also
//                           where gprgen makes the size benchmarks' instances
//   search/<form>/chain<n>  n activities in one chain numbered backwards (file
//                           C<n>.gpr): the start dummy lists activity n - 1,
//                           activity 1 the end dummy, and each activity i from
//                           2 to n - 2 lists i - 1, all finish-start with lag 0;
//                           durations 1 (dummies 0), 35 % negative cash flows
// At deadline offset 10 and rate 0.01 the chain's passes grow about as the
// square of n; the reference form takes minutes at 1000 activities, so it
// runs on a chain of 300 instead.
constexpr int chainpctneg = 35;

std::string chaininstance(int n) {
  std::ostringstream text;
  text << n << " 1 10\n";
  for (int i = 0; i < n; i++) {
    const int duration = i == 0 || i == n - 1 ? 0 : 1;
    int next = -1;  // 1-based successor of record i + 1
    if (i == 0) next = n - 1;
    else if (i == 1) next = n;
    else if (i < n - 1) next = i;
    text << duration << " 0 " << (next < 0 ? 0 : 1);
    if (next >= 0) text << "  " << next << " 1 3 0";
    text << '\n';
  }
  return text.str();
}

void writescratch(const std::string &name, const std::string &text) {
  std::ofstream out(scratchdir() + "/" + name);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + name);
}

void searchgenbench(benchmark::State &state, bool ref, int n) {
  static std::map<int, bool> written;
  if (!written[n]) {
    writescratch("G" + std::to_string(n) + ".gpr", generate(n, 20261218u + static_cast<unsigned>(n)));
    written[n] = true;
  }
  readinto("G", n, pctneg);
  searchpasses(state, ref);
}

void searchchainbench(benchmark::State &state, bool ref, int n) {
  static std::map<int, bool> written;
  if (!written[n]) {
    writescratch("C" + std::to_string(n) + ".gpr", chaininstance(n));
    written[n] = true;
  }
  readinto("C", n, chainpctneg);
  searchpasses(state, ref);
}

// The pass-heavy cases: (name, instance maker, activities, forms).
void registersearchcases() {
  struct Case {
    const char *name;
    void (*bench)(benchmark::State &, bool, int);
    int n;
    bool fast, ref;
  };
  const Case cases[] = {{"gen", searchgenbench, 1000, true, true},
                        {"chain", searchchainbench, 1000, true, false},
                        {"chain", searchchainbench, 300, true, true}};
  for (const Case &c : cases)
    for (bool ref : {false, true}) {
      if (!(ref ? c.ref : c.fast)) continue;
      const std::string name = std::string("search/") + (ref ? "ref/" : "fast/") + c.name + std::to_string(c.n);
      auto *b = benchmark::RegisterBenchmark(name.c_str(), c.bench, ref, c.n);
      b->Unit(benchmark::kMillisecond);
      if (ref || c.n >= 1000) b->Iterations(1);
    }
}

// ---------------------------------------------------------------- summary

// The console report, remembering the CPU seconds per iteration of every run.
class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      double seconds = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      std::string name = r.run_name.function_name;
      auto found = seconds_.find(name);
      if (found == seconds_.end() || seconds < found->second) seconds_[name] = seconds;
      double wall = r.real_accumulated_time / static_cast<double>(r.iterations);
      auto walls = wall_.find(name);
      if (walls == wall_.end() || wall < walls->second) wall_[name] = wall;
      auto passes = r.counters.find("passes");
      if (passes != r.counters.end()) passes_[name] = passes->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void summary() const {
    std::printf("\n%-11s %10s %14s %14s %10s\n", "routine", "activities", "fast", "reference", "ratio");
    for (const char *routine : {"closure", "earlystart", "search", "solve"}) {
      for (int n : sizes) {
        std::string suffix = "/" + std::to_string(n);
        auto fast = seconds_.find(std::string(routine) + "/fast" + suffix);
        auto ref = seconds_.find(std::string(routine) + "/ref" + suffix);
        if (fast == seconds_.end() && ref == seconds_.end()) continue;
        std::printf("%-11s %10d %14s %14s %10s", routine, n, text(fast).c_str(), text(ref).c_str(),
                    fast != seconds_.end() && ref != seconds_.end()
                        ? format("%.1fx", ref->second / fast->second).c_str()
                        : "-");
        auto passes = passes_.find(std::string(routine) + "/fast" + suffix);
        if (passes == passes_.end()) passes = passes_.find(std::string(routine) + "/ref" + suffix);
        if (passes != passes_.end()) std::printf("   %.0f passes", passes->second);
        std::printf("\n");
      }
    }
    // The instruction-set forms against their yardsticks, and the threads.
    std::printf("\n%-34s %14s   %s\n", "closure (wall time)", "time", "ratio");
    auto line = [this](const std::string &name, const std::string &base, const char *what) {
      auto it = wall_.find(name);
      if (it == wall_.end()) return;
      std::printf("%-34s %14s", name.c_str(), text(it).c_str());
      auto b = wall_.find(base);
      if (b != wall_.end() && b != it) std::printf("   %.2fx %s", b->second / it->second, what);
      std::printf("\n");
    };
    line("closureform/avx512/1000", "closureform/avx2-earlier/1000", "faster than the earlier avx2 closure");
    for (const char *form : {"avx512", "avx2", "baseline"}) {
      line(std::string("kernel/") + form + "/1000", "", "");
      line(std::string("closureform/") + form + "/1000", "closureform/avx2/1000", "faster than the avx2 form");
      line(std::string("closureform/") + form + "/1000", std::string("kernel/") + form + "/1000",
           "of the bare kernel's speed");
    }
    for (int n : {1002, 2000, 5000}) {
      const std::string size = std::to_string(n);
      line("closurethreads/1/" + size, "closure/ref/" + size, "faster than the reference");
      line("closurethreads/all/" + size, "closurethreads/1/" + size, "faster than one thread");
      line("closurethreads/all/" + size, "closure/ref/" + size, "faster than the reference");
    }
    line("solve/fast/1002dense", "solve/ref/1002dense", "faster than the reference");
    searchcases();
  }

  // The pass-heavy search cases, with the fast form's time per pass.
  void searchcases() const {
    bool header = false;
    for (const auto &entry : passes_) {
      const std::string &name = entry.first;
      const std::string head = "search/fast/";
      if (name.compare(0, head.size(), head) != 0) continue;
      const std::string which = name.substr(head.size());
      if (which.find_first_not_of("0123456789") == std::string::npos) continue;
      if (!header) {
        std::printf("\n%-16s %10s %14s %14s %10s %14s\n", "search case", "passes", "fast", "reference", "ratio",
                    "fast per pass");
        header = true;
      }
      auto fast = seconds_.find(name);
      auto ref = seconds_.find("search/ref/" + which);
      std::printf("%-16s %10.0f %14s %14s %10s %14s\n", which.c_str(), entry.second, text(fast).c_str(),
                  text(ref).c_str(),
                  fast != seconds_.end() && ref != seconds_.end() ? format("%.1fx", ref->second / fast->second).c_str()
                                                                  : "-",
                  fast != seconds_.end() ? format("%.2f us", fast->second / entry.second * 1e6).c_str() : "-");
    }
  }

 private:
  static std::string format(const char *f, double v) {
    char text[64];
    std::snprintf(text, sizeof text, f, v);
    return text;
  }
  std::string text(std::map<std::string, double>::const_iterator it) const {
    if (it == seconds_.end()) return "-";
    double s = it->second;
    if (s >= 1.0) return format("%.3f s", s);
    if (s >= 1e-3) return format("%.3f ms", s * 1e3);
    return format("%.2f us", s * 1e6);
  }
  std::map<std::string, double> seconds_;
  std::map<std::string, double> wall_;
  std::map<std::string, double> passes_;
};

void registerall() {
  for (int n : sizes) {
    for (bool ref : {false, true}) {
      const std::string form = ref ? "/ref/" : "/fast/";
      const std::string size = std::to_string(n);
      // The reference forms at 500 and 1000 activities take seconds per run
      // (the closure alone several at 1000): one run is enough.
      const bool once = ref && n >= 500;
      auto *c = benchmark::RegisterBenchmark(("closure" + form + size).c_str(), closurebench, ref, n);
      auto *e = benchmark::RegisterBenchmark(("earlystart" + form + size).c_str(), earlystartbench, ref, n);
      auto *p = benchmark::RegisterBenchmark(("search" + form + size).c_str(), searchbench, ref, n);
      auto *s = benchmark::RegisterBenchmark(("solve" + form + size).c_str(), solvebench, ref, n);
      for (auto *b : {c, e, p, s}) {
        b->Unit(benchmark::kMillisecond);
        if (once) b->Iterations(1);
      }
    }
  }
  // The instruction-set forms of the closure and their bare kernels at 1000
  // activities, on one thread.
  for (int form : {gpr::closureavx512, gpr::closureavx2, gpr::closurebaseline}) {
    const std::string name = formname(form);
    benchmark::RegisterBenchmark(("kernel/" + name + "/1000").c_str(), formbench, form, -1, 1000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("closureform/" + name + "/1000").c_str(), formbench, form, 1, 1000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("closureform/avx2-earlier/1000", earlierbench, 1000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // Beyond the default capacity, on dense networks: the closure on one
  // thread and on all cores, the reference where it finishes in minutes (at
  // 5000 activities it would take hours), and a whole solve at 1002.
  const int best = gpr::closurebestform();
  for (int n : {1002, 2000, 5000}) {
    const std::string size = std::to_string(n);
    for (int threads : {1, 0})
      benchmark::RegisterBenchmark(("closurethreads/" + std::string(threads ? "1/" : "all/") + size).c_str(),
                                   formbench, best, threads, bigfirst + n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(n >= 5000 ? 1 : n >= 2000 ? 3 : 10);
    if (n <= 2000)
      benchmark::RegisterBenchmark(("closure/ref/" + size).c_str(), closurebench, true, bigfirst + n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
  }
  // Where threads pay: the closure from 300 to 2000 activities on 1, 2, 4
  // and 8 threads and on all cores (the default takes threads above 1000).
  for (int n : {300, 450, 600, 1002, 2000})
    for (int threads : {1, 2, 4, 8, 0})
      benchmark::RegisterBenchmark(("threadsweep/" + std::to_string(n) + "/" + (threads ? std::to_string(threads) : "all")).c_str(),
                                   formbench, best, threads, bigfirst + n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(n >= 2000 ? 3 : n >= 1000 ? 10 : 40);
  for (bool ref : {false, true}) {
    auto *b = benchmark::RegisterBenchmark(ref ? "solve/ref/1002dense" : "solve/fast/1002dense", solvebench, ref,
                                           bigfirst + 1002);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (ref) b->Iterations(1);
  }
}

}  // namespace

int main(int argc, char **argv) {
  registerall();
  registersearchcases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  int status = 0;
  try {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "gprbench: %s\n", e.what());
    status = 1;
  }
  benchmark::Shutdown();
  if (!scratch.empty()) {
    std::string command = "rm -rf '" + scratch + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "gprbench: could not remove %s\n", scratch.c_str());
  }
  return status;
}
