// The shipped sample set, run by the built program under three settings and
// compared with the committed expected files (solve times masked). Every
// optimal NPV in the expected files is checked against an independent
// optimum, and every infeasible verdict against its absence.
//
// The command-line form with the same settings writes the same files as the
// dialogue, whether it names the folder or the files themselves.
//
// Setting GPR_UPDATE_EXPECTED=1 rewrites the expected files from a run; the
// independent check still has to pass for them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gpr.h"
#include "npvcheck.h"
#include "testutil.h"

namespace {

const std::string examples = std::string(GPR_SOURCE_DIR) + "/examples";

struct Setting {
  const char *name;
  int pctneg, dlextra;
  double rate;
  const char *answers;
};

const Setting settings[] = {
    {"neg50-dl5-r0.01", 50, 5, 0.01, "1 32 50 5 0.01"},
    {"neg30-dl0-r0.05", 30, 0, 0.05, "1 32 30 0 0.05"},
    {"neg80-dl20-r0.002", 80, 20, 0.002, "1 32 80 20 0.002"},
};

// Shown as its name and its dialogue answers, where a test names its parameter.
void PrintTo(const Setting &s, std::ostream *os) { *os << s.name << " (answers \"" << s.answers << "\")"; }

class Corpus : public ::testing::TestWithParam<Setting> {};

INSTANTIATE_TEST_SUITE_P(Samples, Corpus, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<Setting> &info) {
                           std::string name = info.param.name;
                           for (char &c : name)
                             if (c == '-' || c == '.') c = '_';
                           return name;
                         });

// Runs the program over the sample set and returns its two files.
std::pair<std::string, std::string> runsamples(const Setting &s) {
  gprtest::ScratchDir dir;
  EXPECT_FALSE(gprtest::builtinfolder(dir, examples + "/instances").empty());
  EXPECT_EQ(gprtest::runprogram(GPRNPV_BIN, dir.path(), s.answers), 0);
  return {gprtest::masktimes(gprtest::readfile(dir.file("output.txt"))), gprtest::readfile(dir.file("info.out"))};
}

TEST_P(Corpus, MatchesTheExpectedFiles) {
  const Setting &s = GetParam();
  const std::string expectdir = examples + "/expected/" + s.name;
  auto [output, info] = runsamples(s);
  if (std::getenv("GPR_UPDATE_EXPECTED")) {
    mkdir((examples + "/expected").c_str(), 0755);
    mkdir(expectdir.c_str(), 0755);
    gprtest::writefile(expectdir + "/output.txt", output);
    gprtest::writefile(expectdir + "/info.out", info);
  }
  EXPECT_EQ(output, gprtest::readfile(expectdir + "/output.txt"));
  EXPECT_EQ(info, gprtest::readfile(expectdir + "/info.out"));
}

TEST_P(Corpus, OptionFormMatchesTheDialogue) {
  const Setting &s = GetParam();
  auto [output, info] = runsamples(s);
  const std::string answers = s.answers;
  const std::vector<std::string> settings = {"--negative", std::to_string(s.pctneg), "--offset",
                                             std::to_string(s.dlextra), "--rate",
                                             answers.substr(answers.rfind(' ') + 1)};
  std::vector<std::string> files;  // D17 does not exist: "problem not found" as in the numbered batch
  for (int k = 1; k <= 32; k++) files.push_back(examples + "/instances/D" + std::to_string(k) + ".gpr");
  struct Form {
    const char *what;
    std::vector<std::string> args;
    const char *out;  // the folder of the result files, below the working folder
  };
  const Form forms[] = {
      {"--dir", gprtest::concat({"--first", "1", "--last", "32", "--dir", examples + "/instances"}, settings), ""},
      {"--dir and --out",
       gprtest::concat(settings,
                       {"--out", "results", "--dir", examples + "/instances", "--last", "32", "--first", "1"}),
       "results/"},
      {"FILE arguments", gprtest::concat(settings, files), ""},
  };
  for (const Form &f : forms) {
    SCOPED_TRACE(f.what);
    gprtest::ScratchDir dir;
    ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(), f.args), 0);
    EXPECT_EQ(gprtest::masktimes(gprtest::readfile(dir.file(std::string(f.out) + "output.txt"))), output);
    EXPECT_EQ(gprtest::readfile(dir.file(std::string(f.out) + "info.out")), info);
  }
}

// Each result line of the expected file: an optimal NPV must be the
// closure's optimum (to the printed two decimals), an infeasible instance
// must have no schedule at all.
TEST_P(Corpus, ExpectedResultsAreOptimal) {
  const Setting &s = GetParam();
  std::istringstream lines(gprtest::readfile(examples + "/expected/" + s.name + "/output.txt"));
  std::string line;
  int optimal = 0, infeasible = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int number = 0;
    std::string second, third;
    if (!(fields >> number >> second >> third) || line.find("Average") != std::string::npos) continue;
    if (second == "problem") continue;
    std::string text = gprtest::readfile(examples + "/instances/D" + std::to_string(number) + ".gpr");
    ASSERT_EQ(gprtest::readtext(text, s.pctneg, s.dlextra, number).status, 1) << number;
    gprtest::ClosureOptimum best = gprtest::optimumbyclosure(s.rate);
    if (third == "infeas.") {
      infeasible++;
      EXPECT_FALSE(best.feasible) << "problem " << number;
      continue;
    }
    optimal++;
    ASSERT_TRUE(best.feasible) << "problem " << number;
    EXPECT_NEAR(std::stod(third), best.npv, 0.005 + 1e-9) << "problem " << number;
    // The search itself, unrounded.
    gprtest::solveread(s.rate);
    EXPECT_NEAR(gpr::npv, best.npv, 1e-7) << "problem " << number;
  }
  EXPECT_EQ(optimal + infeasible, 31);
}

}  // namespace
