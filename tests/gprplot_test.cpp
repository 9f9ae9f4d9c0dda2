// Tests of tools/gprplot: both charts are rendered from the tables of a real
// run, as PNG and as SVG, and the files are checked: a valid image of the
// size asked for, one bar per activity in the Gantt chart, the deadline of
// the results table, one series per table in the chart of solve times.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testutil.h"

namespace {

using gprtest::readfile;
using gprtest::ScratchDir;

const std::string gprplot = std::string(GPR_SOURCE_DIR) + "/tools/gprplot";

using Result = gprtest::Captured;

Result run(const ScratchDir &dir, const std::string &command) {
  std::string line = "cd '" + dir.path() + "' && " + command + " 2>&1";
  return gprtest::capture(line);
}

Result plot(const ScratchDir &dir, const std::string &args) {
  return run(dir, "/usr/bin/python3 '" + gprplot + "' " + args);
}

// The width and height a PNG file's header gives, or 0x0 when it is no PNG.
std::pair<unsigned, unsigned> pngsize(const std::string &data) {
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto word = [&data](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(data[at + 3]));
  };
  return {word(16), word(20)};
}

int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class Gprplot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import matplotlib' > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3-matplotlib is not installed";
    // Problem 1 small, problem 2 beyond 100 activities; two settings, two tables.
    std::string gen = std::string(GPRGEN_BIN) + " --quiet --out . --seed 41 --feasible 5 --first ";
    ASSERT_EQ(run(dir, gen + "1 --last 1 --activities 30").status, 0);
    ASSERT_EQ(run(dir, gen + "2 --last 6 --activities 120-160").status, 0);
    for (const char *setting : {"a 0.01", "b 0.05"}) {
      std::string name(setting, 1), rate(setting + 2);
      std::string command = std::string("'") + GPRNPV_BIN + "' --first 1 --last 6 --negative 50 --offset 5 --rate " +
                            rate + " --dir . --out " + name + " --csv results-" + name + ".csv" +
                            " --schedules schedules.csv > /dev/null";
      ASSERT_EQ(run(dir, command).status, 0);
    }
  }
  ScratchDir dir;
};

