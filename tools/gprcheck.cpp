// gprcheck: checks a gprnpv run from its tables alone. It reads the results
// table (--csv), the schedules table (--schedules) and the run's info.out,
// holds every row against the run's settings and every status against the
// instance file it names, read as the program reads it, and checks each
// schedule against the file's relations, the deadline and the cash flows;
// an infeasible verdict against a positive cycle of its own longest-path
// pass. With --optimal it also proves every optimum: by the certificate the
// schedules table carries (a spanning tree of tight constraints whose
// subtrees have the right sign), and for small horizons by the minimum-cut
// optimum. It shares no code with the program: its own readers of the
// instance layouts and tables, its own constraint model and path code.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mincut.h"

namespace {

// The search's tolerance: a block whose discounted value lies above -blocktol
// is not moved, so a subtree value within it of the right sign holds. It is
// the results table's tolerance column of the problem's row, where the table
// has one, else the program's default.
constexpr double defaultblocktol = 0.00001;
double blocktol = defaultblocktol;
// Reported and recomputed NPV and discounted values must agree this closely.
constexpr double relativetol = 1e-9;
// The reported optimum against the minimum cut's: the search's block
// tolerance allows an optimum this far short, and a double sum a little more.
constexpr double mincuttol = 1e-5;
// The largest --mincut-limit: beyond it the cut's graph would not fit in memory.
constexpr long long maxmincut = 50000000;
// The longest path gprnpv's arithmetic carries: a deadline beyond it makes
// the instance invalid data, unless the listed pairs hold a positive cycle.
constexpr long long maxpathlength = (1LL << 29) - 1;
// The program's default capacity (activities, both dummies included), its
// largest, and the widest durations and lags at any capacity.
constexpr long long defaultcapacity = 1000;
constexpr long long maxcapacity = 1000000;
constexpr long long widesttime = 100000;
// The program reads no instance file larger than this.
constexpr long long maxfilebytes = 1LL << 28;

const char *const usage =
    "Usage: gprcheck [--optimal] [--dir DIR] [--max-activities N] [--format F] [--time-limit S]\n"
    "                [--mincut-limit SIZE] RESULTS.csv SCHEDULES.csv INFO.out\n"
    "       gprcheck [OPTION]... RESULTS.csv SCHEDULES.csv GRIDFOLDER\n"
    "Checks a gprnpv run from the tables it wrote with --csv and --schedules and its info.out.\n"
    "A setting grid's tables (with a setting column) are checked row by row against the info.out\n"
    "of the row's setting folder in GRIDFOLDER, the grid's --out folder.\n"
    "\n"
    "Every row must repeat the run's settings as info.out's header gives them (percentage,\n"
    "deadline offset, rate, seed, tolerance), every problem of info.out must have its row, and info.out's\n"
    "cash flows must be those the generator draws (or the cash-flow file gives). For every row\n"
    "it opens the instance file the table names (.gpr or .sch by its extension; relative names\n"
    "from DIR, default the current folder), reads it as the program does, and checks that the\n"
    "status is the one the file gives: not_found only for a file that is not there,\n"
    "too_many_activities only above the capacity, invalid_data only for a file the program\n"
    "cannot read or whose deadline or cash flows do not fit. For an optimal problem it checks\n"
    "the schedule: all activities listed once, start, duration, finish and cash flow as in the\n"
    "file and info.out, every relation of the file, starts at 0 or later, every activity\n"
    "finished by the end dummy's start, the end dummy by the deadline (critical path plus the\n"
    "run's offset, both recomputed), and the NPV and the discounted cash flows recomputed\n"
    "(relative 1e-9). An infeasible problem must have no schedule, and its constraints with the\n"
    "deadline a cycle of positive length.\n"
    "\n"
    "  --optimal            also prove every optimum: the schedules table's tree must span the\n"
    "                       activities, every tree arc must be tight (its two starts exactly\n"
    "                       the longest-path distance apart), and every subtree must be worth\n"
    "                       no less than -T when its arc keeps it from starting earlier\n"
    "                       (\"in\") and no more than +T when it keeps it from starting\n"
    "                       later (\"out\"), T the run's search tolerance (the results table's\n"
    "                       tolerance column; 0.00001 without one), signs turned for a\n"
    "                       negative rate (at rate 0 every feasible schedule is optimal).\n"
    "                       Where the horizon is small, the NPV is also compared with the\n"
    "                       minimum-cut optimum over integer starts 0..deadline (within\n"
    "                       0.00001 whatever T: a wider T can leave the NPV further short).\n"
    "  --mincut-limit SIZE  largest size of the minimum-cut proof, (activities + constraints)\n"
    "                       times the deadline (default 500000: up to about 25 MB and 4\n"
    "                       seconds a problem; at most 50000000); larger problems are\n"
    "                       named as too large; 0 turns the minimum cut off\n"
    "  --dir DIR            folder the run was started in\n"
    "  --max-activities N   the run's --max-activities (default 1000)\n"
    "  --format F           the run's --format, gpr or sch (default: by the file's name)\n"
    "  --time-limit S       the run had --time-limit S: problems it stopped are accepted\n"
    "                       (without it a problem reported time_limit is a violation)\n"
    "  --help               this text\n"
    "  --version            the name and version\n"
    "\n"
    "Prints one line per violation and a closing count.\n"
    "Exit status: 0 everything holds, 1 a violation, 2 a file could not be read (a table, an\n"
    "instance file the table names, the cash-flow file) or bad arguments.\n";

// Bounds that keep all of gprcheck's arithmetic inside 64 bits, whatever the
// files hold: numbers of an instance file lie within the 32-bit range (the
// program reads no other), so a constraint is at most three of them, and no
// path of at most maxnodes activities is longer than longestpath. Times of
// the tables lie within maxtable.
constexpr long long maxnumber = (1LL << 31) - 1;
constexpr long long maxnodes = 1000000;
constexpr long long longestpath = maxnodes * 3 * maxnumber;
constexpr long long maxtable = 1LL << 50;
static_assert(longestpath < (1LL << 62) && maxtable < (1LL << 60), "sums fit into 64 bits");

// ================================================================ reports

int violations = 0;
// Tight tree arcs, and those among them that stand for a path of relations.
long long treearcs = 0, patharcs = 0;
double largestsign = 0.0;  // the largest subtree value beyond its sign, in value
std::string largestsignat;

void violation(long long problem, const std::string &text) {
  violations++;
  std::printf("problem %lld: %s\n", problem, text.c_str());
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// The shortest text that reads back to the same double.
std::string shortest(double v) {
  char buffer[40];
  for (int digits = 1; digits <= 17; digits++) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  return buffer;
}

[[noreturn]] void fail(const std::string &text) {
  std::fprintf(stderr, "gprcheck: %s\n", text.c_str());
  std::exit(2);
}

// A usage error: named on one line, with where to look, as every tool does.
[[noreturn]] void usagefail(const std::string &text) {
  std::fprintf(stderr, "gprcheck: %s\nTry 'gprcheck --help' for more information.\n", text.c_str());
  std::exit(2);
}

// ================================================================ numbers

bool parseint(const std::string &text, long long *value) {
  if (text.empty()) return false;
  errno = 0;
  char *end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < -maxtable || v > maxtable) return false;
  *value = v;
  return true;
}

bool parsedouble(const std::string &text, double *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool readwhole(const std::string &path, std::string *text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  *text = all.str();
  return true;
}

// ================================================================ CSV tables

struct Row {
  int line;  // line of the file where the row starts
  std::vector<std::string> fields;
};

// A CSV file as RFC 4180 writes it: fields split by commas, a quoted field may
// hold commas, doubled quotes and line ends; rows end with LF or CR LF.
struct Table {
  std::string path;
  std::vector<std::string> header;
  std::vector<Row> rows;
  std::map<std::string, int> column;

  const std::string &get(const Row &row, const char *name) const {
    static const std::string empty;
    auto it = column.find(name);
    if (it == column.end() || it->second >= static_cast<int>(row.fields.size())) return empty;
    return row.fields[it->second];
  }
};

// Reads a table row by row: the header must hold the required columns; every
// later row goes to `each`, or, without one, into the table. The file is read
// as a stream, so a schedules table of a million rows takes no more memory
// than the rows kept from it.
Table readtable(const std::string &path, const std::vector<const char *> &required,
                const std::function<void(const Table &, const Row &)> &each = nullptr) {
  Table table;
  table.path = path;
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (!in) fail("cannot read " + path + ": " + std::strerror(errno));
  bool haveheader = false;
  auto deliver = [&](const Row &row) {
    if (!haveheader) {
      haveheader = true;
      table.header = row.fields;
      for (std::size_t k = 0; k < table.header.size(); k++) table.column[table.header[k]] = static_cast<int>(k);
      for (const char *name : required)
        if (!table.column.count(name)) {
          std::fclose(in);
          fail(path + ": no column \"" + name + "\"");
        }
    } else if (each) {
      each(table, row);
    } else {
      table.rows.push_back(row);
    }
  };
  Row row{1, {}};
  std::string field;
  int line = 1;
  bool quoted = false, fieldstarted = false;
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
    if (quoted) {
      if (c == '"') {
        int next = std::getc(in);
        if (next == '"') {
          field += '"';
        } else {
          quoted = false;
          if (next != EOF) std::ungetc(next, in);
        }
      } else {
        if (c == '\n') line++;
        field += static_cast<char>(c);
      }
      continue;
    }
    if (c == '\r') {
      int next = std::getc(in);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, in);
      }
    }
    if (c == '"' && !fieldstarted) {
      quoted = true;
      fieldstarted = true;
    } else if (c == ',') {
      row.fields.push_back(field);
      field.clear();
      fieldstarted = false;
    } else if (c == '\n') {
      row.fields.push_back(field);
      deliver(row);
      field.clear();
      fieldstarted = false;
      line++;
      row.line = line;
      row.fields.clear();
    } else {
      field += static_cast<char>(c);
      fieldstarted = true;
    }
  }
  bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) fail("cannot read " + path);
  if (quoted) fail(path + ": a quoted field is not closed");
  if (fieldstarted || !row.fields.empty()) {
    row.fields.push_back(field);
    deliver(row);
  }
  if (!haveheader) fail(path + ": no header row");
  return table;
}

