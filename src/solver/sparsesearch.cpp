// The sparse search: the passes of the recursive search over the tree, in the
// order and with the sums of the dense reference form, kept on a stack of
// its own instead of the call stack (a path of the tree can be as long as
// the network), with a subtree's block the activities it entered (the order
// of entry from its first one on) instead of bit-set rows.
//
// A pass after a move takes the one before up where the two part: a move
// changes the start times of the block alone and the tree neighbours of four
// activities: the block's old tree neighbour a, its child that headed the
// block, and the two ends of the new arc, one inside the block and one, k,
// outside. Until a comes to the block's head in its list of children, or k
// to the new arc in its list of parents (whichever came first in the pass
// before), the pass enters the same activities in the same order with the
// same values as the pass before did, so it starts there, with the stack as
// it was then: every entry keeps the frame of the activity that made it, as
// it was at that moment, and the frames below that one did not change while
// it was on top (resumeafter says where, and sets right the kept frames
// the move made stale).
#include <cmath>
#include <cstring>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

double nodevaluesparse(int x) { return cf[x] * std::exp(-rate * (sstart[x] + dur[x])); }

std::vector<double> keptsparse;

void keepvaluessparse() {
  if (keptsparse.size() < static_cast<std::size_t>(maxact) + 2) keptsparse.assign(static_cast<std::size_t>(maxact) + 2, 0.0);
  for (int x = 0; x < nract; x++) keptsparse[x] = nodevaluesparse(x);
}

sparsecounts sparsework{0, 0, 0};
bool copysubtrees = true;

std::vector<int> entered, entryof;
int nrentered = 0;
bool sparseresume = false;
int resumeroot = -1;
// Where the pass after a move takes the one before up: at entry resumeentry,
// with the stack as it was when that entry was made, entering its activity
// again (resumeenter) or, without it, going on with the frame that made it
// from resumecursor (-2: the cursor that frame kept).
int resumeentry = 0, resumecursor = -2;
bool resumeenter = true;

// The tables of the order of entry come in two sets (keepdropped swaps
// them); after a move that swapped them, until the next pass, the last
// pass's entries are whole in the other set (passheld).
std::vector<int> enteredother;
bool passheld = false;

// entryof[x] is x's place in the last pass that entered it, or -1: the
// entries a pass drops (all of them, or those from where it takes the one
// before up) are not cleared, so an activity is in the pass where the entry
// at its place is its own. (The pass after a move finds there, too, where a
// member of the moved block stood in the pass before.)
bool visitedsparse(int x) {
  const int e = entryof[x];
  return e >= 0 && e < nrentered && (passheld ? enteredother : entered)[e] == x;
}

