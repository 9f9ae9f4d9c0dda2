// gprmerge: joins the folders of a batch run in shards (gprnpv --shard I/N,
// each with its own --out folder) into the files that one run over the whole
// batch would have written: output.txt, info.out and the result tables, every
// problem's lines in problem order, one settings header, and the summary line
// formed from all counted solve times exactly as gprnpv forms it.
//
//   gprmerge [--partial] OUT SHARD_DIR...
//
// Shards of a setting grid (each folder with a grid-manifest.txt) merge
// setting folder by setting folder into OUT's, and their tables into OUT's.
//
// Every shard folder holds, besides the result files, the shard manifest
// that gprnpv writes there (shard-manifest.txt), one record per line:
//
//   gprnpv shard manifest 2            format and version
//   setting NAME VALUE...              every setting that shapes the results
//   batch FIRST LAST                   the problem numbers of the whole batch
//   shard I N                          this folder holds the I-th of N parts
//   table NAME                         a result table written into this folder
//                                      (backslashes and line ends escaped)
//   headers SUM                        checksum of the records above and of
//                                      the headers of info.out and the tables
//   problem K STATUS TIME SUM          problem K is written whole in every file;
//                                      TIME is the exact solve time ("%a") of a
//                                      problem counted in the summary, else "-";
//                                      SUM the checksum of the record and of
//                                      the problem's text in every file
//   missing K                          a merge with --partial had no problem K
//   done                               the shard's batch ended
//
// (A manifest of version 1 has no checksums; its files are checked for all
// the rest.) output.txt only holds rounded times, so the summary is formed
// from the manifests' exact times: a float total accumulated in problem
// order, a double total of squares, and the same formula as the program's.
//
// Every shard is checked against its manifest before anything is written:
// the same problems in every file, in order, each line and row consistent
// with the problem's status and solve time, and the checksums. OUT is locked
// as the program locks its --out folder, and each merged file is written to
// a temporary file in OUT and renamed over the old one only once all are
// whole, so a merge that fails leaves OUT as it was.
//
// Exit status: 0 merged; 1 a file could not be read or written, or a run is
// writing into OUT; 2 a usage error; 3 the shards do not form one batch
// (different settings, overlapping shards, missing problems without
// --partial, or a damaged shard folder).

#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "manifest.h"

namespace {

using gpr::manifestfile;
using gpr::manifestline;
using gpr::manifestmagic;
using gpr::manifestsum;

constexpr const char *manifestmagic1 = "gprnpv shard manifest 1";
constexpr const char *summaryformat =
    "\n\n Average computation time (seconds)    : %8.3f  (standard deviation : %8.3f)";
constexpr const char *summarystart = "\n\n Average computation time";

// A failure to read or write a file (exit 1) and shards that do not form one
// batch (exit 3).
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The outcomes a problem can have, as the manifest and the results table name
// them, and whether its solve time counts in the summary.
struct StatusKind {
  const char *name;
  bool counted;
  const char *line;  // output.txt's line after the number, or nullptr when it carries values
};
constexpr StatusKind statuses[] = {
    {"not_found", false, "    problem not found"},
    {"too_many_activities", false, "    too many activities"},
    {"invalid_data", false, nullptr},
    {"infeasible", true, nullptr},
    {"optimal", true, nullptr},
    {"time_limit", false, "    time limit"},
    {"worker_died", false, "    worker died"},
};

const StatusKind *findstatus(const std::string &name) {
  for (const StatusKind &s : statuses)
    if (name == s.name) return &s;
  return nullptr;
}

struct Problem {
  long long number = 0;
  std::string status;
  std::string timetext;  // as the record gives it
  bool counted = false;
  float time = 0.0f;
  std::string sum;  // empty in a manifest of version 1
  int line = 0;     // its record's line in the manifest
};

struct Shard {
  std::string dir;
  std::string path;  // of its manifest
  int version = 2;
  std::vector<std::string> settings;  // the setting lines, in the order written
  long long first = 0, last = 0;
  long long index = 0, parts = 0;
  std::vector<std::string> tables;
  std::vector<int> tablelines;  // their records' lines
  std::string headerrecords;  // the manifest's text before its headers record
  std::string headersum;
  int headersline = 0;
  std::vector<Problem> problems;  // in the order visited
  std::set<long long> missing;    // problems a partial merge did not have
  long long next = 0;             // the part's problem after the last record
  bool done = false;
};

std::string readwhole(const std::string &path, bool *exists = nullptr) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (exists && errno == ENOENT) {
      *exists = false;
      return std::string();
    }
    throw FileError("cannot read \"" + path + "\": " + std::strerror(errno));
  }
  if (exists) *exists = true;
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) throw FileError("cannot read \"" + path + "\"");
  return text;
}

std::vector<std::string> splitwords(const std::string &line) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

// A whole decimal number in the 32-bit range (problem numbers are ints).
bool parsenumber(const std::string &text, long long *value) {
  if (text.empty() || text.size() > 12) return false;
  std::size_t i = (text[0] == '-') ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t k = i; k < text.size(); k++)
    if (text[k] < '0' || text[k] > '9') return false;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v < INT_MIN || v > INT_MAX) return false;
  *value = v;
  return true;
}

// An exact single-precision solve time, written by the program as "%a" of
// the float: finite and not negative.
bool parsetime(const std::string &text, float *value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v) || v < 0.0) return false;
  float f = static_cast<float>(v);
  if (static_cast<double>(f) != v) return false;
  *value = f;
  return true;
}

std::string formatted(const char *format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A name written on one line by the program: \\, \n and \r read back.
bool unescape(const std::string &text, std::string *name) {
  name->clear();
  for (std::size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c != '\\') {
      *name += c;
      continue;
    }
    if (++i == text.size()) return false;
    if (text[i] == '\\')
      *name += '\\';
    else if (text[i] == 'n')
      *name += '\n';
    else if (text[i] == 'r')
      *name += '\r';
    else
      return false;
  }
  return true;
}

// A name for messages: line ends shown as \n.
std::string shown(const std::string &name) { return manifestline(name); }