// ================================================================ info.out

// The cash flows of every problem in the text of an info.out (or of a
// cash-flow file in its layout): the item lines "k : (0/c0) (1/c1) ...".
std::map<long long, std::vector<std::pair<long long, long long>>> readcashflows(const std::string &text) {
  std::map<long long, std::vector<std::pair<long long, long long>>> flows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const char *p = line.c_str();
    auto blanks = [&p] {
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') p++;
    };
    // A number of at most 32 bits, read with strtoll: sscanf would not tell
    // a number beyond range.
    auto number = [&](long long *v) {
      blanks();
      if (*p != '+' && *p != '-' && !std::isdigit(static_cast<unsigned char>(*p))) return false;
      char *stop = nullptr;
      errno = 0;
      *v = std::strtoll(p, &stop, 10);
      if (stop == p || errno != 0 || *v < -maxnumber - 1 || *v > maxnumber) return false;
      p = stop;
      return true;
    };
    auto take = [&](char c) {
      blanks();
      if (*p != c) return false;
      p++;
      return true;
    };
    long long problem;
    if (!number(&problem) || !take(':')) continue;
    std::vector<std::pair<long long, long long>> items;
    for (;;) {
      blanks();
      if (*p == '\0') break;
      long long a, c;
      if (!take('(') || !number(&a) || !take('/') || !number(&c) || !take(')')) {
        items.clear();  // no cash flows the program draws or reads
        break;
      }
      items.push_back({a, c});
    }
    flows[problem] = items;
  }
  return flows;
}

// ================================================================ instances

// A relation as the file lists it: from activity `from` to successor `to`
// (0-based), type 1 minimal or 2 maximal, kind 1 SS, 2 SF, 3 FS, 4 FF.
struct Relation {
  int from, to, type, kind;
  long long lag;
};

struct Instance {
  int n = 0;
  std::vector<long long> dur;
  std::vector<Relation> relations;  // every group of the file, in order
};

const char *const kindname[] = {"", "SS", "SF", "FS", "FF"};

// How a file reads as an instance: as the program reads it, so that a verdict
// of the run can be held against gprcheck's own.
enum class Reading {
  read,     // the network is read: a problem the program solves
  invalid,  // the program reports invalid data (why says where)
  toomany,  // more activities than the run's capacity
};

// The capacity of a run and the bounds that follow from it, as the program
// derives them: durations and lags within +-maxtime, at most maxsucc
// successors an activity and maxrelations in all.
struct Capacity {
  long long activities = defaultcapacity;
  long long maxtime() const { return std::min(maxpathlength / (3 * (activities - 1)), widesttime); }
  long long maxsucc() const { return std::max(1000LL, activities); }
  long long maxrelations() const { return std::max(1000LL * 1002, 100 * (activities + 2)); }
};

// Integers of an instance file, read as the program reads them: a UTF-8
// byte-order mark at the start is passed over, white space is the blank,
// tab, line end, vertical tab, form feed and carriage return, and a number
// is an optional sign and its digits, ended by whatever follows them; it
// must lie within 32 bits.
class Numbers {
 public:
  enum Result { ok, end, notnumber, range };
  explicit Numbers(const std::string &text) : text_(text), end_(text.size()) {
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
  }
  Result next(long long *value) {
    skipspace();
    if (pos_ >= end_) return end;
    std::size_t p = pos_;
    bool negative = false;
    if (text_[p] == '+' || text_[p] == '-') negative = text_[p++] == '-';
    if (p >= end_ || !digit(text_[p])) {
      pos_ = p;
      return notnumber;
    }
    long long magnitude = 0;
    bool toolarge = false;
    for (; p < end_ && digit(text_[p]); p++)
      if (!toolarge) {
        magnitude = magnitude * 10 + (text_[p] - '0');
        toolarge = magnitude > maxnumber + 1;
      }
    pos_ = p;
    long long v = negative ? -magnitude : magnitude;
    if (toolarge || v > maxnumber || v < -maxnumber - 1) return range;
    *value = v;
    return ok;
  }
  // Passes white space; takes c if it comes next.
  bool take(char c) {
    skipspace();
    if (pos_ >= end_ || text_[pos_] != c) return false;
    pos_++;
    return true;
  }
  // Reads only up to the end of the line that holds the next character that
  // is not white space (set), or up to the end of the text again.
  void toline() {
    skipspace();
    std::size_t e = text_.find('\n', pos_);
    end_ = e == std::string::npos ? text_.size() : e;
  }
  void toend() { end_ = text_.size(); }

 private:
  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  void skipspace() {
    while (pos_ < end_ && space(text_[pos_])) pos_++;
  }
  const std::string &text_;
  std::size_t pos_ = 0, end_;
};

const char *scanwhy(Numbers::Result r) {
  return r == Numbers::end ? "the file ends" : r == Numbers::range ? "a number beyond 32 bits" : "not a number";
}

// The program's own layout: "N R cap..." then N records "d req... G (n t k L)...".
Reading readgpr(const std::string &text, const Capacity &cap, Instance *inst, std::string *why) {
  Numbers in(text);
  long long n = 0, r = 0, v;
  Numbers::Result got = in.next(&n);
  if (got != Numbers::ok) n = 0;
  if (got == Numbers::ok) got = in.next(&r);
  // A negative resource count means no resource fields.
  for (long long k = 0; got == Numbers::ok && k < r; k++) got = in.next(&v);
  // More activities than the capacity are too many even where the rest of
  // the header is cut short.
  if (got == Numbers::ok || n > cap.activities) {
    inst->n = static_cast<int>(std::min(n, maxnodes));
    if (n > cap.activities) return Reading::toomany;
  }
  if (got != Numbers::ok) return *why = std::string("header: ") + scanwhy(got), Reading::invalid;
  if (n < 2) return *why = format("activity count %lld below 2", n), Reading::invalid;
  const long long maxtime = cap.maxtime();
  inst->dur.assign(n, 0);
  auto number = [&](int record, long long *value) {
    Numbers::Result g = in.next(value);
    if (g != Numbers::ok) *why = format("record %d: %s", record, scanwhy(g));
    return g == Numbers::ok;
  };
  long long listed = 0;
  for (int i = 0; i < n; i++) {
    long long groups;
    if (!number(i + 1, &inst->dur[i])) return Reading::invalid;
    if (inst->dur[i] < -maxtime || inst->dur[i] > maxtime)
      return *why = format("record %d: duration %lld beyond +-%lld", i + 1, inst->dur[i], maxtime), Reading::invalid;
    for (long long k = 0; k < r; k++)
      if (!number(i + 1, &v)) return Reading::invalid;
    if (!number(i + 1, &groups)) return Reading::invalid;
    if (groups < 0 || groups > cap.maxsucc())
      return *why = format("record %d: %lld successors", i + 1, groups), Reading::invalid;
    if ((listed += groups) > cap.maxrelations())
      return *why = format("record %d: %lld successors in all", i + 1, listed), Reading::invalid;
    for (long long g = 0; g < groups; g++) {
      long long to, type, kind, lag;
      if (!number(i + 1, &to) || !number(i + 1, &type) || !number(i + 1, &kind) || !number(i + 1, &lag))
        return Reading::invalid;
      if (to < 1 || to > n)
        return *why = format("record %d: successor %lld outside 1..%lld", i + 1, to, n), Reading::invalid;
      // Relations of another type or kind constrain nothing, whatever their lag.
      bool used = (type == 1 || type == 2) && kind >= 1 && kind <= 4;
      if (used && (lag < -maxtime || lag > maxtime))
        return *why = format("record %d: lag %lld beyond +-%lld", i + 1, lag, maxtime), Reading::invalid;
      if (!used) type = kind = 0;
      inst->relations.push_back({i, static_cast<int>(to - 1), static_cast<int>(type), static_cast<int>(kind), lag});
    }
  }
  return Reading::read;
}

