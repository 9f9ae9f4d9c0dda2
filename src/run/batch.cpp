// The batch: the result files, the loop over the problem numbers and the end
// of a run.
//
// Every problem's text is formed whole (ptext) and then appended to the
// files, each flushed before the next problem starts, so a killed run leaves
// only whole lines. A write that fails cuts its file back to the last whole
// line before the failure is reported. The output folder is locked for the
// whole run, so a second run cannot write into the same files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "gpr.h"
#include "platform.h"
#include "manifest.h"
#include "runfiles.h"

namespace gpr {

namespace {

// The result files of the run and their paths.
struct resultfile {
  std::string path;
  FILE *file = nullptr;
  long long size = 0;  // bytes the run has written to it: the run alone writes it (the folder is locked)
};
resultfile outputfile, infofile, csvfile, schedfile;
std::string infofileheader;  // the header openresults wrote into info.out

// Appends text to a result file. The text goes to the file's descriptor in
// one write, not through the stream, whose buffer would part a text longer
// than itself into two writes (a run killed between them left a line torn).
// Nothing is ever buffered in the stream. On a failed write the file is cut
// back to its length before the text, so it ends with a whole line, and the
// run ends with the failure.
void appendwhole(resultfile &r, const std::string &text) {
  if (text.empty()) return;
  FILE *f = r.file;
  const char *path = r.path.c_str();
  if (std::fflush(f) != 0) fatalfile(path);
  const bool ok = writeall(fileno(f), text.data(), text.size());
  if (!ok) {
    int why = errno;
    std::clearerr(f);
    if (ftruncate(fileno(f), static_cast<off_t>(r.size)) != 0) {
      // The failure stays the one reported.
    }
    // A buffered rest must not reach the file when the stream is closed.
    std::fclose(f);
    errno = why;
    fatalfile(path);
  }
  r.size += static_cast<long long>(text.size());
}

// output.txt is opened for every problem and closed after it, so a finished
// result is on disk however the run ends. It is written through its
// descriptor, without a stream: the text is whole already, and a stream
// would cost a few more system calls per problem. A failed write cuts the
// file back as appendwhole does.
void appendoutput(const std::string &text) {
  const char *path = outputfile.path.c_str();
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) fatalfile(path);
  if (!writeall(fd, text.data(), text.size())) {
    const int why = errno;
    if (ftruncate(fd, static_cast<off_t>(outputfile.size)) != 0) {
      // The failure stays the one reported.
    }
    close(fd);
    errno = why;
    fatalfile(path);
  }
  outputfile.size += static_cast<long long>(text.size());
  errno = 0;
  if (close(fd) != 0) fatalfile(path);
}

void closeresult(resultfile &r) {
  if (!r.file) return;
  errno = 0;
  bool bad = std::ferror(r.file) != 0;
  if (std::fclose(r.file) != 0) bad = true;
  r.file = nullptr;
  if (bad) fatalfile(r.path.c_str());
}

// Creates a folder and the folders above it where they are missing.
bool makefolder(const std::string &path) {
  for (std::size_t at = 1; at <= path.size(); at++) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // mkdir's EEXIST would name no reason for a file that stands in its place.
  if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
  return S_ISDIR(st.st_mode);
}

// Takes the run's advisory lock on the output folder: held until the process
// ends, however it ends, since the kernel drops it with the descriptor.
void lockfolder(const std::string &folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "\ngprnpv: cannot use the folder \"%s\": %s\n", folder.c_str(), std::strerror(errno));
    std::exit(exitfile);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::fflush(stdout);
    if (errno == EWOULDBLOCK)
      std::fprintf(stderr, "\ngprnpv: another run is writing its results in the folder \"%s\"\n", folder.c_str());
    else
      std::fprintf(stderr, "\ngprnpv: cannot lock the folder \"%s\": %s\n", folder.c_str(), std::strerror(errno));
    std::exit(exitfile);
  }
  // The descriptor stays open for the rest of the run.
}

// Opens an output for writing without emptying it, made where it is missing.
// Returns the descriptor, or -1 with errno set; made is the path of the file
// this call created (a link's target for a dangling link), else empty.
int openoutput(const std::string &path, std::string *made) {
  made->clear();
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *made = path;
    return fd;
  }
  if (errno != EEXIST) return -1;
  // A link whose target is missing: the target is made.
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) *made = resolvedpath(path);
  return fd;
}

