// Cash flows from a file in info.out's layout: a run replayed with its own
// info.out gives the same results whatever the percentage, and files or
// problems that do not fit are refused with a reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <cmath>

#include "gpr.h"
#include "platform.h"
#include "testutil.h"

namespace {

struct Batch {
  std::string output, info;
};

// The problems first..last of the folder, handled as the batch handles them,
// with info.out's header as the batch writes it.
Batch runproblems(const gprtest::ScratchDir &dir, int first, int last, int pctneg) {
  gpr::pctneg = pctneg;
  gpr::dlextra = 5;
  gpr::rate = 0.01;
  Batch run;
  gpr::cfsettingtext(run.info);
  gpr::addtext(run.info, "Deadline (number of time units above critical path) : %d\ninterest : %lf \n", gpr::dlextra,
               gpr::rate);
  gpr::addtext(run.info, "%s", gpr::cftitle());
  gpr::addtext(run.info, "\nproblem number :   (number of activity / cash flow)");
  for (int k = first; k <= last; k++) {
    gpr::probnr = k;
    gpr::ptext = gpr::problemtext();
    gpr::addtext(gpr::ptext.info, "\n%4d : ", k);
    gpr::instpath = dir.file("D" + std::to_string(k) + ".gpr");
    if (gpr::readinstance()) {
      gpr::startclock = gpr::clockms();
      gpr::solve();
    }
    run.output += gpr::ptext.result;
    run.info += gpr::ptext.info;
  }
  return run;
}

// Uses the cash flows of the file, or drawn ones for an empty path.
void usecashflows(const std::string &path) {
  gpr::cfpath = path;
  ASSERT_EQ(gpr::loadcashflows(), 1) << gpr::cferror;
}

class CashFlowFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cmd = std::string(GPRGEN_BIN) + " --quiet --out '" + dir.path() +
                      "' --first 1 --last 12 --activities 6-60 --max-share 0.3 --feasible 5 --seed 5";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  void TearDown() override { usecashflows(""); }
  gprtest::ScratchDir dir;
};

TEST_F(CashFlowFile, ReplayGivesTheSameResultsWhateverThePercentage) {
  const Batch first = runproblems(dir, 1, 12, 30);
  dir.write("info.out", first.info);
  usecashflows(dir.file("info.out"));
  const Batch replay = runproblems(dir, 1, 12, 90);
  EXPECT_EQ(gprtest::masktimes(replay.output), gprtest::masktimes(first.output));
  // The item lines are the same; the header names the file.
  const std::string items = first.info.substr(first.info.find("\n   1 : "));
  EXPECT_EQ(replay.info.substr(replay.info.find("\n   1 : ")), items);
  EXPECT_EQ(replay.info.find("\nPercentage"), std::string::npos);
  EXPECT_EQ(replay.info.rfind("\nCash flows read from file : " + dir.file("info.out") + " \n", 0), 0u) << replay.info;
  // The replay's own info.out serves as well.
  dir.write("again.out", replay.info);
  usecashflows(dir.file("again.out"));
  EXPECT_EQ(gprtest::masktimes(runproblems(dir, 1, 12, 0).output), gprtest::masktimes(first.output));
  // Drawn at that percentage, the cash flows and results differ.
  usecashflows("");
  EXPECT_NE(gprtest::masktimes(runproblems(dir, 1, 12, 90).output), gprtest::masktimes(first.output));
}

// Cash flows of the file's own choosing, in any order of the problems.
TEST_F(CashFlowFile, FileValuesAreTaken) {
  gprtest::writefile(dir.file("D1.gpr"), gprtest::instancetext({0, 2, 3, 0}, {{0, 1, 1, 3, 0}, {0, 2, 1, 3, 0},
                                                                            {1, 3, 1, 3, 0}, {2, 3, 1, 3, 0}}));
  dir.write("cf.txt", "   2 : (0/0) (1/5) (2/0)\n   1 : (0/0)(1/ 1000000) ( 2 / -7 ) (3/0) \r\n");
  usecashflows(dir.file("cf.txt"));
  const Batch run = runproblems(dir, 1, 1, 50);
  EXPECT_EQ(run.info.substr(run.info.find("\n   1 : ")), "\n   1 : (0/0) (1/1000000) (2/-7) (3/0) ");
  EXPECT_NEAR(gpr::npv, 1000000 * std::exp(-0.02) - 7 * std::exp(-0.08), 1e-6);
  // Problems of the same size, one after the other, each with its own items
  // (the items of the last problem are taken again only for the same cash flows).
  gprtest::writefile(dir.file("D2.gpr"), gprtest::readfile(dir.file("D1.gpr")));
  gprtest::writefile(dir.file("D3.gpr"), gprtest::readfile(dir.file("D1.gpr")));
  dir.write("cf.txt", "1 : (0/0) (1/4) (2/-7) (3/0)\n2 : (0/0) (1/4) (2/-8) (3/0)\n3 : (0/0) (1/4) (2/-8) (3/0)\n");
  usecashflows(dir.file("cf.txt"));
  const Batch three = runproblems(dir, 1, 3, 50);
  EXPECT_EQ(three.info.substr(three.info.find("\n   1 : ")),
            "\n   1 : (0/0) (1/4) (2/-7) (3/0) \n   2 : (0/0) (1/4) (2/-8) (3/0) \n   3 : (0/0) (1/4) (2/-8) (3/0) ");
}

