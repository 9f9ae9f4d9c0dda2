// The reader of instance files in the program's own layout: the header, then
// one record per activity with its duration, resource fields and successor
// groups. Two passes over the file's text: the durations, then the relations,
// some of which need the duration of a later record.
#include "gpr.h"
#include "instance.h"

namespace gpr {

namespace {

// Reads the activity records. The first pass (second = false) takes the
// durations, the second the successor lists and the relations. Both passes
// check every value the rest of the program relies on.
bool readrecords(bool second) {
  for (int i = 0; i < nract; i++) {
    readrecord = i + 1;
    int duration, count;
    if (!getnum(&duration) || !durationok(duration)) return false;
    if (!second) dur[i] = duration;
    if (!skipnums(nrres)) return false;
    if (!getnum(&count) || !countok(count)) return false;
    if (second) nrsucc[i] = count;
    for (int k = 0; k < count; k++) {
      int n, type, kind, lag;
      if (!getnum(&n) || !getnum(&type) || !getnum(&kind) || !getnum(&lag)) return false;
      if (!successorok(n, 1, nract)) return false;
      bool used = (type == 1 || type == 2) && kind >= 1 && kind <= 4;
      if (used && !lagok(lag)) return false;
      if (second) {
        succ[i][k] = n - 1;
        addrelation(i, n - 1, type, kind, lag);
      }
    }
  }
  return true;
}

// Reads the header: activity count, resource count and resource fields.
bool readheader(int *count, int *resources) {
  readrecord = -1;
  if (!getnum(count) || !getnum(resources)) return false;
  return skipnums(*resources);
}

}  // namespace

int readgpr() {
  const textcursor start = instcursor;
  // First pass.
  int count = 0, resources = 0;
  bool headerok = readheader(&count, &resources);
  nract = count;
  nrres = resources;
  // Too many activities is the outcome even when the header is cut short
  // after the count.
  if (!headerok && count <= maxact) return layoutinvalid;
  int fits = countfits(count);
  if (fits != layoutread) return fits;
  if (!readrecords(false)) return layoutinvalid;

  // Second pass, over the same text.
  instcursor = start;
  if (!readheader(&count, &resources)) return layoutinvalid;
  cleardist();
  return readrecords(true) ? layoutread : layoutinvalid;
}

}  // namespace gpr
