// The search's tolerance (--tolerance T): refused where the search could
// move blocks that gain nothing, recorded where the settings are, and the
// threshold that gprcheck's certificate check takes from the results table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

class Tolerance : public ::testing::Test {
 protected:
  void SetUp() override {
    // Long horizons at a high rate: discounted values far below the default tolerance.
    const std::string cmd = std::string(GPRGEN_BIN) + " --quiet --out '" + dir.file("inst") +
                            "' --first 1 --last 6 --activities 30-80 --max-share 0.3 --feasible 400 --dur-max 40 "
                            "--lag-max 40 --seed 11";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  int run(const std::string &out, const std::vector<std::string> &extra) {
    return gprtest::runargs(GPRNPV_BIN, dir.path(),
                            gprtest::concat({"--dir", "inst", "--first", "1", "--last", "6", "--negative", "50",
                                             "--offset", "400", "--rate", "0.1", "--out", out, "--csv", "r.csv",
                                             "--schedules", "s.csv"},
                                            extra));
  }
  int check(const std::string &results, const std::string &out, bool cut = true) {
    return std::system(("cd '" + dir.path() + "' && '" GPRCHECK_BIN "' --optimal " + (cut ? "" : "--mincut-limit 0 ") +
                        results + " " + out +
                        "/s.csv " + out + "/info.out >check.txt 2>&1")
                           .c_str());
  }
  std::string read(const std::string &name) const { return gprtest::readfile(dir.file(name)); }
  gprtest::ScratchDir dir;
};

TEST_F(Tolerance, Refused) {
  for (const char *t : {"0", "-0.00001", "-0", "nan", "inf", "1e999", "x", ""})
    EXPECT_EQ(run("x", {"--tolerance", t}), 2) << t;
}

TEST_F(Tolerance, RecordedWhereTheSettingsAre) {
  ASSERT_EQ(run("d", {}), 0);
  ASSERT_EQ(run("t", {"--tolerance", "0.5"}), 0);
  ASSERT_EQ(gprtest::runargs(GPRNPV_BIN, dir.path(),
                             {"--dir", "inst", "--first", "1", "--last", "2", "--negative", "50", "--offset", "400",
                              "--rate", "0.1", "--out", "m", "--tolerance", "0.5", "--shard", "1/1"}),
            0);
  const std::string plain = read("d/info.out"), wide = read("t/info.out");
  EXPECT_EQ(plain.find("tolerance"), std::string::npos);
  EXPECT_NE(wide.find("interest : 0.100000 \nSearch tolerance : 0.5 \n\ninformation"), std::string::npos) << wide;
  const std::string rows = read("d/r.csv"), widerows = read("t/r.csv");
  EXPECT_EQ(rows.substr(0, rows.find('\n')).substr(rows.find("reason")), "reason,seed,tolerance");
  EXPECT_NE(rows.find(",,1e-05\n"), std::string::npos) << rows;
  EXPECT_NE(widerows.find(",,0.5\n"), std::string::npos) << widerows;
  EXPECT_NE(read("m/shard-manifest.txt").find("\nsetting tolerance 0x1p-1\n"), std::string::npos);
}

// A run's certificate holds at the tolerance it was run with; the same
// tables claimed for a smaller tolerance do not, since the wider search left
// blocks worth between the two unmoved. The minimum cut keeps its own bound
// and finds the wide run's NPV short of the optimum. A smaller tolerance than
// the default holds as well, and so do tables without the column, taken at
// the default.
TEST_F(Tolerance, CertificateCheckedWithTheRunsTolerance) {
  ASSERT_EQ(run("w", {"--tolerance", "0.5"}), 0);
  EXPECT_EQ(check("w/r.csv", "w", false), 0) << read("check.txt");
  EXPECT_EQ(check("w/r.csv", "w"), 256) << read("check.txt");
  EXPECT_NE(read("check.txt").find("but the minimum cut over starts"), std::string::npos) << read("check.txt");
  std::string rows = read("w/r.csv"), tighter;
  for (std::size_t at = 0, end; at < rows.size(); at = end + 1) {
    end = rows.find('\n', at);
    std::string line = rows.substr(at, end - at);
    if (line.size() > 4 && line.compare(line.size() - 4, 4, ",0.5") == 0) line.replace(line.size() - 3, 3, "1e-9");
    tighter += line + "\n";
  }
  gprtest::writefile(dir.file("tighter.csv"), tighter);
  EXPECT_EQ(check("tighter.csv", "w", false), 256) << read("check.txt");
  EXPECT_NE(read("check.txt").find("below -1e-09: moving it later gains"), std::string::npos) << read("check.txt");

  ASSERT_EQ(run("n", {"--tolerance", "1e-12"}), 0);
  EXPECT_EQ(check("n/r.csv", "n"), 0) << read("check.txt");
  std::string old = read("n/r.csv");
  for (std::size_t at; (at = old.find(",1e-12\n")) != std::string::npos;) old.erase(at, 6);
  old.erase(old.find(",tolerance"), 10);
  gprtest::writefile(dir.file("old.csv"), old);
  EXPECT_EQ(check("old.csv", "n"), 0) << read("check.txt");
}

}  // namespace