bool ishexsum(const std::string &text) {
  if (text.size() != 16) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

Shard readmanifest(const std::string &dir) {
  Shard s;
  s.dir = dir;
  s.path = dir + "/" + manifestfile;
  bool exists = false;
  std::string text = readwhole(s.path, &exists);
  if (!exists) throw Refusal(dir + ": no " + manifestfile + " (not the --out folder of a gprnpv --shard run)");
  auto damaged = [&](int line, const std::string &why) {
    return Refusal(s.path + ":" + std::to_string(line) + ": " + why);
  };
  std::vector<std::string> lines;
  std::vector<std::size_t> starts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A run killed while it wrote its manifest leaves a torn last record.
    if (end == std::string::npos) break;
    starts.push_back(pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (lines.empty() || (lines[0] != manifestmagic && lines[0] != manifestmagic1))
    throw damaged(1, "not a gprnpv shard manifest");
  s.version = lines[0] == manifestmagic ? 2 : 1;
  bool havebatch = false, haveshard = false, haveheaders = false;
  // Version 1 has no headers record: its problems follow the tables.
  auto problemsmaybegin = [&] { return haveshard && (haveheaders || s.version == 1); };
  long long next = 0;  // the next problem of this shard's part
  for (std::size_t n = 1; n < lines.size(); n++) {
    int lineno = static_cast<int>(n) + 1;
    const std::string &line = lines[n];
    std::vector<std::string> w = splitwords(line);
    if (w.empty()) throw damaged(lineno, "empty record");
    if (s.done) throw damaged(lineno, "record after \"done\"");
    if (w[0] == "setting" && w.size() >= 2 && !havebatch) {
      s.settings.push_back(line);
    } else if (w[0] == "batch" && w.size() == 3 && !havebatch) {
      if (!parsenumber(w[1], &s.first) || !parsenumber(w[2], &s.last)) throw damaged(lineno, "bad batch record");
      havebatch = true;
    } else if (w[0] == "shard" && w.size() == 3 && havebatch && !haveshard) {
      if (!parsenumber(w[1], &s.index) || !parsenumber(w[2], &s.parts) || s.parts < 1 || s.index < 1 ||
          s.index > s.parts)
        throw damaged(lineno, "bad shard record");
      haveshard = true;
      next = s.first + s.index - 1;
    } else if (line.compare(0, 6, "table ") == 0 && haveshard && !haveheaders && s.problems.empty()) {
      std::string name;
      if (!unescape(line.substr(6), &name) || name.empty() || name.find('/') != std::string::npos || name == "." ||
          name == ".." || name == "output.txt" || name == "info.out" || name == manifestfile ||
          std::find(s.tables.begin(), s.tables.end(), name) != s.tables.end())
        throw damaged(lineno, "bad table name \"" + line.substr(6) + "\"");
      s.tables.push_back(name);
      s.tablelines.push_back(lineno);
    } else if (w[0] == "headers" && w.size() == 2 && haveshard && !haveheaders && s.version == 2) {
      if (!ishexsum(w[1])) throw damaged(lineno, "bad headers record");
      s.headersum = w[1];
      s.headerrecords = text.substr(0, starts[n]);
      s.headersline = lineno;
      haveheaders = true;
    } else if (w[0] == "problem" && w.size() == (s.version == 2 ? 5u : 4u) && problemsmaybegin()) {
      Problem p;
      p.line = lineno;
      if (!parsenumber(w[1], &p.number)) throw damaged(lineno, "bad problem number");
      if (p.number < s.first || p.number > s.last)
        throw damaged(lineno, "problem " + w[1] + " lies outside the batch");
      if (p.number != next)
        throw damaged(lineno, "problem " + w[1] + " where the shard's next problem is " + std::to_string(next));
      next += s.parts;
      p.status = w[2];
      const StatusKind *kind = findstatus(p.status);
      if (!kind) throw damaged(lineno, "unknown status \"" + p.status + "\"");
      p.timetext = w[3];
      if (kind->counted) {
        if (!parsetime(w[3], &p.time)) throw damaged(lineno, "bad solve time \"" + w[3] + "\"");
        p.counted = true;
      } else if (w[3] != "-") {
        throw damaged(lineno, "a solve time for a problem of status " + p.status);
      }
      if (s.version == 2) {
        if (!ishexsum(w[4])) throw damaged(lineno, "bad checksum \"" + w[4] + "\"");
        p.sum = w[4];
      }
      s.problems.push_back(p);
    } else if (w[0] == "missing" && w.size() == 2 && problemsmaybegin()) {
      long long k = 0;
      if (!parsenumber(w[1], &k) || k != next)
        throw damaged(lineno, "missing " + w[1] + " where the shard's next problem is " + std::to_string(next));
      s.missing.insert(k);
      next += s.parts;
    } else if (w[0] == "done" && w.size() == 1 && problemsmaybegin()) {
      if (next <= s.last)
        throw damaged(lineno, "\"done\" before the shard's problem " + std::to_string(next));
      s.done = true;
    } else {
      std::string part = line.substr(0, 60);
      throw damaged(lineno, "unexpected record \"" + shown(part) + "\"");
    }
  }
  if (!problemsmaybegin())
    throw damaged(static_cast<int>(lines.size()), "no batch, shard and headers records");
  s.next = next;
  return s;
}

// ---------------------------------------------------------------- result files
// One problem's text in a result file and the line it begins on.
struct Piece {
  std::string text;
  int line = 0;
};

// A result file cut into its header and its problems' pieces, in file order.
struct Cut {
  std::string path;
  std::string header;
  std::vector<std::pair<long long, Piece>> pieces;
  std::map<long long, std::size_t> at;  // problem -> index into pieces
  bool torn = false;                    // the last line or row lacks its line end
  int tornline = 0;
  long long tornnumber = LLONG_MIN;  // the problem a torn row begins with
  std::string rest;  // output.txt: the summary line
  int restline = 0;
};

int lineat(const std::string &text, std::size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// Whether text[pos..] begins with a problem number, right-aligned with
// spaces, followed by `after`; the number in *number.
bool startsproblem(const std::string &text, std::size_t pos, std::size_t end, const char *after, long long *number) {
  std::size_t i = pos;
  while (i < end && text[i] == ' ') i++;
  std::size_t start = i;
  if (i < end && text[i] == '-') i++;
  std::size_t digits = i;
  while (i < end && text[i] >= '0' && text[i] <= '9') i++;
  if (i == digits || i - start > 11) return false;
  std::size_t alen = std::strlen(after);
  if (i + alen > end || text.compare(i, alen, after) != 0) return false;
  return parsenumber(text.substr(start, i - start), number);
}

// output.txt and info.out: every line begins with its line end and is one
// problem's, beginning with its number (then `after`); info.out has a
// header before the first problem. A problem's lines must come in the
// shard's order; the caller checks them against the manifest.
Cut cutlines(const std::string &path, const std::string &text, const char *after, bool header) {
  Cut c;
  c.path = path;
  std::size_t pos = 0;
  if (header) {
    // The header ends where the first problem's line begins.
    std::size_t first = std::string::npos;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      long long number = 0;
      std::size_t end = text.find('\n', at + 1);
      if (startsproblem(text, at + 1, end == std::string::npos ? text.size() : end, after, &number)) {
        first = at;
        break;
      }
    }
    if (first == std::string::npos) first = text.size();
    c.header = text.substr(0, first);
    pos = first;
  }
  int line = lineat(text, pos);  // the line that ends at text[pos]
  while (pos < text.size()) {
    line++;
    if (text[pos] != '\n') throw Refusal(path + ":" + std::to_string(line) + ": not a line of a problem");
    std::size_t next = text.find('\n', pos + 1);
    if (next == std::string::npos) next = text.size();
    long long number = 0;
    if (!startsproblem(text, pos + 1, next, after, &number)) {
      if (next == text.size()) {
        // A run killed while it wrote the line; the caller decides.
        c.torn = true;
        c.tornline = line;
        break;
      }
      throw Refusal(path + ":" + std::to_string(line) + ": not a line of a problem");
    }
    if (c.at.count(number))
      throw Refusal(path + ":" + std::to_string(line) + ": problem " + std::to_string(number) + " a second time");
    c.at[number] = c.pieces.size();
    c.pieces.push_back({number, Piece{text.substr(pos, next - pos), line}});
    pos = next;
  }
  return c;
}

// The fields of one CSV record (RFC 4180) with its line end; false when its
// quotes are not well formed.
bool csvfields(const std::string &record, std::vector<std::string> *fields) {
  fields->assign(1, std::string());
  std::size_t i = 0, end = record.size() - 1;  // the line end
  bool quoted = false, wasquoted = false;
  while (i < end) {
    char c = record[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < end && record[i + 1] == '"') {
          fields->back() += '"';
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        fields->back() += c;
      }
    } else if (c == '"') {
      if (wasquoted || !fields->back().empty()) return false;
      quoted = wasquoted = true;
    } else if (c == ',') {
      fields->emplace_back();
      wasquoted = false;
    } else {
      if (wasquoted || c == '\n' || c == '\r') return false;
      fields->back() += c;
    }
    i++;
  }
  return !quoted;
}

// A result table: its header record, then rows that each begin with their
// problem number, all rows of a problem together; each row has as many
// fields as the header.
struct TableCut {
  Cut cut;
  std::vector<std::string> columns;
  // Of each problem: the number of its rows and the fields of the first.
  std::map<long long, std::pair<int, std::vector<std::string>>> rows;
};

TableCut cuttable(const std::string &path, const std::string &text) {
  TableCut t;
  t.cut.path = path;
  std::size_t pos = 0;
  bool first = true;
  long long previous = 0;
  int nextline = 1;
  while (pos < text.size()) {
    std::size_t i = pos;
    bool quoted = false;
    int line = nextline;
    while (i < text.size()) {
      char c = text[i];
      if (c == '"')
        quoted = !quoted;
      else if (c == '\n' && !quoted)
        break;
      else if (c == '\n')
        nextline++;
      i++;
    }
    nextline++;
    auto bad = [&](const std::string &why) { return Refusal(path + ":" + std::to_string(line) + ": " + why); };
    if (i == text.size()) {
      // A row without its line end is torn; the caller decides.
      t.cut.torn = true;
      t.cut.tornline = line;
      std::size_t comma = text.find(',', pos);
      long long number = 0;
      if (comma != std::string::npos && parsenumber(text.substr(pos, comma - pos), &number)) t.cut.tornnumber = number;
      break;
    }
    std::string record = text.substr(pos, i + 1 - pos);
    pos = i + 1;
    std::vector<std::string> fields;
    if (!csvfields(record, &fields)) throw bad("a row whose quotes are not well formed");
    if (first) {
      t.cut.header = record;
      t.columns = fields;
      first = false;
      continue;
    }
    if (fields.size() != t.columns.size())
      throw bad("a row of " + std::to_string(fields.size()) + " fields under a header of " +
                std::to_string(t.columns.size()));
    long long number = 0;
    if (!parsenumber(fields[0], &number)) throw bad("a row that does not begin with a problem number");
    if (!t.cut.pieces.empty() && number == previous) {
      t.cut.pieces.back().second.text += record;
    } else {
      if (t.cut.at.count(number))
        throw bad("a row of problem " + std::to_string(number) + " apart from the problem's other rows");
      t.cut.at[number] = t.cut.pieces.size();
      t.cut.pieces.push_back({number, Piece{record, line}});
    }
    auto &rows = t.rows[number];
    if (rows.first++ == 0) rows.second = std::move(fields);
    previous = number;
  }
  return t;
}

// The summary line exactly as gprnpv forms it from its run statistics.
std::string summaryline(const std::vector<const Problem *> &inorder) {
  float sumtime = 0.0f;
  double sumsq = 0.0;
  int nrsolved = 0;
  for (const Problem *p : inorder) {
    if (!p->counted) continue;
    sumtime = sumtime + p->time;
    sumsq = sumsq + static_cast<double>(p->time) * static_cast<double>(p->time);
    nrsolved++;
  }
  float mean = nrsolved > 0 ? static_cast<float>(static_cast<double>(sumtime) / nrsolved) : 0.0f;
  double numerator = nrsolved * sumsq - static_cast<double>(sumtime) * static_cast<double>(sumtime);
  double divisor = (static_cast<double>(nrsolved) - 1.0) * static_cast<double>(nrsolved);
  double stddev = (nrsolved > 1 && numerator > 0.0) ? std::sqrt(numerator / divisor) : 0.0;
  char line[160];
  std::snprintf(line, sizeof line, summaryformat, static_cast<double>(mean), stddev);
  return line;
}

// ------------------------------------------------------- a shard's own files
struct Files {
  Cut output, info;
  std::vector<TableCut> tables;
};

// Whether output.txt's line for the problem is the one its status and solve
// time give: the fixed text of its status, or the values in the program's
// formats with the time rounded from the manifest's exact one.
bool outputlineok(const Problem &p, const std::string &line) {
  std::string number = formatted("\n%5.0f", static_cast<double>(p.number));
  if (line.compare(0, number.size(), number) != 0) return false;
  std::string rest = line.substr(number.size());
  const StatusKind *kind = findstatus(p.status);
  if (kind->line) return rest == kind->line;
  if (p.status == "invalid_data") return rest.compare(0, 26, "    invalid problem data: ") == 0;
  // " %5d infeas. %0.3f" or " %5d %8.2lf %11.4f": a count, then the rest.
  std::size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') i++;
  std::size_t digits = i;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') i++;
  if (i == digits || i < 6) return false;
  std::string after = rest.substr(i);
  if (p.status == "infeasible") return after == " infeas. " + formatted("%0.3f", static_cast<double>(p.time));
  std::string time = formatted(" %11.4f", static_cast<double>(p.time));
  if (after.size() < 9 + time.size() || after.compare(after.size() - time.size(), time.size(), time) != 0)
    return false;
  std::string npv = after.substr(0, after.size() - time.size());
  char *end = nullptr;
  double v = std::strtod(npv.c_str(), &end);
  return npv[0] == ' ' && end == npv.c_str() + npv.size() && std::isfinite(v) && formatted(" %8.2f", v) == npv;
}

// info.out's line: the number, " : ", then "(activity/cash flow) " items.
bool infolineok(const Problem &p, const std::string &line) {
  std::string number = formatted("\n%4.0f : ", static_cast<double>(p.number));
  if (line.compare(0, number.size(), number) != 0) return false;
  std::size_t i = number.size();
  while (i < line.size()) {
    long long a = 0, b = 0;
    int used = 0;
    if (std::sscanf(line.c_str() + i, "(%lld/%lld) %n", &a, &b, &used) != 2 || used == 0) return false;
    if (line[i + static_cast<std::size_t>(used) - 1] != ' ') return false;
    i += static_cast<std::size_t>(used);
  }
  return true;
}

int column(const TableCut &t, const char *name) {
  for (std::size_t k = 0; k < t.columns.size(); k++)
    if (t.columns[k] == name) return static_cast<int>(k);
  return -1;
}

// Reads a shard's result files and checks each against the manifest: the
// same problems in every file, in the shard's order (a shard that did not
// end may hold lines of the problems after its manifest's last, which are
// not merged), each line and row as its status and solve time give it, and
// with a manifest of version 2 the checksums.
Files readshardfiles(const Shard &s) {
  Files f;
  std::string outpath = s.dir + "/output.txt", infopath = s.dir + "/info.out";
  std::string outtext = readwhole(outpath);
  std::size_t summary = outtext.rfind(summarystart);
  std::string summarytext;
  if (summary != std::string::npos) {
    summarytext = outtext.substr(summary);
    outtext.erase(summary);
  }
  f.output = cutlines(outpath, outtext, " ", false);
  f.output.rest = summarytext;
  f.output.restline = lineat(outtext, outtext.size()) + 2;
  f.info = cutlines(infopath, readwhole(infopath), " : ", true);
  for (std::size_t n = 0; n < s.tables.size(); n++) {
    std::string path = s.dir + "/" + s.tables[n];
    bool exists = false;
    std::string text = readwhole(path, &exists);
    if (!exists)
      throw Refusal(s.path + ":" + std::to_string(s.tablelines[n]) + ": the result table " + shown(path) +
                    " is missing");
    f.tables.push_back(cuttable(path, text));
    if (f.tables.back().columns.empty() || f.tables.back().cut.header.empty())
      throw Refusal(path + ":1: no header row");
  }

  std::vector<Cut *> cuts{&f.output, &f.info};
  for (TableCut &t : f.tables) cuts.push_back(&t.cut);
  std::set<long long> recorded;
  for (const Problem &p : s.problems) recorded.insert(p.number);
  const long long afterlast = s.next;
  for (Cut *c : cuts) {
    // The problems of the file: those of the manifest in its order, then for
    // a shard that did not end the next ones of its part.
    long long expect = s.first + s.index - 1;
    for (const auto &piece : c->pieces) {
      long long k = piece.first;
      std::string where = c->path + ":" + std::to_string(piece.second.line) + ": ";
      bool beyond = !recorded.count(k);
      if (s.missing.count(k))
        throw Refusal(where + "problem " + std::to_string(k) + ", which the manifest lists as missing");
      if (beyond && s.done)
        throw Refusal(where + "problem " + std::to_string(k) + ", which the manifest does not list");
      // A table holds rows only of some problems (the schedules of optimal ones).
      bool sparse = c != &f.output && c != &f.info;
      if (sparse) {
        if (k < expect || (k - s.first) % s.parts != s.index - 1 || (beyond && k < afterlast))
          throw Refusal(where + "problem " + std::to_string(k) + " out of the shard's order");
      } else if (k != expect) {
        throw Refusal(where + "problem " + std::to_string(k) + " where problem " + std::to_string(expect) +
                      " comes next");
      }
      expect = k + s.parts;
    }
    // Only a shard that did not end may end a file with a torn line, and only
    // one of a problem after those of its manifest.
    if (c->torn) {
      std::string where = c->path + ":" + std::to_string(c->tornline) + ": a truncated line";
      if (s.done || recorded.count(c->tornnumber)) throw Refusal(where);
    }
  }
  for (const Problem &p : s.problems) {
    std::string k = std::to_string(p.number);
    auto piece = [&](Cut &c) -> const Piece * {
      auto it = c.at.find(p.number);
      return it == c.at.end() ? nullptr : &c.pieces[it->second].second;
    };
    const Piece *out = piece(f.output), *info = piece(f.info);
    // Something missing is named by the record that lists it.
    std::string record = s.path + ":" + std::to_string(p.line) + ": problem " + k;
    if (!out) throw Refusal(record + " has no line in " + outpath);
    if (!info) throw Refusal(record + " has no line in " + infopath);
    if (!outputlineok(p, out->text))
      throw Refusal(outpath + ":" + std::to_string(out->line) + ": the line of problem " + k +
                    " is not one of status " + p.status + " and solve time " +
                    (p.counted ? formatted("%.6f", static_cast<double>(p.time)) : std::string("-")) +
                    " (manifest line " + std::to_string(p.line) + ")");
    if (!infolineok(p, info->text))
      throw Refusal(infopath + ":" + std::to_string(info->line) + ": the line of problem " + k +
                    " is not a list of cash flows");
    for (TableCut &t : f.tables) {
      const Piece *rows = piece(t.cut);
      int status = column(t, "status"), seconds = column(t, "cpu_seconds"), activity = column(t, "activity");
      std::string where = t.cut.path + ":" + (rows ? std::to_string(rows->line) : std::string("")) + ": ";
      if (status >= 0) {
        // The results table: one row per problem, with its status and time.
        if (!rows) throw Refusal(record + " has no row in " + t.cut.path);
        const auto &r = t.rows[p.number];
        if (r.first != 1) throw Refusal(where + "problem " + k + " has " + std::to_string(r.first) + " rows");
        const std::vector<std::string> &row = r.second;
        if (row[static_cast<std::size_t>(status)] != p.status)
          throw Refusal(where + "status " + row[static_cast<std::size_t>(status)] + " of problem " + k +
                        ", where the manifest (line " + std::to_string(p.line) + ") has " + p.status);
        std::string time = p.counted ? formatted("%.6f", static_cast<double>(p.time)) : std::string();
        if (seconds >= 0 && row[static_cast<std::size_t>(seconds)] != time)
          throw Refusal(where + "solve time \"" + row[static_cast<std::size_t>(seconds)] + "\" of problem " + k +
                        ", where the manifest (line " + std::to_string(p.line) + ") gives \"" + time + "\"");
      } else if (activity >= 0) {
        // The schedules table: the rows of every optimal problem, and only of those.
        bool optimal = p.status == "optimal";
        if (optimal && !rows) throw Refusal(record + " is optimal and has no schedule in " + t.cut.path);
        if (!optimal && rows)
          throw Refusal(where + "a schedule for problem " + k + ", whose status is " + p.status);
      }
    }
    if (s.version == 2) {
      manifestsum sum;
      sum.part("problem " + k + " " + p.status + " " + p.timetext);
      sum.part(out->text);
      sum.part(info->text);
      std::string lines = outpath + ":" + std::to_string(out->line) + ", " + infopath + ":" +
                          std::to_string(info->line);
      for (TableCut &t : f.tables) {
        const Piece *rows = piece(t.cut);
        sum.part(rows ? rows->text : std::string());
        if (rows) lines += ", " + t.cut.path + ":" + std::to_string(rows->line);
      }
      if (sum.hex() != p.sum)
        throw Refusal(s.path + ":" + std::to_string(p.line) + ": problem " + k +
                      " is not as the run wrote it: its record or its lines (" + lines + ") were changed");
    }
  }
  // A shard that ended has written a summary line at the end of output.txt
  // (of its own part: the merge forms the batch's anew).
  if (s.done || !f.output.rest.empty()) {
    double mean = 0.0, deviation = 0.0;
    char end = 0;
    std::string line = f.output.rest;
    bool ok = std::sscanf(line.c_str(), "\n\n Average computation time (seconds)    : %lf  (standard deviation : %lf%c",
                          &mean, &deviation, &end) == 3 &&
              end == ')' && std::isfinite(mean) && std::isfinite(deviation);
    char again[160];
    if (ok) std::snprintf(again, sizeof again, summaryformat, mean, deviation);
    if (!ok || line != again)
      throw Refusal(outpath + ":" + std::to_string(f.output.restline) +
                    (line.empty() ? std::string(": no summary line") : std::string(": a damaged summary line")));
  }
  if (s.version == 2) {
    manifestsum sum;
    sum.part(s.headerrecords);
    std::string headers;
    for (const std::string *h : {&f.info.header}) headers += std::to_string(h->size()) + ":" + *h;
    for (const TableCut &t : f.tables) headers += std::to_string(t.cut.header.size()) + ":" + t.cut.header;
    sum.part(headers);
    if (sum.hex() != s.headersum)
      throw Refusal(s.path + ":" + std::to_string(s.headersline) +
                    ": the settings, the tables or the headers of info.out and the tables are not as the run "
                    "wrote them");
  }
  return f;
}

// The problem numbers of first..last that no shard holds, as ranges "a-b".
std::string missingtext(const std::vector<long long> &have, long long first, long long last, long long *count) {
  std::string text;
  *count = 0;
  int shown = 0;
  auto add = [&](long long a, long long b) {
    *count += b - a + 1;
    if (shown == 20) text += ", ...";
    if (shown++ >= 20) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(a);
    if (b > a) text += "-" + std::to_string(b);
  };
  long long next = first;
  for (long long k : have) {
    if (k > next) add(next, k - 1);
    next = k + 1;
  }
  if (next <= last) add(next, last);
  return text;
}

// ------------------------------------------------------------------ writing
// OUT made and locked with the lock the program takes on its --out folder
// (held until gprmerge ends), and known to be none of the shard folders.
void takeout(const std::string &out, const std::vector<Shard> &shards) {
  if (mkdir(out.c_str(), 0777) != 0 && errno != EEXIST)
    throw FileError("cannot create \"" + out + "\": " + std::strerror(errno));
  int fd = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR) throw FileError("\"" + out + "\" is not a folder");
    throw FileError("cannot use the folder \"" + out + "\": " + std::strerror(errno));
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) throw FileError("a run is writing its results in the folder \"" + out + "\"");
    throw FileError("cannot lock the folder \"" + out + "\": " + std::strerror(errno));
  }
  // The same folder by another path, a link or a bind mount has the same
  // device and inode.
  struct stat o {};
  if (fstat(fd, &o) != 0) throw FileError("cannot use the folder \"" + out + "\": " + std::strerror(errno));
  for (const Shard &s : shards) {
    struct stat d {};
    if (stat(s.dir.c_str(), &d) == 0 && d.st_dev == o.st_dev && d.st_ino == o.st_ino)
      throw Refusal("OUT " + out + " is one of the shard folders (" + s.dir + ")");
  }
  // Temporary files of a merge that was killed: no other merge writes OUT
  // while the lock is held.
  if (DIR *d = opendir(out.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.compare(0, 10, ".gprmerge-") == 0 && name.size() > 14 && name.compare(name.size() - 4, 4, ".tmp") == 0)
        unlink((out + "/" + name).c_str());
    }
    closedir(d);
  }
  // The descriptor stays open, and with it the lock.
}