// The .sch layout: "n K 0 0" (the first line that holds anything, exactly
// these four numbers), n+2 lines "j 1 nsucc s... [l]...", n+2 lines
// "j 1 d r...", the capacities. Every successor is a minimal start-to-start
// lag.
Reading readsch(const std::string &text, const Capacity &cap, Instance *inst, std::string *why) {
  Numbers in(text);
  long long field[4] = {0, 0, 0, 0}, v;
  int found = 0;
  Numbers::Result got;
  in.toline();
  while ((got = in.next(found < 4 ? &field[found] : &v)) == Numbers::ok) found++;
  in.toend();
  if (got != Numbers::end || found == 0) return *why = std::string("header: ") + scanwhy(got), Reading::invalid;
  if (found != 4 || field[2] != 0 || field[3] != 0) return *why = "header: not \"n K 0 0\"", Reading::invalid;
  const long long n = field[0] + 2, k = field[1], maxtime = cap.maxtime();
  inst->n = static_cast<int>(std::min(n, maxnodes));
  if (n > cap.activities) return Reading::toomany;
  if (n < 2) return *why = format("activity count %lld below 2", n), Reading::invalid;
  const int nodes = static_cast<int>(n);
  inst->dur.assign(nodes, 0);
  auto number = [&](const char *part, int j, long long *value) {
    Numbers::Result g = in.next(value);
    if (g != Numbers::ok) *why = format("%s of node %d: %s", part, j, scanwhy(g));
    return g == Numbers::ok;
  };
  auto node = [&](const char *part, int j) {
    long long number_ = 0, mode = 0;
    if (!number(part, j, &number_) || !number(part, j, &mode)) return false;
    if (number_ != j || mode != 1) {
      *why = format("%s of node %d: node %lld, mode %lld", part, j, number_, mode);
      return false;
    }
    return true;
  };
  std::vector<long long> to;
  long long listed = 0;
  for (int j = 0; j < nodes; j++) {
    long long count;
    if (!node("relations", j) || !number("relations", j, &count)) return Reading::invalid;
    if (count < 0 || count > cap.maxsucc())
      return *why = format("relations of node %d: %lld successors", j, count), Reading::invalid;
    if ((listed += count) > cap.maxrelations())
      return *why = format("relations of node %d: %lld successors in all", j, listed), Reading::invalid;
    to.assign(count, 0);
    for (auto &s : to) {
      if (!number("successors", j, &s)) return Reading::invalid;
      if (s < 0 || s >= nodes)
        return *why = format("successors of node %d: %lld outside 0..%d", j, s, nodes - 1), Reading::invalid;
    }
    for (long long s = 0; s < count; s++) {
      long long lag;
      if (!in.take('[')) return *why = format("lags of node %d: no \"[\"", j), Reading::invalid;
      if (!number("lags", j, &lag)) return Reading::invalid;
      if (lag < -maxtime || lag > maxtime)
        return *why = format("lags of node %d: lag %lld beyond +-%lld", j, lag, maxtime), Reading::invalid;
      if (!in.take(']')) return *why = format("lags of node %d: no \"]\"", j), Reading::invalid;
      inst->relations.push_back({j, static_cast<int>(to[s]), 1, 1, lag});
    }
  }
  for (int j = 0; j < nodes; j++) {
    if (!node("duration", j) || !number("duration", j, &inst->dur[j])) return Reading::invalid;
    if (inst->dur[j] < -maxtime || inst->dur[j] > maxtime)
      return *why = format("duration of node %d: %lld beyond +-%lld", j, inst->dur[j], maxtime), Reading::invalid;
    for (long long r = 0; r < k; r++)
      if (!number("requests", j, &v)) return Reading::invalid;
  }
  for (long long r = 0; r < k; r++)
    if (!number("capacities", nodes - 1, &v)) return Reading::invalid;
  return Reading::read;
}

bool endswithsch(const std::string &path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".sch";
}

// ================================================================ the constraint model

// s[to] - s[from] >= w. `relation` is the index of the file's relation, or
// one of the rules every schedule obeys.
constexpr int startrule = -1;     // s_i >= 0
constexpr int endrule = -2;       // s_{N-1} >= s_i + d_i
constexpr int deadlinerule = -3;  // s_{N-1} <= deadline

struct Arc {
  int from, to;
  long long w;
  int relation;
};

// The relation as a difference of start times: s[to] - s[from] >= w.
Arc convert(const Instance &inst, int index) {
  const Relation &r = inst.relations[index];
  const long long di = inst.dur[r.from], dj = inst.dur[r.to];
  // The lag bounds (s_j + a) - (s_i + b) for the kind: SS a=b=0, SF a=d_j,
  // FS b=d_i, FF both.
  long long a = (r.kind == 2 || r.kind == 4) ? dj : 0;
  long long b = (r.kind == 3 || r.kind == 4) ? di : 0;
  if (r.type == 1) return {r.from, r.to, r.lag - a + b, index};  // s_j - s_i >= L - a + b
  return {r.to, r.from, a - b - r.lag, index};                   // s_i - s_j >= a - b - L
}

bool constrains(const Relation &r, int n) {
  if (r.type != 1 && r.type != 2) return false;
  if (r.kind < 1 || r.kind > 4) return false;
  // The deadline replaces a lag between the two dummies that bounds the end
  // dummy from above.
  if (r.type == 1 && r.from == n - 1 && r.to == 0) return false;
  if (r.type == 2 && r.from == 0 && r.to == n - 1) return false;
  return true;
}

std::vector<Arc> model(const Instance &inst, long long deadline) {
  const int n = inst.n;
  std::vector<Arc> arcs;
  for (int k = 0; k < static_cast<int>(inst.relations.size()); k++)
    if (constrains(inst.relations[k], n)) arcs.push_back(convert(inst, k));
  for (int i = 1; i < n; i++) arcs.push_back({0, i, 0, startrule});
  for (int i = 0; i < n - 1; i++) arcs.push_back({i, n - 1, inst.dur[i], endrule});
  arcs.push_back({n - 1, 0, -deadline, deadlinerule});
  return arcs;
}

std::string describe(const Instance &inst, const Arc &arc) {
  const Relation &r = inst.relations[arc.relation];
  return format("%s %s lag %lld from %d to %d", r.type == 1 ? "minimal" : "maximal", kindname[r.kind], r.lag, r.from,
                r.to);
}

// The critical path as gprnpv defines it: the earliest start of the end dummy
// over the listed pairs, each pair taking the largest lag the file gives
// between its two activities in that direction, from 0 for the start dummy
// and -999 for the others. False when the pairs hold a cycle of positive
// length. Longest paths by a first-in first-out work list: a value raised
// along a walk of n arcs proves the cycle.
bool criticalpath(const Instance &inst, long long *length) {
  const int n = inst.n;
  // The largest distance of every cell some relation gives, by cell.
  std::unordered_map<std::uint64_t, long long> cell;
  cell.reserve(inst.relations.size() * 2 + 1);
  auto key = [n](int from, int to) { return static_cast<std::uint64_t>(from) * static_cast<std::uint64_t>(n) + to; };
  for (int k = 0; k < static_cast<int>(inst.relations.size()); k++) {
    const Relation &r = inst.relations[k];
    if (r.from == r.to) cell.emplace(key(r.from, r.to), 0);  // the diagonal starts at 0
    if (r.type != 1 && r.type != 2) continue;
    if (r.kind < 1 || r.kind > 4) continue;
    Arc a = convert(inst, k);
    auto it = cell.emplace(key(a.from, a.to), a.w).first;
    it->second = std::max(it->second, a.w);
  }
  // The listed pairs that carry a distance, by tail.
  std::vector<int> first(n + 1, 0), head;
  std::vector<long long> weight;
  for (const Relation &r : inst.relations) {
    auto it = cell.find(key(r.from, r.to));
    if (it != cell.end()) first[r.from + 1]++;
  }
  for (int v = 0; v < n; v++) first[v + 1] += first[v];
  head.resize(first[n]);
  weight.resize(first[n]);
  std::vector<int> fill(first.begin(), first.end() - 1);
  for (const Relation &r : inst.relations) {
    auto it = cell.find(key(r.from, r.to));
    if (it == cell.end()) continue;
    head[fill[r.from]] = r.to;
    weight[fill[r.from]++] = it->second;
  }
  std::vector<long long> es(n, -999);
  std::vector<int> walk(n, 0);
  std::vector<char> queued(n, 1);
  std::deque<int> work;
  es[0] = 0;
  for (int v = 0; v < n; v++) work.push_back(v);
  while (!work.empty()) {
    int u = work.front();
    work.pop_front();
    queued[u] = 0;
    for (int k = first[u]; k < first[u + 1]; k++) {
      int v = head[k];
      if (es[u] + weight[k] <= es[v]) continue;
      es[v] = es[u] + weight[k];
      walk[v] = walk[u] + 1;
      if (walk[v] >= n) return false;
      if (!queued[v]) {
        queued[v] = 1;
        work.push_back(v);
      }
    }
  }
  *length = es[n - 1];
  return true;
}

// Whether the predecessor links hold a cycle: after relaxations of longest
// paths, such a cycle always has positive length.
bool predecessorcycle(const std::vector<int> &pred) {
  const int n = static_cast<int>(pred.size());
  std::vector<int> state(n, 0);  // 0 unseen, 1 on the walk of round `walk`, 2 done
  std::vector<int> walkof(n, -1);
  for (int v = 0; v < n; v++) {
    int x = v;
    while (x >= 0 && state[x] == 0) {
      state[x] = 1;
      walkof[x] = v;
      x = pred[x];
    }
    if (x >= 0 && state[x] == 1 && walkof[x] == v) return true;
    for (x = v; x >= 0 && state[x] == 1; x = pred[x]) state[x] = 2;
  }
  return false;
}

// A cycle of positive length in the arcs: longest paths from every node at
// once (Bellman-Ford from a virtual source). A value beyond the longest
// simple path, a cycle among the predecessor links, or a pass that still
// raises a value after n passes proves the cycle.
bool positivecycle(int n, const std::vector<Arc> &arcs) {
  std::vector<long long> d(n, 0);
  std::vector<int> pred(n, -1);
  for (int round = 0; round <= n; round++) {
    bool raised = false;
    for (const Arc &a : arcs)
      if (d[a.from] + a.w > d[a.to]) {
        d[a.to] = d[a.from] + a.w;
        pred[a.to] = a.from;
        raised = true;
        if (d[a.to] > longestpath) return true;
      }
    if (!raised) return false;
    if (predecessorcycle(pred)) return true;
  }
  return true;
}

// ================================================================ the run's settings

// What gprcheck is told: its own options and the options of the run that no
// file records.
struct Settings {
  bool optimal = false;
  long long mincutlimit = gprmincut::defaultlimit;
  std::string dir = ".";
  // The run's options that decide how it read its files and which outcomes
  // it may report: its capacity, the layout of every file (0 by the name, 1
  // .gpr, 2 .sch) and whether it had a time limit.
  Capacity capacity;
  int format = 0;
  bool timelimited = false;
};

