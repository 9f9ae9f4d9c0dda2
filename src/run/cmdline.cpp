// The command line. Without arguments the program runs its dialogue; with
// arguments the options give every setting, and the run never asks and never
// waits for a key. Options are parsed by getopt_long; every value must be one
// complete number of its kind, checked as the dialogue checks its answers.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gpr.h"
#include "platform.h"

namespace gpr {

namespace {

// Turns the argument list into the program's global settings. parsecommandline walks the options;
// each valued one goes through a small taker that runs a check on optarg and either stores the
// value or prints one message and yields the exit status. Once the options and FILE names are in,
// the rules between settings are tested, the setting grid is built, table paths are resolved and
// the cash flows are loaded. The order matters: the later steps read what the earlier ones stored,
// and a refusal returns at once. A result of -1 tells the caller to go on; any other value is the
// exit status.
const char *const usage =
    "Usage: gprnpv                      the dialogue: five questions, then the batch\n"
    "       gprnpv [OPTION]... --first K --last K --negative P --offset D --rate R\n"
    "       gprnpv [OPTION]... --negative P --offset D --rate R FILE...\n"
    "\n"
    "Solves the max-npv scheduling problem with generalized precedence relations for a\n"
    "batch of instance files: the numbered files D<k>.gpr for k = K1..K2 of a folder, or\n"
    "the FILEs named, numbered 1, 2, ... in the order given.\n"
    "\n"
    "Settings (each one complete number, or for --negative, --offset, --rate and --seed a\n"
    "comma-separated list: every instance is then solved at every combination, each\n"
    "setting's output.txt and info.out in a folder of its own under --out, such as\n"
    "neg50_off5_rate0.01, and the tables one over the whole grid):\n"
    "  --first K          number of the first problem (32-bit whole number)\n"
    "  --last K           number of the last problem\n"
    "  --negative P       percentage of negative cash flows, 0..100\n"
    "  --offset D         deadline: time units above the critical path (whole number)\n"
    "  --rate R           interest rate, a finite number of at least 0\n"
    "Files:\n"
    "  --dir DIR          folder of the numbered files D<k>.gpr\n"
    "                     (default: d:/users/pelken/data/1440 below the working folder)\n"
    "  --pattern P        name of the numbered files, with one %d for the number\n"
    "                     (default D%d.gpr), e.g. PSP%d.SCH; a file missing in that\n"
    "                     case is taken in another\n"
    "  --format F         layout of every instance file: gpr or sch (default: by the\n"
    "                     name, .sch in any case the .sch layout, any other .gpr)\n"
    "  --out DIR          folder for output.txt and info.out (made if missing;\n"
    "                     default: the working folder)\n"
    "  --cashflows FILE   take every problem's cash flows from FILE, in info.out's layout\n"
    "                     (e.g. an earlier run's info.out); --negative is then not needed\n"
    "  --seed S           draw problem k's cash flows from a generator seeded from S\n"
    "                     and k (0..4294967295), so that every instance has its own;\n"
    "                     without it every instance of one size has the same ones\n"
    "  --tolerance T      the search moves a block only when it is worth less than -T\n"
    "                     (a finite number above 0; default 0.00001): smaller finds\n"
    "                     optima closer to the true one where discounted values are tiny\n"
    "  --csv FILE         results table: one row per problem number\n"
    "  --schedules FILE   start times of every optimal problem, with the search's tree\n"
    "                     (a relative FILE of either lies in the --out folder; an\n"
    "                     output that is another output or an input is refused)\n"
    "Capacity and threads:\n"
    "  --max-activities N the tables' capacity: activities per instance, both dummies\n"
    "                     included (default 1000; more make a problem 'too many\n"
    "                     activities'); durations and lags must then lie within\n"
    "                     +-min(100000, (2^29-1) / (3 * (N - 1))), and its successor\n"
    "                     lists hold max(1002000, 100 * (N + 2)) entries in all; at\n"
    "                     most 1000000. Instances above 2500 take the sparse forms\n"
    "  --threads N        threads of the longest-path closure of one instance (0, the\n"
    "                     default: every CPU the process may run on, shared among the\n"
    "                     --jobs workers, for instances above 1000 activities; one\n"
    "                     per 56 activities from 401 to 1000 where that makes four\n"
    "                     or more; else one); the results are the same for any number\n"
    "  --solver F         the solver's form: dense (the closure matrix, up to 2500\n"
    "                     activities), sparse (arc lists), or auto (the default: the\n"
    "                     faster for each instance's size); the results are the same\n"
    "                     for every form\n"
    "Parallel and cluster runs:\n"
    "  --jobs N           solve N problems at the same time, each in a worker process\n"
    "                     with its own tables (0: one per core; default 1)\n"
    "  --time-limit S     end a problem that uses more than S CPU seconds with the outcome\n"
    "                     \"time limit\"; the batch goes on. Counted from before the\n"
    "                     instance is read, on the one thread that solves (the closure's\n"
    "                     helper threads not counted)\n"
    "  --shard I/N        solve only the I-th of N interleaved parts of the batch (every\n"
    "                     N-th problem, from the I-th on) and write a shard manifest into\n"
    "                     the --out folder for gprmerge; --csv and --schedules then name\n"
    "                     files of that folder, without a folder of their own (in a grid\n"
    "                     a part is instances, each with all its settings)\n"
    "  --shard slurm/N    I from the Slurm job array's task (SLURM_ARRAY_TASK_ID), of\n"
    "                     N parts: a re-run of some tasks solves exactly their parts\n"
    "  --shard slurm      I and N from the whole Slurm job array (SLURM_ARRAY_TASK_ID,\n"
    "                     SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT)\n"
    "  --quiet            no progress line on a terminal's standard error\n"
    "  --help             this text\n"
    "  --version          name and version\n"
    "\n"
    "Exit status: 0 the batch ran; 1 a result file could not be written, or another run\n"
    "is writing into the same folder or table; 2 a usage error or a refused answer, or\n"
    "an output that is another output or an input (nothing is written); 3 the batch\n"
    "ran but not one of its problems had an instance file; 4 the batch ran but a worker\n"
    "process died while it solved a problem (its line says \"worker died\").\n";

// The codes start at 256, above every character value, so they can't collide with the '?' and ':'
// that getopt_long returns for errors. optionerror also relies on this to tell a long option's
// code in optopt from a plain character, so optfirst must stay the lowest.
enum optioncode {
  optfirst = 256,
  optlast,
  optnegative,
  optoffset,
  optrate,
  optdir,
  optout,
  optcsv,
  optschedules,
  optmaxactivities,
  optcashflows,
  optthreads,
  optsolver,
  optpattern,
  optformat,
  optjobs,
  opttimelimit,
  optshard,
  optquiet,
  optseed,
  opttolerance,
  opthelp,
  optversion,
};

// With a null flag pointer getopt_long returns the entry's last field, which the switch in
// parsecommandline handles; a new option needs an enum code, an entry here and a case there. The
// all-zero entry ends the table and must stay last.
const option options[] = {
    {"first", required_argument, nullptr, optfirst},
    {"last", required_argument, nullptr, optlast},
    {"negative", required_argument, nullptr, optnegative},
    {"offset", required_argument, nullptr, optoffset},
    {"rate", required_argument, nullptr, optrate},
    {"dir", required_argument, nullptr, optdir},
    {"out", required_argument, nullptr, optout},
    {"csv", required_argument, nullptr, optcsv},
    {"schedules", required_argument, nullptr, optschedules},
    {"max-activities", required_argument, nullptr, optmaxactivities},
    {"cashflows", required_argument, nullptr, optcashflows},
    {"threads", required_argument, nullptr, optthreads},
    {"solver", required_argument, nullptr, optsolver},
    {"pattern", required_argument, nullptr, optpattern},
    {"format", required_argument, nullptr, optformat},
    {"jobs", required_argument, nullptr, optjobs},
    {"time-limit", required_argument, nullptr, opttimelimit},
    {"shard", required_argument, nullptr, optshard},
    {"quiet", no_argument, nullptr, optquiet},
    {"seed", required_argument, nullptr, optseed},
    {"tolerance", required_argument, nullptr, opttolerance},
    {"help", no_argument, nullptr, opthelp},
    {"version", no_argument, nullptr, optversion},
    {nullptr, 0, nullptr, 0},
};

// The format is itself passed to fprintf, so it must be one of the program's own strings with at
// most two %s, and a literal percent sign in it is written %%. User text goes in only through a
// and b. Arguments the format doesn't use are ignored. The result is the exit status, so a caller
// can print and return in one statement.
int usageerror(const char *format, const char *a = "", const char *b = "") {
  std::fprintf(stderr, "gprnpv: ");
  std::fprintf(stderr, format, a, b);
  std::fprintf(stderr, "\nTry 'gprnpv --help' for more information.\n");
  return exitusage;
}

// An error of getopt_long ('?' or ':' with optopt set, its argument argv[optind - 1]):
// an unknown option, a value for an option that takes none, or a missing value.
int optionerror(int code, const char *arg) {
  std::string name = arg;
  // Keeps only the option's name: "--quiet=yes" becomes "--quiet". Without an equals sign find
  // returns npos and the whole text stays.
  name = name.substr(0, name.find('='));
  if (code == ':') return usageerror("option '%s' requires an argument", name.c_str());
  // For a known long option that was given an unwanted value, optopt holds that option's code from
  // the table, which is 256 or more.
  if (optopt >= optfirst) return usageerror("option '%s' doesn't allow an argument", name.c_str());
  // A nonzero optopt below 256 is an unknown short option's character, so -x is named as "-x". An
  // unknown long option leaves optopt at 0 and falls through to the last message.
  if (optopt != 0) {
    const char shortname[3] = {'-', static_cast<char>(optopt), '\0'};
    return usageerror("unknown option '%s'", shortname);
  }
  return usageerror("unknown option '%s'", name.c_str());
}

// Checks an option's value with one of the setting checks.
template <typename T>
bool takevalue(const char *name, const char *(*check)(const char *, T *), T *setting, int *status) {
  // The check writes the setting itself and returns null, or returns the reason for refusing.
  // status is written only on a refusal, so the caller may read it only after a false result.
  const char *why = check(optarg, setting);
  if (!why) return true;
  *status = usageerror("--%s: %s", name, why);
  return false;
}

// A comma-separated list of values, each checked as the single value is:
// the list goes to `list`, its first value to `setting`. No value may be
// empty or given twice (two settings would share one folder), and no value
// after the first may begin with a 0 and another digit.
template <typename T>
bool takelist(const char *name, const char *(*check)(const char *, T *), T *setting, std::vector<T> *list,
              int *status) {
  // Starting empty makes a repeated option replace its earlier list instead of adding to it.
  list->clear();
  const std::string text = optarg;
  // Takes "20,50" apart like this: the comma is at 2, the item is "20" and at becomes 3; no
  // further comma is found, so the end (5) stands in for it, the item is "50" and the loop stops.
  // After a trailing comma, as in "20,", at equals the text's length, and one more, empty item
  // goes to the check.
  for (std::size_t at = 0;;) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    T v{};
    // "0,01" is a decimal comma rather than the values 0 and 1: a later
    // value with a leading zero is refused, with the text taken whole.
    const bool decimalcomma = at > 0 && item.size() > 1 && item[0] == '0' && item[1] >= '0' && item[1] <= '9';
    if (decimalcomma) {
      *status = usageerror("--%s: %s", name, check(text.c_str(), &v));
      return false;
    }
    // Only the item is checked, not the rest of the text, so the message speaks of the one value
    // that failed.
    if (const char *why = check(item.c_str(), &v)) {
      *status = usageerror("--%s: %s", name, why);
      return false;
    }
    // Compares the parsed values, not their spelling: for a rate, "0.01,0.010" counts as given
    // twice.
    if (std::find(list->begin(), list->end(), v) != list->end()) {
      *status = usageerror("--%s: %s is given twice", name, item.c_str());
      return false;
    }
    list->push_back(v);
    // The end of the text served as the last comma. Leaving here, after the push, means the list
    // holds at least one value when its front is copied to the setting.
    if (comma == text.size()) break;
    at = comma + 1;
  }
  *setting = list->front();
  return true;
}

bool takepath(const char *name, std::string *setting, int *status) {
  // Elsewhere an empty path string means the option was not given, so an empty argument has to be
  // refused here.
  if (*optarg == '\0') {
    *status = usageerror("--%s: an empty path", name);
    return false;
  }
  *setting = optarg;
  return true;
}

// A file-name pattern holds exactly one %d and no other conversion ("%%"
// stands for a percent sign), so that it can only ever print one number.
bool takepattern(int *status) {
  int numbers = 0;
  for (const char *p = optarg; *p; p++) {
    if (*p != '%') continue;
    // Both characters of "%%" are skipped together. Otherwise the second percent sign in
    // "a%%d.gpr" would pair with the d and count as a number; as it is, that name has no %d and is
    // refused.
    if (p[1] == '%') {
      p++;
    } else if (p[1] == 'd') {
      numbers++;
      p++;
    } else {
      // Any count other than 1 leads to the refusal below. This branch also catches a percent sign
      // at the very end, where p[1] is the terminating zero.
      numbers = 2;
      break;
    }
  }
  // "PSP%d.SCH" counts 1 and passes; "D.gpr" counts 0 and "%d_%d" counts 2. A slash is refused
  // because the pattern names a file only; the folder comes from --dir.
  if (numbers != 1 || std::strchr(optarg, '/')) {
    *status = usageerror("--pattern: not a file name with one %%d: %s", optarg);
    return false;
  }
  namepattern = optarg;
  return true;
}

// A whole number of workers, 0..maxjobs; 0 stands for one per core this
// process may run on.
const char *checkjobs(const char *text, int *value) {
  // Parsed into a local, so value keeps its old content when the text is refused.
  int v = 0;
  if (const char *why = checkrange(text, &v, 0, maxjobs)) return why;
  // The range check covers only the typed number, so the CPU count put in place of 0 has to be
  // capped at maxjobs separately.
  if (v == 0) v = usablecpus() < maxjobs ? usablecpus() : maxjobs;
  *value = v;
  return nullptr;
}

// CPU seconds, a finite number above 0.
const char *checkseconds(const char *text, double *value) {
  double v = 0.0;
  // checkrate serves the interest rate, where 0 is allowed, so zero has to be excluded here.
  if (checkrate(text, &v) || !(v > 0.0)) {
    // This replaces whatever reason checkrate gave, which would speak of a rate. At most 40
    // characters of the argument are quoted. The text lies in the shared settingerror buffer, so
    // it must be printed before another check writes there; takevalue does so at once.
    std::snprintf(settingerror, sizeof settingerror, "not a number of seconds above 0: %.40s", text);
    return settingerror;
  }
  *value = v;
  return nullptr;
}

}  // namespace