// Files written whole into OUT: each first into a temporary file there; only
// when all are written are they renamed over the old ones, the manifest
// removed first and renamed in last, so that a merge that fails leaves OUT
// as it was, and one cut off among the renames leaves no manifest that
// vouches for a mixed folder.
class Output {
 public:
  explicit Output(std::string out) : out_(std::move(out)) {}
  ~Output() {
    for (const auto &f : files_)
      if (!f.second.empty()) unlink(f.second.c_str());
  }
  void add(const std::string &name, const std::string &text) {
    std::string temp = out_ + "/.gprmerge-" + std::to_string(getpid()) + "-" + std::to_string(files_.size()) + ".tmp";
    files_.emplace_back(name, temp);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(temp);
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int why = n < 0 ? errno : EIO;
        close(fd);
        errno = why;
        fail(out_ + "/" + name);
      }
      done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) fail(out_ + "/" + name);
  }
  void commit() {
    std::string manifest = out_ + "/" + manifestfile;
    if (unlink(manifest.c_str()) != 0 && errno != ENOENT) fail(manifest);
    for (auto &f : files_) {
      std::string path = out_ + "/" + f.first;
      if (rename(f.second.c_str(), path.c_str()) != 0) fail(path);
      f.second.clear();
    }
  }

 private:
  [[noreturn]] static void fail(const std::string &path) {
    throw FileError("cannot write \"" + path + "\": " + std::strerror(errno));
  }
  std::string out_;
  std::vector<std::pair<std::string, std::string>> files_;  // name in OUT, temporary path
};

