// One instance file through the program's own per-problem steps, with checks
// of what came out. Shared by the libFuzzer target (reader_fuzz.cpp) and by
// the unit test that replays the kept inputs (tests/fuzzregress_test.cpp).
//
// The input bytes are one instance file. An input that begins with '#' takes
// its next four bytes as run settings (percentage of negative cash flows,
// deadline offset, interest rate, problem number) and the rest as the file;
// any other input is the file itself, read with fixed settings. A file with
// a '[' in it is named .sch and read in that layout, any other as .gpr.
//
// After the problem number is handled the way the batch loop handles it
// (readinstance, then solve when the file was read), the harness checks:
//   - the result file holds exactly one well-formed line for the number;
//   - the reader closed the instance file, and the info line carries one
//     cash-flow item per activity exactly when the file was read;
//   - an accepted instance is reported infeasible exactly when a 64-bit
//     Bellman-Ford pass over its constraints finds a positive cycle, and
//     only a feasible one can be rejected for discounting beyond double;
//   - an optimal schedule meets every constraint, starts nothing before the
//     start dummy and ends the end dummy by the deadline;
//   - on small instances, the reference forms give the same line.
#ifndef GPR_FUZZ_HARNESS_H
#define GPR_FUZZ_HARNESS_H

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpr.h"
#include "sparse.h"
#include "platform.h"