namespace {

// An activity on the stack: its subtree's value so far, where its list of
// tree children (stage 0) or parents (stage 1) stands, the child or parent
// it waits for, its place in the order of entry, where its block begins, and
// the tree arc it was entered by (-1: not known), whose other end is on the
// stack. In a tree that arc is the only one that leads back into the pass,
// so where it is known the lists pass over it and take every other end
// without looking whether it was entered.
struct sparseframe {
  double value;
  int node, stage, cursor, waiting, entry, via;
};

// Per entry of the order of entry, the frame that made it as it was then
// (pushedby, with its value in pushedvalue): its activity and cursor, and in
// `back` its stage and how many entries before this one its own lies (back
// / 2), so that a copied stretch of entries keeps its frames as they are.
// The child or parent that frame waited for is the entry's activity; the arc
// it was entered by is not kept (a frame taken up again looks at its lists'
// ends instead).
struct keptframe {
  int node, cursor, back;
};
inline keptframe keep(const sparseframe &f, int e) { return {f.node, f.cursor, 2 * (e - f.entry) + f.stage}; }
inline int stageof(const keptframe &k) { return k.back & 1; }
inline int entryback(const keptframe &k) { return k.back >> 1; }

std::vector<sparseframe> stack;
std::vector<keptframe> pushedby, pushedother;
std::vector<double> pushedvalue, valueother;

// Per entry of the order of entry, once its activity's subtree is done: the
// subtree's value (donevalue) and its number of entries (subtreesize).
std::vector<double> donevalue, doneother;
std::vector<int> subtreesize, sizeother;

// The entries that the pass after a move drops (from the one where it
// takes this pass up to the last, the moved block among them), as this pass
// made them: each activity (cacheact, from that entry
// on, at cachehead), the frame kept with it, its subtree's value and
// length. An activity's place there is its entry then, less cachehead:
// entryof keeps it until the next pass enters the activity again. A move
// that shifts nothing changes no value and only two arcs of the tree: the
// one from a to the block's head and the new one from the member j to bk,
// and with them the tree lists of those four activities alone. So where the
// next pass enters an activity x from the same activity as this pass did,
// and x's subtree then held none of the four, x's subtree is the same as it
// was, entered in the same order with the same values and sums: its entries
// are copied instead of made again, and its value added as the pass would
// add it. The subtrees of the activities on the stack at the move, a among
// them, were not done: each held the block, and their lengths are set so.
// So a kept subtree that holds a or the block's head holds j as well, and
// one that holds bk is bk's own, at the first kept entry where the next
// pass enters bk again itself: a subtree is copied where it does not hold
// j. The moved block is entered again from j, and so all of it but the path
// from j up to its old head is copied, and so is what this pass had entered
// after the place where the next one takes it up, but the subtrees on the
// way to the block. Valid until the next move, and only in a pass that
// takes the one before up. A move that shifts its block changes its
// members' values too, so after one the subtrees that end before the block
// alone are copied.
//
// The stretches are copied into tables of their own (cacheact ... from
// place 0), or, where the part of the pass that the next one keeps is
// shorter, that part is copied into the other set of tables, the two sets
// change places, and the stretches stay where they are. The pointers below
// give them either way.
std::vector<int> dropact, dropsize;
std::vector<keptframe> dropkept;
std::vector<double> dropvalue, dropdone;
const int *cacheact = nullptr, *cachesize = nullptr;
const keptframe *cachekept = nullptr;
const double *cachevalue = nullptr, *cachedone = nullptr;
// Where a copied subtree must end: the block's first place after a move
// that shifted it, past the kept entries otherwise.
int cachelen = 0, cachej = -1, cachehead = 0, cacheend = 0;
bool cachevalid = false;

// x's place among the kept entries, or -1 where x is not among them; asked
// only for an activity not yet entered again (stale places of earlier
// passes are told by the activity held there).
inline int cacheplace(int x) {
  const int k = entryof[x] - cachehead;
  return k >= 0 && k < cachelen && cacheact[k] == x ? k : -1;
}

// Keeps the entries entries[from .. nrentered) after the move just made,
// the next pass taking this one up at entry `from` (which reads the frame
// kept with that entry, and keeps the entries before it), j the block's
// member that the new arc leaves, the stack at the move depth frames, and
// where the move shifted the block, its head's entry (shifted, else -1).
void keepdropped(int j, int from, int depth, int shifted) {
  const int len = nrentered - from;
  cachelen = len;
  cachehead = from;
  int *sizes;
  if (from + 1 < len) {
    const std::size_t n = static_cast<std::size_t>(from) + 1;
    std::memcpy(enteredother.data(), entered.data(), n * sizeof(int));
    std::memcpy(pushedother.data(), pushedby.data(), n * sizeof(keptframe));
    std::memcpy(valueother.data(), pushedvalue.data(), n * sizeof(double));
    std::memcpy(doneother.data(), donevalue.data(), n * sizeof(double));
    std::memcpy(sizeother.data(), subtreesize.data(), n * sizeof(int));
    entered.swap(enteredother);
    pushedby.swap(pushedother);
    pushedvalue.swap(valueother);
    donevalue.swap(doneother);
    subtreesize.swap(sizeother);
    passheld = true;
    cacheact = enteredother.data() + from;
    cachekept = pushedother.data() + from;
    cachevalue = valueother.data() + from;
    cachedone = doneother.data() + from;
    sizes = sizeother.data() + from;
  } else {
    const std::size_t n = static_cast<std::size_t>(len);
    std::memcpy(dropact.data(), entered.data() + from, n * sizeof(int));
    std::memcpy(dropkept.data(), pushedby.data() + from, n * sizeof(keptframe));
    std::memcpy(dropvalue.data(), pushedvalue.data() + from, n * sizeof(double));
    std::memcpy(dropdone.data(), donevalue.data() + from, n * sizeof(double));
    std::memcpy(dropsize.data(), subtreesize.data() + from, n * sizeof(int));
    cacheact = dropact.data();
    cachekept = dropkept.data();
    cachevalue = dropvalue.data();
    cachedone = dropdone.data();
    sizes = dropsize.data();
  }
  cachesize = sizes;
  // The subtrees still open at the move reach to the last entry.
  for (int d = 0; d < depth; d++)
    if (stack[d].entry >= from) sizes[stack[d].entry - from] = nrentered - stack[d].entry;
  cachej = j >= 0 ? cacheplace(j) : -1;
  cacheend = shifted >= 0 ? shifted - from : len;
  cachevalid = cachej >= 0;
}

}  // namespace

