// The dialogue end to end: odd answers on standard input. Every run must end,
// exit 0, and leave result and info files that show exactly the settings the
// answers give by the rules of a formatted read: white space (line ends
// included) is skipped; a failed read leaves its setting at 0; text that is
// not a number stays unread, so every later answer fails on it too; a number
// beyond 32 bits is consumed and leaves its setting at 0. No instance files
// exist here, so every visited problem number gives "problem not found",
// and the result file lists exactly the visited range.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testutil.h"

using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

struct Case {
  const char *what;
  std::string answers;
  int first, last, pctneg, dlextra;
  const char *rate;  // as "%lf" prints it in info.out
};

std::string expectedoutput(const Case &c) {
  std::string text;
  for (long long k = c.first; k <= c.last; k++) {
    char line[64];
    std::snprintf(line, sizeof line, "\n%5lld    problem not found", k);
    text += line;
  }
  return text + "\n\n Average computation time (seconds)    :    #.###  (standard deviation :    #.###)";
}

std::string expectedinfo(const Case &c) {
  std::string text = "\nPercentage negative cash flows : " + std::to_string(c.pctneg) +
                     " \nDeadline (number of time units above critical path) : " + std::to_string(c.dlextra) +
                     "\ninterest : " + c.rate + " \n\ninformation about the generated cash flows" +
                     "\nproblem number :   (number of activity / cash flow)";
  for (long long k = c.first; k <= c.last; k++) {
    char line[32];
    std::snprintf(line, sizeof line, "\n%4lld : ", k);
    text += line;
  }
  return text;
}

TEST(Dialogue, OddAnswers) {
  const Case cases[] = {
      {"five answers on one line", "1 3 50 5 0.01", 1, 3, 50, 5, "0.010000"},
      {"one answer per line", "1\n3\n50\n5\n0.01\n", 1, 3, 50, 5, "0.010000"},
      {"empty input", "", 0, 0, 0, 0, "0.000000"},
      {"only line ends", "\n\n\n\n\n\n", 0, 0, 0, 0, "0.000000"},
      {"other white space", "\t1\r\n2 \f50\v5\r\n0.01", 1, 2, 50, 5, "0.010000"},
      {"signs and leading zeros", "+0002 +003 050 -05 +0.010", 2, 3, 50, -5, "0.010000"},
      {"not a number first: every answer fails", "abc\n2\n50\n5\n0.01\n", 0, 0, 0, 0, "0.000000"},
      {"not a number in the middle", "1\n3\nfifty\n5\n0.01\n", 1, 3, 0, 0, "0.000000"},
      {"not a number for the rate", "1 2 50 5 abc", 1, 2, 50, 5, "0.000000"},
      {"input ends before the rate", "1 2 50 5", 1, 2, 50, 5, "0.000000"},
      {"a fraction for an integer: the rest is read as the rate", "1.5 2 50 5 0.01", 1, 0, 0, 0, "0.500000"},
      {"a sign alone is consumed, the next number answers", "- 1 2 3 4", 0, 1, 2, 3, "4.000000"},
      {"negative answers", "-3\n-1\n-10\n-5\n-0.5\n", -3, -1, -10, -5, "-0.500000"},
      {"zero answers", "0 0 0 0 0", 0, 0, 0, 0, "0.000000"},
      {"negative zero rate", "1 1 50 5 -0", 1, 1, 50, 5, "-0.000000"},
      {"first above last", "5 3 50 5 0.01", 5, 3, 50, 5, "0.010000"},
      {"first beyond 32 bits is consumed", "99999999999 2 50 5 0.01", 0, 2, 50, 5, "0.010000"},
      {"last below 32 bits is consumed", "1 -99999999999 50 5 0.01", 1, 0, 50, 5, "0.010000"},
      {"percentage of 2^32", "1 2 4294967296 5 0.01", 1, 2, 0, 5, "0.010000"},
      {"offset of 2^31", "1 1 50 2147483648 0.01", 1, 1, 50, 0, "0.010000"},
      {"offset of -2^31 fits", "1 1 50 -2147483648 0.01", 1, 1, 50, -2147483647 - 1, "0.010000"},
      {"offset of a hundred digits", "1 1 50 " + std::string(100, '9') + " 0.01", 1, 1, 50, 0, "0.010000"},
      {"rate beyond the double range", "1 1 50 5 1e999", 1, 1, 50, 5, "0.000000"},
      {"rate below the double range", "1 1 50 5 1e-999", 1, 1, 50, 5, "0.000000"},
      {"hexadecimal rate", "1 1 50 5 0x1p-7", 1, 1, 50, 5, "0.007812"},
      {"rate of 503 characters", "1 1 50 5 " + std::string(500, '0') + "1.5", 1, 1, 50, 5, "1.500000"},
      {"rate of more than 511 characters is beyond range", "1 1 50 5 " + std::string(600, '0') + "1.5", 1, 1, 50, 5,
       "0.000000"},
      {"rate of 400 digits is beyond the double range", "1 1 50 5 " + std::string(400, '1'), 1, 1, 50, 5, "0.000000"},
      {"infinite rate is not a number", "1 1 50 5 inf", 1, 1, 50, 5, "0.000000"},
      {"nan rate is not a number", "1 1 50 5 -nan", 1, 1, 50, 5, "0.000000"},
      {"text after the last answer", "1 2 50 5 0.01 and more text\n", 1, 2, 50, 5, "0.010000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(gprtest::runprogram(GPRNPV_BIN, dir.path(), c.answers, 60), 0);
    EXPECT_EQ(gprtest::masktimes(readfile(dir.file("output.txt"))), expectedoutput(c));
    EXPECT_EQ(readfile(dir.file("info.out")), expectedinfo(c));
    // Every prompt is printed whatever the answers, and the run ends with the wait.
    std::string console = readfile(dir.file("stdout.txt"));
    for (const char *prompt : {"\n Number of first problem : ", "\n Number of last problem : ",
                               "\n Percentage negative cash flows (e.g. 50) : ",
                               "\n Deadline (expressed as number of time units above critical path ) : ",
                               "\n Interest rate (e.g. 0.01) : "})
      EXPECT_NE(console.find(prompt), std::string::npos) << prompt;
    ASSERT_GE(console.size(), 16u);
    EXPECT_EQ(console.substr(console.size() - 16), "\n\n PRESS ANY KEY");
    EXPECT_EQ(readfile(dir.file("stderr.txt")), "");
  }
}

}  // namespace