namespace gprfuzz {

struct Settings {
  int pctneg = 50;
  int dlextra = 10;
  double rate = 0.01;
  int number = 1;
};

// Decodes the optional settings prefix; returns where the instance text begins.
inline std::size_t decodesettings(const std::uint8_t *data, std::size_t size, Settings *s) {
  *s = Settings();
  if (size < 5 || data[0] != '#') return 0;
  static const int offsets[] = {0, 1, 2, 5, 10, 50, 100, 1000, 100000, 999999, 1000000, -1, -2, -10,
                                -1000, 2147483647, -2147483647 - 1};
  static const double rates[] = {0.01, 0.0, 0.001, 0.1, 1.0, -0.01, 1e-9, 10.0, 1e300, -1e300, 5e-324, 700.0};
  static const int numbers[] = {1, 0, -1, 7, 99999, 100000, 1234567, -123456, 2147483647, -2147483647 - 1};
  s->pctneg = static_cast<int>(data[1]) - 20;  // -20..235: below 0, 0..100 and above
  s->dlextra = offsets[data[2] % (sizeof offsets / sizeof offsets[0])];
  s->rate = rates[data[3] % (sizeof rates / sizeof rates[0])];
  s->number = numbers[data[4] % (sizeof numbers / sizeof numbers[0])];
  return 5;
}

// A scratch folder for the instance and the two output files, made once per
// process and removed when it ends.
inline const std::string &scratchdir() {
  static std::string dir;
  if (dir.empty()) {
    char name[] = "/tmp/gprfzXXXXXX";
    if (!mkdtemp(name)) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir = name;
    std::atexit([] {
      std::string cmd = "rm -rf '" + scratchdir() + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", scratchdir().c_str());
    });
  }
  return dir;
}

inline std::string slurp(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

// Outcome of one problem number as the result file shows it.
enum Outcome { badline, notfound, toomany, invalid, infeasible, optimal };

// Classifies the result-file text of one problem number: exactly one line,
// "\n" in front, none behind, in one of the five layouts.
inline Outcome classify(const std::string &text, int number, std::string *why) {
  char head[16];
  std::snprintf(head, sizeof head, "\n%5d ", number);
  std::size_t hl = std::strlen(head);
  if (text.compare(0, hl, head) != 0) {
    *why = "result line does not begin with the problem number";
    return badline;
  }
  if (text.find('\n', 1) != std::string::npos) {
    *why = "more than one line in the result file";
    return badline;
  }
  std::string rest = text.substr(hl);
  if (rest == "   problem not found") return notfound;
  if (rest == "   too many activities") return toomany;
  if (rest.compare(0, 25, "   invalid problem data: ") == 0 && rest.size() > 25) return invalid;
  // Infeasible: "%5d infeas. %0.3f"; optimal: "%5d %8.2lf %11.4f".
  int count = 0, used = 0;
  double a = 0, b = 0;
  char word[8] = {0};
  if (std::sscanf(rest.c_str(), "%d %7s %lf%n", &count, word, &a, &used) == 3 &&
      std::strcmp(word, "infeas.") == 0 && used == static_cast<int>(rest.size()) && count == gpr::nract) {
    char expect[64];
    std::snprintf(expect, sizeof expect, "%5d infeas. %0.3f", gpr::nract, static_cast<double>(gpr::cputime));
    if (rest == expect) return infeasible;
  }
  // Room for the widest NPV a finite double can print as.
  char expect[400];
  std::snprintf(expect, sizeof expect, "%5d %8.2lf %11.4f", gpr::nrpass, gpr::npv,
                static_cast<double>(gpr::cputime));
  if (rest == expect && gpr::nrpass >= 1 && std::sscanf(rest.c_str(), "%d %lf %lf", &count, &a, &b) == 3)
    return optimal;
  *why = "result line in no known layout: \"" + rest + "\"";
  return badline;
}

// Independent feasibility test of the instance in the network tables: the
// constraints s_j >= s_i + dist[i][j] for every cell that is not nolag, the
// dummy arcs and the deadline arc included, in 64-bit arithmetic. Returns
// true when they hold a cycle of positive length.
inline bool positivecycle() {
  const int n = gpr::nract;
  for (int i = 0; i < n; i++)
    if (gpr::dist[i][i] > 0) return true;
  std::vector<long long> d(static_cast<std::size_t>(n), 0);
  for (int round = 0; round < n; round++) {
    bool change = false;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        int w = gpr::dist[i][j];
        if (i == j || w == gpr::nolag) continue;
        if (d[i] + w > d[j]) {
          d[j] = d[i] + w;
          change = true;
        }
      }
    if (!change) return false;
  }
  return true;
}

// Checks the final schedule of an optimal outcome; returns "" when it holds.
inline std::string checkschedule() {
  const int n = gpr::nract;
  const int *s = gpr::lp[0];
  char text[160];
  if (s[0] != 0) return "the start dummy does not start at 0";
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      int w = gpr::dist[i][j];
      if (i == j || w == gpr::nolag) continue;
      if (static_cast<long long>(s[j]) < static_cast<long long>(s[i]) + w) {
        std::snprintf(text, sizeof text, "schedule breaks s[%d] >= s[%d] + %d (s = %d, %d)", j, i, w, s[j], s[i]);
        return text;
      }
    }
  if (s[n - 1] > gpr::deadline) return "the end dummy starts after the deadline";
  return "";
}

