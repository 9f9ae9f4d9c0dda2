// Tables sized per run: the bounds that follow from the capacity, instances
// beyond the default capacity of 1000 activities (rejected as too many at the
// default, solved once the tables are sized for them), and the fast forms
// against the reference forms at such sizes, where a bit-set row has more
// than 32 words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bignet.h"
#include "gpr.h"
#include "sparse.h"
#include "platform.h"
#include "quiet.h"
#include "testutil.h"

using gprtest::bignetwork;
using gprtest::readtext;

using gprtest::loadstate;
using gprtest::samebits;
using gprtest::savestate;
using gprtest::SearchState;

namespace {

// Sizes the tables for one test; the default capacity again at its end.
class Capacity {
 public:
  explicit Capacity(int capacity) { ok_ = gpr::allocatetables(capacity); }
  ~Capacity() { gpr::allocatetables(gpr::defaultmaxact); }
  Capacity(const Capacity &) = delete;
  Capacity &operator=(const Capacity &) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};


TEST(Capacity, BoundsFollowTheCapacity) {
  struct Case {
    int capacity, maxtime, maxsucc, maxbin;
    long long relations;
  };
  const Case cases[] = {
      {2, 100000, 1000, 2, 1002000},       {1000, 100000, 1000, 33, 1002000},
      {1002, 100000, 1002, 33, 1002000},   {1790, 100000, 1790, 57, 1002000},
      {1791, 99975, 1791, 57, 1002000},    {2000, 89523, 2000, 64, 1002000},
      {5000, 35798, 5000, 158, 1002000},   {10018, 17865, 10018, 315, 1002000},
      {10019, 17863, 10019, 315, 1002100}, {32767, 5461, 32767, 1025, 3276900},
      {100000, 1789, 100000, 0, 10000200}, {1000000, 178, 1000000, 0, 100000200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity));
    EXPECT_EQ(gpr::relationbound(c.capacity), c.relations);
    // Only the bounds are looked at: sizing the tables for 5000 here would
    // write 300 MB for nothing, so the larger ones go by timebound alone.
    EXPECT_EQ(gpr::timebound(c.capacity), c.maxtime);
    EXPECT_LT(static_cast<long long>(c.capacity - 1) * 3 * c.maxtime, gpr::maxpath);
    if (c.capacity > 2000) continue;
    Capacity sized(c.capacity);
    ASSERT_TRUE(sized.ok());
    EXPECT_EQ(gpr::maxact, c.capacity);
    EXPECT_EQ(gpr::maxtime, c.maxtime);
    EXPECT_EQ(gpr::maxsucc, c.maxsucc);
    EXPECT_EQ(gpr::maxbin, c.maxbin);
    EXPECT_EQ(gpr::maxrelations, c.relations);
    EXPECT_EQ(gpr::rowwords, c.maxbin + 1);
    // Rows of the square tables start on 64-byte boundaries.
    for (int i : {0, 1, c.capacity})
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(gpr::lp[i]) % 64, 0u) << "row " << i;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(gpr::dist[c.capacity]) % 64, 0u);
  }
  EXPECT_EQ(gpr::maxact, gpr::defaultmaxact);
  EXPECT_EQ(gpr::maxtime, 100000);
}

// Above the dense forms' capacity the dense tables keep theirs: a run of
// 3000 activities has them for 2500, and its instances above 2500 are
// read into the arc lists alone, one of 2500 into dist as well.
TEST(Capacity, DenseTablesEndAtTheirCapacity) {
  {
    Capacity sized(3000);
    ASSERT_TRUE(sized.ok());
    EXPECT_EQ(gpr::maxact, 3000);
    EXPECT_EQ(gpr::densemaxact, gpr::densecapacity);
    EXPECT_EQ(gpr::maxbin, (gpr::densecapacity + 31) / 32 + 1);
    for (int n : {2500, 2501}) {
      SCOPED_TRACE(std::to_string(n) + " activities");
      gprtest::ReadResult r = gprtest::readtext(gprtest::chaintext(n), 50, 10);
      ASSERT_EQ(r.status, 1) << r.info;
      EXPECT_EQ(gpr::foldintodist, n <= gpr::densecapacity);
      EXPECT_EQ(gpr::foldintoarcs, n > gpr::densecapacity);
    }
  }
  EXPECT_EQ(gpr::densemaxact, gpr::defaultmaxact);
}

