// Result lines and run statistics: the line formats and the summary figures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

namespace {

// Works in a scratch folder, since the summary opens "output.txt" by name.
class InScratch {
 public:
  InScratch() {
    if (!getcwd(here_, sizeof here_)) ADD_FAILURE() << "getcwd";
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
  }
  ~InScratch() { EXPECT_EQ(chdir(here_), 0); }

 private:
  gprtest::ScratchDir dir_;
  char here_[4096];
};

// Counts the times as optimal results and returns what "output.txt" holds after the summary.
std::string summaryfor(const std::vector<float> &times) {
  InScratch scratch;
  gpr::initoutput();
  gpr::outfile = std::tmpfile();
  for (float t : times) {
    gpr::cputime = t;
    gpr::reportresult(1);
  }
  std::fclose(gpr::outfile);
  gpr::outfile = nullptr;
  gpr::writesummary();
  return gprtest::readfile("output.txt");
}

std::string summaryline(const char *mean, const char *deviation) {
  char line[160];
  std::snprintf(line, sizeof line, "\n\n Average computation time (seconds)    : %8s  (standard deviation : %8s)", mean,
                deviation);
  return line;
}

TEST(Summary, Figures) {
  struct Case {
    std::vector<float> times;
    const char *mean, *deviation;
  };
  const Case cases[] = {
      {{0.1f, 0.2f, 0.3f}, "0.200", "0.100"},
      {{}, "0.000", "0.000"},                        // nothing counted: no 0/0
      {{0.25f}, "0.250", "0.000"},                   // one time: no deviation
      {{0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, "0.100", "0.000"},  // equal times
      {{1.0f, 3.0f}, "2.000", "1.414"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(summaryfor(c.times), summaryline(c.mean, c.deviation));
    EXPECT_EQ(gpr::nrsolved, static_cast<int>(c.times.size()));
  }
}

TEST(Summary, FailureOutcomesAreNotCounted) {
  InScratch scratch;
  gpr::initoutput();
  gpr::outfile = std::tmpfile();
  gpr::probnr = 3;
  gpr::reportfail(0);
  gpr::cputime = 0.5f;
  gpr::reportresult(0);
  gpr::cputime = 1.5f;
  gpr::reportresult(1);
  std::fclose(gpr::outfile);
  gpr::outfile = nullptr;
  EXPECT_EQ(gpr::nrsolved, 2);
  EXPECT_FLOAT_EQ(gpr::sumtime, 2.0f);
  EXPECT_DOUBLE_EQ(gpr::sumsq, 2.5);
}

TEST(ResultLines, Formats) {
  gpr::outfile = std::tmpfile();
  gpr::probnr = 17;
  gpr::nract = 52;
  gpr::nrpass = 3;
  gpr::npv = -1234.567;
  gpr::cputime = 0.016f;
  gpr::reportresult(0);
  gpr::reportresult(1);
  std::rewind(gpr::outfile);
  char text[256] = {};
  std::size_t got = std::fread(text, 1, sizeof text - 1, gpr::outfile);
  std::fclose(gpr::outfile);
  gpr::outfile = nullptr;
  EXPECT_EQ(std::string(text, got), "\n   17    52 infeas. 0.016\n   17     3 -1234.57      0.0160");
}

}  // namespace