// Handles one problem number the way the batch loop does and checks the
// result. Returns "" when everything holds, otherwise what went wrong.
inline std::string runone(const std::uint8_t *data, std::size_t size) {
  Settings set;
  std::size_t skip = decodesettings(data, size, &set);
  const std::string &dir = scratchdir();

  // Text with a square bracket goes to the .sch reader (its lags stand in
  // brackets), any other to the reader of the program's own layout.
  const bool sch = size > skip && std::memchr(data + skip, '[', size - skip) != nullptr;
  char name[64];
  std::snprintf(name, sizeof name, "/D%d.%s", set.number, sch ? "sch" : "gpr");
  FILE *inst = std::fopen((dir + name).c_str(), "wb");
  if (!inst) return "cannot write the instance file";
  if (size > skip) std::fwrite(data + skip, 1, size - skip, inst);
  std::fclose(inst);

  gpr::instpath = dir + name;
  gpr::pctneg = set.pctneg;
  gpr::dlextra = set.dlextra;
  gpr::rate = set.rate;
  gpr::probnr = set.number;
  gpr::refforms = false;

  // Runs the per-problem steps with fresh result and info files; returns the
  // result-file text, and the info text through *info.
  auto handle = [&](std::string *info, int *read) {
    gpr::ptext = gpr::problemtext();
    gpr::addtext(gpr::ptext.info, "\n%4d : ", gpr::probnr);
    *read = gpr::readinstance();
    if (*read) {
      gpr::startclock = gpr::clockms();
      gpr::solve();
    }
    *info = gpr::ptext.info;
    return gpr::ptext.result;
  };

  std::string info;
  int read = 0;
  std::string out = handle(&info, &read);
  std::string why;
  Outcome outcome = classify(out, set.number, &why);
  if (outcome == badline) return why;
  if (gpr::instfile) return "the reader left the instance file open";
  // A read instance is solved, or, where its discounting would leave the
  // range of double on a feasible network, rejected by the solver.
  bool solverrejected = read && outcome == invalid && out.find("beyond the range of double") != std::string::npos;
  if ((read != 0) != (outcome == infeasible || outcome == optimal || solverrejected))
    return "readinstance's result does not match the outcome line";

  // One "(%d/%d) " item per activity for a read instance, none otherwise.
  char infohead[24];
  std::snprintf(infohead, sizeof infohead, "\n%4d : ", set.number);
  std::string items = info.substr(std::min(info.size(), std::strlen(infohead)));
  if (info.compare(0, std::strlen(infohead), infohead) != 0) return "info line lost its head";
  if (!read) {
    if (!items.empty()) return "cash flows logged for an instance that was not read";
    return "";
  }
  std::string expect;
  for (int i = 0; i < gpr::nract; i++) {
    char item[32];
    std::snprintf(item, sizeof item, "(%d/%d) ", i, gpr::cf[i]);
    expect += item;
    if ((i == 0 || i == gpr::nract - 1) ? gpr::cf[i] != 0 : (gpr::cf[i] == 0 || gpr::cf[i] < -500 || gpr::cf[i] > 500))
      return "cash flow out of its range";
  }
  if (items != expect) return "info items do not list every activity's cash flow";

  if (gpr::nract < 2 || gpr::nract > gpr::maxact) return "an activity count outside 2..1000 was accepted";
  bool cycle = positivecycle();
  if (cycle && solverrejected) return "constraints hold a positive cycle, yet the instance was not reported infeasible";
  if (cycle && outcome == optimal) return "constraints hold a positive cycle, yet the instance was solved";
  if (!cycle && outcome == infeasible) return "no positive cycle, yet the instance was reported infeasible";
  if (outcome == optimal) {
    if (!std::isfinite(gpr::npv)) return "the optimal NPV is not a finite number";
    std::string bad = checkschedule();
    if (!bad.empty()) return bad;
  }

  // The result line with the solve time, its last field, masked.
  auto masked = [](const std::string &t) { return t.substr(0, t.find_last_of(' ')); };
  // The reference forms must give the same line; the small sizes keep their
  // cubic closure fast.
  if (gpr::nract <= 64) {
    gpr::refforms = true;
    std::string info2;
    int read2 = 0;
    std::string out2 = handle(&info2, &read2);
    gpr::refforms = false;
    if (masked(out2) != masked(out) || info2 != info) return "the reference forms give another result";
  }
  // So must the sparse forms on arc lists the reader staged itself, as it
  // does for an instance above the dense tables' capacity.
  {
    gpr::alsofoldintoarcs = true;
    gpr::solverform = gpr::solversparse;
    std::string info3;
    int read3 = 0;
    std::string out3 = handle(&info3, &read3);
    gpr::alsofoldintoarcs = false;
    gpr::solverform = gpr::solverauto;
    if (masked(out3) != masked(out) || info3 != info) return "the sparse forms on staged arcs give another result";
  }
  return "";
}

}  // namespace gprfuzz

#endif