// The cash flows of every problem, as lines "k : (0/c0) (1/c1) ..." give them.
using CashFlows = std::map<long long, std::vector<std::pair<long long, long long>>>;

// The settings of the run, as the header of its info.out records them, and
// the cash flows it lists.
struct RunSettings {
  bool fromfile = false;    // the cash flows came from a file (cashflowfile), not the generator
  std::string cashflowfile;
  long long negative = 0;   // percentage of negative cash flows
  long long offset = 0;     // deadline offset
  std::string interest;     // the rate as info.out writes it (six decimals)
  bool seeded = false;      // a cash-flow seed was given
  unsigned long long seed = 0;
  double tolerance = defaultblocktol;  // the search's tolerance
  CashFlows listed;         // info.out's cash flows
  CashFlows filed;          // the cash-flow file's, where the run read one
};

// Text after "label : " on a line of the header, without the blank the
// program writes behind a value.
bool headervalue(const std::string &line, const char *label, std::string *value) {
  std::string head = std::string(label) + " : ";
  if (line.compare(0, head.size(), head) != 0) return false;
  *value = line.substr(head.size());
  while (!value->empty() && (value->back() == ' ' || value->back() == '\r')) value->pop_back();
  return true;
}

RunSettings readrunsettings(const std::string &path) {
  RunSettings run;
  std::string text;
  if (!readwhole(path, &text)) fail("cannot read " + path + ": " + std::strerror(errno));
  run.listed = readcashflows(text);
  std::istringstream lines(text);
  std::string line, value;
  bool cf = false, offset = false, interest = false;
  while (std::getline(lines, line)) {
    long long v;
    if (headervalue(line, "Percentage negative cash flows", &value) && parseint(value, &v)) {
      run.negative = v;
      cf = true;
    } else if (headervalue(line, "Cash flows read from file", &value)) {
      run.fromfile = cf = true;
      run.cashflowfile = value;
    } else if (headervalue(line, "Deadline (number of time units above critical path)", &value) &&
               parseint(value, &v)) {
      run.offset = v;
      offset = true;
    } else if (headervalue(line, "interest", &value)) {
      run.interest = value;
      interest = true;
    } else if (headervalue(line, "Cash-flow seed", &value) && parseint(value, &v) && v >= 0) {
      run.seeded = true;
      run.seed = static_cast<unsigned long long>(v);
    } else if (headervalue(line, "Search tolerance", &value)) {
      if (!parsedouble(value, &run.tolerance) || !(run.tolerance > 0.0))
        fail(path + ": search tolerance \"" + value + "\" is not a number above 0");
    }
  }
  if (!cf || !offset || !interest)
    fail(path + ": no run settings (cash flows, deadline offset and interest) in its header");
  return run;
}

// The generator's cash flows of a problem of n activities: a linear
// congruential sequence from 0 (or, with a seed, from a mix of the seed and
// the problem number), two draws an activity, the first the magnitude 1..500,
// the second the sign; the dummies' cash flows are 0.
std::uint32_t mixbits(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

std::vector<long long> generatedflows(const RunSettings &run, long long problem, int n) {
  std::uint32_t state =
      run.seeded ? mixbits(mixbits(static_cast<std::uint32_t>(run.seed)) + static_cast<std::uint32_t>(problem)) : 0;
  auto draw = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<long long>((state >> 16) & 0x7fffu);
  };
  std::vector<long long> cf(n);
  for (int i = 0; i < n; i++) {
    long long magnitude = draw() % 500 + 1;
    cf[i] = draw() % 100 < run.negative ? -magnitude : magnitude;
  }
  cf[0] = cf[n - 1] = 0;
  return cf;
}

// The cash flows a problem of n activities gets, or false with the reason
// the program gives such a problem invalid data (the cash-flow file does not
// fit it).
bool runflows(const RunSettings &run, long long problem, int n, std::vector<long long> *cf, std::string *why) {
  if (!run.fromfile) {
    *cf = generatedflows(run, problem, n);
    return true;
  }
  auto it = run.filed.find(problem);
  if (it == run.filed.end()) return *why = "the cash-flow file has no cash flows for it", false;
  if (static_cast<long long>(it->second.size()) != n)
    return *why = format("the cash-flow file lists %zu cash flows for its %d activities", it->second.size(), n), false;
  cf->clear();
  for (const auto &item : it->second) cf->push_back(item.second);
  if ((*cf)[0] != 0 || (*cf)[n - 1] != 0) return *why = "the cash-flow file gives a dummy a cash flow", false;
  return true;
}

// The columns of the results table that repeat a setting of the run; every
// row must hold the same text in each, and the text the run's settings give.
const char *const settingcolumns[] = {"negative_pct", "deadline_offset", "rate", "seed", "tolerance"};

void checkrowsettings(long long problem, const Table &results, const Row &row, const Row &first,
                      const RunSettings &run) {
  for (const char *column : settingcolumns) {
    if (!results.column.count(column)) continue;
    const std::string &mine = results.get(row, column), &theirs = results.get(first, column);
    if (mine != theirs)
      violation(problem, format("%s \"%s\" in the results table, line %d has \"%s\": the rows come from different runs",
                                column, mine.c_str(), first.line, theirs.c_str()));
  }
  long long v = 0;
  double rate = 0.0;
  const std::string &negative = results.get(row, "negative_pct"), &offset = results.get(row, "deadline_offset");
  if (run.fromfile ? !negative.empty() : !parseint(negative, &v) || v != run.negative)
    violation(problem, format("negative_pct \"%s\" in the results table, info.out gives %s", negative.c_str(),
                              run.fromfile ? "the cash flows from a file (no percentage)"
                                           : std::to_string(run.negative).c_str()));
  if (!parseint(offset, &v) || v != run.offset)
    violation(problem, format("deadline_offset \"%s\" in the results table, info.out gives %lld", offset.c_str(),
                              run.offset));
  if (!parsedouble(results.get(row, "rate"), &rate) || format("%f", rate) != run.interest)
    violation(problem, format("rate \"%s\" in the results table, info.out gives %s",
                              results.get(row, "rate").c_str(), run.interest.c_str()));
  double tolerance = 0.0;
  if (results.column.count("tolerance") &&
      (!parsedouble(results.get(row, "tolerance"), &tolerance) || tolerance != run.tolerance))
    violation(problem, format("tolerance \"%s\" in the results table, info.out gives %s",
                              results.get(row, "tolerance").c_str(), shortest(run.tolerance).c_str()));
  if (results.column.count("seed")) {
    const std::string &seed = results.get(row, "seed");
    bool same = run.seeded && !run.fromfile ? parseint(seed, &v) && v == static_cast<long long>(run.seed) : seed.empty();
    if (!same)
      violation(problem, format("seed \"%s\" in the results table, info.out gives %s", seed.c_str(),
                                run.seeded && !run.fromfile ? std::to_string(run.seed).c_str() : "none"));
  }
}

// ================================================================ one problem

struct Counts {
  int problems = 0, optimal = 0, infeasible = 0, timelimit = 0, died = 0, other = 0, certified = 0, bycut = 0;
  std::vector<long long> toolarge;
};

struct ScheduleRow {
  int line;
  int activity, other;  // other: -1 where the field is empty
  long long start, duration, finish, cashflow;
  double discounted;
  char direction;  // 'i' in, 'o' out, 0 empty, '?' anything else
};

const char *directionname(char d) { return d == 'i' ? "in" : d == 'o' ? "out" : d == 0 ? "" : "?"; }

std::string openpath(const Settings &settings, const std::string &file) {
  std::string path = file;
  if (!path.empty() && path[0] != '/' && settings.dir != ".") path = settings.dir + "/" + path;
  return path;
}

// How an instance file opens, as the program would find it: missing (then
// the program reports it not found), refused (a folder, not a regular file,
// not readable, too large: invalid data) or read.
enum class Opened { read, missing, refused };

Opened loadpath(const std::string &path, std::string *text, std::string *why) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    *why = std::strerror(error);
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG ? Opened::missing : Opened::refused;
  }
  struct stat st {};
  Opened result = Opened::read;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    result = Opened::refused;
  } else if (st.st_size > maxfilebytes) {
    *why = format("%lld bytes, above the %lld the program reads", static_cast<long long>(st.st_size), maxfilebytes);
    result = Opened::refused;
  } else {
    text->assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text->size()) {
      ssize_t r = read(fd, &(*text)[got], text->size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got != text->size()) {
      *why = "read error";
      result = Opened::refused;
    }
  }
  close(fd);
  return result;
}

Opened loadinstance(const Settings &settings, const std::string &file, std::string *path, std::string *text,
                    std::string *why) {
  *path = openpath(settings, file);
  Opened opened = loadpath(*path, text, why);
  if (opened != Opened::missing) return opened;
  // The dialogue names files with backslashes, which gprnpv reads as
  // directory separators.
  std::string slashed = *path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (slashed == *path) return opened;
  std::string again;
  opened = loadpath(slashed, text, &again);
  if (opened != Opened::missing) {
    *path = slashed;
    *why = again;
  }
  return opened;
}

Reading readinstance(const Settings &settings, const std::string &file, const std::string &text, Instance *inst,
                     std::string *why) {
  bool sch = settings.format == 0 ? endswithsch(file) : settings.format == 2;
  return sch ? readsch(text, settings.capacity, inst, why) : readgpr(text, settings.capacity, inst, why);
}

[[noreturn]] void cannotread(const std::string &what, const std::string &path, const std::string &why) {
  fail("cannot read " + what + " " + path + ": " + why +
       (path.empty() || path[0] == '/' ? std::string()
                                       : "\n(relative names are taken from the folder the run was started in: "
                                         "give it with --dir DIR)"));
}