void usage(FILE *to) {
  std::fprintf(to,
               "Usage: gprmerge [--partial] OUT SHARD_DIR...\n"
               "\n"
               "Merges the --out folders of a gprnpv batch run in shards (--shard I/N) into\n"
               "OUT: output.txt, info.out and the result tables that one run over the whole\n"
               "batch would have written, apart from the time fields. The summary line is\n"
               "formed from the exact solve times in the shards' shard-manifest.txt. Every\n"
               "shard file is checked against its manifest before anything is written; OUT\n"
               "is locked as gprnpv locks its --out folder, and a merge that fails leaves\n"
               "the files in OUT as they were.\n"
               "\n"
               "  --partial  merge even when problems of the batch are missing (a shard that\n"
               "             did not run or did not end); the missing ones are listed\n"
               "  --help     this text\n"
               "  --version  the name and version\n"
               "\n"
               "Exit status: 0 merged; 1 a file could not be read or written, or a run is\n"
               "writing into OUT; 2 usage error; 3 refused: shards with different settings,\n"
               "overlapping shards, missing problems (without --partial) or a damaged shard\n"
               "folder (the message names the file and line).\n");
}

int merge(const std::string &out, const std::vector<std::string> &dirs, bool partial) {
  std::vector<Shard> shards;
  for (const std::string &d : dirs) shards.push_back(readmanifest(d));

  // Every shard's files checked against its manifest and cut into pieces
  // first, so that a damaged shard is named with the file and line.
  std::vector<Files> files;
  for (const Shard &s : shards) files.push_back(readshardfiles(s));

  const Shard &base = shards[0];
  for (std::size_t k = 1; k < shards.size(); k++) {
    const Shard &s = shards[k];
    if (s.settings != base.settings) {
      std::size_t i = 0;
      while (i < s.settings.size() && i < base.settings.size() && s.settings[i] == base.settings[i]) i++;
      std::string a = i < base.settings.size() ? "\"" + base.settings[i] + "\"" : "nothing more";
      std::string b = i < s.settings.size() ? "\"" + s.settings[i] + "\"" : "nothing more";
      throw Refusal("shards " + base.dir + " and " + s.dir + " were run with different settings: " + a +
                    " against " + b);
    }
    if (s.first != base.first || s.last != base.last)
      throw Refusal("shards " + base.dir + " and " + s.dir + " are parts of different batches (problems " +
                    std::to_string(base.first) + ".." + std::to_string(base.last) + " against " +
                    std::to_string(s.first) + ".." + std::to_string(s.last) + ")");
    if (s.tables != base.tables)
      throw Refusal("shards " + base.dir + " and " + s.dir + " were run with different result tables");
  }
  // Overlap: the same part twice, or a problem that two shards hold.
  std::map<long long, std::size_t> owner;
  for (std::size_t k = 0; k < shards.size(); k++) {
    for (std::size_t j = 0; j < k; j++)
      if (shards[j].index == shards[k].index && shards[j].parts == shards[k].parts)
        throw Refusal("shards " + shards[j].dir + " and " + shards[k].dir + " overlap: both are part " +
                      std::to_string(shards[k].index) + "/" + std::to_string(shards[k].parts));
    for (const Problem &p : shards[k].problems) {
      auto it = owner.find(p.number);
      if (it != owner.end())
        throw Refusal("shards " + shards[it->second].dir + " and " + shards[k].dir + " overlap: both hold problem " +
                      std::to_string(p.number));
      owner[p.number] = k;
    }
  }
  std::vector<long long> have;
  for (const auto &o : owner) have.push_back(o.first);
  long long missing = 0;
  std::string missinglist = missingtext(have, base.first, base.last, &missing);
  if (missing > 0 && !partial)
    throw Refusal(std::to_string(missing) + " problem" + (missing == 1 ? "" : "s") +
                  " of the batch missing: " + missinglist + " (--partial merges the rest)");

  for (std::size_t k = 1; k < shards.size(); k++) {
    if (files[k].info.header != files[0].info.header)
      throw Refusal("shards " + base.dir + " and " + shards[k].dir + " have different info.out headers");
    for (std::size_t t = 0; t < base.tables.size(); t++)
      if (files[k].tables[t].cut.header != files[0].tables[t].cut.header)
        throw Refusal("shards " + base.dir + " and " + shards[k].dir + " have different headers in " +
                      shown(base.tables[t]));
  }

  // The problems in problem order.
  std::vector<const Problem *> inorder;
  std::string output = files[0].output.header, info = files[0].info.header;
  std::vector<std::string> tables(base.tables.size());
  for (std::size_t t = 0; t < base.tables.size(); t++) tables[t] = files[0].tables[t].cut.header;
  std::map<std::size_t, std::size_t> cursor;
  for (const auto &o : owner) {
    std::size_t k = o.second;
    const Shard &s = shards[k];
    const Problem *p = &s.problems[cursor[k]++];
    inorder.push_back(p);
    Files &f = files[k];
    output += f.output.pieces[f.output.at[o.first]].second.text;
    info += f.info.pieces[f.info.at[o.first]].second.text;
    for (std::size_t t = 0; t < base.tables.size(); t++) {
      Cut &c = f.tables[t].cut;
      auto it = c.at.find(o.first);
      if (it != c.at.end()) tables[t] += c.pieces[it->second].second.text;
    }
  }
  output += summaryline(inorder);

  // The merged folder is itself the one part of a batch: it merges again.
  std::string manifest = std::string(manifestmagic) + "\n";
  for (const std::string &line : base.settings) manifest += line + "\n";
  manifest += "batch " + std::to_string(base.first) + " " + std::to_string(base.last) + "\n";
  manifest += "shard 1 1\n";
  for (const std::string &name : base.tables) manifest += "table " + manifestline(name) + "\n";
  {
    manifestsum sum;
    sum.part(manifest);
    std::string headers = std::to_string(files[0].info.header.size()) + ":" + files[0].info.header;
    for (std::size_t t = 0; t < base.tables.size(); t++)
      headers += std::to_string(files[0].tables[t].cut.header.size()) + ":" + files[0].tables[t].cut.header;
    sum.part(headers);
    manifest += "headers " + sum.hex() + "\n";
  }
  // A merge with --partial names the problems it did not have, so that its
  // folder reads back as one part of the whole batch.
  long long at = base.first;
  auto missingto = [&](long long k) {
    for (; at < k; at++) manifest += "missing " + std::to_string(at) + "\n";
    at = k + 1;
  };
  for (std::size_t n = 0; n < inorder.size(); n++) {
    const Problem *p = inorder[n];
    missingto(p->number);
    std::string record = "problem " + std::to_string(p->number) + " " + p->status + " " + p->timetext;
    std::string sum = p->sum;
    if (sum.empty()) {
      // From a manifest of version 1: the sum of the lines just checked.
      const Files &f = files[owner[p->number]];
      manifestsum s;
      s.part(record);
      s.part(f.output.pieces[f.output.at.at(p->number)].second.text);
      s.part(f.info.pieces[f.info.at.at(p->number)].second.text);
      for (const TableCut &t : f.tables) {
        auto it = t.cut.at.find(p->number);
        s.part(it == t.cut.at.end() ? std::string() : t.cut.pieces[it->second].second.text);
      }
      sum = s.hex();
    }
    manifest += record + " " + sum + "\n";
  }
  missingto(base.last + 1);
  if (missing == 0) manifest += "done\n";

  takeout(out, shards);
  Output written(out);
  written.add("output.txt", output);
  written.add("info.out", info);
  for (std::size_t t = 0; t < base.tables.size(); t++) written.add(base.tables[t], tables[t]);
  written.add(manifestfile, manifest);
  written.commit();

  if (missing > 0)
    std::fprintf(stderr, "gprmerge: merged without %lld missing problem%s: %s\n", missing, missing == 1 ? "" : "s",
                 missinglist.c_str());
  return 0;
}

}  // namespace