TEST(Capacity, RefusesCapacitiesOutOfRange) {
  for (int capacity : {-5, 0, 1, gpr::maxcapacity + 1, 2147483647}) {
    EXPECT_FALSE(gpr::allocatetables(capacity)) << capacity;
    EXPECT_EQ(gpr::maxact, gpr::defaultmaxact) << capacity;
  }
}

// The duration and lag bound of a larger capacity reaches the reader.
TEST(Capacity, ReaderTakesTheCapacitysTimeBound) {
  const std::string lag = gprtest::instancetext({0, 1, 0}, {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 89524}});
  const std::string duration = gprtest::instancetext({0, 89524, 0}, {{0, 1, 1, 1, 0}, {1, 2, 1, 1, 0}});
  EXPECT_EQ(readtext(lag).status, 1);
  EXPECT_EQ(readtext(duration).status, 1);
  Capacity sized(2000);
  ASSERT_TRUE(sized.ok());
  gprtest::ReadResult r = readtext(lag);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("invalid problem data: record 2: lag 89524 outside -89523..89523"), std::string::npos)
      << r.output;
  r = readtext(duration);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("record 2: duration 89524 outside -89523..89523"), std::string::npos) << r.output;
}

// The successor lists of an instance share one array of the run's relation
// bound: above 1000 activities an instance may list up to the bound in all,
// however it spreads them, and one relation more is invalid data. The lists
// read back in place, the last one right at the end of the array.
TEST(Capacity, RelationsUpToTheBound) {
  constexpr int n = 1100, full = 1002, wide = 1000;
  Capacity sized(n);
  ASSERT_TRUE(sized.ok());
  ASSERT_EQ(gpr::maxrelations, static_cast<long long>(full) * wide);
  struct Case {
    int last;  // successors of the record after the full ones
    const char *reason;  // empty: the instance is read
  };
  const Case cases[] = {
      {0, ""},
      {1, "record 1003: successor count 1 beyond the 1002000 relations the capacity holds"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.last);
    std::string text = std::to_string(n) + " 0\n";
    for (int i = 0; i < n; i++) {
      const int count = i < full ? wide : i == full ? c.last : 0;
      text += "0 " + std::to_string(count);
      for (int k = 0; k < count; k++) text += " " + std::to_string((i + k) % n + 1) + " 1 1 0";
      text += '\n';
    }
    gprtest::ReadResult r = readtext(text);
    if (*c.reason) {
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
      continue;
    }
    ASSERT_EQ(r.status, 1) << r.output;
    for (int i : {0, 1, full - 1}) {
      ASSERT_EQ(gpr::nrsucc[i], wide) << i;
      for (int k : {0, 1, wide - 1}) EXPECT_EQ(gpr::succ[i][k], (i + k) % n) << i << " " << k;
    }
    EXPECT_EQ(gpr::succ[full - 1] + wide, gpr::succpool + gpr::maxrelations);
    EXPECT_EQ(gpr::nrsucc[full], 0);
  }
}

TEST(Capacity, InstanceBeyondTheDefaultNeedsTheCapacity) {
  const std::string text = bignetwork(1002, 2.0, 11);
  {
    gprtest::ReadResult r = readtext(text, 50, 10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "\n    1    too many activities");
  }
  Capacity sized(1002);
  ASSERT_TRUE(sized.ok());
  Quiet quiet;
  gprtest::ReadResult r = readtext(text, 50, 10);
  ASSERT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(gpr::nract, 1002);
  const std::string out = gprtest::solveread(0.01);
  int number = 0, passes = 0;
  double value = 0.0, seconds = 0.0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %lf %lf", &number, &passes, &value, &seconds), 4) << out;
  EXPECT_EQ(number, 1);
  EXPECT_GE(passes, 1);
  // The schedule found meets every constraint and the deadline.
  for (int i = 0; i < 1002; i++) {
    EXPECT_GE(gpr::lp[0][i], 0);
    for (int j = 0; j < 1002; j++) {
      if (i == j || gpr::dist[i][j] == gpr::nolag) continue;
      ASSERT_GE(gpr::lp[0][j] - gpr::lp[0][i], gpr::dist[i][j]) << i << "->" << j;
    }
  }
  EXPECT_LE(gpr::lp[0][1001], gpr::deadline);
}