// s_v - s_u equals the longest-path distance from u to v exactly when a path
// of arcs tight in s leads from u to v (the schedule meets every arc, so no
// path is longer). Reachability over the tight arcs, once per tail.
class TightPaths {
 public:
  TightPaths(int n, const std::vector<Arc> &arcs, const std::vector<long long> &s) : n_(n), arcs_(arcs), s_(s) {
    first_.assign(n, -1);
    next_.assign(arcs.size(), -1);
    for (int k = static_cast<int>(arcs.size()) - 1; k >= 0; k--) {
      next_[k] = first_[arcs[k].from];
      first_[arcs[k].from] = k;
    }
  }
  bool tight(int k) const { return s_[arcs_[k].to] - s_[arcs_[k].from] == arcs_[k].w; }
  // Whether one relation or rule from u to v is tight on its own.
  bool direct(int u, int v) const {
    for (int k = first_[u]; k >= 0; k = next_[k])
      if (arcs_[k].to == v && tight(k)) return true;
    return false;
  }
  // Whether a path of tight arcs leads from u to v, for every pair at once.
  // Up to closurenodes activities, from the transitive closure of the tight
  // arcs, made once: their strongly connected components and, component by
  // component in reverse topological order, the set each reaches as a row of
  // bits. Beyond, the tails in blocks of blockbits: every component gets the
  // mask of the block's tails that reach it, formed over the components in
  // topological order, so that the cost is the components and arcs per
  // block, not a search per tail.
  std::vector<char> reachesall(const std::vector<std::pair<int, int>> &pairs) {
    std::vector<char> out(pairs.size(), 0);
    if (n_ <= closurenodes) {
      if (reach_.empty()) close();
      for (std::size_t q = 0; q < pairs.size(); q++) {
        const int u = pairs[q].first, v = pairs[q].second;
        out[q] = (reach_[static_cast<std::size_t>(comp_[u]) * words_ + static_cast<std::size_t>(v >> 6)] >> (v & 63)) &
                 1u;
      }
      return out;
    }
    if (pairs.empty()) return out;
    const int comps = components();
    // The arcs between components, by tail component.
    std::vector<int> dagfirst(static_cast<std::size_t>(comps) + 1, 0), dag;
    for (std::size_t k = 0; k < arcs_.size(); k++)
      if (tight(static_cast<int>(k)) && comp_[arcs_[k].from] != comp_[arcs_[k].to]) dagfirst[comp_[arcs_[k].from] + 1]++;
    for (int c = 0; c < comps; c++) dagfirst[c + 1] += dagfirst[c];
    dag.resize(static_cast<std::size_t>(dagfirst[comps]));
    std::vector<int> at(dagfirst.begin(), dagfirst.end() - 1);
    for (std::size_t k = 0; k < arcs_.size(); k++)
      if (tight(static_cast<int>(k)) && comp_[arcs_[k].from] != comp_[arcs_[k].to])
        dag[static_cast<std::size_t>(at[comp_[arcs_[k].from]]++)] = comp_[arcs_[k].to];
    std::vector<int> tails;
    for (const auto &p : pairs) tails.push_back(p.first);
    std::sort(tails.begin(), tails.end());
    tails.erase(std::unique(tails.begin(), tails.end()), tails.end());
    std::vector<int> place(static_cast<std::size_t>(n_), -1);
    for (std::size_t t = 0; t < tails.size(); t++) place[tails[t]] = static_cast<int>(t);
    constexpr int blockwords = 8, blockbits = 64 * blockwords;
    std::vector<std::uint64_t> mask(static_cast<std::size_t>(comps) * blockwords);
    std::vector<std::vector<std::size_t>> asked((tails.size() + blockbits - 1) / blockbits);
    for (std::size_t q = 0; q < pairs.size(); q++) asked[place[pairs[q].first] / blockbits].push_back(q);
    for (std::size_t b = 0; b < asked.size(); b++) {
      std::fill(mask.begin(), mask.end(), 0);
      int top = -1;
      for (std::size_t t = b * blockbits; t < std::min(tails.size(), (b + 1) * blockbits); t++) {
        const int c = comp_[tails[t]], bit = static_cast<int>(t - b * blockbits);
        mask[static_cast<std::size_t>(c) * blockwords + bit / 64] |= std::uint64_t{1} << (bit % 64);
        top = std::max(top, c);
      }
      // Tarjan's method numbers a component after every one it reaches.
      for (int c = top; c >= 0; c--) {
        const std::uint64_t *from = &mask[static_cast<std::size_t>(c) * blockwords];
        bool any = false;
        for (int w = 0; w < blockwords; w++) any = any || from[w] != 0;
        if (!any) continue;
        for (int x = dagfirst[c]; x < dagfirst[c + 1]; x++) {
          std::uint64_t *into = &mask[static_cast<std::size_t>(dag[x]) * blockwords];
          for (int w = 0; w < blockwords; w++) into[w] |= from[w];
        }
      }
      for (std::size_t q : asked[b]) {
        const int bit = place[pairs[q].first] - static_cast<int>(b * blockbits);
        out[q] = (mask[static_cast<std::size_t>(comp_[pairs[q].second]) * blockwords + bit / 64] >> (bit % 64)) & 1u;
      }
    }
    return out;
  }
  // The longest-path distance from u to v: s_v - s_u less the shortest path
  // over the reduced lengths s_b - s_a - w, which the schedule makes >= 0
  // (Dijkstra). False when no path leads from u to v.
  bool distance(int u, int v, long long *d) const {
    std::vector<long long> best(n_, LLONG_MAX);
    using Item = std::pair<long long, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    best[u] = 0;
    queue.push({0, u});
    while (!queue.empty()) {
      auto [c, x] = queue.top();
      queue.pop();
      if (c != best[x]) continue;
      if (x == v) break;
      for (int k = first_[x]; k >= 0; k = next_[k]) {
        const Arc &a = arcs_[k];
        long long r = c + (s_[a.to] - s_[a.from] - a.w);
        if (r < best[a.to]) {
          best[a.to] = r;
          queue.push({r, a.to});
        }
      }
    }
    if (best[v] == LLONG_MAX) return false;
    *d = s_[v] - s_[u] - best[v];
    return true;
  }

 private:
  int n_;
  const std::vector<Arc> &arcs_;
  const std::vector<long long> &s_;
  std::vector<int> first_, next_;
  // The closure: comp_[x] the component of x (numbered sinks first, as
  // Tarjan's method finishes them), reach_ a row of words_ words per component.
  static constexpr int closurenodes = 8192;
  std::vector<int> comp_;
  std::vector<std::uint64_t> reach_;
  std::size_t words_ = 0;

  // The tight arcs' components into comp_; returns their number.
  int components() {
    // Tarjan's method without recursion: index and low link per activity,
    // the stack of open activities, and per frame the arc to go on from.
    std::vector<int> index(n_, -1), low(n_, 0), open, frames, at;
    std::vector<char> onstack(n_, 0);
    comp_.assign(n_, -1);
    int counter = 0, comps = 0;
    for (int root = 0; root < n_; root++) {
      if (index[root] >= 0) continue;
      frames.push_back(root);
      at.push_back(first_[root]);
      index[root] = low[root] = counter++;
      open.push_back(root);
      onstack[root] = 1;
      while (!frames.empty()) {
        int x = frames.back();
        int &k = at.back();
        while (k >= 0 && !tight(k)) k = next_[k];
        if (k >= 0) {
          int y = arcs_[k].to;
          k = next_[k];
          if (index[y] < 0) {
            index[y] = low[y] = counter++;
            open.push_back(y);
            onstack[y] = 1;
            frames.push_back(y);
            at.push_back(first_[y]);
          } else if (onstack[y]) {
            low[x] = std::min(low[x], index[y]);
          }
          continue;
        }
        frames.pop_back();
        at.pop_back();
        if (!frames.empty()) low[frames.back()] = std::min(low[frames.back()], low[x]);
        if (low[x] == index[x]) {
          int y;
          do {
            y = open.back();
            open.pop_back();
            onstack[y] = 0;
            comp_[y] = comps;
          } while (y != x);
          comps++;
        }
      }
    }
    return comps;
  }

  void close() {
    const int comps = components();
    words_ = static_cast<std::size_t>((n_ + 63) / 64);
    reach_.assign(static_cast<std::size_t>(comps) * words_, 0);
    std::vector<std::vector<int>> members(comps);
    for (int x = 0; x < n_; x++) members[comp_[x]].push_back(x);
    for (int c = 0; c < comps; c++) {
      std::uint64_t *row = &reach_[static_cast<std::size_t>(c) * words_];
      for (int x : members[c]) {
        row[x >> 6] |= std::uint64_t{1} << (x & 63);
        for (int k = first_[x]; k >= 0; k = next_[k]) {
          if (!tight(k) || comp_[arcs_[k].to] == c) continue;
          const std::uint64_t *other = &reach_[static_cast<std::size_t>(comp_[arcs_[k].to]) * words_];
          for (std::size_t w = 0; w < words_; w++) row[w] |= other[w];
        }
      }
    }
  }
};

bool relclose(double a, double b) { return std::fabs(a - b) <= relativetol * std::max(1.0, std::fabs(b)); }

