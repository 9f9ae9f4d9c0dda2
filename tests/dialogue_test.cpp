// The dialogue on a pipe. Every answer must be one complete number for its
// setting; a refused answer (or the end of input before the last one) ends the
// run with status 2 and one line on standard error that names the question
// and what was wrong, before output.txt or info.out is touched. Well-formed
// answers run the batch as they always did. No instance files exist here, so
// every visited problem number gives "problem not found".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testutil.h"

using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

// In the order they are asked. The index is shared with questions and with the question field of
// the refused cases, so the two arrays must keep the same order.
const char *const prompts[] = {
    "\n Number of first problem : ",
    "\n Number of last problem : ",
    "\n Percentage negative cash flows (e.g. 50) : ",
    "\n Deadline (expressed as number of time units above critical path ) : ",
    "\n Interest rate (e.g. 0.01) : ",
};
// The names that the error message uses, which are shorter than the prompts.
const char *const questions[] = {
    "number of first problem", "number of last problem", "percentage negative cash flows", "deadline",
    "interest rate",
};

// Stands in both result files before a refused run and must be found there unchanged, byte for
// byte, afterwards.
const std::string earlieroutput = "\n    1    results of an earlier run";
const std::string earlierinfo = "\n   1 : cash flows of an earlier run";

// Standard error is compared as a whole, so each case fixes the question named, the reason and the
// way the refused answer is shown.
TEST(Dialogue, RefusedAnswers) {
  struct Case {
    std::string answers;
    int question;     // the one refused, 0..4
    std::string why;  // what the message says was wrong
  };
  const std::string eoi = "end of input before the answer";
  const std::string whole = "not a whole number: ";
  const std::string range = "whole number outside the 32-bit range: ";
  const std::string percent = "not a whole number from 0 to 100: ";
  const std::string rate = "not a finite number of at least 0: ";
  // Some values guard against a wrong conversion. 4294967296 would become 0, a valid percentage,
  // if it were cut to 32 bits. 1e999 and 400 ones exceed the double range and count as not finite.
  // Long answers are shown by their first 40 characters and "...", and bytes that can't be printed
  // as \x01 or \xFF. 600 zeros and "1.5" make 603 characters, over the limit of 511.
  const Case cases[] = {
      {"", 0, eoi},
      {"\n\n \t\n", 0, eoi},
      {"1", 1, eoi},
      {"1 2\n", 2, eoi},
      {"1\n2\n50\n", 3, eoi},
      {"1 2 50 5", 4, eoi},
      {"1 2 50 5 \n\n", 4, eoi},
      {"1% 2 50 5 0.01", 0, whole + "1%"},
      {"1.5 2 50 5 0.01", 0, whole + "1.5"},
      {"abc", 0, whole + "abc"},
      {"0x10 20 50 5 0.01", 0, whole + "0x10"},
      {"- 1 2 3 4", 0, whole + "-"},
      {"1 2e1 50 5 0.01", 1, whole + "2e1"},
      {"99999999999 2 50 5 0.01", 0, range + "99999999999"},
      {"1 2147483648 50 5 0.01", 1, range + "2147483648"},
      {"1 2 50 -2147483649 0.01", 3, range + "-2147483649"},
      {"1 2 50 " + std::string(100, '9') + " 0.01", 3, range + std::string(40, '9') + "..."},
      {"1 2 50% 5 0.01", 2, percent + "50%"},
      {"1 2 50.5 5 0.01", 2, percent + "50.5"},
      {"1 2 101 5 0.01", 2, percent + "101"},
      {"1 2 -1 5 0.01", 2, percent + "-1"},
      {"1 2 4294967296 5 0.01", 2, percent + "4294967296"},
      {"1 2 fifty 5 0.01", 2, percent + "fifty"},
      {"1 2 50 5.0 0.01", 3, whole + "5.0"},
      {"1 2 50 5 0,01", 4, rate + "0,01"},
      {"1 2 50 5 1%", 4, rate + "1%"},
      {"1 2 50 5 -0.01", 4, rate + "-0.01"},
      {"1 2 50 5 -1e-300", 4, rate + "-1e-300"},
      {"1 2 50 5 inf", 4, rate + "inf"},
      {"1 2 50 5 -nan", 4, rate + "-nan"},
      {"1 2 50 5 1e999", 4, rate + "1e999"},
      {"1 2 50 5 " + std::string(400, '1'), 4, rate + std::string(40, '1') + "..."},
      {"1 2 50 5 0.01abc", 4, rate + "0.01abc"},
      {"1 2 50 5 \x01\xff", 4, rate + "\\x01\\xFF"},
      // An answer longer than the reader keeps is refused, not cut short into another number.
      {"1 2 50 5 " + std::string(600, '0') + "1.5", 4, "an answer of more than 511 characters"},
      {std::string(600, '0') + "1 2 50 5 0.01", 0, "an answer of more than 511 characters"},
  };
  for (const Case &c : cases) {
    // Cut to 80 characters because some answers are hundreds of characters long.
    SCOPED_TRACE("answers \"" + c.answers.substr(0, 80) + "\"");
    ScratchDir dir;
    dir.write("output.txt", earlieroutput);
    dir.write("info.out", earlierinfo);
    ASSERT_EQ(gprtest::runprogram(GPRNPV_BIN, dir.path(), c.answers, 60), 2);
    EXPECT_EQ(readfile(dir.file("stderr.txt")),
              std::string("\ngprnpv: ") + questions[c.question] + ": " + c.why + "\n");
    EXPECT_EQ(readfile(dir.file("output.txt")), earlieroutput);
    EXPECT_EQ(readfile(dir.file("info.out")), earlierinfo);
    // The questions were asked up to the refused one, and not one more.
    std::string console = readfile(dir.file("stdout.txt"));
    // Compares two truth values, so it checks both directions. With question 2 refused, prompts 0
    // to 2 must be on the console and prompts 3 and 4 must not.
    for (int q = 0; q < 5; q++)
      EXPECT_EQ(console.find(prompts[q]) != std::string::npos, q <= c.question) << prompts[q];
    EXPECT_EQ(console.find("filename"), std::string::npos);
  }
}

