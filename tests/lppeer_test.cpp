// Tests of bench/lppeer.py, the LP peer of the benchmarks: on the sample
// instances (every relation kind, maximal lags, infeasible instances, a
// missing file) every LP optimum must round to a feasible schedule of the
// program's NPV and every infeasible instance be an infeasible LP; a fault
// in how the peer folds the relations, adds the dummy arcs or rescales shows
// as a disagreement. Its times are not checked: they are the benchmark's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testutil.h"

namespace {

const std::string lppeer = std::string(GPR_SOURCE_DIR) + "/bench/lppeer.py";

gprtest::Captured peer(const std::string &args) {
  // The program of this build: its folder is the one of GPRNPV_BIN.
  std::string build = GPRNPV_BIN;
  build = build.substr(0, build.rfind('/'));
  return gprtest::capture("/usr/bin/python3 '" + lppeer + "' -b '" + build + "' " + args + " 2>&1");
}

TEST(Lppeer, AgreesWithTheProgramOnTheSamples) {
  if (std::system("/usr/bin/python3 -c 'import scipy.optimize' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-scipy is not installed";
  const std::string samples = std::string(GPR_SOURCE_DIR) + "/examples/instances";
  struct Case {
    const char *settings;
    const char *batch;  // the summary line's counts: instances, agree, better, failed
  } cases[] = {
      {"--negative 50 --offset 5 --rate 0.01", "dir        31     31      0      0"},
      {"--negative 80 --offset 20 --rate 0.002", "dir        31     31      0      0"},
      {"--negative 30 --offset 0 --rate 0.05", "dir        31     31      0      0"},
  };
  for (const Case &c : cases) {
    gprtest::Captured r =
        peer("--dir '" + samples + "' --first 1 --last 32 --repeat 1 --each " + std::string(c.settings));
    ASSERT_EQ(r.status, 0) << c.settings << "\n" << r.output;
    EXPECT_NE(r.output.find(c.batch), std::string::npos) << c.settings << "\n" << r.output;
    EXPECT_NE(r.output.find("both infeasible"), std::string::npos) << c.settings << "\n" << r.output;
  }
}

// --max-activities reaches the program: of the samples, the 7 of at most 40
// activities (dummies included) fit its tables, and the others are left out
// of the comparison as instances the program did not solve.
TEST(Lppeer, GivesTheProgramItsCapacity) {
  if (std::system("/usr/bin/python3 -c 'import scipy.optimize' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-scipy is not installed";
  const std::string samples = std::string(GPR_SOURCE_DIR) + "/examples/instances";
  gprtest::Captured r = peer("--dir '" + samples + "' --first 1 --last 32 --repeat 1 --max-activities 40");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("dir         7      7      0      0"), std::string::npos) << r.output;
}

TEST(Lppeer, ReadsTheOtherLayoutAndCyclesOfListedPairs) {
  if (std::system("/usr/bin/python3 -c 'import scipy.optimize' > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-scipy is not installed";
  // Generated .sch files, some made infeasible by a maximal lag below a
  // path of minimal ones: no deadline in their rows, an infeasible LP all
  // the same.
  gprtest::ScratchDir dir;
  ASSERT_EQ(gprtest::capture(std::string(GPRGEN_BIN) + " --quiet --out '" + dir.path() +
                             "' --first 1 --last 12 --activities 20-60 --format sch --infeasible-share 0.3 --seed 5")
                .status,
            0);
  gprtest::Captured r =
      peer("--dir '" + dir.path() + "' --pattern D%d.sch --first 1 --last 12 --repeat 1 --each --offset 3");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("dir        12     12      0      0"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("both infeasible"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("same NPV"), std::string::npos) << r.output;
}

TEST(Lppeer, RefusesBadArguments) {
  struct Case {
    const char *args;
    const char *message;
  } cases[] = {
      {"--bogus", "unknown option '--bogus'"},
      {"--rate 0", "rate above 0"},
      {"--sizes 2", "--sizes"},
      {"--dir . --first 1", "--dir needs --first and --last"},
      {"--sizes 50 --dir .", "exclude each other"},
      {"--max-activities many", "--max-activities: \"many\" is not a whole number"},
  };
  for (const Case &c : cases) {
    gprtest::Captured r = peer(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

}  // namespace
