// The results table (one row per problem number) and the schedules table
// (one row per activity of every optimal problem), both as comma-separated
// values with a header row. Numbers that are doubles are written as the
// shortest text that reads back to the same value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

// The fewest significant digits with which "%.*g" reads back to v. No fewer
// digits than the shortest decimal that reads back can do so, and
// std::to_chars gives that one's count at once; "%.*g" rounds to the
// nearest, which at a power of two can miss where a decimal farther away
// reads back, so the count is tried upwards from there.
void addshortest(std::string &to, double v) {
  char text[40];
  int digits = 1;
  if (std::isfinite(v) && v != 0.0) {
    char shortest[40];
    const std::to_chars_result r = std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific);
    digits = 0;
    for (const char *c = shortest; c < r.ptr && *c != 'e'; c++)
      if (*c >= '0' && *c <= '9') digits++;
    digits = std::min(std::max(digits, 1), 17);
  }
  for (; digits <= 17; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  to += text;
}

namespace {

// A field quoted where it holds a comma, a quote or a line end; inner quotes doubled.
void addfield(std::string &to, const std::string &field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    to += field;
    return;
  }
  to += '"';
  for (char c : field) {
    if (c == '"') to += '"';
    to += c;
  }
  to += '"';
}

}  // namespace

// Found by a walk over the tree from the start dummy.
std::vector<int> attachedto, attachdir;

void attachments() {
  attachedto.assign(static_cast<std::size_t>(nract), -1);
  attachdir.assign(static_cast<std::size_t>(nract), 0);
  std::vector<int> queue;
  queue.reserve(static_cast<std::size_t>(nract));
  std::vector<char> seen(static_cast<std::size_t>(nract), 0);
  queue.push_back(0);
  seen[0] = 1;
  // Each of a's neighbours b, by ascending number: +1 where a -> b is a tree
  // arc, else -1 where b -> a is one; a sparse solve's tree is read from its
  // sorted lists of children and parents, a dense one's from the bit rows.
  auto attach = [&](int a, int b, int dir) {
    if (seen[static_cast<std::size_t>(b)]) return;
    seen[static_cast<std::size_t>(b)] = 1;
    attachedto[static_cast<std::size_t>(b)] = a;
    attachdir[static_cast<std::size_t>(b)] = dir;
    queue.push_back(b);
  };
  for (std::size_t head = 0; head < queue.size() && sparsesolve; head++) {
    const int a = queue[head];
    int c = firstchild[a], p = firstparent[a];
    while (c >= 0 || p >= 0) {
      if (p < 0 || (c >= 0 && arcto[c] <= arcfrom[p])) {
        const int b = arcto[c];
        if (p >= 0 && arcfrom[p] == b) p = nextparent[p];
        c = nextchild[c];
        attach(a, b, 1);
      } else {
        const int b = arcfrom[p];
        p = nextparent[p];
        attach(a, b, -1);
      }
    }
  }
  for (std::size_t head = 0; head < queue.size() && !sparsesolve; head++) {
    const int a = queue[head];
    for (int b = 0; b < nract; b++) {
      if (seen[static_cast<std::size_t>(b)]) continue;
      int dir = testbit(tree[a], b) ? 1 : (testbit(tree[b], a) ? -1 : 0);
      if (!dir) continue;
      seen[static_cast<std::size_t>(b)] = 1;
      attachedto[static_cast<std::size_t>(b)] = a;
      attachdir[static_cast<std::size_t>(b)] = dir;
      queue.push_back(b);
    }
  }
}

const char *outcomename(int code) {
  switch (code) {
    case outnotfound: return "not_found";
    case outtoomany: return "too_many_activities";
    case outinvalid: return "invalid_data";
    case outinfeasible: return "infeasible";
    case outoptimal: return "optimal";
    case outtimelimit: return "time_limit";
    case outworkerdied: return "worker_died";
    default: return "unknown";
  }
}

void tableheaders(std::string &csv, std::string &schedules) {
  csv = "problem,file,status,activities,relations,critical_path,deadline,passes,npv,cpu_seconds,"
        "negative_pct,deadline_offset,rate,reason,seed,tolerance";
  schedules = "problem,activity,start,duration,finish,cashflow,discounted,tree_other,tree_direction";
  // A grid's tables name each row's setting: its folder under --out.
  if (!gridsettings.empty()) {
    csv += ",setting";
    schedules += ",setting";
  }
  csv += '\n';
  schedules += '\n';
}

void tablerows() {
  if (!csvpath.empty()) {
    std::string &row = ptext.csv;
    const bool solved = outcome == outinfeasible || outcome == outoptimal;
    // A solve stopped by the time limit has its network read and its deadline
    // set, unless the limit came during the time analysis.
    const bool reached = solved || (outcome == outtimelimit && timeanalysed);
    addtext(row, "%d,", probnr);
    addfield(row, instpath);
    addtext(row, ",%s,", outcomename(outcome));
    if (reached || outcome == outtoomany || outcome == outtimelimit) addtext(row, "%d", nract);
    row += ',';
    if (reached) {
      long long relations = 0;
      for (int i = 0; i < nract; i++) relations += nrsucc[i];
      addtext(row, "%lld,", relations);
      // Listed pairs with a positive cycle give no critical path, so no deadline.
      if (!escycle) addtext(row, "%d,%d", es[nract - 1], deadline);
      else row += ',';
    } else {
      row += ",,";
    }
    row += ',';
    if (outcome == outoptimal) {
      addtext(row, "%d,", nrpass);
      addshortest(row, npv);
    } else {
      row += ',';
    }
    row += ',';
    if (solved) addtext(row, "%.6f", static_cast<double>(cputime));
    if (cfpath.empty())
      addtext(row, ",%d,%d,", pctneg, dlextra);
    else
      addtext(row, ",,%d,", dlextra);  // no percentage: the cash flows came from a file
    addshortest(row, rate);
    row += ',';
    if (outcome == outinvalid) addfield(row, badreason);
    row += ',';
    if (seeded && cfpath.empty()) addtext(row, "%u", cfseed);
    row += ',';
    addshortest(row, tolerance);
    if (!gridname.empty()) {
      row += ',';
      addfield(row, gridname);
    }
    row += '\n';
  }
  if (!schedpath.empty() && outcome == outoptimal) {
    attachments();
    std::string &rows = ptext.schedules;
    for (int x = 0; x < nract; x++) {
      const int start = sparsesolve ? sstart[static_cast<std::size_t>(x)] : lp[0][x];
      const long long finish = static_cast<long long>(start) + dur[x];
      addtext(rows, "%d,%d,%d,%d,%lld,%d,", probnr, x, start, dur[x], finish, cf[x]);
      addshortest(rows, sparsesolve ? nodevaluesparse(x) : nodevalue(x));
      const int other = attachedto[static_cast<std::size_t>(x)];
      if (other >= 0)
        addtext(rows, ",%d,%s", other, attachdir[static_cast<std::size_t>(x)] > 0 ? "in" : "out");
      else
        rows += ",,";
      if (!gridname.empty()) {
        rows += ',';
        addfield(rows, gridname);
      }
      rows += '\n';
    }
  }
}

}  // namespace gpr
