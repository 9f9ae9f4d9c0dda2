// The command line. Without arguments the program runs its dialogue; with
// arguments the options give every setting, and the run never asks and never
// waits for a key. Options are parsed by getopt_long; every value must be one
// complete number of its kind, checked as the dialogue checks its answers.
#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "gpr.h"

namespace gpr {

namespace {

// Written with fputs, not as a printf format, so a percent sign added here needs no doubling. The
// options listed have to be kept in step by hand with the options table and the switch in
// parsecommandline.
const char *const usage =
    "Usage: gprnpv                      the dialogue: five questions, then the batch\n"
    "       gprnpv [OPTION]... --first K --last K --negative P --offset D --rate R\n"
    "       gprnpv [OPTION]... --negative P --offset D --rate R FILE...\n"
    "\n"
    "Solves the max-npv scheduling problem with generalized precedence relations for a\n"
    "batch of instance files: the numbered files D<k>.gpr for k = K1..K2 of a folder, or\n"
    "the FILEs named, numbered 1, 2, ... in the order given.\n"
    "\n"
    "Settings (each one complete number):\n"
    "  --first K          number of the first problem (32-bit whole number)\n"
    "  --last K           number of the last problem\n"
    "  --negative P       percentage of negative cash flows, 0..100\n"
    "  --offset D         deadline: time units above the critical path (whole number)\n"
    "  --rate R           interest rate, a finite number of at least 0\n"
    "Files:\n"
    "  --dir DIR          folder of the numbered files D<k>.gpr\n"
    "                     (default: d:/users/pelken/data/1440 below the working folder)\n"
    "  --out DIR          folder for output.txt and info.out (made if missing;\n"
    "                     default: the working folder)\n"
    "  --csv FILE         results table: one row per problem number\n"
    "  --schedules FILE   start times of every optimal problem, with the search's tree\n"
    "  --help             this text\n"
    "  --version          name and version\n"
    "\n"
    "Exit status: 0 the batch ran; 1 a result file could not be written, or another run\n"
    "is writing into the same folder; 2 a usage error or a refused answer; 3 the batch\n"
    "ran but not one of its problems had an instance file.\n";

// The codes start at 256, above every character value, so none can be mistaken for the '?' (63)
// that getopt_long returns for an option it can't accept.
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
  opthelp,
  optversion,
};

// The null third field makes getopt_long return the code in the fourth. The row of zeros ends the
// table and has to stay last.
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
    {"help", no_argument, nullptr, opthelp},
    {"version", no_argument, nullptr, optversion},
    {nullptr, 0, nullptr, 0},
};

// Returns the exit status as well as printing, so a caller can report and leave in one statement.
// The format may use up to two %s; arguments it doesn't use are ignored.
int usageerror(const char *format, const char *a = "", const char *b = "") {
  std::fprintf(stderr, "gprnpv: ");
  std::fprintf(stderr, format, a, b);
  std::fprintf(stderr, "\nTry 'gprnpv --help' for more information.\n");
  return exitusage;
}

// Checks an option's value with one of the setting checks.
template <typename T>
bool takevalue(const char *name, const char *(*check)(const char *, T *), T *setting, int *status) {
  // A check returns null when it accepts the value, otherwise the reason as text. optarg is set
  // here because each option that leads to this call is declared with required_argument.
  const char *why = check(optarg, setting);
  if (!why) return true;
  *status = usageerror("--%s: %s", name, why);
  return false;
}

// The counterpart of takevalue for paths: only emptiness is tested here, not whether the path
// exists.
bool takepath(const char *name, std::string *setting, int *status) {
  if (*optarg == '\0') {
    *status = usageerror("--%s: an empty path", name);
    return false;
  }
  *setting = optarg;
  return true;
}

}  // namespace

// Returns -1 when the program should go on, in either form, and otherwise the exit status to end
// with. Settings are stored as the options are read, so some may already have changed when an
// error is returned.
int parsecommandline(int argc, char **argv) {
  commandform = argc > 1;
  if (!commandform) return -1;
  bool hasfirst = false, haslast = false, hasnegative = false, hasoffset = false, hasrate = false;
  int status = exitusage;
  opterr = 1;  // getopt_long names an unknown option or a missing value
  optind = 1;
  for (;;) {
    // GNU getopt_long moves plain arguments behind the options, so files and options may be mixed:
    // "a.gpr --rate 0.01 b.gpr" leaves a.gpr and b.gpr, in that order, from optind on.
    int code = getopt_long(argc, argv, "", options, nullptr);
    if (code == -1) break;
    bool ok = true;
    switch (code) {
      // The flag records that the option was given and accepted, since the setting's value alone
      // can't show that. A repeated option overwrites the earlier value.
      case optfirst: ok = hasfirst = takevalue("first", checkwhole, &firstprob, &status); break;
      case optlast: ok = haslast = takevalue("last", checkwhole, &lastprob, &status); break;
      case optnegative: ok = hasnegative = takevalue("negative", checkpercent, &pctneg, &status); break;
      case optoffset: ok = hasoffset = takevalue("offset", checkwhole, &dlextra, &status); break;
      case optrate: ok = hasrate = takevalue("rate", checkrate, &rate, &status); break;
      case optdir: ok = takepath("dir", &instdir, &status); break;
      case optout: ok = takepath("out", &outdir, &status); break;
      case optcsv: ok = takepath("csv", &csvpath, &status); break;
      case optschedules: ok = takepath("schedules", &schedpath, &status); break;
      case opthelp: std::fputs(usage, stdout); return exitok;
      case optversion: std::printf("gprnpv 1.0.0\n"); return exitok;
      // getopt_long has already printed what was wrong, so only the hint is added.
      default: std::fprintf(stderr, "Try 'gprnpv --help' for more information.\n"); return exitusage;
    }
    if (!ok) return status;
  }
  for (int i = optind; i < argc; i++) {
    if (*argv[i] == '\0') return usageerror("an empty instance file name");
    instfiles.emplace_back(argv[i]);
  }
  // Required settings are tested after the whole line is read, so the order of the options doesn't
  // matter.
  if (!hasnegative) return usageerror("--negative is required");
  if (!hasoffset) return usageerror("--offset is required");
  if (!hasrate) return usageerror("--rate is required");
  if (!instfiles.empty()) {
    if (hasfirst || haslast) return usageerror("--first and --last number a folder's files; not with FILE arguments");
    // takepath refuses an empty path, so a --dir that was given shows as a non-empty instdir and
    // needs no flag.
    if (!instdir.empty()) return usageerror("--dir names a folder of numbered files; not with FILE arguments");
    // Files are numbered from 1, so their count has to fit a 32-bit int problem number.
    if (instfiles.size() > 2147483647u) return usageerror("too many instance files");
  } else if (!hasfirst || !haslast) {
    return usageerror("--first and --last are required for a numbered batch (or name instance files)");
  }
  return -1;
}

}  // namespace gpr