// The numbers are what the answer text must be read as, and the expected files are built from them
// and not from the text. That way a misread answer shows up in info.out.
struct Answers {
  const char *what;
  std::string answers;
  int first, last, pctneg, dlextra;
  const char *rate;  // as "%lf" prints it in info.out
};

std::string expectedoutput(const Answers &c) {
  std::string text;
  // The counter is wider than int because last can be 2147483647: an int would overflow on the
  // final k++ and the loop would have no defined end.
  for (long long k = c.first; k <= c.last; k++) {
    char line[64];
    std::snprintf(line, sizeof line, "\n%5lld    problem not found", k);
    text += line;
  }
  return text + "\n\n Average computation time (seconds)    :    #.###  (standard deviation :    #.###)";
}

// No instance file exists, so each problem's line stops after the colon. The settings in the
// header are what shows how the answers were read.
std::string expectedinfo(const Answers &c) {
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

TEST(Dialogue, WellFormedAnswers) {
  // The smallest int is written as -2147483647 - 1, because 2147483648 doesn't fit an int before
  // the minus is applied. "050" must be read as decimal 50, not octal 40. 0x1p-7 is 0.0078125,
  // which prints as 0.007812. The rate of 500 zeros and "1.5" has 503 characters and is still
  // within the reader's limit.
  const Answers cases[] = {
      {"five answers on one line", "1 3 50 5 0.01", 1, 3, 50, 5, "0.010000"},
      {"one answer per line", "1\n3\n50\n5\n0.01\n", 1, 3, 50, 5, "0.010000"},
      {"empty lines between answers", "\n\n1\n\n3\n50\n\n\n5\n0.01\n", 1, 3, 50, 5, "0.010000"},
      {"other white space", "\t1\r\n2 \f50\v5\r\n0.01", 1, 2, 50, 5, "0.010000"},
      {"signs and leading zeros", "+0002 +003 050 -05 +0.010", 2, 3, 50, -5, "0.010000"},
      {"negative problem numbers", "-3 -1 0 0 0", -3, -1, 0, 0, "0.000000"},
      {"the limits of the settings", "-2147483648 -2147483648 100 -2147483648 0", -2147483647 - 1,
       -2147483647 - 1, 100, -2147483647 - 1, "0.000000"},
      {"the largest 32-bit numbers", "2147483647 2147483647 0 2147483647 0", 2147483647, 2147483647, 0, 2147483647,
       "0.000000"},
      {"first above last", "5 3 50 5 0.01", 5, 3, 50, 5, "0.010000"},
      {"hexadecimal rate", "1 1 50 5 0x1p-7", 1, 1, 50, 5, "0.007812"},
      {"rate in exponent form", "1 1 50 5 1.5E-2", 1, 1, 50, 5, "0.015000"},
      {"rate without a leading digit", "1 1 50 5 .5", 1, 1, 50, 5, "0.500000"},
      {"rate below the double range reads as its underflowed value", "1 1 50 5 1e-999", 1, 1, 50, 5, "0.000000"},
      {"rate of 503 characters", "1 1 50 5 " + std::string(500, '0') + "1.5", 1, 1, 50, 5, "1.500000"},
      {"text after the last answer is the key press", "1 2 50 5 0.01 and more text\n", 1, 2, 50, 5, "0.010000"},
  };
  for (const Answers &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // A batch such as 5 to 3 visits nothing, so it can't have missed a file and ends with 0.
    const int status = c.first <= c.last ? 3 : 0;  // 3: not one visited problem had an instance file
    ASSERT_EQ(gprtest::runprogram(GPRNPV_BIN, dir.path(), c.answers, 60), status);
    EXPECT_EQ(gprtest::masktimes(readfile(dir.file("output.txt"))), expectedoutput(c));
    EXPECT_EQ(readfile(dir.file("info.out")), expectedinfo(c));
    std::string console = readfile(dir.file("stdout.txt"));
    // Each search starts where the previous prompt was found, which also checks their order. After
    // a missing prompt at is npos, so the searches for the later ones fail as well.
    std::size_t at = 0;
    for (const char *prompt : prompts) {
      at = console.find(prompt, at);
      EXPECT_NE(at, std::string::npos) << prompt;
    }
    // 16 is the length of the closing text. On a shorter console the subtraction would wrap around
    // and substr would throw, so this check has to be fatal.
    ASSERT_GE(console.size(), 16u);
    EXPECT_EQ(console.substr(console.size() - 16), "\n\n PRESS ANY KEY");
    EXPECT_EQ(readfile(dir.file("stderr.txt")), "");
  }
}

}  // namespace
