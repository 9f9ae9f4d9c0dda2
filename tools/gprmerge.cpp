// gprmerge: joins the folders of a batch run in shards (gprnpv --shard I/N,
// each with its own --out folder) into the files that one run over the whole
// batch would have written: output.txt, info.out and the result tables, every
// problem's lines in problem order, one settings header, and the summary line
// formed from all counted solve times exactly as gprnpv forms it.
//
//   gprmerge [--partial] OUT SHARD_DIR...
//
// Every shard folder holds, besides the result files, the shard manifest
// that gprnpv writes there (shard-manifest.txt), one record per line:
//
//   gprnpv shard manifest 1            format and version
//   setting NAME VALUE...              every setting that shapes the results
//   batch FIRST LAST                   the problem numbers of the whole batch
//   shard I N                          this folder holds the I-th of N parts
//   table NAME                         a result table written into this folder
//   problem K STATUS TIME              problem K is written whole in every file;
//                                      TIME is the exact solve time ("%a") of a
//                                      problem counted in the summary, else "-"
//   done                               the shard's batch ended
//
// output.txt only holds rounded times, so the summary is formed from the
// manifests' exact times: a float total accumulated in problem order, a double
// total of squares, and the same formula as the program's.
//
// Exit status: 0 merged; 1 a file could not be read or written; 2 a usage
// error; 3 the shards do not form one batch (different settings, overlapping
// shards, missing problems without --partial, or a damaged shard folder).

#include <getopt.h>
#include <sys/stat.h>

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

namespace {

constexpr const char *manifestname = "shard-manifest.txt";
constexpr const char *manifestmagic = "gprnpv shard manifest 1";
constexpr const char *summaryformat =
    "\n\n Average computation time (seconds)    : %8.3f  (standard deviation : %8.3f)";

// A failure to read or write a file (exit 1) and shards that do not form one
// batch (exit 3).
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Problem {
  long long number = 0;
  std::string status;
  bool counted = false;
  float time = 0.0f;
};

struct Shard {
  std::string dir;
  std::vector<std::string> settings;  // the setting lines, in the order written
  long long first = 0, last = 0;
  long long index = 0, parts = 0;
  std::vector<std::string> tables;
  std::vector<Problem> problems;  // in the order visited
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

void writewhole(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) throw FileError("cannot write \"" + path + "\": " + std::strerror(errno));
  bool bad = std::fwrite(text.data(), 1, text.size(), f) != text.size();
  if (std::fclose(f) != 0) bad = true;
  if (bad) throw FileError("cannot write \"" + path + "\": " + std::strerror(errno));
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

// An exact single-precision time, written by the program as "%a" of the float.
bool parsetime(const std::string &text, float *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v)) return false;
  float f = static_cast<float>(v);
  if (static_cast<double>(f) != v) return false;
  *value = f;
  return true;
}

Shard readmanifest(const std::string &dir) {
  Shard s;
  s.dir = dir;
  std::string path = dir + "/" + manifestname;
  bool exists = false;
  std::string text = readwhole(path, &exists);
  if (!exists) throw Refusal(dir + ": no " + manifestname + " (not the --out folder of a gprnpv --shard run)");
  auto damaged = [&](int line, const std::string &why) {
    return Refusal(path + ":" + std::to_string(line) + ": " + why);
  };
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      // A run killed while it wrote its manifest leaves a torn last record.
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (lines.empty() || lines[0] != manifestmagic) throw damaged(1, "not a gprnpv shard manifest");
  bool havebatch = false, haveshard = false;
  std::set<long long> seen;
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
    } else if (w[0] == "table" && w.size() == 2 && haveshard && s.problems.empty()) {
      const std::string &name = w[1];
      if (name.find('/') != std::string::npos || name == "." || name == ".." || name == "output.txt" ||
          name == "info.out" || name == manifestname)
        throw damaged(lineno, "bad table name \"" + name + "\"");
      s.tables.push_back(name);
    } else if (w[0] == "problem" && w.size() == 4 && haveshard) {
      Problem p;
      if (!parsenumber(w[1], &p.number)) throw damaged(lineno, "bad problem number");
      if (p.number < s.first || p.number > s.last)
        throw damaged(lineno, "problem " + w[1] + " lies outside the batch");
      if ((p.number - s.first) % s.parts != s.index - 1)
        throw damaged(lineno, "problem " + w[1] + " is not one of this shard's problems");
      if (!s.problems.empty() && p.number <= s.problems.back().number)
        throw damaged(lineno, "problem " + w[1] + " out of order");
      p.status = w[2];
      if (w[3] != "-") {
        if (!parsetime(w[3], &p.time)) throw damaged(lineno, "bad solve time \"" + w[3] + "\"");
        p.counted = true;
      }
      seen.insert(p.number);
      s.problems.push_back(p);
    } else if (w[0] == "done" && w.size() == 1 && haveshard) {
      s.done = true;
    } else {
      throw damaged(lineno, "unexpected record \"" + line.substr(0, 60) + "\"");
    }
  }
  if (!haveshard) throw damaged(static_cast<int>(lines.size()), "no batch and shard records");
  return s;
}

