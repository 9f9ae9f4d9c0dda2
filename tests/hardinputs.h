// The hardest inputs the project has at hand, as one batch of files: every
// seed of the fuzz corpus and every fuzz regression (invalid data, positive
// cycles among the listed pairs, values at the limits of the arithmetic), and
// the generator's instances at the edges of its options (one or two real
// activities, wide negative lags, zero durations, dense maximal lags, no
// relations, infeasible on purpose, the .sch layout). Each test that runs
// the programs over it gets the absolute paths in a fixed order.
#ifndef GPR_HARDINPUTS_H
#define GPR_HARDINPUTS_H

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testutil.h"

namespace gprtest {

// The files of a folder of the source tree, sorted by name.
inline std::vector<std::string> sourcefiles(const std::string &folder) {
  std::vector<std::string> files;
  std::string path = std::string(GPR_SOURCE_DIR) + "/" + folder;
  if (DIR *d = opendir(path.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(path + "/" + e->d_name);
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

#ifdef GPRGEN_BIN
// The generator's settings at the edges of its options, each a few files.
struct EdgeBatch {
  const char *name;
  const char *options;
};
inline const std::vector<EdgeBatch> &edgebatches() {
  static const std::vector<EdgeBatch> batches = {
      {"tiny-wide-lags", "--activities 1-6 --lag-min -40000 --lag-max 40000 --max-share 0.75 --density 3"},
      {"long-equal-durations", "--activities 1-4 --dur-min 20000 --dur-max 20000 --lag-max 0 --max-share 0.7 "
                               "--infeasible-share 0.5"},
      {"zero-durations", "--activities 2-40 --dur-min 0 --dur-max 0 --lag-min -5 --lag-max 5 --max-share 0.4"},
      {"dense-maximal", "--activities 60-120 --density 10 --max-share 0.75 --resources 2"},
      {"no-relations", "--activities 1-30 --density 0 --resources 0"},
      {"finish-finish-only", "--activities 5-50 --kinds 0:0:0:1 --max-share 0.5 --lag-min -20 --lag-max 20"},
      {"infeasible", "--activities 10-80 --infeasible-share 1 --max-share 0.3"},
      {"sch-layout", "--activities 3-60 --max-share 0.5 --format sch --resources 3"},
  };
  return batches;
}
#endif

// Writes the generator's edge batches into dir (one folder per batch) and
// returns every file of the set: corpus, regressions, then the batches.
inline std::vector<std::string> hardinputs(const ScratchDir &dir) {
  std::vector<std::string> files = sourcefiles("fuzz/corpus");
  std::vector<std::string> regressions = sourcefiles("fuzz/regressions");
  files.insert(files.end(), regressions.begin(), regressions.end());
#ifdef GPRGEN_BIN
  int seed = 1;
  for (const EdgeBatch &b : edgebatches()) {
    std::string folder = dir.file(b.name);
    std::string command = std::string(GPRGEN_BIN) + " --quiet --out '" + folder + "' --first 1 --last 5 --seed " +
                          std::to_string(seed++) + " " + b.options;
    if (std::system(command.c_str()) != 0) return {};
    std::vector<std::string> made;
    if (DIR *d = opendir(folder.c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') made.push_back(folder + "/" + e->d_name);
      closedir(d);
    }
    std::sort(made.begin(), made.end());
    files.insert(files.end(), made.begin(), made.end());
  }
#endif
  return files;
}

}  // namespace gprtest

#endif
