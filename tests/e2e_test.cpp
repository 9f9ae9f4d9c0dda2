// End to end: the built program in a scratch folder, with its answers on
// standard input, compared byte for byte (solve times masked).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testutil.h"

using gprtest::masktimes;
using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

const std::string instdir = "d:/users/pelken/data/1440/";

void makeinstdir(const ScratchDir &dir) { ASSERT_FALSE(gprtest::builtinfolder(dir).empty()); }

std::string infoheader(int pctneg, int dlextra, const char *rate) {
  return "\nPercentage negative cash flows : " + std::to_string(pctneg) +
         " \nDeadline (number of time units above critical path) : " + std::to_string(dlextra) +
         "\ninterest : " + rate + " \n\ninformation about the generated cash flows" +
         "\nproblem number :   (number of activity / cash flow)";
}

const char *const summarymasked =
    "\n\n Average computation time (seconds)    :    #.###  (standard deviation :    #.###)";

// A batch with every outcome: optimal, not found, too many activities,
// infeasible, invalid data, and a file found under its literal name.
TEST(Batch, EveryOutcomeOnce) {
  ScratchDir dir;
  makeinstdir(dir);
  // 1: one activity with a negative cash flow, moved to the deadline (two passes).
  dir.write(instdir + "D1.gpr", "3 0\n0 1 2 1 3 0\n2 1 3 1 3 0\n0 0\n");
  dir.write(instdir + "D3.gpr", "1001 0\n");
  // 4: a maximal SS lag of 3 against a minimal one of 5.
  dir.write(instdir + "D4.gpr", "4 0\n0 1 2 1 3 0\n3 2 3 1 1 5 3 2 1 3\n4 1 4 1 3 0\n0 0\n");
  dir.write(instdir + "D5.gpr", "3 0\n0 1 2 1 3 0\n4 1 9 1 3 0\n0 0\n");
  // 6: positive cash flow right after the negative one, both best at once.
  dir.write(instdir + "D6.gpr",
            "4 1 10\n0 0 2 2 1 1 0 3 1 2 7\n3 2 3 3 1 3 2 3 2 1 6 4 1 4 1\n5 1 2 4 1 3 0 2 2 3 4\n0 0 0\n");
  // 7: no file under the translated path, only under the literal one.
  dir.write("d:\\users\\pelken\\data\\1440\\D7.gpr", "2 0\n0 1 2 1 1 0\n0 0\n");

  ASSERT_EQ(gprtest::runprogram(GPRNPV_BIN, dir.path(), "1\n7\n50\n5\n0.01\n"), 0);
  EXPECT_EQ(masktimes(readfile(dir.file("output.txt"))),
            "\n    1     2  -222.84      #.####"
            "\n    2    problem not found"
            "\n    3    too many activities"
            "\n    4     4 infeas. #.###"
            "\n    5    invalid problem data: record 2: successor 9 outside 1..3"
            "\n    6     1    90.19      #.####"
            "\n    7     1     0.00      #.####" +
                std::string(summarymasked));
  EXPECT_EQ(readfile(dir.file("info.out")), infoheader(50, 5, "0.010000") +
                                                "\n   1 : (0/0) (1/-239) (2/0) "
                                                "\n   2 : "
                                                "\n   3 : "
                                                "\n   4 : (0/0) (1/-239) (2/356) (3/0) "
                                                "\n   5 : "
                                                "\n   6 : (0/0) (1/-239) (2/356) (3/0) "
                                                "\n   7 : (0/0) (1/0) ");
  std::string console = readfile(dir.file("stdout.txt"));
  const std::string path = "\n d:\\users\\pelken\\data\\1440\\D";
  for (const std::string &line : {path + "1   optimal   -222.84 ", path + "2\t\t\t\t\t not found",
                                   path + "3\t\t\t\t\t maxact too low", path + "4 infeasible          ",
                                   path + "5\t\t\t\t\t invalid data: record 2: successor 9 outside 1..3",
                                   std::string("\n\n filename  solution     npv     CPU time (sec)     error\n\n"),
                                   std::string("\n Interest rate (e.g. 0.01) : ")})
    EXPECT_NE(console.find(line), std::string::npos) << line;
  EXPECT_EQ(console.substr(console.size() - 16), "\n\n PRESS ANY KEY");
}

TEST(Batch, EmptyAndLastRanges) {
  struct Case {
    const char *answers;
    std::string output;
    std::string info;
    int status;  // 3: problems were visited, but none had an instance file
  };
  const Case cases[] = {
      // First above last: nothing visited.
      {"5 4 50 0 0.01", summarymasked, infoheader(50, 0, "0.010000"), 0},
      // The largest problem number ends the loop.
      {"2147483646 2147483647 0 1 0.5",
       "\n2147483646    problem not found\n2147483647    problem not found" + std::string(summarymasked),
       infoheader(0, 1, "0.500000") + "\n2147483646 : \n2147483647 : ", 3},
      // Negative numbers are visited like any others.
      {"-1 0 10 0 0.01", "\n   -1    problem not found\n    0    problem not found" + std::string(summarymasked),
       infoheader(10, 0, "0.010000") + "\n  -1 : \n   0 : ", 3},
  };
  for (const Case &c : cases) {
    ScratchDir dir;
    ASSERT_EQ(gprtest::runprogram(GPRNPV_BIN, dir.path(), c.answers, 60), c.status) << c.answers;
    EXPECT_EQ(masktimes(readfile(dir.file("output.txt"))), c.output) << c.answers;
    EXPECT_EQ(readfile(dir.file("info.out")), c.info) << c.answers;
  }
}

TEST(Batch, UnwritableOutputStopsTheRun) {
  for (const char *name : {"output.txt", "info.out"}) {
    ScratchDir dir;
    mkdir(dir.file(name).c_str(), 0755);  // a folder in its place cannot be opened as a file
    int status = gprtest::runprogram(GPRNPV_BIN, dir.path(), "1 2 50 0 0.01", 60);
    EXPECT_NE(status, 0) << name;
    std::string err = readfile(dir.file("stderr.txt"));
    EXPECT_NE(err.find(std::string("\"") + name + "\": Is a directory"), std::string::npos) << err;
  }
}

}  // namespace
