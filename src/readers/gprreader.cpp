// The reader of instance files in the program's own layout: the header, then
// one record per activity with its duration, resource fields and successor
// groups. The relations need the duration of a later record: the first pass
// over the file's text takes the durations and keeps the relations, which
// are folded in after it; an instance with more relations than the room for
// them gets a second pass over the text for them, and so does every instance
// in the straightforward form.
#include "gpr.h"
#include "instance.h"

namespace gpr {

namespace {

// The relations the first pass kept (in relationkept), and whether it kept
// them all.
int nrkept;
bool keptall;

// A relation of activity i for successor j with a type of 1 or 2, a kind of
// 1 to 4 and a lag within +-widesttime, in one word: the lag in 18 bits,
// kind and type in 3, and each activity in 20.
static_assert(2 * widesttime < (1 << 18) && maxcapacity <= (1 << 20), "a kept relation fits its fields");
std::uint64_t packrelation(int i, int j, int type, int kind, int lag) {
  return static_cast<std::uint64_t>(lag + widesttime) | static_cast<std::uint64_t>(kind - 1) << 18 |
         static_cast<std::uint64_t>(type - 1) << 20 | static_cast<std::uint64_t>(j) << 21 |
         static_cast<std::uint64_t>(i) << 41;
}
// Folds a kept relation, as addrelation does.
inline void foldpacked(std::uint64_t r) {
  foldrelation(static_cast<int>(r >> 41), static_cast<int>(r >> 21 & 0xfffff), (r >> 20 & 1) != 0,
               static_cast<int>(r >> 18 & 3), static_cast<int>(r & 0x3ffff) - widesttime);
}

// Reads the activity records. The first pass (second = false) takes the
// durations, the successor lists and, while there is room, the relations
// that change the network; the second the successor lists and the relations. Both
// passes check every value the rest of the program relies on.
bool readrecords(bool second) {
  long long used = 0;
  for (int i = 0; i < nract; i++) {
    readrecord = i + 1;
    int duration, count;
    if (!getnum(&duration) || !durationok(duration)) return false;
    if (!second) dur[i] = duration;
    if (!skipnums(nrres)) return false;
    if (!getnum(&count) || !countok(count) || !placelist(i, count, &used)) return false;
    nrsucc[i] = count;
    for (int k = 0; k < count; k++) {
      int n, type, kind, lag;
      if (!getnum(&n) || !getnum(&type) || !getnum(&kind) || !getnum(&lag)) return false;
      if (!successorok(n, 1, nract)) return false;
      bool used = (type == 1 || type == 2) && kind >= 1 && kind <= 4;
      if (used && !lagok(lag)) return false;
      succ[i][k] = static_cast<activity>(n - 1);
      if (second) {
        addrelation(i, n - 1, type, kind, lag);
      } else if (used && keptall) {
        if (nrkept < relationroom)
          relationkept[nrkept++] = packrelation(i, n - 1, type, kind, lag);
        else
          keptall = false;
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
  // The straightforward form reads the text a second time for every instance.
  nrkept = 0;
  keptall = !refforms;
  if (!readrecords(false)) return layoutinvalid;
  if (keptall) {
    // Every value was read and checked: the kept relations are what the
    // second pass would fold in, in the same order.
    beginfold();
    for (int r = 0; r < nrkept; r++) foldpacked(relationkept[r]);
    return layoutread;
  }

  // Second pass, over the same text.
  instcursor = start;
  if (!readheader(&count, &resources)) return layoutinvalid;
  beginfold();
  return readrecords(true) ? layoutread : layoutinvalid;
}

}  // namespace gpr