// ---------------------------------------------------------------- result files
// A result file cut into a header, one piece per problem (each beginning with
// the line end in front of the problem's first line) and, for output.txt, the
// summary line at the end.
struct Pieces {
  std::string header;
  std::map<long long, std::string> byproblem;
  std::vector<long long> duplicates;
};

// Whether the line starting at text[pos] begins with a problem number
// (optionally right-aligned with spaces) followed by `after`.
bool startsproblem(const std::string &text, std::size_t pos, const char *after, long long *number) {
  std::size_t i = pos;
  while (i < text.size() && text[i] == ' ') i++;
  std::size_t start = i;
  if (i < text.size() && text[i] == '-') i++;
  std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
  if (i == digits || i - start > 11) return false;
  std::size_t alen = std::strlen(after);
  if (text.compare(i, alen, after) != 0) {
    // output.txt: a number that ends its line is a line of its own too.
    if (!(alen == 1 && (i == text.size() || text[i] == '\n'))) return false;
  }
  return parsenumber(text.substr(start, i - start), number);
}

// Cuts text whose lines each start with "\n": a line that begins with a
// problem number (then `after`) starts that problem's piece; any other line
// belongs to the piece before it, or to the header before the first problem.
Pieces cutlines(const std::string &text, const char *after) {
  Pieces p;
  std::string *into = &p.header;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The segment [pos, next) is one line with the line end in front of it
    // (only the very first segment of a file may lack one).
    std::size_t next = text.find('\n', text[pos] == '\n' ? pos + 1 : pos);
    if (next == std::string::npos) next = text.size();
    long long number = 0;
    if (text[pos] == '\n' && startsproblem(text, pos + 1, after, &number)) {
      if (p.byproblem.count(number)) p.duplicates.push_back(number);
      into = &p.byproblem[number];
      into->clear();
    }
    into->append(text, pos, next - pos);
    pos = next;
  }
  return p;
}

// CSV records (RFC 4180: a quoted field may hold line ends), each with its
// line end. The first is the header; every other begins with its problem number.
struct Table {
  std::string header;
  std::map<long long, std::string> byproblem;  // all rows of a problem, in order
};