// The certificate of an optimum: the tree of the schedules table spans,
// every arc is tight, and every subtree has the sign its arc allows.
bool checkcertificate(long long problem, const Instance &inst, const std::vector<Arc> &arcs,
                      const std::vector<ScheduleRow> &rows, const std::vector<long long> &s,
                      const std::vector<double> &value, double rate) {
  const int n = inst.n;
  bool ok = true;
  std::vector<int> parent(n, -1);
  for (int v = 0; v < n; v++) {
    const ScheduleRow &row = rows[v];
    if (v == 0) {
      if (row.other != -1 || row.direction != 0) {
        violation(problem, "the start dummy 0 has a tree arc: it roots the tree");
        ok = false;
      }
      continue;
    }
    if (row.other < 0 || row.other >= n || row.other == v || (row.direction != 'i' && row.direction != 'o')) {
      violation(problem, format("activity %d has no valid tree arc (other \"%s\", direction \"%s\")", v,
                                row.other < 0 ? "" : std::to_string(row.other).c_str(), directionname(row.direction)));
      ok = false;
      continue;
    }
    parent[v] = static_cast<int>(row.other);
  }
  if (!ok) return false;
  // Spanning: every activity's chain of tree arcs reaches the start dummy.
  std::vector<int> state(n, 0);  // 0 unknown, 1 on the current chain, 2 reaches 0, 3 does not
  state[0] = 2;
  std::vector<int> chain, cut;
  for (int v = 1; v < n; v++) {
    chain.clear();
    int x = v;
    while (state[x] == 0) {
      state[x] = 1;
      chain.push_back(x);
      x = parent[x];
    }
    int verdict = state[x] == 2 ? 2 : 3;
    for (int y : chain) state[y] = verdict;
    if (verdict == 3) cut.insert(cut.end(), chain.begin(), chain.end());
  }
  if (!cut.empty()) {
    std::sort(cut.begin(), cut.end());
    std::string list;
    for (std::size_t k = 0; k < cut.size() && k < 10; k++) list += (k ? ", " : "") + std::to_string(cut[k]);
    if (cut.size() > 10) list += format(" and %zu more", cut.size() - 10);
    violation(problem, format("the tree does not span: %zu activities (%s) do not reach the start dummy through "
                              "their tree arcs",
                              cut.size(), list.c_str()));
    return false;
  }
  // Tight arcs.
  TightPaths paths(n, arcs, s);
  std::vector<int> bytail;
  for (int v = 1; v < n; v++) bytail.push_back(v);
  auto tail = [&](int v) { return rows[v].direction == 'i' ? parent[v] : v; };
  auto head = [&](int v) { return rows[v].direction == 'i' ? v : parent[v]; };
  std::sort(bytail.begin(), bytail.end(), [&](int a, int b) { return tail(a) < tail(b); });
  // Most arcs are one tight relation; the others are looked up together.
  std::vector<std::pair<int, int>> asked;
  for (int v : bytail)
    if (!paths.direct(tail(v), head(v))) asked.emplace_back(tail(v), head(v));
  const std::vector<char> reached = paths.reachesall(asked);
  std::size_t next = 0;
  int measured = 0;
  for (int v : bytail) {
    int u = tail(v), w = head(v);
    if (next == asked.size() || asked[next] != std::make_pair(u, w)) {
      treearcs++;
      continue;
    }
    if (reached[next++]) {
      treearcs++;
      patharcs++;
      continue;
    }
    long long d = 0;
    // The distance itself only for the first few: each takes a search.
    if (++measured > 20) {
      violation(problem, format("tree arc %d -> %d (\"%s\" for %d) is not tight: s%d - s%d = %lld", u, w,
                                directionname(rows[v].direction), v, w, u, s[w] - s[u]));
      ok = false;
      continue;
    }
    std::string dist = paths.distance(u, w, &d) ? format("the longest path from %d to %d is %lld", u, w, d)
                                                : format("no relation or path of relations leads from %d to %d", u, w);
    violation(problem, format("tree arc %d -> %d (\"%s\" for %d) is not tight: s%d - s%d = %lld, but %s", u, w,
                              directionname(rows[v].direction), v, w, u, s[w] - s[u], dist.c_str()));
    ok = false;
  }
  if (rate == 0.0) return ok;  // every feasible schedule is optimal
  // Subtree values, children before parents.
  std::vector<std::vector<int>> children(n);
  for (int v = 1; v < n; v++) children[parent[v]].push_back(v);
  std::vector<int> order{0};
  for (std::size_t k = 0; k < order.size(); k++)
    for (int c : children[order[k]]) order.push_back(c);
  std::vector<double> sub(value);
  std::vector<int> size(n, 1);
  for (int k = n - 1; k >= 1; k--) {
    int v = order[k];
    sub[parent[v]] += sub[v];
    size[parent[v]] += size[v];
  }
  // Moving the subtree later by a little changes the NPV by -rate times its
  // value: an "in" arc allows later, an "out" arc earlier.
  for (int v = 1; v < n; v++) {
    bool in = rows[v].direction == 'i';
    double allowed = (in == (rate > 0)) ? sub[v] : -sub[v];  // must not be below -blocktol
    if (allowed >= -blocktol) continue;
    double beyond = -allowed - blocktol;
    std::string where = format("tree arc %d -> %d (\"%s\" for %d): the subtree of %d (%d activities) is worth %s, %s",
                               tail(v), head(v), directionname(rows[v].direction), v, v, size[v],
                               shortest(sub[v]).c_str(),
                               ((sub[v] < 0 ? "below -" : "above +") + shortest(blocktol)).c_str());
    violation(problem, where + format(": moving it %s gains", (sub[v] < 0) == (rate > 0) ? "later" : "earlier"));
    if (beyond > largestsign) {
      largestsign = beyond;
      largestsignat = format("problem %lld, subtree of %d", problem, v);
    }
    ok = false;
  }
  return ok;
}

// The statuses the program writes.
const char *const statuses[] = {"optimal",      "infeasible", "not_found",  "too_many_activities",
                                "invalid_data", "time_limit", "worker_died"};

// Whether a field is filled exactly where the status fills it.
void checkfilled(long long problem, const Table &results, const Row &row, const std::string &status) {
  const bool optimal = status == "optimal", solved = optimal || status == "infeasible";
  const struct {
    const char *column;
    bool filled;
  } fields[] = {{"passes", optimal}, {"npv", optimal}, {"cpu_seconds", solved}};
  for (const auto &f : fields)
    if (results.column.count(f.column) && results.get(row, f.column).empty() == f.filled)
      violation(problem, format("%s \"%s\" in the results table for a problem reported %s", f.column,
                                results.get(row, f.column).c_str(), status.c_str()));
}

// What info.out lists for a problem: the cash flows it was given, or nothing
// where the program did not get as far as to give it any.
void checklisted(long long problem, const RunSettings &run, const std::vector<long long> *cf) {
  auto it = run.listed.find(problem);
  if (it == run.listed.end()) {
    violation(problem, "info.out has no line for it");
    return;
  }
  const auto &items = it->second;
  if (!cf) {
    if (!items.empty()) violation(problem, format("info.out lists %zu cash flows for a problem not read", items.size()));
    return;
  }
  bool shape = items.size() == cf->size();
  for (std::size_t i = 0; shape && i < items.size(); i++) shape = items[i].first == static_cast<long long>(i);
  if (!shape) {
    violation(problem, format("info.out lists %zu cash flows, not activities 0..%zu", items.size(), cf->size() - 1));
    return;
  }
  for (std::size_t i = 0; i < items.size(); i++)
    if (items[i].second != (*cf)[i]) {
      violation(problem, format("info.out gives activity %zu the cash flow %lld, %s %lld", i, items[i].second,
                                run.fromfile ? "the cash-flow file" : "the generator", (*cf)[i]));
      return;
    }
}

