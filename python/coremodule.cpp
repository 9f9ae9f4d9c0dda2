// gprnpv._core: the program's reader, cash flows and solver for Python.
//
// The core keeps one set of global tables per process, so every call that
// touches them (reading an instance, solving it) holds one lock for its whole
// length, with Python's interpreter lock released: a second thread that
// calls in meanwhile waits for the lock and then has the tables to itself.
// The results are copied out of the tables before the lock is given back.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "gpr.h"
#include "sparse.h"
#include "instance.h"
#include "platform.h"
#include "textscan.h"

namespace py = pybind11;

namespace {

std::mutex tablelock;
int allocated = 0;  // the capacity the tables were sized for and written at (0: not yet)

// Sizes the tables for `capacity` activities where they have another size.
// The lock is held.
void sizetables(int capacity) {
  if (allocated == capacity) return;
  allocated = 0;
  if (!gpr::allocatetables(capacity, true)) throw std::bad_alloc();
  allocated = capacity;
}

int layoutof(const std::string &format) {
  if (format == "gpr") return gpr::formatgpr;
  if (format == "sch") return gpr::formatsch;
  throw py::value_error("format: not gpr or sch: " + format);
}

void clearproblemtext() {
  for (std::string *t : {&gpr::ptext.console, &gpr::ptext.result, &gpr::ptext.info, &gpr::ptext.csv,
                         &gpr::ptext.schedules})
    t->clear();
}

// The settings of one solve, each checked as the command line checks its
// option (the same words in the refusal).
struct settings {
  int negative = 0;
  int offset = 0;
  double rate = 0.0;
  double timelimit = 0.0;
  int problem = 1;      // the problem number, which a seed's draw depends on
  bool seeded = false;  // the cash flows drawn from a seed
  std::uint32_t seed = 0;
  double tolerance = gpr::defaulttolerance;  // the search's move threshold
  int threads = 0;  // the closure's threads (0: the program's default)
  int solver = gpr::solverauto;  // the solver's form
  bool given = false;  // cash flows given: negative is not used
  std::vector<int> cashflows;
};

// What one read or solve leaves, copied out of the tables.
struct outcome {
  int code = gpr::outnotfound;
  std::string reason;
  int activities = 0;
  long long relations = 0;
  bool analysed = false;  // the network was read and its time analysis finished
  bool sparse = false;    // the solve took the sparse forms
  bool timed = false;  // the earliest starts met every listed pair: a critical path and deadline
  int criticalpath = 0, deadline = 0, passes = 0;
  double npv = 0.0;
  double cpuseconds = 0.0;
  std::vector<int> starts, durations, cashflows, other, direction;
  std::vector<double> discounted;
};

// Reads the text into the tables with the settings' cash flows (drawn or
// given), as the program reads a problem's file, and solves it when `solve`.
// The lock is held; the interpreter lock is not.
void readandsolve(const std::string &name, const std::string &text, int format, int capacity, const settings &s,
                  bool solve, outcome *out) {
  sizetables(capacity);
  clearproblemtext();
  gpr::probnr = s.problem;
  gpr::instpath = name;
  gpr::instformat = format;
  gpr::pctneg = s.negative;
  gpr::dlextra = s.offset;
  gpr::rate = s.rate;
  gpr::timelimit = s.timelimit;
  gpr::seeded = s.seeded;
  gpr::cfseed = s.seed;
  gpr::tolerance = s.tolerance;
  gpr::closurethreads = s.threads;
  gpr::solverform = s.solver;
  gpr::cfpath.clear();
  gpr::loadcashflows();  // no file: the cash flows are drawn
  if (s.given) gpr::givecashflows(s.problem, s.cashflows);
  gpr::outcome = gpr::outnotfound;
  gpr::badreason[0] = '\0';
  // As the program solves a problem: the limit is on the whole problem, its
  // reading and time analysis included.
  if (solve) gpr::armtimelimit();
  if (gpr::readinstancetext(name.c_str(), text) && solve) {
    gpr::startclock = gpr::clockms();
    gpr::solve();
  } else if (gpr::outcome == gpr::outnotfound) {
    gpr::outcome = -1;  // read, not solved
  }
  if (solve) gpr::disarmtimelimit();
  gpr::loadcashflows();  // given cash flows serve this solve only
  out->code = gpr::outcome;
  out->sparse = solve && gpr::sparsesolve;
  if (gpr::outcome == gpr::outinvalid) out->reason = gpr::badreason;
  const bool solved = gpr::outcome == gpr::outinfeasible || gpr::outcome == gpr::outoptimal;
  // A problem stopped by the time limit has its network read and its
  // deadline set unless the limit came during the time analysis.
  const bool reached = solved || gpr::outcome == -1 || (gpr::outcome == gpr::outtimelimit && gpr::timeanalysed);
  if (!reached && gpr::outcome != gpr::outtoomany && gpr::outcome != gpr::outtimelimit) return;
  out->activities = gpr::nract;
  if (!reached) return;
  out->analysed = true;
  const int n = gpr::nract;
  for (int i = 0; i < n; i++) out->relations += gpr::nrsucc[i];
  out->timed = !gpr::escycle;
  out->criticalpath = gpr::es[n - 1];
  out->deadline = gpr::deadline;
  out->durations.assign(gpr::dur, gpr::dur + n);
  out->cashflows.assign(gpr::cf, gpr::cf + n);
  if (solved) out->cpuseconds = static_cast<double>(gpr::cputime);
  if (gpr::outcome != gpr::outoptimal) return;
  out->passes = gpr::nrpass;
  out->npv = gpr::npv;
  gpr::attachments();
  for (int x = 0; x < n; x++) {
    out->starts.push_back(gpr::sparsesolve ? gpr::sstart[static_cast<std::size_t>(x)] : gpr::lp[0][x]);
    out->discounted.push_back(gpr::sparsesolve ? gpr::nodevaluesparse(x) : gpr::nodevalue(x));
  }
  out->other = gpr::attachedto;
  out->direction = gpr::attachdir;
}

template <typename T>
py::array_t<T> toarray(const std::vector<T> &v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// Runs the core on the text with the lock held and the interpreter free.
outcome runcore(const std::string &name, const std::string &text, const std::string &format, int capacity,
                const settings &s, bool solve) {
  const int layout = layoutof(format);
  int cap = 0;
  if (const char *why = gpr::checkcapacity(std::to_string(capacity).c_str(), &cap))
    throw py::value_error(std::string("max_activities: ") + why);
  if (cap > gpr::densecapacity && s.solver == gpr::solverdense)
    throw py::value_error("max_activities: the dense forms hold at most " + std::to_string(gpr::densecapacity) +
                          " activities; solver \"sparse\" or \"auto\"");
  outcome out;
  {
    py::gil_scoped_release free;
    std::lock_guard<std::mutex> hold(tablelock);
    readandsolve(name, text, layout, cap, s, solve, &out);
  }
  return out;
}

// The records of a text the reader has taken (so every number is there and
// in range): durations and the relations (from, to, type, kind, lag), both
// 0-based, as the file lists them.
py::tuple records(const std::string &text, const std::string &format) {
  gpr::textcursor c;
  gpr::startcursor(&c, text.data(), text.size());
  auto num = [&c]() {
    int v = 0;
    gpr::nextint(&c, &v);
    return v;
  };
  std::vector<int> durations;
  std::vector<int> rows;
  if (layoutof(format) == gpr::formatgpr) {
    const int n = num(), resources = num();
    for (int r = 0; r < resources; r++) num();
    for (int i = 0; i < n; i++) {
      durations.push_back(num());
      for (int r = 0; r < resources; r++) num();
      const int count = num();
      for (int k = 0; k < count; k++) {
        const int to = num(), type = num(), kind = num(), lag = num();
        rows.insert(rows.end(), {i, to - 1, type, kind, lag});
      }
    }
  } else {
    const int n = num() + 2, resources = num();
    num();
    num();
    for (int j = 0; j < n; j++) {
      num();
      num();
      const int count = num();
      std::vector<int> to(static_cast<std::size_t>(count));
      for (int &s : to) s = num();
      for (int k = 0; k < count; k++) {
        gpr::nextchar(&c, '[');
        const int lag = num();
        gpr::nextchar(&c, ']');
        rows.insert(rows.end(), {j, to[static_cast<std::size_t>(k)], 1, 1, lag});
      }
    }
    for (int j = 0; j < n; j++) {
      num();
      num();
      durations.push_back(num());
      for (int r = 0; r < resources; r++) num();
    }
  }
  py::array_t<int> relations({static_cast<py::ssize_t>(rows.size() / 5), static_cast<py::ssize_t>(5)});
  std::copy(rows.begin(), rows.end(), relations.mutable_data());
  return py::make_tuple(toarray(durations), relations);
}

// The text of a file as the program reads it: missing (None) or refused
// (ValueError with the program's reason).
py::object loadtext(const std::string &path) {
  std::string text;
  char reason[128];
  int loaded = gpr::loadfile(path.c_str(), &text, reason, sizeof reason);
  if (loaded == gpr::loadmissing) return py::none();
  if (loaded != gpr::loadok) throw py::value_error(reason);
  return py::bytes(text);
}

// negative and offset come as the decimal text of Python's whole numbers,
// which may lie beyond any C type.
settings takesettings(const std::string &negative, const std::string &offset, double rate, py::object cashflows,
                      double timelimit, const std::string &problem, py::object seed, py::object tolerance,
                      const std::string &threads, const std::string &solver) {
  settings s;
  if (solver == "auto")
    s.solver = gpr::solverauto;
  else if (solver == "dense")
    s.solver = gpr::solverdense;
  else if (solver == "sparse")
    s.solver = gpr::solversparse;
  else
    throw py::value_error("solver: not dense, sparse or auto: " + solver);
  if (const char *why = gpr::checkthreads(threads.c_str(), &s.threads))
    throw py::value_error(std::string("threads: ") + why);
  if (!tolerance.is_none()) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", tolerance.cast<double>());
    if (const char *why = gpr::checktolerance(text, &s.tolerance))
      throw py::value_error(std::string("tolerance: ") + why);
    s.tolerance = tolerance.cast<double>();
  }
  if (const char *why = gpr::checkwhole(problem.c_str(), &s.problem))
    throw py::value_error(std::string("problem: ") + why);
  if (!seed.is_none()) {
    s.seeded = true;
    if (const char *why = gpr::checkseed(seed.cast<std::string>().c_str(), &s.seed))
      throw py::value_error(std::string("seed: ") + why);
  }
  if (const char *why = gpr::checkpercent(negative.c_str(), &s.negative))
    throw py::value_error(std::string("negative: ") + why);
  if (const char *why = gpr::checkwhole(offset.c_str(), &s.offset)) throw py::value_error(std::string("offset: ") + why);
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", rate);
  if (const char *why = gpr::checkrate(text, &s.rate)) throw py::value_error(std::string("rate: ") + why);
  s.rate = rate;
  s.timelimit = timelimit;
  if (!cashflows.is_none()) {
    s.given = true;
    s.cashflows = cashflows.cast<std::vector<int>>();
  }
  return s;
}

const char *statusname(int code) { return code < 0 ? "read" : gpr::outcomename(code); }

py::dict todict(const outcome &o) {
  py::dict d;
  d["status"] = statusname(o.code);
  d["sparse"] = o.sparse;
  d["reason"] = o.reason;
  d["activities"] = o.activities;
  d["relations"] = o.relations;
  d["analysed"] = o.analysed;
  d["timed"] = o.timed;
  d["critical_path"] = o.criticalpath;
  d["deadline"] = o.deadline;
  d["passes"] = o.passes;
  d["npv"] = o.npv;
  d["cpu_seconds"] = o.cpuseconds;
  d["starts"] = toarray(o.starts);
  d["durations"] = toarray(o.durations);
  d["cashflows"] = toarray(o.cashflows);
  d["discounted"] = toarray(o.discounted);
  d["tree_other"] = toarray(o.other);
  d["tree_direction"] = toarray(o.direction);
  return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The program's reader and solver on one instance at a time (one solve per process at a time).";
  m.attr("default_capacity") = gpr::defaultmaxact;
  m.attr("max_capacity") = gpr::maxcapacity;
  m.attr("default_tolerance") = gpr::defaulttolerance;
  m.def("load", &loadtext, py::arg("path"),
        "The whole text of an instance file as bytes; None where nothing of that name is there.");
  m.def(
      "validate",
      [](const std::string &name, const std::string &text, const std::string &format, int capacity) {
        // The checks of the reader alone: no deadline offset, drawn cash flows.
        outcome o = runcore(name, text, format, capacity, settings{}, false);
        if (o.code == gpr::outinvalid) throw py::value_error(o.reason);
        if (o.code == gpr::outtoomany)
          throw py::value_error("too many activities: " + std::to_string(o.activities) + " above the capacity " +
                                std::to_string(capacity) + " (max_activities)");
        return records(text, format);
      },
      py::arg("name"), py::arg("text"), py::arg("format"), py::arg("capacity"),
      "Reads the text with the program's reader; (durations, relations) or ValueError with its reason.");
  m.def(
      "solve",
      [](const std::string &name, const std::string &text, const std::string &format, int capacity,
         const std::string &negative, const std::string &offset, double rate, py::object cashflows, double timelimit,
         const std::string &problem, py::object seed, py::object tolerance, const std::string &threads,
         const std::string &solver) {
        settings s =
            takesettings(negative, offset, rate, cashflows, timelimit, problem, seed, tolerance, threads, solver);
        return todict(runcore(name, text, format, capacity, s, true));
      },
      py::arg("name"), py::arg("text"), py::arg("format"), py::arg("capacity"), py::arg("negative"),
      py::arg("offset"), py::arg("rate"), py::arg("cashflows"), py::arg("time_limit"), py::arg("problem"), py::arg("seed"), py::arg("tolerance"), py::arg("threads"), py::arg("solver"),
      "Reads and solves the text as the program solves one problem; a dict of the outcome.");
}