// The outputs of the run, opened together before any is emptied.
struct openedoutputs {
  std::vector<runoutput> files;
  std::vector<std::string> made;
  // Closes every output and removes those this run made: the run ends
  // before it has written anything.
  void giveup() {
    for (std::size_t i = 0; i < files.size(); i++) {
      if (files[i].fd >= 0) close(files[i].fd);
      files[i].fd = -1;
      // Only the outputs opened so far have an entry in made.
      if (i < made.size() && !made[i].empty()) unlink(made[i].c_str());
    }
  }
};

// Makes the output folder, locks it and empties output.txt and info.out (and
// the tables asked for, and the shard manifest). Runs only once every
// setting is known and valid. Nothing is emptied before every output is open
// and known to be none of the others and none of the run's inputs, and the
// tables are locked as the folder is.
void openresults(int first, int last) {
  std::string folder = outdir.empty() ? std::string(".") : outdir;
  std::string prefix = outdir.empty() ? std::string() : outdir + "/";
  openedoutputs outs;
  outs.files.push_back({"output.txt", prefix + "output.txt"});
  outs.files.push_back({"info.out", prefix + "info.out"});
  if (!csvpath.empty()) outs.files.push_back({"the results table", csvpath});
  if (!schedpath.empty()) outs.files.push_back({"the schedules table", schedpath});
  if (shardrun) outs.files.push_back({"the shard manifest", folder + "/" + manifestfile});
  refuseclashes(outs.files, first, last);
  if (!makefolder(folder)) {
    std::fflush(stdout);
    std::fprintf(stderr, "\ngprnpv: cannot make the folder \"%s\": %s\n", folder.c_str(), std::strerror(errno));
    std::exit(exitfile);
  }
  lockfolder(folder);
  for (runoutput &o : outs.files) {
    std::string made;
    o.fd = openoutput(o.path, &made);
    outs.made.push_back(made);
    if (o.fd < 0) {
      const int why = errno;
      outs.giveup();
      errno = why;
      fatalfile(o.path.c_str());
    }
  }
  // Now that every output is there, their descriptors settle what the paths
  // could not (links, a file made meanwhile); two descriptors of one
  // file would also hold each other's lock.
  refuseclashes(outs.files, first, last, [&] { outs.giveup(); });
  // A table outside the folder is held by a lock of its own, so that two
  // runs that name one table cannot both write it. Only regular files are
  // locked: a device such as /dev/null may serve any number of runs.
  for (std::size_t i = 2; i < outs.files.size(); i++) {
    runoutput &o = outs.files[i];
    struct stat st {};
    if (fstat(o.fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(o.fd, LOCK_EX | LOCK_NB) == 0) continue;
    const int why = errno;
    outs.giveup();
    std::fflush(stdout);
    if (why == EWOULDBLOCK)
      std::fprintf(stderr, "\ngprnpv: another run is writing %s \"%s\"\n", o.role, o.path.c_str());
    else
      std::fprintf(stderr, "\ngprnpv: cannot lock %s \"%s\": %s\n", o.role, o.path.c_str(), std::strerror(why));
    std::exit(exitfile);
  }
  for (runoutput &o : outs.files) {
    struct stat st {};
    if (fstat(o.fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(o.fd, 0) != 0) {
      const int why = errno;
      outs.giveup();
      errno = why;
      fatalfile(o.path.c_str());
    }
  }
  // output.txt is opened anew for every problem and the manifest by its own
  // routine; the folder's lock keeps them this run's.
  close(outs.files[0].fd);
  outs.files[0].fd = -1;
  auto stream = [&](resultfile &r, runoutput &o) {
    r.path = o.path;
    r.size = 0;
    r.file = fdopen(o.fd, "w");
    if (!r.file) fatalfile(o.path.c_str());
    o.fd = -1;
  };
  stream(infofile, outs.files[1]);
  std::size_t next = 2;
  if (!csvpath.empty()) stream(csvfile, outs.files[next++]);
  if (!schedpath.empty()) stream(schedfile, outs.files[next++]);
  if (shardrun) close(outs.files[next].fd);
  outputfile.path = outs.files[0].path;
  outputfile.size = 0;
  std::string header;
  cfsettingtext(header);
  addtext(header, "Deadline (number of time units above critical path) : %d\ninterest : %lf \n", dlextra, rate);
  seedsettingtext(header);
  if (tolerance != defaulttolerance) {
    header += "Search tolerance : ";
    addshortest(header, tolerance);
    header += " \n";
  }
  addtext(header, "%s", cftitle());
  addtext(header, "\nproblem number :   (number of activity / cash flow)");
  infofileheader = header;
  appendwhole(infofile, header);
  std::string csv, schedules;
  tableheaders(csv, schedules);
  if (csvfile.file) appendwhole(csvfile, csv);
  if (schedfile.file) appendwhole(schedfile, schedules);
  manifestheaders(header, csvfile.file ? csv : std::string(), schedfile.file ? schedules : std::string());
}

// The name of a file of the folder that differs from `file` only in the case
// of its letters, for a numbered file missing in its own case (the public
// sets mix PSP30.SCH and psp31.sch in one folder); empty when there is none.
// Of several such names the first in byte order is taken. The folder's names
// are listed once, and again only when the folder has changed.
std::string othercase(const std::string &folder, const std::string &file) {
  static std::string listed;
  static timespec listedtime{};
  static std::map<std::string, std::string> names;  // by the name in lower case
  auto lower = [](std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  if (listed != folder || st.st_mtim.tv_sec != listedtime.tv_sec || st.st_mtim.tv_nsec != listedtime.tv_nsec) {
    names.clear();
    listed = folder;
    listedtime = st.st_mtim;
    if (DIR *dir = opendir(folder.c_str())) {
      while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        auto at = names.emplace(lower(name), name);
        if (!at.second && name < at.first->second) at.first->second = name;
      }
      closedir(dir);
    }
  }
  auto found = names.find(lower(file));
  return found == names.end() || found->second == file ? std::string() : found->second;
}
}  // namespace

// Sets instpath to the instance file of problem number k and puts the
// problem's name into its console line. A numbered problem of the built-in
// folder is shown as that folder names it and opened with slashes for its
// backslashes where that path exists.
void nameinstance(int k) {
  if (!instfiles.empty()) {
    instpath = instfiles[static_cast<std::size_t>(k - 1)];
    addtext(ptext.console, "\n %s", instpath.c_str());
    return;
  }
  std::string file;
  // The pattern holds one %d and nothing else to convert (checked with the option).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  addtext(file, namepattern.empty() ? "D%d.gpr" : namepattern.c_str(), k);
#pragma GCC diagnostic pop
  if (!instdir.empty()) {
    instpath = instdir + "/" + file;
    if (access(instpath.c_str(), F_OK) != 0) {
      const std::string other = othercase(instdir, file);
      if (!other.empty()) instpath = instdir + "/" + other;
    }
    addtext(ptext.console, "\n %s", instpath.c_str());
    return;
  }
  std::string name = std::string(builtindir) + "\\" + file;
  if (!commandform) {
    std::string shown = name;
    shown.resize(shown.size() - 4);  // the dialogue shows the name without ".gpr"
    addtext(ptext.console, "\n %8s", shown.c_str());
  }
  std::string folder = builtindir;
  for (char &c : folder)
    if (c == '\\') c = '/';
  std::string slashed = folder + "/" + file;
  if (access(slashed.c_str(), F_OK) == 0) {
    instpath = slashed;
  } else {
    const std::string other = othercase(folder, file);
    instpath = other.empty() ? name : folder + "/" + other;
    if (!other.empty()) slashed = instpath;
  }
  if (commandform) addtext(ptext.console, "\n %s", slashed.c_str());
}

namespace {

// The problem numbers the run visits: the batch first..last, or this
// shard's part of it (every shardcount-th number from the shardindex-th on).
problemlist shardproblems(int first, int last) {
  problemlist list;
  list.start = static_cast<long long>(first) + shardindex - 1;
  list.step = shardcount;
  list.count = first > last || list.start > last ? 0 : (last - list.start) / list.step + 1;
  return list;
}

// The output.txt and info.out of each setting of a grid, with its run
// statistics: the one in use is swapped into the run's own, so that the
// routines that write and count a problem serve every setting.
struct settingslot {
  resultfile output, info;
  float sumtime = 0.0f;
  double sumsq = 0.0;
  int nrsolved = 0;
};
std::vector<settingslot> slots;
std::size_t inslot = SIZE_MAX;

void swapslot(settingslot &s) {
  std::swap(s.output, outputfile);
  std::swap(s.info, infofile);
  std::swap(s.sumtime, sumtime);
  std::swap(s.sumsq, sumsq);
  std::swap(s.nrsolved, nrsolved);
}

// Opens every setting's folder and files as a single run at that setting
// opens its own, and the tables once, in the --out folder.
void opengrid(int first, int last) {
  const std::string base = outdir, csv = csvpath, sched = schedpath;
  resultfile tables[2];
  for (std::size_t s = 0; s < gridsettings.size(); s++) {
    usegridsetting(s);
    outdir = (base.empty() ? std::string() : base + "/") + gridsettings[s].name;
    csvpath = s == 0 ? csv : std::string();
    schedpath = s == 0 ? sched : std::string();
    openresults(first, last);
    if (shardrun) {
      // The setting's manifest vouches for its own two files only.
      if (s == 0) manifestheaders(infofileheader, std::string(), std::string());
      csvpath.clear();
      schedpath.clear();
      openmanifest(outdir, first, last);
      parkmanifest();
    }
    slots.emplace_back();
    swapslot(slots.back());
    // The first setting opened the tables; they are put aside while the
    // others open their files, so that their headers are written once.
    if (s == 0) {
      std::swap(tables[0], csvfile);
      std::swap(tables[1], schedfile);
    }
  }
  std::swap(tables[0], csvfile);
  std::swap(tables[1], schedfile);
  outdir = base;
  csvpath = csv;
  schedpath = sched;
  if (shardrun) {
    manifesttables = false;
    opengridmanifest(first, last);
  }
}

// The summary of every setting, each into its own output.txt, and its
// info.out closed.
void closegrid() {
  for (std::size_t s = 0; s < gridsettings.size(); s++) {
    usesetting(s);
    std::string summary;
    summarytext(summary);
    showconsole("\n\n " + gridsettings[s].name + ":" + summary.substr(1));
    appendoutput(summary);
    closeresult(infofile);
  }
}

}  // namespace

void usesetting(std::size_t s) {
  usemanifest(s);
  if (inslot == s) return;
  if (inslot != SIZE_MAX) swapslot(slots[inslot]);
  swapslot(slots[s]);
  inslot = s;
}

// Empties the problem's texts, keeping their room for the next problem.
void clearproblemtext() {
  for (std::string *t : {&ptext.console, &ptext.result, &ptext.info, &ptext.csv, &ptext.schedules}) t->clear();
}

// Starts problem k's text (its info.out line's number, its file's name) and
// arms its time limit: the limit is on the whole problem, its reading and
// time analysis included; the solve time reported is the solve's own.
void beginproblem(int k) {
  probnr = k;
  clearproblemtext();
  outcome = outnotfound;
  addtext(ptext.info, "\n%4d : ", probnr);
  nameinstance(k);
  armtimelimit();
}

// Solves one problem number into its text, writing nothing.
void solveproblem(int k) {
  beginproblem(k);
  if (readinstance()) {
    startclock = clockms();
    solve();
  }
  disarmtimelimit();
  tablerows();
}

void diedproblem(int k, const char *how) {
  probnr = k;
  clearproblemtext();
  addtext(ptext.info, "\n%4d : ", probnr);
  nameinstance(k);
  reportworkerdied(how);
  tablerows();
}

// Writes the current problem's text into the result files, in problem order,
// and counts its solve time.
void writeproblem(long long *found) {
  countoutcome();
  if (outcome != outnotfound) ++*found;
  appendoutput(ptext.result);
  appendwhole(infofile, ptext.info);
  if (csvfile.file) appendwhole(csvfile, ptext.csv);
  if (schedfile.file) appendwhole(schedfile, ptext.schedules);
  manifestproblem();
  showconsole(ptext.console);
}

namespace {

// Says, for a batch that found not one instance file, where it looked first
// (problem k's file) and how to point it elsewhere.
void nofiles(int k) {
  clearproblemtext();
  nameinstance(k);
  // The built-in folder is tried first with slashes for its backslashes.
  std::string tried = instpath;
  if (instfiles.empty() && instdir.empty())
    for (char &c : tried)
      if (c == '\\') c = '/';
  const std::size_t slash = tried.rfind('/');
  std::string where = slash == std::string::npos ? std::string("the working folder")
                                                 : "the folder \"" + tried.substr(0, slash) + "\"";
  const char *hint = !instfiles.empty() ? "the FILE arguments are paths from the working folder"
                                        : "--dir names the folder of the numbered files, --pattern their names";
  std::fflush(stdout);
  std::fprintf(stderr, "gprnpv: not one instance file was found; the first one tried was \"%s\" in %s (%s)\n",
               tried.c_str(), where.c_str(), hint);
}

}  // namespace

void fatalfile(const char *name) {
  const char *why = std::strerror(errno);
  std::fflush(stdout);
  std::fprintf(stderr, "\ngprnpv: cannot write \"%s\": %s\n", name, why);
  std::exit(exitfile);
}

int runprogram(int argc, char **argv) {
  keepstdstreams();
  int status = parsecommandline(argc, argv);
  if (status >= 0) return status;
  // The tables are sized once, before the first instance, for the whole run;
  // with workers each writes its own copy (the program solves nothing then,
  // unless a worker cannot be started, and then its tables are written as
  // it solves).
  if (!allocatetables(maxactivities, jobs <= 1)) {
    std::fprintf(stderr, "gprnpv: no memory for the tables of %d activities\n", maxactivities);
    return exitfile;
  }
  if (commandform)
    printheader();
  else {
    askparams();
    printheader();
  }
  int first = firstprob, last = lastprob;
  if (!instfiles.empty()) {
    first = 1;
    last = static_cast<int>(instfiles.size());
  }
  if (gridsettings.empty())
    openresults(first, last);
  else
    opengrid(first, last);
  sumtime = 0.0f;
  sumsq = 0.0;
  nrsolved = 0;
  int visited = 0;  // 1 when the run visited a problem number
  long long found = 0;
  if (gridsettings.empty()) openmanifest(outdir.empty() ? std::string(".") : outdir, first, last);
  const problemlist list = shardproblems(first, last);
  long long died = 0;
  progressbegin(list.count * static_cast<long long>(std::max<std::size_t>(gridsettings.size(), 1)));
  if (!gridsettings.empty() && !(jobs > 1 && list.count > 1)) {
    died = rungrid(list, &found);
  } else if (jobs > 1 && list.count > 1) {
    died = runworkers(list, &found);
  } else {
    for (long long m = 0; m < list.count; m++) {
      solveproblem(list.at(m));
      writeproblem(&found);
      progressfinished(m + 1);
    }
  }
  visited = list.count > 0 ? 1 : 0;
  if (gridsettings.empty()) {
    std::string summary;
    summarytext(summary);
    showconsole(summary);
    progressend();
    appendoutput(summary);
    closeresult(infofile);
  } else {
    closegrid();
    progressend();
  }
  if (gridsettings.empty()) {
    closemanifest();
  } else {
    closemanifests();
    closegridmanifest();
  }
  closeresult(csvfile);
  closeresult(schedfile);
  if (!commandform) {
    std::printf("\n\n gprnpv 1.0.0, max-npv scheduling with generalized precedence relations");
    std::printf("\n Documented in the README of the gprnpv distribution");
    std::printf("\n Report problems on the issue tracker of the gprnpv repository");
    std::printf("\n\n PRESS ANY KEY");
    std::fflush(stdout);
    waitkey();
  } else {
    std::printf("\n");
    std::fflush(stdout);
  }
  if (died > 0) return exitworkerdied;
  if (visited > 0 && found == 0) {
    // The dialogue keeps its streams as they are; its exit status tells.
    if (commandform) nofiles(list.at(0));
    return exitnofiles;
  }
  return exitok;
}

}  // namespace gpr