// An instance read into tables of a smaller capacity than the last one's:
// the reader clears only what the new tables hold (the last instance's
// square would lie beyond them), and the instance reads as into fresh ones.
TEST(Capacity, SmallerTablesAfterALargerInstance) {
  const std::string large = bignetwork(2500, 2.0, 12), small = bignetwork(300, 2.0, 13);
  gprtest::ReadResult fresh = readtext(small, 50, 10);
  ASSERT_EQ(fresh.status, 1);
  const std::vector<int> es(gpr::es, gpr::es + 300);
  {
    Capacity sized(2500);
    ASSERT_TRUE(sized.ok());
    ASSERT_EQ(readtext(large, 50, 10).status, 1);
  }
  gprtest::ReadResult again = readtext(small, 50, 10);
  ASSERT_EQ(again.status, 1);
  EXPECT_EQ(again.info, fresh.info);
  EXPECT_EQ(std::vector<int>(gpr::es, gpr::es + 300), es);
}

// Everything one form computes on the instance text: the reader's outcome
// and the solve, with the closed matrix that the solve leaves (the search
// changes row 0 only).
struct Outcome {
  int status = 0;
  std::string readout, info;
  std::string solveout;  // the result line without its time
  std::vector<int> closed;
  int nrpass = 0;
  double npv = 0.0;
  std::vector<int> row0;
};

// The result line up to its last field, the solve time, whose width varies.
std::string withouttime(const std::string &line) {
  std::string s = line.substr(0, line.find_last_of(' '));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

Outcome runform(bool ref, const std::string &text, int pctneg, double rate) {
  Quiet quiet;
  Outcome o;
  gpr::refforms = ref;
  gprtest::ReadResult r = readtext(text, pctneg, 10);
  o.status = r.status;
  o.readout = r.output;
  o.info = r.info;
  if (o.status == 1) {
    const int n = gpr::nract;
    o.solveout = withouttime(gprtest::solveread(rate));
    if (o.solveout.find("infeas.") == std::string::npos) {
      for (int i = 1; i < n; i++) o.closed.insert(o.closed.end(), gpr::lp[i], gpr::lp[i] + n);
      o.nrpass = gpr::nrpass;
      o.npv = gpr::npv;
      o.row0.assign(gpr::lp[0], gpr::lp[0] + n);
    }
  }
  gpr::refforms = false;
  return o;
}

// 1030 activities: rows of 33 words, more than a 32-bit mask of words
// covers. The reference closure makes this the slow test here.
TEST(Capacity, FastFormsAgreeWithReferenceAbove1000) {
  const int n = 1030;
  Capacity sized(n);
  ASSERT_TRUE(sized.ok());
  struct Case {
    unsigned seed;
    bool contradiction;
    int pctneg;
  };
  for (const Case &c : {Case{5, false, 40}, Case{6, true, 50}}) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const std::string text = bignetwork(n, 2.0, c.seed, c.contradiction);
    Outcome ref = runform(true, text, c.pctneg, 0.01);
    Outcome fast = runform(false, text, c.pctneg, 0.01);
    ASSERT_EQ(ref.status, 1) << ref.readout;
    ASSERT_EQ(ref.readout, fast.readout);
    ASSERT_EQ(ref.info, fast.info);
    EXPECT_EQ(ref.solveout, fast.solveout);
    EXPECT_EQ(ref.solveout.find("infeas.") != std::string::npos, c.contradiction) << ref.solveout;
    if (c.contradiction) continue;
    EXPECT_EQ(ref.closed, fast.closed);
    EXPECT_GT(ref.nrpass, 1);
    EXPECT_EQ(ref.nrpass, fast.nrpass);
    EXPECT_EQ(ref.row0, fast.row0);
    EXPECT_TRUE(samebits(ref.npv, fast.npv)) << ref.npv << " / " << fast.npv;
  }
}

