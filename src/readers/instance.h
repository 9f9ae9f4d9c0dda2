// The part of reading an instance that every file layout shares: the file's
// text and the cursor over it, the number reads and value checks with their
// invalid-data reasons, the reset of the distance matrix, the folding of a
// relation into it and the closing steps after the last record.
#ifndef GPR_INSTANCE_H
#define GPR_INSTANCE_H

#include "gpr.h"
#include "sparse.h"
#include "textscan.h"

namespace gpr {

// Results of a layout reader.
constexpr int layoutread = 1;      // the network tables are filled
constexpr int layoutinvalid = 0;   // badreason says why
constexpr int layouttoomany = -1;  // more activities than the tables hold

// The layout readers; each reads the file's text through instcursor.
int readgpr();
int readsch();

// The cursor over the text of the instance file being read.
extern textcursor instcursor;

// Where a reason names the fault: the .gpr reader sets readrecord (-1 in the
// header, otherwise the 1-based record number); with placebyline the reason
// names the cursor's line instead.
extern int readrecord;
extern bool placebyline;

// Writes the reason of an invalid-data outcome, with its place in front;
// always returns false.
bool bad(const char *format, long long a = 0, long long b = 0, long long c = 0);

// Reads the next integer; false, with the reason set, at the end of the
// text, on text that is not a number or on a number outside 32 bits.
bool getnumslow(int status);
inline bool getnum(int *value) {
  int status = nextintfast(&instcursor, value);
  return status == scanok || getnumslow(status);
}
inline bool skipnums(int count) {
  int ignored;
  for (int r = 0; r < count; r++)
    if (!getnum(&ignored)) return false;
  return true;
}

// The checks of values the rest of the program relies on; each returns
// false with the reason set (by the ...bad routine of its check).
bool durationbad(int duration);
bool lagbad(int lag);
bool countbad(int count);
bool successorbad(int n, int lo, int hi);
inline bool intime(int value) { return value >= -maxtime && value <= maxtime; }
inline bool durationok(int duration) { return intime(duration) || durationbad(duration); }
inline bool lagok(int lag) { return intime(lag) || lagbad(lag); }
// A successor count of one activity.
inline bool countok(int count) { return (count >= 0 && count <= maxsucc) || countbad(count); }
// Places activity i's successor list of `count` entries in succpool after
// the `used` entries of the activities before it, when they fit the run's
// relation bound.
bool relationsbad(int count);
inline bool placelist(int i, int count, long long *used) {
  if (count > maxrelations - *used) return relationsbad(count);
  succ[i] = succpool + *used;
  *used += count;
  return true;
}
// A successor number, as the file numbers it.
inline bool successorok(int n, int lo, int hi) { return (n >= lo && n <= hi) || successorbad(n, lo, hi); }

// Checks the activity count, dummies included, once nract is set. Returns
// layoutread, or layouttoomany above the tables' capacity, or layoutinvalid
// below 2 (the model needs a start dummy and a distinct end dummy).
int countfits(long long count);

// Starts the fold of the current instance's relations, once nract and the
// successor counts are known: into dist where the instance fits the dense
// tables, into the arc lists where it does not (foldintodist, foldintoarcs).
void beginfold();

// Folds one relation of activity i for successor j into dist: type 1
// minimal, 2 maximal time lag; kind 1 SS, 2 SF, 3 FS, 4 FF. Other types
// and kinds change no cell.
void addrelation(int i, int j, int type, int kind, int lag);
// The fold itself, for a minimal or maximal lag and a kind of 0 to 3 (SS, SF,
// FS, FF), without a branch on either, as they follow no order a processor
// could predict: the durations the kind adds are taken by masks, a maximal
// lag's cell and sign by selection. Into the arc lists every relation goes
// as an arc of its own; finisharcs keeps the largest of each pair.
inline void foldrelation(int i, int j, bool maximal, int kind, int lag) {
  // SF and FF take the successor's duration off, FS and FF add the activity's.
  int candidate = lag + (dur[i] & -(kind >> 1)) - (dur[j] & -(kind & 1));
  candidate = maximal ? -candidate : candidate;
  const int from = maximal ? j : i, to = maximal ? i : j;
  if (foldintoarcs) {
    stagedfrom[static_cast<std::size_t>(nrstaged)] = from;
    outarcs[static_cast<std::size_t>(nrstaged)] = {to, candidate};
    nrstaged++;
    if (!foldintodist) return;
  }
  int *cell = &dist[from][to];
  *cell = candidate > *cell ? candidate : *cell;
}

}  // namespace gpr

#endif
