// Shards of a batch for clusters: --shard I/N solves every N-th problem of
// the batch from the I-th on, and records in the shard manifest of its output
// folder what gprmerge (tools/gprmerge.cpp) needs to join the shards into the
// files of one run: the settings that shape the results, the whole batch, the
// part, the result tables of the folder, and for each problem written its
// outcome and exact solve time (output.txt holds only rounded times, and the
// summary must be formed from the exact ones). One record per line:
//
//   gprnpv shard manifest 1
//   setting NAME VALUE...
//   batch FIRST LAST
//   shard I N
//   table NAME
//   problem K STATUS TIME      (TIME "%a" of a counted solve time, else "-")
//   done
//
// A problem's record follows its lines in every result file, so a killed
// shard's manifest names only problems written whole.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpr.h"

namespace gpr {

namespace {

FILE *manifest = nullptr;
std::string manifestpath;

void addmanifest(const std::string &text) {
  if (!manifest) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), manifest) != text.size() || std::fflush(manifest) != 0)
    fatalfile(manifestpath.c_str());
}

// A path on one line: backslashes and line ends written as \\ and \n.
std::string oneline(const std::string &path) {
  std::string s;
  for (char c : path) {
    if (c == '\\')
      s += "\\\\";
    else if (c == '\n')
      s += "\\n";
    else if (c == '\r')
      s += "\\r";
    else
      s += c;
  }
  return s;
}

// A whole number 1..2^31-1 of an environment variable, or 0.
long long envnumber(const char *name, bool zero) {
  const char *text = std::getenv(name);
  int v = 0;
  if (!text || checkwhole(text, &v) || v < (zero ? 0 : 1)) return -1;
  return v;
}

}  // namespace

const char *checkshard(const char *text) {
  long long index = 0, count = 0;
  if (std::strcmp(text, "slurm") == 0) {
    long long id = envnumber("SLURM_ARRAY_TASK_ID", true);
    long long min = envnumber("SLURM_ARRAY_TASK_MIN", true);
    long long tasks = envnumber("SLURM_ARRAY_TASK_COUNT", false);
    long long step = std::getenv("SLURM_ARRAY_TASK_STEP") ? envnumber("SLURM_ARRAY_TASK_STEP", false) : 1;
    if (id < 0 || min < 0 || tasks < 1 || step < 1) {
      std::snprintf(settingerror, sizeof settingerror,
                    "slurm: SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT are not all set "
                    "to whole numbers (not a task of a job array?)");
      return settingerror;
    }
    if (id < min || (id - min) % step != 0) {
      std::snprintf(settingerror, sizeof settingerror, "slurm: task %lld is not a task of the array from %lld by %lld",
                    id, min, step);
      return settingerror;
    }
    index = (id - min) / step + 1;
    count = tasks;
  } else {
    const char *slash = std::strchr(text, '/');
    int i = 0, n = 0;
    std::string left = slash ? std::string(text, static_cast<std::size_t>(slash - text)) : std::string(text);
    if (!slash || checkwhole(left.c_str(), &i) || checkwhole(slash + 1, &n) || n < 1 || i < 1 || i > n) {
      std::snprintf(settingerror, sizeof settingerror, "not I/N with 1 <= I <= N, or slurm: %.40s", text);
      return settingerror;
    }
    index = i;
    count = n;
  }
  if (index > count) {
    std::snprintf(settingerror, sizeof settingerror, "slurm: task %lld of only %lld", index, count);
    return settingerror;
  }
  shardindex = static_cast<int>(index);
  shardcount = static_cast<int>(count);
  return nullptr;
}

void openmanifest(const std::string &folder, int first, int last) {
  if (!shardrun) return;
  manifestpath = folder + "/shard-manifest.txt";
  manifest = std::fopen(manifestpath.c_str(), "w");
  if (!manifest) fatalfile(manifestpath.c_str());
  std::string text = "gprnpv shard manifest 1\n";
  // Every setting that shapes a result line; the shards of one batch must agree on all.
  addtext(text, "setting negative %d\nsetting offset %d\nsetting rate %a\n", pctneg, dlextra, rate);
  if (seeded) addtext(text, "setting seed %u\n", cfseed);
  if (tolerance != defaulttolerance) addtext(text, "setting tolerance %a\n", tolerance);
  if (timelimit > 0.0) addtext(text, "setting time-limit %a\n", timelimit);
  addtext(text, "setting max-activities %d\nsetting format %d\n", maxactivities, instformat);
  if (!namepattern.empty()) addtext(text, "setting pattern %s\n", oneline(namepattern).c_str());
  if (!cfpath.empty()) addtext(text, "setting cashflows %s\n", oneline(cfpath).c_str());
  if (!instfiles.empty()) {
    for (std::size_t k = 0; k < instfiles.size(); k++)
      addtext(text, "setting file %zu %s\n", k + 1, oneline(instfiles[k]).c_str());
  } else {
    addtext(text, "setting dir %s\n", oneline(instdir.empty() ? builtindir : instdir).c_str());
  }
  addtext(text, "batch %d %d\nshard %d %d\n", first, last, shardindex, shardcount);
  for (const std::string *table : {&csvpath, &schedpath}) {
    if (table->empty()) continue;
    std::size_t slash = table->rfind('/');
    addtext(text, "table %s\n", slash == std::string::npos ? table->c_str() : table->c_str() + slash + 1);
  }
  addmanifest(text);
}

void manifestproblem() {
  if (!manifest) return;
  std::string text;
  addtext(text, "problem %d %s ", probnr, outcomename(outcome));
  if (outcome == outinfeasible || outcome == outoptimal)
    addtext(text, "%a\n", static_cast<double>(cputime));
  else
    text += "-\n";
  addmanifest(text);
}

void closemanifest() {
  if (!manifest) return;
  addmanifest("done\n");
  errno = 0;
  if (std::fclose(manifest) != 0) fatalfile(manifestpath.c_str());
  manifest = nullptr;
}

}  // namespace gpr
