// The sparse forms of the solver: the closure, the initial tree, the shift
// step and the search passes on adjacency lists of the network's arcs, with
// no table of n x n entries or bits. They give the dense forms' results
// exactly, pass by pass: the earliest starts are longest paths over the arcs,
// the closure's test s(i) + lp[i][j] = s(j) of the initial tree holds exactly
// when j is reachable from i over tight arcs, and a slack s(k) - s(j) -
// lp[j][k] of the shift step is the shortest path from j to k with the arc
// slacks as weights.
#ifndef GPR_SPARSE_H
#define GPR_SPARSE_H

#include <cstdint>
#include <utility>
#include <vector>

#include "gpr.h"

namespace gpr {

// One arc of the network: its other end and its length (the folded lag).
struct sparsearc {
  int to, len;
};

// The arcs of the current instance (sparsenet.cpp), each ordered pair once:
// out of activity i the arcs outarcs[outstart[i] .. outstart[i + 1]), by
// ascending head; into activity j the arcs inarcs[instart[j] ..
// instart[j + 1]), whose `to` is the tail, by ascending tail. They are the
// relations as the reader folded them into dist (both directions of every
// listed pair), the arcs from the start dummy and into the end dummy, and
// the deadline arc.
extern std::vector<int> outstart, instart;
extern std::vector<sparsearc> outarcs, inarcs;
void buildarcs();
long long countarcs();  // the arcs of the relations and dummies, repeats counted
// How the reader folds the current instance's relations (beginfold sets
// them): into dist (foldintodist) where the instance fits the dense tables,
// and into the arc lists (foldintoarcs) where it does not, or where
// alsofoldintoarcs asks for both (the tests that compare the two). The arcs
// are staged, one per relation, in outarcs with their tails in stagedfrom;
// finisharcs keeps the largest arc of every ordered pair (in inarcs, by
// tail, with instart) and gives every successor slot of succpool its
// length in slotlen, as dist would hold it; placedummyarcs then forms the
// lists with the dummies' arcs and the deadline arc (a second call, for
// another deadline of the same read, changes the deadline arc alone).
// positiveself: a self-relation above 0 or a positive cycle among the
// listed pairs, which makes the instance infeasible.
extern bool foldintodist, foldintoarcs, alsofoldintoarcs;
extern std::vector<int> stagedfrom, slotlen;
extern long long nrstaged;
extern bool positiveself;
void beginarcs();  // empties the staged arcs for a new instance
void finisharcs();
void placedummyarcs();
// Whether an activity must start after itself: dist's diagonal, or positiveself.
bool positiveselfrelation();

// Start times of the sparse search (its row 0 of lp) and the latest starts
// (-lp[i][0]); both n entries.
extern std::vector<int> sstart, slate;

// The tree of the sparse search: n - 1 arcs in a pool, each on the sorted
// list of its tail's children and of its head's parents (-1 ends a list).
extern std::vector<int> arcfrom, arcto, nextchild, nextparent, firstchild, firstparent;
extern std::vector<int> freearcs;  // the pool's unused arcs
void cleartreesparse();
void addarcsparse(int i, int j);
void removearcsparse(int i, int j);

// The sparse closure: longest paths from the start dummy over the arcs into
// sstart (the earliest starts), with a positive cycle reported infeasible
// like the dense closure does (returns 0 after infeasible()); then the latest
// starts over the reversed arcs into slate. 1 for a feasible network.
int closuresparse();
// The initial tree at the start times sstart, as buildtree forms it.
void buildtreesparse();
// Marks every arc of slack 0 at sstart, in outarcs' order (arctight) and in
// inarcs' (inarctight); the search keeps the marks as it moves the start
// times, from the initial tree on.
void marktightarcs();
bool arctight(int x);
bool inarctight(int y);
// The heads of the tight arcs out of a as the searches over tight arcs take
// them, in ascending order (for the tests).
std::vector<int> tightheadsof(int a);
// Moves the block as shiftref does: its members are the last pass's
// entries from the block's head on (members = &entered[head], nrmembers of
// them), which is how the step tells a member from an outsider.
// Returns the new arc's end outside the block, or -1 where it added none.
int shiftsparse(int a, int child, const int *members, int nrmembers);
extern int shiftmember;  // the member the last shiftsparse's new arc leaves
// One search pass from activity a, as rsearchref makes it. A pass that
// follows a move (the solve's next pass, level 0, from the same root) takes
// the one before up where they part; anything else that changes the search's
// tables ends that with sparseresume = false.
double rsearchsparse(int a);
extern bool sparseresume;
// The activities the last sparse pass entered, in order: entered[0 ..
// nrentered), entryof[x] the place of x; visitedsparse(x) whether x is among them.
extern std::vector<int> entered, entryof;
extern int nrentered;
bool visitedsparse(int x);
// Whether a pass copies the subtrees of the last moved block that it enters
// as they were (true; false makes every entry again, for the tests that
// compare the two), and a digest of the order of entry and the frames kept
// with it, after a pass.
extern bool copysubtrees;
std::uint64_t passdigest();
// Node value at the sparse start times, the same bits as nodevalue; and the
// values kept for the search, formed again for every activity a move shifts.
double nodevaluesparse(int x);
extern std::vector<double> keptsparse;
void keepvaluessparse();
// The search of a sparse solve from the closure solvebegin ran into sstart
// and slate, as solvefinish takes it for the sparse forms.
void solvesparsefinish();
// Shift steps that found an arc slack below zero (the search's start times
// violating an arc), and then searched by label correction instead. A
// feasible search never gets there; the tests check that it does not.
extern long long negativeslacks;
// Whether the sparse search's start times meet every arc: set by the initial
// tree (at the earliest starts), cleared by a move that breaks an arc.
extern bool startsmeetarcs;
// Raised by every change of the sparse search's start times (the initial
// tree, a move that shifts its block), for what the shift step keeps while
// they stay.
extern std::uint64_t startsversion;

// The work of the sparse search, for the benchmarks (bench/gprpasses):
// activities the passes entered, members the moves shifted, and activities
// the shift steps' searches labelled. Only counted, never reset by a solve.
struct sparsecounts {
  long long entered, moved, searched;
};
extern sparsecounts sparsework;

// Sizes the tables of the sparse forms for `capacity` activities
// (allocatetables calls it): the per-activity ones, and above the dense
// tables' capacity the arc lists and staging tables for every relation the
// capacity admits and the dummies' arcs; within it those grow to what the
// largest sparse solve needs.
void sizesparsetables(int capacity);

}  // namespace gpr

#endif