// Reads a generated feasible network of n activities (two minimal lags per
// real activity), at rate 0.01, and makes its closure and initial tree: the
// state both searches start from.
void closedandtree(int n, unsigned seed, int pctneg) {
  Quiet quiet;
  ASSERT_EQ(readtext(bignetwork(n, 2.0, seed), pctneg, 10).status, 1);
  gpr::rate = 0.01;
  gpr::initsearch();
  ASSERT_EQ(gpr::closure(), 1);
  gpr::buildtree();
}

// All passes of the search in one form from the closure and tree in the tables.
struct Searched {
  int nrpass = 0;
  double npv = 0.0;
  std::vector<int> row0;
  std::vector<std::uint32_t> tree;
};

Searched searchwith(bool ref, int n) {
  Searched s;
  gpr::refforms = ref;
  gpr::level = 0;
  for (;;) {
    gpr::emptyrow(gpr::visited, gpr::nrbin);
    s.nrpass++;
    s.npv = gpr::rsearch(0);
    if (!gpr::restarted) break;
    gpr::level = 0;
  }
  gpr::refforms = false;
  s.row0.assign(gpr::lp[0], gpr::lp[0] + n);
  s.tree.assign(&gpr::tree[0][0], &gpr::tree[n][0]);
  return s;
}

// 2100 activities: rows of 66 words, more than one 64-bit mask word covers.
// The closure (the fast form, shown equal above) is made once; both searches
// start from it.
TEST(Capacity, SearchFormsAgreeOnWideRows) {
  const int n = 2100;
  Capacity sized(n);
  ASSERT_TRUE(sized.ok());
  ASSERT_NO_FATAL_FAILURE(closedandtree(n, 8, 10));
  const SearchState start = savestate(n);
  Searched ref = searchwith(true, n);
  loadstate(start);
  Searched fast = searchwith(false, n);
  EXPECT_GT(ref.nrpass, 1);
  EXPECT_EQ(ref.nrpass, fast.nrpass);
  EXPECT_TRUE(samebits(ref.npv, fast.npv)) << ref.npv << " / " << fast.npv;
  EXPECT_EQ(ref.row0, fast.row0);
  EXPECT_EQ(ref.tree, fast.tree);
}

// 2100 activities pass by pass: rows of 66 words, whose words in use the fast
// search keeps in two 64-bit mask words. Each pass runs in both forms from
// the same state, which must be the same after it: value bits, start times,
// tree and transpose, subtree rows, visited set and level.
TEST(Capacity, SearchFormsAgreePassByPassOnWideRows) {
  const int n = 2100;
  Capacity sized(n);
  ASSERT_TRUE(sized.ok());
  ASSERT_NO_FATAL_FAILURE(closedandtree(n, 9, 30));
  Quiet quiet;
  gpr::level = 0;
  int passes = 0;
  for (;;) {
    passes++;
    SearchState before = savestate(n);
    gpr::refforms = true;
    gpr::emptyrow(gpr::visited, gpr::nrbin);
    gpr::npv = gpr::rsearch(0);
    SearchState ref = savestate(n);
    loadstate(before);
    gpr::refforms = false;
    gpr::emptyrow(gpr::visited, gpr::nrbin);
    gpr::npv = gpr::rsearch(0);
    SearchState fast = savestate(n);
    ASSERT_TRUE(ref == fast) << "pass " << passes << ": value " << ref.value << " / " << fast.value << ", level "
                             << ref.level << " / " << fast.level;
    if (!ref.restarted) break;
    gpr::level = 0;
    ASSERT_LT(passes, 100000);
  }
  EXPECT_GT(passes, 1);
}

}  // namespace