void sizesearchsparse() {
  const std::size_t rows = static_cast<std::size_t>(maxact) + 2;
  if (stack.size() < rows) {
    stack.resize(rows);
    for (std::vector<keptframe> *t : {&pushedby, &pushedother, &dropkept}) t->resize(rows);
    for (std::vector<double> *t : {&pushedvalue, &valueother, &dropvalue, &donevalue, &doneother, &dropdone})
      t->assign(rows, 0.0);
    for (std::vector<int> *t : {&subtreesize, &sizeother, &dropsize}) t->assign(rows, 0);
    for (std::vector<int> *t : {&enteredother, &dropact}) t->assign(rows, -1);
    cachevalid = false;
    passheld = false;
    entered.assign(rows, -1);
    entryof.assign(rows, -1);
    nrentered = 0;
    sparseresume = false;
  }
}

namespace {

// Whether the frame kept with entry e was x's, made from its list of
// children (stage 0) or of parents (stage 1).
bool madeby(int e, int x, int stage) { return pushedby[e].node == x && stageof(pushedby[e]) == stage; }

// After a move, where the next pass parts from this one, and the kept frames
// made stale by the move set right. A move removes the tree arc from a to
// the block's head (whose entry, `head`, begins the block: every entry from
// there on is a member) and adds one from a member j to bk, one of j's
// parents. Every entry before the head's is made again in the same way
// until
// - a would take the head: the pass goes on from a's frame as it entered
//   the head, which looks at a's next child;
// - bk passes j's place in its list of parents, where it now takes j: the
//   pass goes on from bk's frame as it made its first entry after that
//   place, but from the new arc on. Where bk made none after that place
//   and its subtree was done before the move, the pass enters bk again.
// A frame kept before the part made again can point at the removed arc (a's
// frame as it entered the child before the head, if that one came just
// before) or past the new one (bk's as it entered the parent just before
// it): such a cursor is set to the arc after the removed one, or to the new
// one. The stack (depth frames, a's on top) is the pass's at the move.
void resumeafter(int a, int removed, int after, int previous, int head, int bk, int depth) {
  resumeentry = head;
  resumeenter = false;
  resumecursor = -2;
  // a's frame as it entered the child before the head in its list.
  if (previous >= 0 && visitedsparse(previous) && entryof[previous] > entryof[a] && madeby(entryof[previous], a, 0) &&
      pushedby[entryof[previous]].cursor == removed)
    pushedby[entryof[previous]].cursor = after;
  if (bk < 0 || !visitedsparse(bk)) return;
  // The new arc in bk's list of parents and the arc before it.
  int added = firstparent[bk], before = -1;
  while (arcfrom[added] != shiftmember) {
    before = added;
    added = nextparent[added];
  }
  const int next = nextparent[added];
  if (before >= 0) {
    const int y = arcfrom[before];
    if (visitedsparse(y) && entryof[y] > entryof[bk] && madeby(entryof[y], bk, 1) && pushedby[entryof[y]].cursor == next)
      pushedby[entryof[y]].cursor = added;
  }
  for (int id = next; id >= 0; id = nextparent[id]) {
    const int x = arcfrom[id];
    if (visitedsparse(x) && entryof[x] > entryof[bk] && madeby(entryof[x], bk, 1)) {
      if (entryof[x] < resumeentry) {
        resumeentry = entryof[x];
        resumecursor = added;
      }
      return;
    }
  }
  // bk made no entry after j's place: still on the stack, it has not come
  // to it yet; otherwise it passed it and the pass enters bk again.
  for (int d = 0; d < depth; d++)
    if (stack[d].node == bk) return;
  resumeentry = entryof[bk];
  resumeenter = true;
  resumecursor = -2;
}

}  // namespace