const char *const tryhelp = "Try 'gprmerge --help' for more information.\n";

// A sharded setting grid: each shard folder holds grid-manifest.txt, a
// folder per setting with that setting's shard files and manifest, and the
// grid's tables. The setting folders merge as the shards of one run each;
// the tables' rows, grouped by problem in every shard, are put in problem
// order (a problem's rows keep their order: its settings').
bool isgridshard(const std::string &dir) {
  struct stat st {};
  return stat((dir + "/grid-manifest.txt").c_str(), &st) == 0;
}

struct GridShard {
  std::string dir;
  std::vector<std::string> head;  // batch and shard records
  std::vector<std::string> settings, tables;
};

GridShard readgridmanifest(const std::string &dir, bool partial) {
  GridShard g;
  g.dir = dir;
  bool exists = false;
  const std::string text = readwhole(dir + "/grid-manifest.txt", &exists);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) throw Refusal(dir + "/grid-manifest.txt: its last record is cut off");
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.empty() || lines[0] != "gprnpv grid manifest 1") throw Refusal(dir + "/grid-manifest.txt: not a grid manifest");
  bool done = false;
  for (std::size_t i = 1; i < lines.size(); i++) {
    const std::string &l = lines[i];
    if (done) throw Refusal(dir + "/grid-manifest.txt: a record after its end");
    if (l == "done") {
      done = true;
    } else if (l.compare(0, 6, "batch ") == 0 || l.compare(0, 6, "shard ") == 0) {
      g.head.push_back(l);
    } else if (l.compare(0, 8, "setting ") == 0 || l.compare(0, 6, "table ") == 0) {
      const bool setting = l[0] == 's';
      const std::string name = l.substr(setting ? 8 : 6);
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw Refusal(dir + "/grid-manifest.txt: not a name of its folder: " + name);
      (setting ? g.settings : g.tables).push_back(name);
    } else {
      throw Refusal(dir + "/grid-manifest.txt: not a record of a grid manifest: " + l);
    }
  }
  if (!done && !partial) throw Refusal("shard " + dir + " has not finished its batch (its grid manifest has no end)");
  return g;
}

