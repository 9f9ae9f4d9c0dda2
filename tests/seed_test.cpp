// Cash-flow seeds: the seeding that another program must be able to repeat,
// and the runs it shapes. A seeded run gives every problem cash flows of its
// own, repeats them under the same seed, records the seed in info.out, the
// results table and the shard manifest, and replays through --cashflows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

namespace {

// The generator's start for (seed, problem), worked out by hand from the
// documented formula; the first row is the unseeded start.
TEST(CashFlowSeed, StartStates) {
  struct Case {
    std::uint32_t seed;
    int problem;
    std::uint32_t state;
  };
  const Case cases[] = {
      {0, 0, 0u},          {0, 1, 1364076727u}, {1, 1, 2726825882u},
      {7, 1, 2520902017u}, {7, 2, 879019654u},  {4294967295u, 12, 760669876u},
  };
  for (const Case &c : cases) EXPECT_EQ(gpr::cfseedstate(c.seed, c.problem), c.state) << c.seed << " " << c.problem;
}

TEST(CashFlowSeed, SeedValues) {
  struct Case {
    const char *text;
    bool ok;
    std::uint32_t value;
  };
  const Case cases[] = {{"0", true, 0},       {"4294967295", true, 4294967295u}, {"+12", true, 12},
                        {"-1", false, 0},     {"4294967296", false, 0},          {"", false, 0},
                        {"7x", false, 0},     {" 7", false, 0},                  {"99999999999999999999", false, 0}};
  for (const Case &c : cases) {
    std::uint32_t v = 1;
    const char *why = gpr::checkseed(c.text, &v);
    EXPECT_EQ(why == nullptr, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// The item list of problem k in an info.out.
std::string itemsof(const std::string &info, int k) {
  char head[16];
  std::snprintf(head, sizeof head, "\n%4d : ", k);
  std::size_t at = info.find(head);
  if (at == std::string::npos) return "";
  at += std::string(head).size();
  return info.substr(at, info.find('\n', at) - at);
}

class SeededRun : public ::testing::Test {
 protected:
  // The same instance named twice: problems 1 and 2 differ only in their number.
  std::vector<std::string> batch(const std::string &out) const {
    return {"--negative", "50", "--offset", "5", "--rate", "0.01", "--out", out, sample, sample};
  }
  int run(const std::vector<std::string> &args) { return gprtest::runargs(GPRNPV_BIN, dir.path(), args); }
  std::string read(const std::string &name) const { return gprtest::readfile(dir.file(name)); }
  gprtest::ScratchDir dir;
  const std::string sample = std::string(GPR_SOURCE_DIR) + "/examples/instances/D1.gpr";
};

TEST_F(SeededRun, ProblemsDifferRunsRepeat) {
  ASSERT_EQ(run(batch("plain")), 0);
  ASSERT_EQ(run(gprtest::concat(batch("a"), {"--seed", "7", "--csv", "a.csv"})), 0);
  ASSERT_EQ(run(gprtest::concat(batch("b"), {"--seed", "7"})), 0);
  ASSERT_EQ(run(gprtest::concat(batch("c"), {"--seed", "8"})), 0);
  const std::string plain = read("plain/info.out"), a = read("a/info.out");
  // Unseeded, the two problems share their cash flows; seeded, each has its own.
  EXPECT_EQ(itemsof(plain, 1), itemsof(plain, 2));
  EXPECT_NE(itemsof(a, 1), itemsof(a, 2));
  EXPECT_NE(itemsof(a, 1), itemsof(plain, 1));
  // Problem 1 under seed 7 starts from 2520902017: activities 1 to 3 draw 249, 488, -391.
  EXPECT_EQ(itemsof(a, 1).rfind("(0/0) (1/249) (2/488) (3/-391) ", 0), 0u) << itemsof(a, 1);
  EXPECT_EQ(read("b/info.out"), a);
  EXPECT_EQ(gprtest::masktimes(read("b/output.txt")), gprtest::masktimes(read("a/output.txt")));
  EXPECT_NE(itemsof(read("c/info.out"), 1), itemsof(a, 1));
  // The seed's header line stands after the interest line; without a seed there is none.
  EXPECT_NE(a.find("interest : 0.010000 \nCash-flow seed : 7 \n\ninformation"), std::string::npos) << a;
  EXPECT_EQ(plain.find("seed"), std::string::npos);
  const std::string csv = read("a/a.csv");  // a relative table lies in the --out folder
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "problem,file,status,activities,relations,critical_path,deadline,passes,npv,cpu_seconds,"
            "negative_pct,deadline_offset,rate,reason,seed,tolerance");
  EXPECT_NE(csv.find(",50,5,0.01,,7,1e-05\n"), std::string::npos) << csv;
}

TEST_F(SeededRun, ReplayThroughTheCashFlowFile) {
  ASSERT_EQ(run(gprtest::concat(batch("a"), {"--seed", "4294967295"})), 0);
  ASSERT_EQ(run({"--cashflows", "a/info.out", "--offset", "5", "--rate", "0.01", "--out", "r", sample, sample}), 0);
  EXPECT_EQ(gprtest::masktimes(read("r/output.txt")), gprtest::masktimes(read("a/output.txt")));
  EXPECT_EQ(itemsof(read("r/info.out"), 2), itemsof(read("a/info.out"), 2));
}

TEST_F(SeededRun, RecordedInTheManifest) {
  ASSERT_EQ(run(gprtest::concat(batch("s"), {"--seed", "3", "--shard", "1/1"})), 0);
  EXPECT_NE(read("s/shard-manifest.txt").find("\nsetting seed 3\n"), std::string::npos);
}

TEST_F(SeededRun, Refusals) {
  const std::vector<std::vector<std::string>> refused = {
      {"--seed", "-1"},
      {"--seed", "4294967296"},
      {"--seed", "1", "--cashflows", "x"},
  };
  for (const auto &extra : refused) EXPECT_EQ(run(gprtest::concat(batch("x"), extra)), 2) << extra[1];
}

}  // namespace