int parsecommandline(int argc, char **argv) {
  // With the program name alone, argc is 1 and the dialogue is to run. That case also returns -1,
  // so commandform is what tells the two apart afterwards.
  commandform = argc > 1;
  if (!commandform) return -1;
  // The setting variables can't show whether an option was given, since any value in them could be
  // a real one; these flags record it for the tests after the loop.
  bool hasfirst = false, haslast = false, hasnegative = false, hasoffset = false, hasrate = false;
  int status = exitusage;
  opterr = 0;  // the errors of getopt_long are named below, in this program's own words
  optind = 1;
  for (;;) {
    // The option string holds no short options. Its leading colon makes getopt_long return ':' for
    // a missing argument rather than '?', which optionerror needs to tell the two errors apart.
    int code = getopt_long(argc, argv, ":", options, nullptr);
    if (code == -1) break;
    bool ok = true;
    switch (code) {
      // The chained assignment sets the flag only when the value was accepted. If an option is
      // repeated, the last one counts.
      case optfirst: ok = hasfirst = takevalue("first", checkwhole, &firstprob, &status); break;
      case optlast: ok = haslast = takevalue("last", checkwhole, &lastprob, &status); break;
      case optnegative: ok = hasnegative = takelist("negative", checkpercent, &pctneg, &gridnegative, &status); break;
      case optoffset: ok = hasoffset = takelist("offset", checkwhole, &dlextra, &gridoffset, &status); break;
      case optrate: ok = hasrate = takelist("rate", checkrate, &rate, &gridrate, &status); break;
      case optdir: ok = takepath("dir", &instdir, &status); break;
      case optout: ok = takepath("out", &outdir, &status); break;
      case optcsv: ok = takepath("csv", &csvpath, &status); break;
      case optschedules: ok = takepath("schedules", &schedpath, &status); break;
      case optcashflows: ok = takepath("cashflows", &cfpath, &status); break;
      case optthreads: ok = takevalue("threads", checkthreads, &closurethreads, &status); break;
      case optmaxactivities:
        ok = takevalue("max-activities", checkcapacity, &maxactivities, &status);
        break;
      case optsolver:
        // The name must match exactly, in lower case. Nothing is stored for an unknown one, and
        // the usage status is returned directly, without passing through ok and status.
        if (std::strcmp(optarg, "auto") == 0)
          solverform = solverauto;
        else if (std::strcmp(optarg, "dense") == 0)
          solverform = solverdense;
        else if (std::strcmp(optarg, "sparse") == 0)
          solverform = solversparse;
        else
          return usageerror("--solver: not dense, sparse or auto: %s", optarg);
        break;
      case optpattern: ok = takepattern(&status); break;
      case optformat:
        if (std::strcmp(optarg, "gpr") == 0)
          instformat = formatgpr;
        else if (std::strcmp(optarg, "sch") == 0)
          instformat = formatsch;
        else
          return usageerror("--format: not gpr or sch: %s", optarg);
        break;
      case optjobs: ok = takevalue("jobs", checkjobs, &jobs, &status); break;
      case opttimelimit: ok = takevalue("time-limit", checkseconds, &timelimit, &status); break;
      case optshard:
        // shardrun is set only once the argument is accepted; the table paths below are then held
        // to stricter rules.
        if (const char *why = checkshard(optarg)) {
          status = usageerror("--shard: %s", why);
          ok = false;
        } else {
          shardrun = true;
        }
        break;
      case optquiet: quiet = true; break;
      case optseed: ok = seeded = takelist("seed", checkseed, &cfseed, &gridseed, &status); break;
      case opttolerance: ok = takevalue("tolerance", checktolerance, &tolerance, &status); break;
      // Acts as soon as it is reached: an error in an earlier option is still reported first,
      // while later arguments are not looked at.
      case opthelp: std::fputs(usage, stdout); return exitok;
      case optversion: std::printf("gprnpv %s\n", GPR_VERSION); return exitok;
      // Only the error codes '?' and ':' arrive here, since each code in the table has its own
      // case.
      default: return optionerror(code, argv[optind - 1]);
    }
    if (!ok) return status;
  }
  // GNU getopt_long normally moves the arguments that are not options behind the others, so FILE
  // names may stand between options and still begin at optind. Their order is kept, and with it
  // the problem numbers.
  for (int i = optind; i < argc; i++) {
    if (*argv[i] == '\0') return usageerror("an empty instance file name");
    instfiles.emplace_back(argv[i]);
  }
  if (!hasnegative && cfpath.empty()) return usageerror("--negative is required (or --cashflows)");
  if (seeded && !cfpath.empty()) return usageerror("--seed draws the cash flows; not with --cashflows, which reads them");
  if (!hasoffset) return usageerror("--offset is required");
  if (!hasrate) return usageerror("--rate is required");
  // A single percentage is tolerated beside --cashflows, but a list would ask for several settings
  // that all solve with the same cash flows.
  if (!cfpath.empty() && gridnegative.size() > 1)
    return usageerror("--negative draws the cash flows; one value at most with --cashflows, which reads them");
  // Has to wait for all the lists and for cfpath, from which it builds the settings and their
  // folder names. --negative 20,50 --offset 5 --rate 0.01,0.02 gives 2 * 1 * 2 = 4 settings, the
  // rate changing faster than the percentage. When no list has two values, gridsettings stays
  // empty.
  makegrid();
  // The automatic choice is let through at any capacity unless refforms is set; an explicit dense
  // solver is not. This is tested after the loop so that --solver and --max-activities may come in
  // either order.
  if (maxactivities > densecapacity && (refforms || solverform == solverdense)) {
    const std::string asked = std::to_string(maxactivities), most = std::to_string(densecapacity);
    return usageerror(refforms ? "--max-activities %s: the straightforward forms hold at most %s activities"
                               : "--max-activities %s: the dense forms hold at most %s activities; --solver sparse or auto",
                      asked.c_str(), most.c_str());
  }
  // From here a run has one of two sources: named files, which exclude every option about numbered
  // ones, or a numbered batch, which needs both --first and --last.
  if (!instfiles.empty()) {
    if (hasfirst || haslast) return usageerror("--first and --last number a folder's files; not with FILE arguments");
    if (!instdir.empty() || !namepattern.empty())
      return usageerror("--dir and --pattern name numbered files; not with FILE arguments");
    // The files are numbered 1, 2, ... in a 32-bit signed integer, and this is the largest number
    // it holds.
    if (instfiles.size() > 2147483647u) return usageerror("too many instance files");
  } else if (!hasfirst || !haslast) {
    return usageerror("--first and --last are required for a numbered batch (or name instance files)");
  }
  // A relative table path is taken from the --out folder, in every form.
  for (std::string *table : {&csvpath, &schedpath}) {
    // An empty path means the table was not asked for, so there is nothing to test or resolve.
    if (table->empty()) continue;
    // A shard's tables lie in its own folder, where gprmerge finds them.
    if (shardrun && (table->find('/') != std::string::npos || *table == "." || *table == ".." ||
                     *table == "output.txt" || *table == "info.out" || *table == "shard-manifest.txt" ||
                     *table == "grid-manifest.txt"))
      return usageerror("with --shard, --csv and --schedules name a file of the --out folder, without a folder: %s",
                        table->c_str());
    // With --out res, "t.csv" becomes "res/t.csv", while "/tmp/t.csv" stays as it is. This must
    // come after the shard test, which refuses any slash and would otherwise trip over the one
    // added here. Without --out the path stays relative to the working folder.
    if (!outdir.empty() && (*table)[0] != '/') *table = outdir + "/" + *table;
  }
  // The cash flows are read once, now, before any result file is touched.
  if (!loadcashflows()) {
    std::fprintf(stderr, "gprnpv: %s\n", cferror);
    return exitusage;
  }
  return -1;
}

}  // namespace gpr