// The records of a table (a quoted field may hold line ends), each with its line end.
std::vector<std::string> tablerecords(const std::string &text) {
  std::vector<std::string> records;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '\n' && !quoted) {
      records.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) records.push_back(text.substr(start));
  return records;
}

int mergegrid(const std::string &out, const std::vector<std::string> &dirs, bool partial) {
  std::vector<GridShard> shards;
  for (const std::string &d : dirs) {
    if (!isgridshard(d)) throw Refusal(d + " is not a shard of a setting grid, " + dirs[0] + " is");
    shards.push_back(readgridmanifest(d, partial));
  }
  const GridShard &base = shards[0];
  for (const GridShard &g : shards) {
    std::vector<std::string> a = base.head, b = g.head;
    if (a.size() == 2 && b.size() == 2 && a[0] == b[0] && g.settings == base.settings && g.tables == base.tables)
      continue;
    throw Refusal("shards " + base.dir + " and " + g.dir + " are not parts of one grid (batch, settings or tables differ)");
  }
  // The tables, checked before anything is written.
  std::vector<std::pair<std::string, std::string>> merged;
  for (const std::string &table : base.tables) {
    struct Row {
      long long problem;
      std::size_t shard, at;
      std::string text;
    };
    std::vector<Row> rows;
    std::string header;
    for (std::size_t k = 0; k < shards.size(); k++) {
      bool exists = false;
      const std::string path = shards[k].dir + "/" + table;
      const std::vector<std::string> records = tablerecords(readwhole(path, &exists));
      if (!exists || records.empty()) throw Refusal(path + ": the grid's table is missing or empty");
      if (k == 0) header = records[0];
      if (records[0] != header) throw Refusal(path + ": its header is not that of " + base.dir + "/" + table);
      for (std::size_t r = 1; r < records.size(); r++) {
        long long problem = 0;
        const std::string &t = records[r];
        if (t.empty() || t.back() != '\n' || !parsenumber(t.substr(0, t.find(',')), &problem))
          throw Refusal(path + ": record " + std::to_string(r + 1) + " is not a whole row of a problem");
        rows.push_back({problem, k, r, t});
      }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.problem < b.problem; });
    std::string text = header;
    for (std::size_t r = 0; r < rows.size(); r++) {
      // One problem's rows come from one shard.
      if (r > 0 && rows[r].problem == rows[r - 1].problem && rows[r].shard != rows[r - 1].shard)
        throw Refusal("problem " + std::to_string(rows[r].problem) + " has rows in the " + table + " of both " +
                      shards[rows[r - 1].shard].dir + " and " + shards[rows[r].shard].dir);
      text += rows[r].text;
    }
    merged.emplace_back(table, text);
  }
  if (mkdir(out.c_str(), 0777) != 0 && errno != EEXIST)
    throw FileError("cannot create \"" + out + "\": " + std::strerror(errno));
  for (const std::string &setting : base.settings) {
    std::vector<std::string> parts;
    for (const GridShard &g : shards) parts.push_back(g.dir + "/" + setting);
    const int status = merge(out + "/" + setting, parts, partial);
    if (status != 0) return status;
  }
  int fd = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
    throw FileError("cannot lock the folder \"" + out + "\": " + std::strerror(errno));
  Output written(out);
  for (const auto &t : merged) written.add(t.first, t.second);
  written.commit();
  close(fd);
  return 0;
}