void checkproblem(const Settings &settings, const RunSettings &run, const Table &results, const Row &row,
                  const std::vector<ScheduleRow> *schedule, Counts *counts) {
  long long problem = 0;
  parseint(results.get(row, "problem"), &problem);
  const std::string status = results.get(row, "status");
  counts->problems++;
  if (std::find(std::begin(statuses), std::end(statuses), status) == std::end(statuses)) {
    violation(problem, "status \"" + status + "\" is none the program writes");
    counts->other++;
    return;
  }
  if (status == "optimal") counts->optimal++;
  else if (status == "infeasible") counts->infeasible++;
  else if (status == "time_limit") counts->timelimit++;
  else if (status == "worker_died") counts->died++;
  else counts->other++;
  if (schedule && status == "infeasible")
    violation(problem, format("a schedule (%zu rows) for an infeasible problem", schedule->size()));
  else if (schedule && status != "optimal")
    violation(problem, "a schedule for a problem whose status is " + status);
  checkfilled(problem, results, row, status);
  // A died worker leaves nothing to check: the run says so with its exit status.
  if (status == "worker_died") return;

  // The instance file, and what the program makes of it.
  const std::string &file = results.get(row, "file");
  std::string path, text, why;
  Opened opened = loadinstance(settings, file, &path, &text, &why);
  if (status == "not_found") {
    if (opened != Opened::missing)
      violation(problem, "reported not_found, but " + path + (opened == Opened::read ? " opens" : " exists"));
    checklisted(problem, run, nullptr);
    return;
  }
  if (opened == Opened::missing) cannotread("the instance file", path, why);
  Instance inst;
  Reading reading = Reading::invalid;
  if (opened == Opened::read) reading = readinstance(settings, file, text, &inst, &why);
  std::string().swap(text);
  if (reading == Reading::toomany) {
    long long activities = -1;
    if (status != "too_many_activities")
      violation(problem, format("reported %s, but %s has %d activities, above the capacity %lld (--max-activities)",
                                status.c_str(), path.c_str(), inst.n, settings.capacity.activities));
    else if (!parseint(results.get(row, "activities"), &activities) || activities != inst.n)
      violation(problem, format("activities \"%s\" in the results table, the file has %d",
                                results.get(row, "activities").c_str(), inst.n));
    checklisted(problem, run, nullptr);
    return;
  }
  if (status == "too_many_activities") {
    violation(problem, reading == Reading::invalid
                           ? "reported too_many_activities, but " + path + " is not valid data: " + why
                           : format("reported too_many_activities, but %s has %d activities, within the capacity "
                                    "%lld (--max-activities)",
                                    path.c_str(), inst.n, settings.capacity.activities));
    return;
  }
  if (reading == Reading::invalid) {
    if (status != "invalid_data")
      violation(problem, "reported " + status + ", but " + path + " is not valid data: " + why);
    checklisted(problem, run, nullptr);
    return;
  }
  const int n = inst.n;
  if (status == "time_limit" && !settings.timelimited)
    violation(problem, "reported time_limit, but the run had no time limit (give gprcheck the run's --time-limit)");
  if (status == "time_limit" && results.get(row, "relations").empty()) {
    // The limit came during the time analysis: the row has the activity
    // count alone, and no cash flows were drawn.
    long long activities = -1;
    if (!parseint(results.get(row, "activities"), &activities) || activities != n)
      violation(problem, format("activities \"%s\" in the results table, the file has %d",
                                results.get(row, "activities").c_str(), n));
    if (!results.get(row, "critical_path").empty() || !results.get(row, "deadline").empty())
      violation(problem, "a critical path or deadline in the results table, but no relations count");
    checklisted(problem, run, nullptr);
    return;
  }
  // The file reads. The program still rejects it where its deadline lies
  // beyond the arithmetic's limit or the cash-flow file does not fit it.
  long long mine = 0;
  const bool haspath = criticalpath(inst, &mine);
  std::vector<long long> cf;
  std::string cfwhy;
  const bool cffit = runflows(run, problem, n, &cf, &cfwhy);
  if (haspath && mine + run.offset > maxpathlength) {
    if (status != "invalid_data")
      violation(problem, format("reported %s, but the deadline %lld lies beyond %lld: the program reports invalid data",
                                status.c_str(), mine + run.offset, maxpathlength));
    checklisted(problem, run, nullptr);
    return;
  }
  if (!cffit) {
    if (status != "invalid_data")
      violation(problem, "reported " + status + ", but " + cfwhy + ": the program reports invalid data");
    checklisted(problem, run, nullptr);
    return;
  }
  if (status == "invalid_data") {
    violation(problem, "reported invalid_data, but " + path + " reads and its deadline and cash flows fit");
    return;
  }
  checklisted(problem, run, &cf);
  long long activities = -1, relations = -1, critical = 0, deadline = 0;
  if (!parseint(results.get(row, "activities"), &activities) || activities != n)
    violation(problem, format("activities \"%s\" in the results table, the file has %d",
                              results.get(row, "activities").c_str(), n));
  if (!parseint(results.get(row, "relations"), &relations) ||
      relations != static_cast<long long>(inst.relations.size()))
    violation(problem, format("relations \"%s\" in the results table, the file lists %zu",
                              results.get(row, "relations").c_str(), inst.relations.size()));
  if (!haspath) {
    // No critical path: the listed pairs hold a cycle of positive length, a
    // set of lags that no schedule meets, so the problem is infeasible and
    // the table has no critical path or deadline for it.
    if (!results.get(row, "critical_path").empty() || !results.get(row, "deadline").empty())
      violation(problem, format("critical path \"%s\" and deadline \"%s\" in the results table, but the listed pairs "
                                "hold a cycle of positive length: there is none",
                                results.get(row, "critical_path").c_str(), results.get(row, "deadline").c_str()));
    if (status == "optimal")
      violation(problem, "reported optimal, but the listed pairs hold a cycle of positive length");
    return;
  }
  if (!parseint(results.get(row, "deadline"), &deadline) || !parseint(results.get(row, "critical_path"), &critical)) {
    violation(problem, "no readable deadline or critical path in the results table");
    return;
  }
  if (mine != critical)
    violation(problem, format("critical path %lld in the results table, the file gives %lld", critical, mine));
  const long long due = std::max(mine + run.offset, -1LL);
  if (deadline != due)
    violation(problem, format("deadline %lld in the results table, critical path %lld plus offset %lld gives %lld",
                              deadline, mine, run.offset, due));
  // A solve the time limit stopped has nothing more to check.
  if (status == "time_limit") return;
  double rate = 0.0;
  if (!parsedouble(results.get(row, "rate"), &rate)) return;  // named with the row's settings
  deadline = due;
  std::vector<Arc> arcs = model(inst, deadline);

  if (status == "infeasible") {
    if (!positivecycle(n, arcs))
      violation(problem, "reported infeasible, but the relations and the deadline hold no cycle of positive length");
    return;
  }

  // An optimal problem: the schedule.
  if (!schedule) {
    violation(problem, "optimal, but the schedules table has no rows for it");
    return;
  }
  // The schedule's cash flows are those info.out lists, which must be the run's.
  bool cfok = true;
  {
    auto it = run.listed.find(problem);
    if (it != run.listed.end() && it->second.size() == cf.size())
      for (std::size_t i = 0; i < cf.size(); i++) cf[i] = it->second[i].second;
    else
      cfok = false;
  }
  std::vector<const ScheduleRow *> byactivity(n, nullptr);
  bool complete = true;
  for (const ScheduleRow &r : *schedule) {
    if (r.activity < 0 || r.activity >= n) {
      violation(problem, format("schedules line %d: activity %d outside 0..%d", r.line, r.activity, n - 1));
      complete = false;
    } else if (byactivity[r.activity]) {
      violation(problem, format("schedules line %d: activity %d listed twice", r.line, r.activity));
      complete = false;
    } else {
      byactivity[r.activity] = &r;
    }
  }
  for (int i = 0; i < n; i++)
    if (!byactivity[i]) {
      violation(problem, format("activity %d has no row in the schedules table", i));
      complete = false;
    }
  if (!complete) return;
  std::vector<long long> s(n);
  std::vector<double> value(n);
  bool rowsok = true;
  for (int i = 0; i < n; i++) {
    const ScheduleRow &r = *byactivity[i];
    s[i] = r.start;
    if (r.duration != inst.dur[i] || r.finish != r.start + r.duration) {
      violation(problem, format("schedules line %d: activity %d with duration %lld and finish %lld, the file gives "
                                "duration %lld, so the finish is %lld",
                                r.line, i, r.duration, r.finish, inst.dur[i], r.start + inst.dur[i]));
      rowsok = false;
    }
    if (cfok && r.cashflow != cf[i]) {
      violation(problem, format("schedules line %d: activity %d with cash flow %lld, info.out gives %lld", r.line, i,
                                r.cashflow, cf[i]));
      rowsok = false;
    }
    value[i] = static_cast<double>(cf[i]) * std::exp(-rate * static_cast<double>(s[i] + inst.dur[i]));
    if (!relclose(r.discounted, value[i])) {
      violation(problem,
                format("schedules line %d: activity %d discounted %s, cash flow %lld at finish %lld gives %s", r.line,
                       i, shortest(r.discounted).c_str(), cf[i], s[i] + inst.dur[i], shortest(value[i]).c_str()));
      rowsok = false;
    }
  }
  // The constraints, each relation in its own terms.
  bool feasible = true;
  if (s[0] != 0) {
    violation(problem, format("the start dummy 0 starts at %lld, not 0", s[0]));
    feasible = false;
  }
  for (const Arc &a : arcs) {
    long long gap = s[a.to] - s[a.from];
    if (gap >= a.w) continue;
    feasible = false;
    if (a.relation == startrule) {
      violation(problem, format("activity %d starts at %lld, before the start dummy", a.to, s[a.to]));
      continue;
    }
    if (a.relation == endrule) {
      violation(problem, format("the end dummy %d starts at %lld, before activity %d finishes at %lld", a.to, s[a.to],
                                a.from, s[a.from] + inst.dur[a.from]));
      continue;
    }
    if (a.relation == deadlinerule) {
      violation(problem, format("the end dummy %d starts at %lld, after the deadline %lld", a.from, s[a.from], -a.w));
      continue;
    }
    const Relation &r = inst.relations[a.relation];
    const long long i = r.from, j = r.to;
    long long left = s[j] + ((r.kind == 2 || r.kind == 4) ? inst.dur[j] : 0);
    long long right = s[i] + ((r.kind == 3 || r.kind == 4) ? inst.dur[i] : 0);
    const char *lname = (r.kind == 2 || r.kind == 4) ? "finish" : "start";
    const char *rname = (r.kind == 3 || r.kind == 4) ? "finish" : "start";
    violation(problem, format("activities %lld and %lld: %s is not met: %s %lld (%lld) - %s %lld (%lld) = %lld %s %lld",
                              i, j, describe(inst, a).c_str(), lname, j, left, rname, i, right, left - right,
                              r.type == 1 ? "<" : ">", r.lag));
  }
  double npv = 0.0, reported = 0.0;
  for (int i = 0; i < n; i++) npv += value[i];
  if (!parsedouble(results.get(row, "npv"), &reported)) {
    violation(problem, "no readable NPV in the results table");
  } else if (!relclose(reported, npv)) {
    violation(problem, format("NPV %s in the results table, the schedule is worth %s", shortest(reported).c_str(),
                              shortest(npv).c_str()));
    rowsok = false;
  }
  if (!settings.optimal || !feasible || !rowsok || !cfok) return;

  // The proofs of optimality.
  std::vector<ScheduleRow> ordered;
  for (int i = 0; i < n; i++) ordered.push_back(*byactivity[i]);
  blocktol = defaultblocktol;
  const std::string &tolerance = results.get(row, "tolerance");
  if (!tolerance.empty() && (!parsedouble(tolerance, &blocktol) || !(blocktol > 0.0))) {
    violation(problem, "tolerance \"" + tolerance + "\" in the results table is not a number above 0");
    return;
  }
  if (checkcertificate(problem, inst, arcs, ordered, s, value, rate)) counts->certified++;
  long long horizon = deadline - std::min(0LL, *std::min_element(inst.dur.begin(), inst.dur.end() - 1));
  if (settings.mincutlimit <= 0 ||
      gprmincut::graphsize(n, static_cast<long long>(arcs.size()), horizon) > settings.mincutlimit) {
    counts->toolarge.push_back(problem);
    return;
  }
  std::vector<int> idur(n), icf(n);
  for (int i = 0; i < n; i++) {
    idur[i] = static_cast<int>(inst.dur[i]);
    icf[i] = static_cast<int>(cf[i]);
  }
  std::vector<gprmincut::Arc> cutarcs;
  for (const Arc &a : arcs) cutarcs.push_back({a.from, a.to, a.w});
  gprmincut::Optimum best;
  try {
    best = gprmincut::maxnpv(n, idur, icf, cutarcs, horizon, rate);
  } catch (const std::bad_alloc &) {
    counts->toolarge.push_back(problem);
    return;
  }
  counts->bycut++;
  if (!best.feasible) {
    violation(problem, "the minimum cut finds no schedule, but the schedule meets every constraint");
  } else if (std::fabs(best.npv - npv) > mincuttol + relativetol * std::fabs(best.npv)) {
    violation(problem,
              format("NPV %s, but the minimum cut over starts 0..%lld reaches %s (difference %s)",
                     shortest(npv).c_str(), horizon, shortest(best.npv).c_str(), shortest(best.npv - npv).c_str()));
  }
}