double rsearchsparse(int root) {
  sizesearchsparse();
  restarted = false;
  passheld = false;
  int depth = 0;
  // The tables as plain pointers and the counts as locals, so that the loop
  // keeps them in registers across the stores it makes; written back before
  // the pass returns.
  int *entryat = entryof.data(), *order = entered.data();
  sparseframe *frames = stack.data();
  keptframe *kept = pushedby.data();
  double *keptvalue = pushedvalue.data();
  const double *values = keptsparse.data();
  const int *children = firstchild.data(), *parents = firstparent.data(), *head = arcto.data(), *tail = arcfrom.data();
  const int *nextc = nextchild.data(), *nextp = nextparent.data();
  // The pass's entries so far (nrentered is set as it returns).
  int count = 0, depthlevel = level;
  auto enter = [&](int a, int via) {
    depthlevel++;
    entryat[a] = count;
    order[count] = a;
    if (depth > 0) {
      kept[count] = keep(frames[depth - 1], count);
      keptvalue[count] = frames[depth - 1].value;
    }
    frames[depth++] = {values[a], a, 0, children[a], -1, count, via};
    count++;
  };
  // Where the pass before parts from this one; 0 (or no move before) is a
  // pass of its own from the root.
  int from = 0;
  if (sparseresume && resumeroot == root && level == 0)
    from = resumeentry;
  else
    cachevalid = false;
  sparseresume = false;
  if (from == 0) {
    enter(root, -1);
  } else {
    // The stack when the entry `from` was made: the frames that entered it,
    // each kept with the entry it made.
    int frameson = 0;
    for (int e = from; e > 0; e -= entryback(kept[e])) frameson++;
    depth = frameson;
    for (int e = from, d = frameson - 1; e > 0; e -= entryback(kept[e]), d--) {
      const keptframe &k = kept[e];
      frames[d] = {keptvalue[e], k.node, stageof(k), k.cursor, order[e], e - entryback(k), -1};
    }
    depthlevel = depth;
    count = from;
    if (resumeenter)
      enter(frames[depth - 1].waiting, -1);
    else if (resumecursor != -2)
      frames[depth - 1].cursor = resumecursor;
  }
  long long made = count - from;  // the entries this pass made, for sparsework
  auto entrynow = [&](int x) {
    const int e = entryat[x];
    return static_cast<unsigned>(e) < static_cast<unsigned>(count) && order[e] == x;
  };
  for (;;) {
    sparseframe &f = frames[depth - 1];
    int next = -1, via = -1;
    if (f.stage == 0) {
      int c = f.cursor;
      if (f.via >= 0)
        while (c == f.via) c = nextc[c];
      else
        while (c >= 0 && entrynow(head[c])) c = nextc[c];
      if (c >= 0) {
        next = head[c];
        via = c;
        f.cursor = nextc[c];
      } else {
        f.stage = 1;
        f.cursor = parents[f.node];
      }
    }
    if (next < 0 && f.stage == 1) {
      int c = f.cursor;
      if (f.via >= 0)
        while (c == f.via) c = nextp[c];
      else
        while (c >= 0 && entrynow(tail[c])) c = nextp[c];
      if (c >= 0) {
        next = tail[c];
        via = c;
        f.cursor = nextp[c];
      } else {
        f.cursor = -1;
      }
    }
    if (next >= 0) {
      f.waiting = next;
      const int k = cachevalid && copysubtrees ? cacheplace(next) : -1;
      if (k >= 0) {
        const int len = cachesize[k];
        const double w = cachedone[k];
        if (cachekept[k].node == f.node && stageof(cachekept[k]) == f.stage && !(k <= cachej && cachej < k + len) && k + len <= cacheend &&
            (f.stage == 1 || !(w < -tolerance))) {
          // The subtree's entries at this place, the cache's place t at
          // entry count + t - k: its tables' stretches copied as they are
          // (the frames keep where theirs lie as a distance back), and the
          // places of the activities last.
          const std::size_t entries = static_cast<std::size_t>(len);
          std::memcpy(order + count, cacheact + k, entries * sizeof(int));
          std::memcpy(donevalue.data() + count, cachedone + k, entries * sizeof(double));
          std::memcpy(subtreesize.data() + count, cachesize + k, entries * sizeof(int));
          kept[count] = keep(f, count);
          keptvalue[count] = f.value;
          if (len > 1) {
            std::memcpy(kept + count + 1, cachekept + k + 1, (entries - 1) * sizeof(keptframe));
            std::memcpy(keptvalue + count + 1, cachevalue + k + 1, (entries - 1) * sizeof(double));
          }
          for (int e = count; e < count + len; e++) entryat[order[e]] = e;
          count += len;
          made += len;
          f.value += w;
          continue;
        }
      }
      enter(next, via);
      made++;
      continue;
    }
    // The activity's subtree is done: its value goes to the one below it.
    const double w = f.value;
    const int entry = f.entry;
    donevalue[entry] = w;
    subtreesize[entry] = count - entry;
    depth--;
    if (depth == 0) {
      nrentered = count;
      level = depthlevel;
      sparsework.entered += made;
      return w;
    }
    sparseframe &p = frames[depth - 1];
    if (p.stage == 1 || !(w < -tolerance)) {
      p.value += w;
      depthlevel--;
      continue;
    }
    nrentered = count;
    level = depthlevel;
    sparsework.entered += made;
    const int a = p.node;
    const int child = p.waiting;
    // The tree arc a -> child that the move removes, the one after it in
    // a's list of children and the child before it.
    int removed = firstchild[a], previous = -1;
    while (arcto[removed] != child) {
      previous = arcto[removed];
      removed = nextchild[removed];
    }
    const int after = nextchild[removed];
    const std::uint64_t version = startsversion;
    const int bk = shiftsparse(a, child, &entered[entry], nrentered - entry);
    cachevalid = false;
    resumeafter(a, removed, after, previous, entry, bk, depth);
    if (bk >= 0) keepdropped(shiftmember, resumeentry, depth, startsversion == version ? -1 : entry);
    sparseresume = true;
    resumeroot = root;
    restarted = true;
    return restartnpv;
  }
}

std::uint64_t passdigest() {
  std::uint64_t h = 1469598103934665603ULL;
  auto mix = [&](std::uint64_t v) {
    for (int b = 0; b < 8; b++) {
      h ^= (v >> (8 * b)) & 0xff;
      h *= 1099511628211ULL;
    }
  };
  mix(static_cast<std::uint64_t>(nrentered));
  mix(static_cast<std::uint64_t>(level));
  const std::vector<int> &order = passheld ? enteredother : entered;
  const std::vector<keptframe> &pushed = passheld ? pushedother : pushedby;
  const std::vector<double> &values = passheld ? valueother : pushedvalue;
  for (int e = 0; e < nrentered; e++) {
    mix(static_cast<std::uint64_t>(order[e]));
    if (e == 0) continue;  // the root's entry has no frame that made it
    const keptframe &k = pushed[e];
    std::uint64_t bits;
    std::memcpy(&bits, &values[e], sizeof bits);
    mix(bits);
    for (int v : {k.node, k.cursor, k.back}) mix(static_cast<std::uint64_t>(v));
  }
  return h;
}

}  // namespace gpr