TEST_F(CashFlowFile, ProblemsThatDoNotFit) {
  // Problem 1 has more activities than any of these lines lists.
  dir.write("cf.txt",
            "   2 : (0/0) (1/5) (2/0)\n"
            "   3 : \n"
            "   4 : (0/3) (1/5) (2/0)\n"
            "   5 : (0/0) (1/5) (2/4)\n");
  gprtest::writefile(dir.file("D2.gpr"), gprtest::instancetext({0, 1, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}}));
  gprtest::writefile(dir.file("D4.gpr"), gprtest::readfile(dir.file("D2.gpr")));
  gprtest::writefile(dir.file("D5.gpr"), gprtest::readfile(dir.file("D2.gpr")));
  gprtest::writefile(dir.file("D6.gpr"), gprtest::readfile(dir.file("D2.gpr")));
  usecashflows(dir.file("cf.txt"));
  const Batch run = runproblems(dir, 2, 6, 50);
  const std::string expected[] = {
      "\n    3    invalid problem data: the cash-flow file lists 0 cash flows, the instance has ",
      "\n    4    invalid problem data: the cash-flow file gives dummy activity 0 the cash flow 3",
      "\n    5    invalid problem data: the cash-flow file gives dummy activity 2 the cash flow 4",
      "\n    6    invalid problem data: problem 6 has no cash flows in the cash-flow file",
  };
  for (const std::string &line : expected) EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  EXPECT_EQ(run.output.compare(0, 12, "\n    2     1"), 0) << run.output;  // read and solved in one pass
  // Their info lines stay empty.
  EXPECT_NE(run.info.find("\n   4 : \n   5 : \n   6 : "), std::string::npos) << run.info;
}

TEST_F(CashFlowFile, FilesThatAreRefused) {
  struct Case {
    const char *text;  // nullptr: no file
    const char *message;
  } cases[] = {
      {nullptr, "cf.txt\": not found"},
      {"   1 : (0/0) (1-5)\n", "cf.txt\", line 1: item 2 of problem 1 is not (activity/cash flow)"},
      {"\n\n   1 : (0/0) (1/x)\n", "cf.txt\", line 3: item 2 of problem 1 is not (activity/cash flow)"},
      {"   1 : (0/0) (1/99999999999)\n", "cf.txt\", line 1: item 2 of problem 1 is not (activity/cash flow)"},
      {"   1 : (0/0) (2/5)\n", "cf.txt\", line 1: activity 2 where activity 1 was due"},
      {"   1 : (0/0)\n   1 : (0/0)\n", "cf.txt\": problem 1 is listed twice"},
  };
  for (const Case &c : cases) {
    std::remove(dir.file("cf.txt").c_str());
    if (c.text) dir.write("cf.txt", c.text);
    gpr::cfpath = dir.file("cf.txt");
    EXPECT_EQ(gpr::loadcashflows(), 0) << c.message;
    EXPECT_NE(std::string(gpr::cferror).find(c.message), std::string::npos) << gpr::cferror;
  }
  gpr::cfpath = dir.path();
  EXPECT_EQ(gpr::loadcashflows(), 0);
  EXPECT_NE(std::string(gpr::cferror).find("is a directory"), std::string::npos) << gpr::cferror;
  // A refused file leaves the cash flows drawn.
  const Batch run = runproblems(dir, 1, 1, 50);
  EXPECT_NE(run.info.find("(1/-239)"), std::string::npos);
}

// The command-line form: a run replayed from its own info.out at another
// percentage gives the same output.txt, and its info.out the same items under
// a header that names the file; a file that does not load stops the run
// before any result file is touched.
TEST(CashFlowFileOption, ReplayOfARun) {
  gprtest::ScratchDir dir;
  const std::string samples = std::string(GPR_SOURCE_DIR) + "/examples/instances";
  const std::vector<std::string> batch = {"--first", "1", "--last", "12", "--offset", "5", "--rate", "0.01",
                                          "--dir", samples};
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), gprtest::concat(batch, {"--negative", "50", "--out", "a"})), 0);
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(),
                             gprtest::concat(batch, {"--negative", "90", "--cashflows", "a/info.out", "--out", "b"})),
            0);
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), gprtest::concat(batch, {"--cashflows", "a/info.out", "--out", "c"})),
            0);
  const std::string first = gprtest::masktimes(gprtest::readfile(dir.file("a/output.txt")));
  EXPECT_EQ(gprtest::masktimes(gprtest::readfile(dir.file("b/output.txt"))), first);
  EXPECT_EQ(gprtest::masktimes(gprtest::readfile(dir.file("c/output.txt"))), first);
  std::string info = gprtest::readfile(dir.file("a/info.out"));
  const std::string drawn = "\nPercentage negative cash flows : 50 \n";
  const std::string drawntitle = "\ninformation about the generated cash flows";
  ASSERT_EQ(info.find(drawn), 0u);
  info.replace(info.find(drawntitle), drawntitle.size(), "\ninformation about the cash flows read from the file");
  info.replace(0, drawn.size(), "\nCash flows read from file : a/info.out \n");
  EXPECT_EQ(gprtest::readfile(dir.file("b/info.out")), info);

  ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
  gprtest::writefile(dir.file("d/output.txt"), "kept");
  EXPECT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), gprtest::concat(batch, {"--cashflows", "nosuch", "--out", "d"})),
            2);
  EXPECT_EQ(gprtest::readfile(dir.file("d/output.txt")), "kept");
  EXPECT_NE(gprtest::readfile(dir.file("stderr.txt")).find("cash-flow file \"nosuch\": not found"), std::string::npos);
}

}  // namespace
