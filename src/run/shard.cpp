// Shards of a batch for clusters: --shard I/N solves every N-th problem of
// the batch from the I-th on, and records in the shard manifest of its output
// folder what gprmerge (tools/gprmerge.cpp) needs to join the shards into the
// files of one run: the settings that shape the results, the whole batch, the
// part, the result tables of the folder, and for each problem written its
// outcome and exact solve time (output.txt holds only rounded times, and the
// summary must be formed from the exact ones). One record per line:
//
//   gprnpv shard manifest 2
//   setting NAME VALUE...
//   batch FIRST LAST
//   shard I N
//   table NAME                 (a name's backslashes and line ends escaped)
//   headers SUM                (checksum of the records above and the files' headers)
//   problem K STATUS TIME SUM  (TIME "%a" of a counted solve time, else "-";
//                               SUM of the record and the problem's text in each file)
//   done
//
// A problem's record follows its lines in every result file, so a killed
// shard's manifest names only problems written whole; a record that cannot
// be written whole is cut off, as the result files' lines are.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "gpr.h"
#include "platform.h"
#include "manifest.h"

namespace gpr {

namespace {

FILE *manifest = nullptr;
std::string manifestpath;
long long manifestsize = 0;  // bytes of whole records written
std::string headersums;      // the result files' headers, as the batch wrote them

// Appends whole records; a write that fails cuts the manifest back to its
// last whole record before the run ends with the failure.
void addmanifest(const std::string &text) {
  if (!manifest) return;
  // One write per record on the descriptor, as the result files are written.
  const bool ok = writeall(fileno(manifest), text.data(), text.size());
  if (!ok) {
    int why = errno;
    std::clearerr(manifest);
    if (ftruncate(fileno(manifest), static_cast<off_t>(manifestsize)) != 0) {
      // The failure stays the one reported.
    }
    // A buffered rest must not reach the file when the stream is closed.
    std::fclose(manifest);
    manifest = nullptr;
    errno = why;
    fatalfile(manifestpath.c_str());
  }
  manifestsize += static_cast<long long>(text.size());
}

// A Slurm array variable that must hold a whole number of at least `least`;
// returns nullptr, or the reason naming the variable.
const char *envwhole(const char *name, int least, long long *value) {
  const char *text = std::getenv(name);
  int v = 0;
  if (!text) {
    std::snprintf(settingerror, sizeof settingerror, "slurm: %s is not set (not a task of a job array?)", name);
    return settingerror;
  }
  if (checkwhole(text, &v) || v < least) {
    std::snprintf(settingerror, sizeof settingerror, "slurm: %s is \"%.40s\", not a whole number of at least %d", name,
                  text, least);
    return settingerror;
  }
  *value = v;
  return nullptr;
}

// --shard slurm: I and N from the array as a whole, a range MIN..MAX by STEP.
const char *slurmarray(long long *index, long long *count) {
  long long id = 0, min = 0, tasks = 0, step = 1, max = 0;
  const char *why = nullptr;
  if ((why = envwhole("SLURM_ARRAY_TASK_ID", 0, &id)) || (why = envwhole("SLURM_ARRAY_TASK_MIN", 0, &min)) ||
      (why = envwhole("SLURM_ARRAY_TASK_COUNT", 1, &tasks)))
    return why;
  if (std::getenv("SLURM_ARRAY_TASK_STEP") && (why = envwhole("SLURM_ARRAY_TASK_STEP", 1, &step))) return why;
  // A list of tasks (--array=1,5,9) or a re-run of some (--array=2) tells
  // nothing of the study's parts: its tasks do not fill MIN..MAX by STEP.
  if (std::getenv("SLURM_ARRAY_TASK_MAX")) {
    if ((why = envwhole("SLURM_ARRAY_TASK_MAX", 0, &max))) return why;
    if (max < min || (max - min) % step != 0 || (max - min) / step + 1 != tasks) {
      std::snprintf(settingerror, sizeof settingerror,
                    "slurm: SLURM_ARRAY_TASK_COUNT is %lld, but SLURM_ARRAY_TASK_MIN %lld to SLURM_ARRAY_TASK_MAX "
                    "%lld by %lld is no range of that many tasks (a list of tasks?): give --shard slurm/N",
                    tasks, min, max, step);
      return settingerror;
    }
  }
  if (id < min || (id - min) % step != 0 || (id - min) / step >= tasks) {
    std::snprintf(settingerror, sizeof settingerror,
                  "slurm: SLURM_ARRAY_TASK_ID %lld is not one of the %lld tasks from SLURM_ARRAY_TASK_MIN %lld by "
                  "SLURM_ARRAY_TASK_STEP %lld",
                  id, tasks, min, step);
    return settingerror;
  }
  *index = (id - min) / step + 1;
  *count = tasks;
  return nullptr;
}

}  // namespace

const char *checkshard(const char *text) {
  long long index = 0, count = 0;
  if (std::strcmp(text, "slurm") == 0) {
    if (const char *why = slurmarray(&index, &count)) return why;
  } else if (std::strncmp(text, "slurm/", 6) == 0) {
    // The study's N given, the part I is the task's own number: a re-run of
    // some tasks or a list of tasks solves exactly their parts.
    int n = 0;
    if (checkwhole(text + 6, &n) || n < 1) {
      std::snprintf(settingerror, sizeof settingerror, "slurm/N: N is \"%.40s\", not a whole number of at least 1",
                    text + 6);
      return settingerror;
    }
    if (const char *why = envwhole("SLURM_ARRAY_TASK_ID", 1, &index)) return why;
    count = n;
    if (index > count) {
      std::snprintf(settingerror, sizeof settingerror,
                    "slurm/%lld: SLURM_ARRAY_TASK_ID is %lld, not a part from 1 to %lld", count, index, count);
      return settingerror;
    }
  } else {
    const char *slash = std::strchr(text, '/');
    int i = 0, n = 0;
    std::string left = slash ? std::string(text, static_cast<std::size_t>(slash - text)) : std::string(text);
    if (!slash || checkwhole(left.c_str(), &i) || checkwhole(slash + 1, &n) || n < 1 || i < 1 || i > n) {
      std::snprintf(settingerror, sizeof settingerror, "not I/N with 1 <= I <= N, slurm or slurm/N: %.40s", text);
      return settingerror;
    }
    index = i;
    count = n;
  }
  shardindex = static_cast<int>(index);
  shardcount = static_cast<int>(count);
  return nullptr;
}

void manifestheaders(const std::string &info, const std::string &csv, const std::string &schedules) {
  headersums.clear();
  // The header of each table the folder holds, in the order of its records.
  for (const std::string *h : {&info, &csv, &schedules}) {
    if (h->empty()) continue;
    addtext(headersums, "%zu:", h->size());
    headersums += *h;
  }
}

void openmanifest(const std::string &folder, int first, int last) {
  if (!shardrun) return;
  manifestpath = folder + "/" + manifestfile;
  manifest = std::fopen(manifestpath.c_str(), "w");
  if (!manifest) fatalfile(manifestpath.c_str());
  manifestsize = 0;
  std::string text = std::string(manifestmagic) + "\n";
  // Every setting that shapes a result line; the shards of one batch must agree on all.
  addtext(text, "setting negative %d\nsetting offset %d\nsetting rate %a\n", pctneg, dlextra, rate);
  if (seeded) addtext(text, "setting seed %u\n", cfseed);
  if (tolerance != defaulttolerance) addtext(text, "setting tolerance %a\n", tolerance);
  if (timelimit > 0.0) addtext(text, "setting time-limit %a\n", timelimit);
  addtext(text, "setting max-activities %d\nsetting format %d\n", maxactivities, instformat);
  if (!namepattern.empty()) addtext(text, "setting pattern %s\n", manifestline(namepattern).c_str());
  if (!cfpath.empty()) addtext(text, "setting cashflows %s\n", manifestline(cfpath).c_str());
  if (!instfiles.empty()) {
    for (std::size_t k = 0; k < instfiles.size(); k++)
      addtext(text, "setting file %zu %s\n", k + 1, manifestline(instfiles[k]).c_str());
  } else {
    addtext(text, "setting dir %s\n", manifestline(instdir.empty() ? builtindir : instdir).c_str());
  }
  addtext(text, "batch %d %d\nshard %d %d\n", first, last, shardindex, shardcount);
  for (const std::string *table : {&csvpath, &schedpath}) {
    if (table->empty()) continue;
    std::size_t slash = table->rfind('/');
    std::string name = slash == std::string::npos ? *table : table->substr(slash + 1);
    addtext(text, "table %s\n", manifestline(name).c_str());
  }
  // The records so far and the headers of info.out and the tables, vouched
  // for at once: gprmerge finds a header or setting changed after the run.
  manifestsum sum;
  sum.part(text);
  sum.part(headersums);
  addtext(text, "headers %s\n", sum.hex().c_str());
  addmanifest(text);
}

namespace {

// The manifests of a grid's setting folders, one per setting: the one in
// use is swapped into the manifest's own state above.
struct manifestslot {
  FILE *file = nullptr;
  std::string path;
  long long size = 0;
  std::string headers;
};
std::vector<manifestslot> manifestslots;
std::size_t inmanifest = SIZE_MAX;

void swapmanifest(manifestslot &m) {
  std::swap(m.file, manifest);
  std::swap(m.path, manifestpath);
  std::swap(m.size, manifestsize);
  std::swap(m.headers, headersums);
}

}  // namespace

bool manifesttables = true;

void parkmanifest() {
  manifestslots.emplace_back();
  swapmanifest(manifestslots.back());
}

void usemanifest(std::size_t s) {
  if (s >= manifestslots.size() || inmanifest == s) return;
  if (inmanifest != SIZE_MAX) swapmanifest(manifestslots[inmanifest]);
  swapmanifest(manifestslots[s]);
  inmanifest = s;
}

void closemanifests() {
  for (std::size_t s = 0; s < manifestslots.size(); s++) {
    usemanifest(s);
    closemanifest();
  }
}

void manifestproblem() {
  if (!manifest) return;
  std::string text;
  addtext(text, "problem %d %s ", probnr, outcomename(outcome));
  if (outcome == outinfeasible || outcome == outoptimal)
    addtext(text, "%a", static_cast<double>(cputime));
  else
    text += "-";
  // The record and the problem's text in each result file of the folder.
  manifestsum sum;
  sum.part(text);
  sum.part(ptext.result);
  sum.part(ptext.info);
  if (manifesttables && !csvpath.empty()) sum.part(ptext.csv);
  if (manifesttables && !schedpath.empty()) sum.part(ptext.schedules);
  addtext(text, " %s\n", sum.hex().c_str());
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