std::string listof(const std::vector<long long> &numbers) {
  std::string list;
  for (std::size_t k = 0; k < numbers.size() && k < 20; k++) list += (k ? ", " : "") + std::to_string(numbers[k]);
  if (numbers.size() > 20) list += format(" and %zu more", numbers.size() - 20);
  return list;
}

}  // namespace

int main(int argc, char **argv) {
  Settings settings;
  std::vector<std::string> files;
  for (int a = 1; a < argc; a++) {
    std::string arg = argv[a];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("gprcheck %s\n", GPR_VERSION);
      return 0;
    } else if (arg == "--optimal") {
      settings.optimal = true;
    } else if (arg == "--dir" || arg == "--mincut-limit" || arg == "--max-activities" || arg == "--format" ||
               arg == "--time-limit") {
      if (a + 1 >= argc) usagefail(arg + " needs a value");
      std::string value = argv[++a];
      double seconds = 0.0;
      if (arg == "--dir") {
        settings.dir = value;
      } else if (arg == "--max-activities") {
        if (!parseint(value, &settings.capacity.activities) || settings.capacity.activities < 2 ||
            settings.capacity.activities > maxcapacity)
          usagefail("--max-activities: \"" + value + "\" is not a capacity from 2 to " + std::to_string(maxcapacity));
      } else if (arg == "--format") {
        if (value != "gpr" && value != "sch") usagefail("--format: \"" + value + "\" is neither gpr nor sch");
        settings.format = value == "gpr" ? 1 : 2;
      } else if (arg == "--time-limit") {
        if (!parsedouble(value, &seconds) || seconds <= 0.0)
          usagefail("--time-limit: \"" + value + "\" is not a number of seconds above 0");
        settings.timelimited = true;
      } else if (!parseint(value, &settings.mincutlimit) || settings.mincutlimit < 0 ||
                 settings.mincutlimit > maxmincut) {
        usagefail("--mincut-limit: \"" + value + "\" is not a size from 0 to " + std::to_string(maxmincut));
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      usagefail("unknown option '" + arg + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 3) usagefail("three files expected: RESULTS.csv SCHEDULES.csv INFO.out");

  Table results = readtable(files[0], {"problem", "file", "status", "activities", "relations", "critical_path",
                                       "deadline", "npv", "deadline_offset", "rate"});
  // A setting grid's tables have a column "setting": each row is checked
  // against the info.out of its setting's folder in the grid's folder (the
  // third argument); a single run's against the info.out named.
  const bool grid = results.column.count("setting") > 0;
  struct stat third {};
  if (grid && (stat(files[2].c_str(), &third) != 0 || !S_ISDIR(third.st_mode)))
    usagefail("the results table is a setting grid's (it has a setting column): name the grid's folder, not " +
              files[2]);
  auto loadrun = [&settings](const std::string &path) {
    RunSettings run = readrunsettings(path);
    if (run.fromfile) {
      std::string cfpath = openpath(settings, run.cashflowfile), text, why;
      if (loadpath(cfpath, &text, &why) != Opened::read) cannotread("the cash-flow file", cfpath, why);
      run.filed = readcashflows(text);
    }
    return run;
  };
  std::map<std::string, RunSettings> runs;  // by setting ("" for a single run)
  if (!grid) runs[""] = loadrun(files[2]);
  auto runof = [&](const std::string &setting) -> RunSettings & {
    auto it = runs.find(setting);
    if (it != runs.end()) return it->second;
    if (setting.empty() || setting.find('/') != std::string::npos || setting == "." || setting == "..")
      usagefail("not a setting's folder name in the results table: \"" + setting + "\"");
    return runs[setting] = loadrun(files[2] + "/" + setting + "/info.out");
  };

  // The schedule rows of every problem (of every setting in a grid).
  using problemkey = std::pair<std::string, long long>;
  std::map<problemkey, std::vector<ScheduleRow>> byproblem;
  Table schedules = readtable(
      files[1],
      {"problem", "activity", "start", "duration", "finish", "cashflow", "discounted", "tree_other", "tree_direction"},
      [&byproblem](const Table &table, const Row &row) {
        if (row.fields.size() == 1 && row.fields[0].empty()) return;
        long long problem = 0, activity = -1, other = -1;
        ScheduleRow r{row.line, -1, -1, 0, 0, 0, 0, 0.0, 0};
        const std::string &othertext = table.get(row, "tree_other"), &direction = table.get(row, "tree_direction");
        r.direction = direction == "in" ? 'i' : direction == "out" ? 'o' : direction.empty() ? 0 : '?';
        bool ok = parseint(table.get(row, "problem"), &problem) && parseint(table.get(row, "activity"), &activity) &&
                  activity >= -1 && activity <= maxnodes && parseint(table.get(row, "start"), &r.start) &&
                  parseint(table.get(row, "duration"), &r.duration) && parseint(table.get(row, "finish"), &r.finish) &&
                  parseint(table.get(row, "cashflow"), &r.cashflow) &&
                  parsedouble(table.get(row, "discounted"), &r.discounted) &&
                  (othertext.empty() || (parseint(othertext, &other) && other >= 0 && other <= maxnodes)) &&
                  row.fields.size() == table.header.size();
        if (!ok) {
          violations++;
          std::printf("%s line %d: not a complete schedule row\n", table.path.c_str(), row.line);
          return;
        }
        r.activity = static_cast<int>(activity);
        r.other = static_cast<int>(other);
        byproblem[{table.get(row, "setting"), problem}].push_back(r);
      });

  Counts counts;
  std::set<problemkey> seen;
  // The first complete row of each setting: every row repeats its settings.
  std::map<std::string, const Row *> firstof;
  for (const Row &row : results.rows) {
    if (row.fields.size() == 1 && row.fields[0].empty()) continue;
    long long problem;
    if (!parseint(results.get(row, "problem"), &problem) || row.fields.size() != results.header.size()) {
      violations++;
      std::printf("%s line %d: not a complete results row\n", results.path.c_str(), row.line);
      continue;
    }
    const std::string &setting = results.get(row, "setting");
    if (!seen.insert({setting, problem}).second) {
      violation(problem, format("listed twice in the results table (line %d)", row.line));
      continue;
    }
    const RunSettings &run = runof(setting);
    const Row *&first = firstof[setting];
    if (!first) first = &row;
    checkrowsettings(problem, results, row, *first, run);
    auto it = byproblem.find({setting, problem});
    checkproblem(settings, run, results, row, it == byproblem.end() ? nullptr : &it->second, &counts);
  }
  // In a grid, the setting a message is about stands before it.
  auto about = [grid](const std::string &setting) { return grid ? "setting " + setting + ": " : std::string(); };
  for (const auto &entry : byproblem)
    if (!seen.count(entry.first))
      violation(entry.first.second, about(entry.first.first) + "a schedule for a problem the results table does not list");
  for (const auto &r : runs)
    for (const auto &entry : r.second.listed)
      if (!seen.count({r.first, entry.first}))
        violation(entry.first, about(r.first) + "info.out lists it, but the results table has no row for it");

  std::printf("gprcheck: %d problems: %d optimal, %d infeasible, %d other", counts.problems, counts.optimal,
              counts.infeasible, counts.other);
  if (counts.timelimit) std::printf(", %d stopped by the time limit (not solved, so not checked)", counts.timelimit);
  if (counts.died) std::printf(", %d whose worker died (no result to check)", counts.died);
  if (settings.optimal) {
    std::printf(
        "; %d optima proved by their certificate (%lld tight tree arcs, %lld of them paths of relations), %d "
        "checked by the minimum cut",
        counts.certified, treearcs, patharcs, counts.bycut);
    if (!counts.toolarge.empty())
      std::printf("; too large for the minimum cut (size above %lld): %s", settings.mincutlimit,
                  listof(counts.toolarge).c_str());
    if (largestsign > 0)
      std::printf("; largest sign violation %s beyond the tolerance (%s)", shortest(largestsign).c_str(),
                  largestsignat.c_str());
  }
  std::printf("; %d violation%s\n", violations, violations == 1 ? "" : "s");
  return violations == 0 ? 0 : 1;
}