int main(int argc, char **argv) {
  static const option longopts[] = {
      {"partial", no_argument, nullptr, 'p'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'v'},
      {nullptr, 0, nullptr, 0}};
  bool partial = false;
  int c;
  opterr = 0;
  while ((c = getopt_long(argc, argv, "+", longopts, nullptr)) != -1) {
    if (c == 'p') {
      partial = true;
    } else if (c == 'h') {
      usage(stdout);
      return 0;
    } else if (c == 'v') {
      std::printf("gprmerge %s\n", GPR_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "gprmerge: unknown option '%s'\n%s", argv[optind - 1], tryhelp);
      return 2;
    }
  }
  if (argc - optind < 2) {
    std::fprintf(stderr, "gprmerge: give the output folder and at least one shard folder\n%s", tryhelp);
    return 2;
  }
  std::string out = argv[optind];
  std::vector<std::string> dirs(argv + optind + 1, argv + argc);
  try {
    if (isgridshard(dirs[0])) return mergegrid(out, dirs, partial);
    return merge(out, dirs, partial);
  } catch (const Refusal &e) {
    std::fprintf(stderr, "gprmerge: %s\n", e.what());
    return 3;
  } catch (const FileError &e) {
    std::fprintf(stderr, "gprmerge: %s\n", e.what());
    return 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "gprmerge: %s\n", e.what());
    return 1;
  }
}