Table cuttable(const std::string &text, const std::string &path) {
  Table t;
  std::size_t pos = 0;
  bool first = true;
  long long previous = 0;
  bool haveprevious = false;
  while (pos < text.size()) {
    std::size_t i = pos;
    bool quoted = false;
    while (i < text.size()) {
      char c = text[i];
      if (c == '"') quoted = !quoted;
      else if (c == '\n' && !quoted) break;
      i++;
    }
    // A record without its line end is torn: the run was killed while writing it.
    if (i == text.size()) break;
    std::string record = text.substr(pos, i + 1 - pos);
    pos = i + 1;
    if (first) {
      t.header = record;
      first = false;
      continue;
    }
    std::size_t comma = record.find(',');
    long long number = 0;
    if (comma == std::string::npos || !parsenumber(record.substr(0, comma), &number))
      throw Refusal(path + ": a row that does not begin with a problem number");
    if (haveprevious && number != previous && t.byproblem.count(number))
      throw Refusal(path + ": the rows of problem " + std::to_string(number) + " are not together");
    t.byproblem[number] += record;
    previous = number;
    haveprevious = true;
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

std::string realdir(const std::string &path) {
  char *r = realpath(path.c_str(), nullptr);
  if (!r) return path;
  std::string s = r;
  std::free(r);
  return s;
}

void usage(FILE *to) {
  std::fprintf(to,
               "Usage: gprmerge [--partial] OUT SHARD_DIR...\n"
               "\n"
               "Merges the --out folders of a gprnpv batch run in shards (--shard I/N) into\n"
               "OUT: output.txt, info.out and the result tables that one run over the whole\n"
               "batch would have written, apart from the time fields. The summary line is\n"
               "formed from the exact solve times in the shards' shard-manifest.txt.\n"
               "\n"
               "  --partial  merge even when problems of the batch are missing (a shard that\n"
               "             did not run or did not end); the missing ones are listed\n"
               "  --help     this text\n"
               "  --version  the name and version\n"
               "\n"
               "Exit status: 0 merged; 1 a file could not be read or written; 2 usage error;\n"
               "3 refused: shards with different settings, overlapping shards, missing\n"
               "problems (without --partial) or a damaged shard folder.\n");
}

int merge(const std::string &out, const std::vector<std::string> &dirs, bool partial) {
  std::vector<Shard> shards;
  for (const std::string &d : dirs) shards.push_back(readmanifest(d));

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

  // Cut every shard's files into their problems' pieces.
  struct Files {
    Pieces output, info;
    std::vector<Table> tables;
  };
  std::vector<Files> files(shards.size());
  for (std::size_t k = 0; k < shards.size(); k++) {
    const Shard &s = shards[k];
    std::string outtext = readwhole(s.dir + "/output.txt");
    std::size_t summary = outtext.rfind("\n\n Average computation time");
    if (summary != std::string::npos) outtext.erase(summary);
    files[k].output = cutlines(outtext, " ");
    files[k].info = cutlines(readwhole(s.dir + "/info.out"), " : ");
    for (const Pieces *p : {&files[k].output, &files[k].info})
      if (!p->duplicates.empty())
        throw Refusal(s.dir + ": a result file holds problem " + std::to_string(p->duplicates[0]) + " twice");
    for (const Problem &p : s.problems) {
      if (!files[k].output.byproblem.count(p.number))
        throw Refusal(s.dir + "/output.txt: no line for problem " + std::to_string(p.number));
      if (!files[k].info.byproblem.count(p.number))
        throw Refusal(s.dir + "/info.out: no line for problem " + std::to_string(p.number));
    }
    for (const std::string &name : s.tables) {
      std::string path = s.dir + "/" + name;
      bool exists = false;
      std::string text = readwhole(path, &exists);
      if (!exists) throw Refusal(path + ": the result table is missing");
      files[k].tables.push_back(cuttable(text, path));
    }
  }
  for (std::size_t k = 1; k < shards.size(); k++) {
    if (files[k].info.header != files[0].info.header)
      throw Refusal("shards " + base.dir + " and " + shards[k].dir + " have different info.out headers");
    for (std::size_t t = 0; t < base.tables.size(); t++)
      if (files[k].tables[t].header != files[0].tables[t].header && !files[k].tables[t].header.empty() &&
          !files[0].tables[t].header.empty())
        throw Refusal("shards " + base.dir + " and " + shards[k].dir + " have different headers in " +
                      base.tables[t]);
  }

  // Write the problems in problem order.
  std::vector<std::pair<long long, std::size_t>> order(owner.begin(), owner.end());
  std::vector<const Problem *> inorder;
  std::string output = files[0].output.header, info = files[0].info.header;
  std::vector<std::string> tables(base.tables.size());
  for (std::size_t t = 0; t < base.tables.size(); t++) {
    for (const Files &f : files)
      if (!f.tables[t].header.empty()) {
        tables[t] = f.tables[t].header;
        break;
      }
  }
  std::map<std::size_t, std::size_t> cursor;
  for (const auto &o : order) {
    std::size_t k = o.second;
    const Shard &s = shards[k];
    const Problem *p = nullptr;
    for (std::size_t i = cursor[k]; i < s.problems.size(); i++)
      if (s.problems[i].number == o.first) {
        p = &s.problems[i];
        cursor[k] = i + 1;
        break;
      }
    inorder.push_back(p);
    output += files[k].output.byproblem[o.first];
    info += files[k].info.byproblem[o.first];
    for (std::size_t t = 0; t < base.tables.size(); t++) {
      auto it = files[k].tables[t].byproblem.find(o.first);
      if (it != files[k].tables[t].byproblem.end()) tables[t] += it->second;
    }
  }
  output += summaryline(inorder);

  // Never write over a shard's own files.
  if (mkdir(out.c_str(), 0777) != 0 && errno != EEXIST)
    throw FileError("cannot create \"" + out + "\": " + std::strerror(errno));
  struct stat st {};
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw FileError("\"" + out + "\" is not a folder");
  std::string outreal = realdir(out);
  for (const Shard &s : shards)
    if (realdir(s.dir) == outreal) throw Refusal("OUT " + out + " is one of the shard folders");

  writewhole(out + "/output.txt", output);
  writewhole(out + "/info.out", info);
  for (std::size_t t = 0; t < base.tables.size(); t++) writewhole(out + "/" + base.tables[t], tables[t]);

  // The merged folder is itself the one part of a batch: it merges again.
  std::string manifest = std::string(manifestmagic) + "\n";
  for (const std::string &line : base.settings) manifest += line + "\n";
  manifest += "batch " + std::to_string(base.first) + " " + std::to_string(base.last) + "\n";
  manifest += "shard 1 1\n";
  for (const std::string &name : base.tables) manifest += "table " + name + "\n";
  for (const Problem *p : inorder) {
    char time[64] = "-";
    if (p->counted) std::snprintf(time, sizeof time, "%a", static_cast<double>(p->time));
    manifest += "problem " + std::to_string(p->number) + " " + p->status + " " + time + "\n";
  }
  if (missing == 0) manifest += "done\n";
  writewhole(out + "/" + manifestname, manifest);

  if (missing > 0)
    std::fprintf(stderr, "gprmerge: merged without %lld missing problem%s: %s\n", missing, missing == 1 ? "" : "s",
                 missinglist.c_str());
  return 0;
}

}  // namespace

const char *const tryhelp = "Try 'gprmerge --help' for more information.\n";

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