TEST_F(Gprplot, GanttHasOneBarPerActivityAndTheDeadline) {
  // The results table beside the schedules table gives the deadline.
  Result svg = plot(dir, "gantt a/schedules.csv 1 gantt.svg --size 800x600");
  ASSERT_EQ(svg.status, 0) << svg.output;
  std::string csv = readfile(dir.file("a/results-a.csv"));
  std::size_t row = csv.find("\n1,");
  ASSERT_NE(row, std::string::npos);
  // The deadline is the seventh field of the row.
  std::size_t field = row + 1;
  for (int k = 0; k < 6; k++) field = csv.find(',', field) + 1;
  const std::string deadline = csv.substr(field, csv.find(',', field) - field);
  EXPECT_NE(svg.output.find("gantt: problem 1, 32 bars, deadline " + deadline + " from "), std::string::npos)
      << svg.output;
  std::string image = readfile(dir.file("gantt.svg"));
  EXPECT_EQ(image.compare(0, 5, "<?xml"), 0);
  EXPECT_NE(image.find("width=\"576pt\" height=\"432pt\""), std::string::npos) << image.substr(0, 400);
  EXPECT_NE(image.find("</svg>"), std::string::npos);
  EXPECT_EQ(count(image, "<g id=\"bar"), 32);
  for (int a : {0, 17, 31}) EXPECT_EQ(count(image, "<g id=\"bar" + std::to_string(a) + "\""), 1) << a;
  EXPECT_NE(image.find("deadline " + deadline), std::string::npos);

  // A larger problem as PNG at the default size; every activity a bar.
  Result png = plot(dir, "gantt a/schedules.csv 2 gantt.png --results a/results-a.csv");
  ASSERT_EQ(png.status, 0) << png.output;
  unsigned bars = 0, width = 0, height = 0;
  ASSERT_EQ(
      std::sscanf(png.output.c_str(), "gantt: problem 2, %u bars, deadline %*d from %*s %ux%u", &bars, &width, &height),
      3)
      << png.output;
  EXPECT_GT(bars, 100u);
  EXPECT_EQ(pngsize(readfile(dir.file("gantt.png"))), std::make_pair(width, height));
  EXPECT_EQ(width, 1000u);
  Result svg2 = plot(dir, "gantt a/schedules.csv 2 gantt2.svg");
  ASSERT_EQ(svg2.status, 0) << svg2.output;
  EXPECT_EQ(count(readfile(dir.file("gantt2.svg")), "<g id=\"bar"), static_cast<int>(bars));

  // Two results tables beside the schedules that disagree: no guess.
  std::string other = csv;
  other.replace(field, deadline.size(), std::to_string(std::stoi(deadline) + 1));
  dir.write("a/other.csv", other);
  Result guess = plot(dir, "gantt a/schedules.csv 1 gantt.svg");
  EXPECT_EQ(guess.status, 2) << guess.output;
  EXPECT_NE(guess.output.find("different deadlines (other.csv, results-a.csv): name one with --results"),
            std::string::npos)
      << guess.output;
  // The table named like the schedules table settles it.
  dir.write("a/results.csv", other);
  Result twin = plot(dir, "gantt a/schedules.csv 1 gantt.svg");
  EXPECT_EQ(twin.status, 0) << twin.output;
  EXPECT_NE(twin.output.find("deadline " + std::to_string(std::stoi(deadline) + 1) + " from "), std::string::npos)
      << twin.output;
  // With none, the chart says so.
  ASSERT_EQ(run(dir, "mkdir alone && cp a/schedules.csv alone/").status, 0);
  Result alone = plot(dir, "gantt alone/schedules.csv 1 gantt.svg");
  EXPECT_EQ(alone.status, 0) << alone.output;
  EXPECT_NE(alone.output.find("gantt: problem 1, 32 bars, deadline unknown"), std::string::npos) << alone.output;
}

TEST_F(Gprplot, TimesHasOneSeriesPerTable) {
  Result png = plot(dir, "times times.png a/results-a.csv b/results-b.csv --size 640x480");
  ASSERT_EQ(png.status, 0) << png.output;
  EXPECT_NE(png.output.find("times: 2 series, 12 points, 640x480 png in times.png"), std::string::npos) << png.output;
  EXPECT_EQ(pngsize(readfile(dir.file("times.png"))), std::make_pair(640u, 480u));
  Result svg = plot(dir, "times times.svg a/results-a.csv b/results-b.csv");
  ASSERT_EQ(svg.status, 0) << svg.output;
  std::string image = readfile(dir.file("times.svg"));
  EXPECT_NE(image.find("width=\"648pt\" height=\"432pt\""), std::string::npos) << image.substr(0, 400);
  // The legend names both tables, with their number of points.
  EXPECT_NE(image.find(">results-a (6)<"), std::string::npos);
  EXPECT_NE(image.find(">results-b (6)<"), std::string::npos);
}

TEST_F(Gprplot, RefusesWhatItCannotDraw) {
  struct Case {
    const char *args;
    int status;
    const char *message;
  } cases[] = {
      {"gantt a/schedules.csv 99 x.png", 1, "no schedule for problem 99"},
      {"gantt a/schedules.csv 1 x.pdf", 2, "must end in .png or .svg"},
      {"gantt missing.csv 1 x.png", 2, "cannot read missing.csv"},
      {"gantt a/schedules.csv 1 x.png --size 10x10", 2, "--size"},
      {"times x.png a/schedules.csv", 2, "no column \"activities\""},
      {"pie x.png", 2, "unknown chart"},
  };
  for (const Case &c : cases) {
    Result r = plot(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

}  // namespace
