// The global tables of the program: the network of the current instance, the
// search tables, the run's settings and state, and the run statistics. Every
// instance overwrites them; the routines work on them directly.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include <sys/mman.h>

#include "gpr.h"
#include "sparse.h"

namespace gpr {

std::uint32_t bitmask[32] = {
    1u << 0,  1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,  1u << 7,
    1u << 8,  1u << 9,  1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15,
    1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22, 1u << 23,
    1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30, 1u << 31};

int maxact;
int densemaxact;
int maxsucc;
long long maxrelations;
int maxbin;
int rowwords;
int maxtime;

int nract;
int *dur;
int *cf;
int *nrsucc;
activity **succ;
activity *succpool;
int **dist;
int *es;
int deadline;
std::uint64_t *relationkept;

int firstprob, lastprob, pctneg, dlextra;
double rate;
int probnr;
double startclock;
std::string instpath;
FILE *instfile;
int nrres;
char badreason[128];

float cputime;
float sumtime;
double sumsq;
int nrsolved;
float mean;
double stddev;

bool refforms = false;

bool commandform;
std::string instdir;
std::string namepattern;
std::vector<std::string> instfiles;
std::string outdir;
std::string csvpath;
std::string schedpath;
int maxactivities = defaultmaxact;
int outcome;
problemtext ptext;
int jobs = 1;
double timelimit = 0.0;
bool quiet = false;
int shardindex = 1, shardcount = 1;
bool shardrun = false;

int **lp;
std::uint32_t **tree;
std::uint32_t **treeparents;
std::uint32_t **subtree;
std::uint32_t *visited;
int level;
int nrbin;
int nrpass;
double tolerance = defaulttolerance;
long long closureruns = 0;
double npv;
bool restarted;
int nrsweeps;

int *esarcs;
int *esqueue;
bool *esqueued;
int *shiftoutside;

// ---------------------------------------------------------------- allocation

namespace {

// Every table of the run lives in one block, each table starting on a 64-byte
// boundary; the row-pointer arrays of the square tables and of the bit-set
// rows live in a second one. Both start as zeros and leave fresh
// pages unwritten until the run writes them.
constexpr std::size_t alignment = 64;
void *tableblock;    // the mapping of the tables
void *pointerblock;  // the same for the row pointers
std::size_t tablebytes;  // the tables' part of tableblock, from its first aligned byte
// The bytes of the two square tables, which come first in the block: above
// the dense tables' capacity they are left for the first instance that fits
// them to write (see touchtables).
std::size_t squarepart;
int allocated;       // capacity of the tables now allocated; 0 before the first

// The tables' block is mapped on its own and marked for huge pages where the
// system offers them: writing it once at start-up then takes a few hundred
// page faults instead of thousands, the main cost of a short run's start.
void *mapblock(std::size_t bytes) {
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void unmapblock(void *p, std::size_t bytes) {
  if (p) munmap(p, bytes);
}

std::size_t aligned(std::size_t bytes) { return (bytes + alignment - 1) / alignment * alignment; }

// Carves the tables for `capacity` activities out of fresh blocks; false when
// the memory is not there (the tables are then left as they were).
bool carve(int capacity) {
  const std::size_t rows = static_cast<std::size_t>(capacity) + 2;
  const int succwidth = capacity > defaultmaxact ? capacity : defaultmaxact;
  // The dense forms' tables hold up to densecapacity activities.
  const int dense = capacity < densecapacity ? capacity : densecapacity;
  const std::size_t denserows = static_cast<std::size_t>(dense) + 2;
  // Entries of a row of dist and lp: densemaxact + 1, padded to 16 (64 bytes).
  const std::size_t stride = (static_cast<std::size_t>(dense) + 1 + 15) / 16 * 16;
  const int bin = (dense + 31) / 32 + 1;
  const int words = bin + 1;

  const std::size_t squarebytes = aligned(denserows * stride * sizeof(int));
  const std::size_t succbytes = aligned(static_cast<std::size_t>(relationbound(capacity)) * sizeof(activity));
  const std::size_t bitbytes = aligned(denserows * static_cast<std::size_t>(words) * sizeof(std::uint32_t));
  const std::size_t intbytes = aligned(rows * sizeof(int));
  const std::size_t total = 2 * squarebytes + succbytes + 3 * bitbytes +
                            aligned(static_cast<std::size_t>(words) * sizeof(std::uint32_t)) + 7 * intbytes +
                            aligned(rows * sizeof(bool)) + aligned(searchtablebytes(denserows, words)) +
                            aligned(relationroom * sizeof(std::uint64_t));
  const std::size_t pointers =
      2 * denserows * sizeof(int *) + rows * sizeof(activity *) + 3 * denserows * sizeof(std::uint32_t *);

  void *block = mapblock(total + alignment);
  void *pointerspace = block ? std::calloc(pointers, 1) : nullptr;
  if (!block || !pointerspace) {
    unmapblock(block, total + alignment);
    return false;
  }
  unmapblock(tableblock, tablebytes + alignment);
  std::free(pointerblock);
  tableblock = block;
  pointerblock = pointerspace;
  tablebytes = total;
  squarepart = 2 * squarebytes;

  char *at = static_cast<char *>(block) + (alignment - reinterpret_cast<std::uintptr_t>(block) % alignment);
  auto take = [&at](std::size_t bytes) {
    char *p = at;
    at += bytes;
    return p;
  };
  // A table of rows of `width` entries in `bytes` of the block, with its row
  // pointers in the pointer block.
  char *pointerat = static_cast<char *>(pointerspace);
  auto rowtable = [&](auto **&table, std::size_t bytes, std::size_t width) {
    using T = std::remove_reference_t<decltype(**table)>;
    T *base = reinterpret_cast<T *>(take(bytes));
    table = reinterpret_cast<T **>(pointerat);
    pointerat += denserows * sizeof(T *);
    for (std::size_t i = 0; i < denserows; i++) table[i] = base + i * width;
  };
  rowtable(dist, squarebytes, stride);
  rowtable(lp, squarebytes, stride);
  // The successor lists: one array, every row pointer at its start until a
  // reader places the lists.
  succpool = reinterpret_cast<activity *>(take(succbytes));
  succ = reinterpret_cast<activity **>(pointerat);
  pointerat += rows * sizeof(activity *);
  for (std::size_t i = 0; i < rows; i++) succ[i] = succpool;
  for (std::uint32_t ***bits : {&tree, &treeparents, &subtree}) rowtable(*bits, bitbytes, static_cast<std::size_t>(words));
  visited = reinterpret_cast<std::uint32_t *>(take(aligned(static_cast<std::size_t>(words) * sizeof(std::uint32_t))));
  for (int **row : {&dur, &cf, &nrsucc, &es, &esarcs, &esqueue, &shiftoutside})
    *row = reinterpret_cast<int *>(take(intbytes));
  esqueued = reinterpret_cast<bool *>(take(aligned(rows * sizeof(bool))));
  relationkept = reinterpret_cast<std::uint64_t *>(take(aligned(relationroom * sizeof(std::uint64_t))));
  placesearchtables(take(aligned(searchtablebytes(denserows, words))), denserows, words);

  allocated = capacity;
  maxact = capacity;
  densemaxact = dense;
  maxsucc = succwidth;
  maxrelations = relationbound(capacity);
  maxbin = bin;
  rowwords = words;
  maxtime = timebound(capacity);
  return true;
}

// The arithmetic bounds of gpr.h for a capacity: every path fits below
// maxpath, and a path through a nolag cell stays below every real one.
bool boundshold(int capacity) {
  const long long time = timebound(capacity);
  return time >= 1 && static_cast<long long>(capacity - 1) * 3 * time < maxpath &&
         static_cast<long long>(nolag) + static_cast<long long>(capacity - 2) * 3 * time < -time - maxpath;
}

// The default capacity, allocated but unwritten, so that the routines work
// before the run sizes the tables (the tests and benchmarks use them so).
const bool defaultcarved = carve(defaultmaxact);

}  // namespace

bool allocatetables(int capacity, bool touch) {
  if (capacity < 2 || capacity > maxcapacity || !boundshold(capacity)) return false;
  if (capacity != allocated && !carve(capacity)) return false;
  sizesparsetables(capacity);
  if (touch) touchtables();
  (void)defaultcarved;
  return true;
}

void touchtables() {
  // Writing every byte once commits the whole footprint now. Where the
  // system can, it does so in two calls instead of a fault and a write per
  // page: it drops the block's pages (they read as zeros again) and then
  // commits fresh zeroed ones. Above the dense tables' capacity the two
  // square tables (50 MB at 2500 activities) are left out: an instance
  // there needs the arc lists alone, and one that fits the square tables
  // writes the part it uses as it is read.
  char *first = static_cast<char *>(tableblock);
  std::size_t bytes = tablebytes + alignment;
  if (maxact > densecapacity) {
    const std::size_t page = 4096;
    const std::size_t skip = (alignment + squarepart) / page * page;
    first += skip;
    bytes -= skip;
  }
#if defined(MADV_POPULATE_WRITE) && defined(MADV_DONTNEED)
  if (madvise(first, bytes, MADV_DONTNEED) == 0 && madvise(first, bytes, MADV_POPULATE_WRITE) == 0) {
    resetfastsearch();
    return;
  }
#endif
  std::memset(first, 0, bytes);
  resetfastsearch();
}

}  // namespace gpr
