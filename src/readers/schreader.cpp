// The reader of instance files in the .sch layout of the public test sets of
// project scheduling with generalized precedence relations:
//
//   n K 0 0                                   n real activities, K resources
//   j 1 m  s_1 ... s_m  [l_1] ... [l_m]       n + 2 lines: node j, mode 1, m successors, their lags
//   j 1 d  r_1 ... r_K                        n + 2 lines: duration and K requests (skipped)
//   c_1 ... c_K                               capacities (skipped)
//
// Node 0 is the start dummy, node n + 1 the end dummy, and node j activity j
// of the program. Each lag is a minimal start-to-start time lag,
// S(s_i) >= S(j) + l_i; a negative one is how the layout writes a maximal
// time lag of the other direction. So a node's list is folded into dist as
// minimal start-start relations of the program's own layout, and the same
// network written that way reads to the same tables. Fields are separated by
// any white space; reasons name the line of the fault.
#include <climits>

#include "gpr.h"
#include "instance.h"

namespace gpr {

namespace {

// Fields of the header line that the layout has.
constexpr int headerfields = 4;

// Reads the header, the first line that holds anything: exactly four
// numbers, the last two 0. Other variants of the layout (more or fewer
// fields, other counts) are not read.
bool readheader(int *count, int *resources) {
  textcursor &c = instcursor;
  while (c.pos < c.end && (*c.pos == ' ' || (*c.pos >= '\t' && *c.pos <= '\r'))) c.pos++;
  const char *fileend = c.end;
  const char *lineend = c.pos;
  while (lineend < fileend && *lineend != '\n') lineend++;
  c.end = lineend;
  int field[headerfields + 1] = {0, 0, 0, 0, 0};
  int found = 0, status;
  while ((status = nextint(&c, &field[found < headerfields ? found : headerfields])) == scanok) found++;
  bool ok = (status == scaneof && found > 0) || getnumslow(status);
  c.end = fileend;
  if (!ok) return false;
  if (found != headerfields)
    return bad("unsupported .sch variant: a header of %lld numbers, not the 4 of \"n K 0 0\"", found);
  for (int f = 2; f < headerfields; f++)
    if (field[f] != 0) return bad("unsupported .sch variant: header field %lld is %lld, not 0", f + 1, field[f]);
  // A negative resource count skips nothing, as in the program's own layout.
  *count = field[0];
  *resources = field[1];
  return true;
}

// Reads the node number and mode that begin a line of either list.
bool readnode(int expected) {
  int node, mode;
  if (!getnum(&node)) return false;
  if (node != expected) return bad("node %lld out of order, expected %lld", node, expected);
  if (!getnum(&mode)) return false;
  if (mode != 1) return bad("mode %lld of node %lld, only mode 1 is read", mode, node);
  return true;
}

// Reads the precedence lines: every node's successors and their lags.
bool readprecedences() {
  long long used = 0;
  for (int j = 0; j < nract; j++) {
    int count;
    if (!readnode(j) || !getnum(&count) || !countok(count) || !placelist(j, count, &used)) return false;
    nrsucc[j] = count;
    for (int k = 0; k < count; k++) {
      int s;
      if (!getnum(&s) || !successorok(s, 0, nract - 1)) return false;
      succ[j][k] = static_cast<activity>(s);
    }
    for (int k = 0; k < count; k++) {
      int lag;
      // A missing bracket is reported on the line of what came before it.
      const char *before = instcursor.pos;
      if (!nextchar(&instcursor, '[')) {
        instcursor.pos = before;
        return bad("missing \"[\" before lag %lld of node %lld", k + 1, j);
      }
      if (!getnum(&lag) || !lagok(lag)) return false;
      before = instcursor.pos;
      if (!nextchar(&instcursor, ']')) {
        instcursor.pos = before;
        return bad("missing \"]\" after lag %lld of node %lld", k + 1, j);
      }
      addrelation(j, succ[j][k], 1, 1, lag);
    }
  }
  return true;
}

// Reads the duration lines and the capacities.
bool readdurations() {
  for (int j = 0; j < nract; j++) {
    int duration;
    if (!readnode(j) || !getnum(&duration) || !durationok(duration) || !skipnums(nrres)) return false;
    dur[j] = duration;
  }
  return skipnums(nrres);
}

}  // namespace

int readsch() {
  placebyline = true;
  int count = 0, resources = 0;
  if (!readheader(&count, &resources)) return layoutinvalid;
  // The file counts the real activities; the program counts both dummies too.
  long long nodes = static_cast<long long>(count) + 2;
  nract = static_cast<int>(nodes > INT_MAX ? INT_MAX : nodes);
  nrres = resources;
  int fits = countfits(nodes);
  if (fits != layoutread) return fits;
  beginfold();
  if (!readprecedences() || !readdurations()) return layoutinvalid;
  return layoutread;
}

}  // namespace gpr
