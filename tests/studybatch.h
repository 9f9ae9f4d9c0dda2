// A small study for the tests of parallel, time-limited and sharded runs: a
// folder of numbered instances D1..D14 with every outcome (optimal and
// infeasible ones from the generator, a missing file, invalid data, too many
// activities, and a slow chain that a short time limit stops), a way to run
// the program by command line, and the comparison of result files with their
// time fields masked.
#ifndef GPR_STUDYBATCH_H
#define GPR_STUDYBATCH_H

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bignet.h"
#include "testutil.h"

namespace gprtest {

constexpr int studylast = 14;
constexpr int studyslow = 11;  // the problem a short time limit stops
// Settings of every study run; a time limit of 0.25 s stops only the chain.
const std::string studysettings = "--negative 35 --offset 10 --rate 0.01";

inline std::string shq(const std::string &s) { return "'" + s + "'"; }

// Runs a shell command; returns its exit status (128 + signal when killed).
inline int shell(const std::string &command) {
  int status = std::system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}


// Writes the study's instances into dir/inst.
inline void makestudy(const ScratchDir &dir) {
  std::string inst = dir.file("inst");
  std::string cmd = std::string(GPRGEN_BIN) + " --quiet --out " + shq(inst) +
                    " --first 1 --last 14 --seed 12 --activities 20-120 --max-share 0.3 --infeasible-share 0.3";
  if (shell(cmd) != 0) throw std::runtime_error("gprgen failed");
  std::remove((inst + "/D4.gpr").c_str());                       // not found
  writefile(inst + "/D7.gpr", "5 0\n0 1 2 1 3 0\n1 1 9 1 3 0\n");  // invalid: successor 9
  writefile(inst + "/D9.gpr", "1001 0\n");                       // too many activities
  writefile(inst + "/D11.gpr", chaintext(800));                  // slow
}

// Runs the built program in dir with the given options; output to dir/run.txt.
inline int gprnpv(const ScratchDir &dir, const std::string &options) {
  return shell("cd " + shq(dir.path()) + " && " + shq(GPRNPV_BIN) + " " + options +
               " >run.txt 2>run.err </dev/null");
}

// The cpu_seconds field (the tenth) of every row of a results table masked.
inline std::string maskcsvtimes(const std::string &text) {
  std::string out;
  int field = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ',') field++;
    if (!quoted && c == '\n') field = 0;
    // The seconds' integer part masks to one '#', whatever its digits.
    if (field == 9 && c >= '0' && c <= '9') {
      const std::size_t start = out.rfind(',') + 1;  // this field's first character
      if (out.size() == start || out.find('.', start) != std::string::npos) out += '#';
      continue;
    }
    out += c;
  }
  return out;
}

// The result files of an output folder, times masked.
struct Results {
  std::string output, info, csv, schedules;
  bool operator==(const Results &o) const {
    return output == o.output && info == o.info && csv == o.csv && schedules == o.schedules;
  }
};

inline Results results(const std::string &folder) {
  return {masktimes(readfile(folder + "/output.txt")), readfile(folder + "/info.out"),
          maskcsvtimes(readfile(folder + "/results.csv")), readfile(folder + "/schedules.csv")};
}

inline void PrintTo(const Results &r, std::ostream *os) { *os << r.output; }

}  // namespace gprtest

#endif
