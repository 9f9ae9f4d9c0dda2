// Tests of tools/gprplot: every chart is rendered from the tables of a real
// run, as PNG, SVG and PDF, and the files are checked: a valid image of the
// size asked for, one bar per activity in the Gantt chart, the deadline of
// the results table, the title and the tree arcs, one series per table in
// the chart of solve times, the series and boxes of the comparison chart.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testutil.h"

namespace {

using gprtest::readfile;
using gprtest::ScratchDir;

// Must be absolute, as must GPRGEN_BIN and GPRNPV_BIN: run() changes into the scratch folder
// first, so a relative path would be looked up there.
const std::string gprplot = std::string(GPR_SOURCE_DIR) + "/tools/gprplot";

using Result = gprtest::Captured;

// The leading cd makes every relative path in a command mean the scratch folder. The closing 2>&1
// joins the messages on standard error to the captured output, so tests can look for them there.
// After a command that itself ends in "> /dev/null" it sends standard error to /dev/null too, and
// only the exit status is left to judge by.
Result run(const ScratchDir &dir, const std::string &command) {
  std::string line = "cd '" + dir.path() + "' && " + command + " 2>&1";
  return gprtest::capture(line);
}

// Names the same interpreter as the matplotlib check in SetUp, so that a passed check holds for
// these runs. The arguments go to the shell unquoted and are split at spaces; one that holds a
// space or a shell character needs quotes of its own.
Result plot(const ScratchDir &dir, const std::string &args) {
  return run(dir, "/usr/bin/python3 '" + gprplot + "' " + args);
}

// The width and height a PNG file's header gives, or 0x0 when it is no PNG.
std::pair<unsigned, unsigned> pngsize(const std::string &data) {
  // 24 bytes are the signature (8), the first chunk's length (4) and type (4), then width and
  // height (4 each). The size test has to come first: word(20) reads up to byte 23.
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  // PNG numbers are big-endian: bytes 0, 0, 3, 232 give 3 * 256 + 232 = 1000. The cast to unsigned
  // char comes before the widening because a plain char may be signed, and 232 would then widen as
  // -24 and spoil the upper bits.
  auto word = [&data](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(data[at + 3]));
  };
  return {word(16), word(20)};
}

// Callers choose between prefix and exact match by the closing quote: `<g id="bar` counts all
// bars, while `<g id="bar1"` counts bar 1 without bar 17.
int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// googletest builds a new fixture for each test, so each gets its own scratch folder and its own
// run of generator and solver. A test may therefore add or replace tables without disturbing
// another. A skip or a failed ASSERT in SetUp keeps the test body from running.
class Gprplot : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked before the tables are made, so a machine without matplotlib skips at once.
    if (std::system("/usr/bin/python3 -c 'import matplotlib' > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3-matplotlib is not installed";
    // Problem 1 small, problem 2 beyond 100 activities; two settings, two tables.
    std::string gen = std::string(GPRGEN_BIN) + " --quiet --out . --seed 41 --feasible 5 --first ";
    // The fixed seed keeps the problems the same from run to run. The tests rely on these sizes:
    // 30 activities asked for become 32 in the tables, numbered 0 to 31, and problems 2 to 6 all
    // lie above 100. They also need all six problems solved to optimality at both rates, since the
    // comparison tests count 12 NPVs.
    ASSERT_EQ(run(dir, gen + "1 --last 1 --activities 30").status, 0);
    ASSERT_EQ(run(dir, gen + "2 --last 6 --activities 120-160").status, 0);
    // The first character is the setting's name, the text from index 2 its rate: "a 0.01" gives
    // folder a, table results-a.csv and rate 0.01. The schedules table has the same name in both
    // folders, the results tables differ, so that a legend can tell them apart.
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

// The steps build on each other: the results table is read once, its deadline located, and later a
// copy with that deadline changed is placed beside the schedules to see which table the chart
// believes.
TEST_F(Gprplot, GanttHasOneBarPerActivityAndTheDeadline) {
  // The results table beside the schedules table gives the deadline.
  Result svg = plot(dir, "gantt a/schedules.csv 1 gantt.svg --size 800x600");
  ASSERT_EQ(svg.status, 0) << svg.output;
  std::string csv = readfile(dir.file("a/results-a.csv"));
  // The newline ties the match to the start of a row; "1," alone would also be found inside other
  // fields. The header line guarantees that a newline precedes the first row.
  std::size_t row = csv.find("\n1,");
  ASSERT_NE(row, std::string::npos);
  // The deadline is the seventh field of the row.
  std::size_t field = row + 1;
  // Each step moves just past the next comma, so six steps from the problem number reach field
  // seven. Counting bare commas works because the file name, D1.gpr, holds none. The offset is
  // used again below to replace the deadline.
  for (int k = 0; k < 6; k++) field = csv.find(',', field) + 1;
  const std::string deadline = csv.substr(field, csv.find(',', field) - field);
  EXPECT_NE(svg.output.find("gantt: problem 1, 32 bars, deadline " + deadline + " from "), std::string::npos)
      << svg.output;
  std::string image = readfile(dir.file("gantt.svg"));
  EXPECT_EQ(image.compare(0, 5, "<?xml"), 0);
  // 800x600 pixels at 100 to the inch are 8 by 6 inches, and at 72 points to the inch 576 by 432
  // points.
  EXPECT_NE(image.find("width=\"576pt\" height=\"432pt\""), std::string::npos) << image.substr(0, 400);
  EXPECT_NE(image.find("</svg>"), std::string::npos);
  EXPECT_EQ(count(image, "<g id=\"bar"), 32);
  // The total alone would not notice one bar drawn twice and another left out; the first, a middle
  // and the last activity are looked up by their exact id.
  for (int a : {0, 17, 31}) EXPECT_EQ(count(image, "<g id=\"bar" + std::to_string(a) + "\""), 1) << a;
  EXPECT_NE(image.find("deadline " + deadline), std::string::npos);

  // A larger problem as PNG at the default size; every activity a bar.
  Result png = plot(dir, "gantt a/schedules.csv 2 gantt.png --results a/results-a.csv");
  ASSERT_EQ(png.status, 0) << png.output;
  unsigned bars = 0, width = 0, height = 0;
  // Fields with an asterisk are read but not counted, so a full match returns 3. The %*d also
  // demands a numeric deadline: "deadline unknown" would end the scan after the bar count, with 1.
  ASSERT_EQ(
      std::sscanf(png.output.c_str(), "gantt: problem 2, %u bars, deadline %*d from %*s %ux%u", &bars, &width, &height),
      3)
      << png.output;
  EXPECT_GT(bars, 100u);
  EXPECT_EQ(pngsize(readfile(dir.file("gantt.png"))), std::make_pair(width, height));
  EXPECT_EQ(width, 1000u);
  // Bars can't be counted in a PNG, so the same chart is drawn as SVG and its bars compared with
  // the number reported for the PNG.
  Result svg2 = plot(dir, "gantt a/schedules.csv 2 gantt2.svg");
  ASSERT_EQ(svg2.status, 0) << svg2.output;
  EXPECT_EQ(count(readfile(dir.file("gantt2.svg")), "<g id=\"bar"), static_cast<int>(bars));

  // Two results tables beside the schedules that disagree: no guess.
  std::string other = csv;
  // Only problem 1's deadline is raised by one, in a copy, so the offset found in csv still fits.
  // The replacement may be longer than the original, as from 99 to 100.
  other.replace(field, deadline.size(), std::to_string(std::stoi(deadline) + 1));
  dir.write("a/other.csv", other);
  Result guess = plot(dir, "gantt a/schedules.csv 1 gantt.svg");
  EXPECT_EQ(guess.status, 2) << guess.output;
  EXPECT_NE(guess.output.find("different deadlines (other.csv, results-a.csv): name one with --results"),
            std::string::npos)
      << guess.output;
  // The table named like the schedules table settles it.
  dir.write("a/results.csv", other);
  // Folder a now holds three results tables, and other.csv still disagrees with results-a.csv. The
  // raised deadline in the output shows that results.csv was taken and not results-a.csv.
  Result twin = plot(dir, "gantt a/schedules.csv 1 gantt.svg");
  EXPECT_EQ(twin.status, 0) << twin.output;
  EXPECT_NE(twin.output.find("deadline " + std::to_string(std::stoi(deadline) + 1) + " from "), std::string::npos)
      << twin.output;
  // With none, the chart says so.
  ASSERT_EQ(run(dir, "mkdir alone && cp a/schedules.csv alone/").status, 0);
  // A missing deadline is no error: the chart is still drawn and the status is 0.
  Result alone = plot(dir, "gantt alone/schedules.csv 1 gantt.svg");
  EXPECT_EQ(alone.status, 0) << alone.output;
  EXPECT_NE(alone.output.find("gantt: problem 1, 32 bars, deadline unknown"), std::string::npos) << alone.output;
}

// Twelve points are six problems in each of two tables. The second chart gives no --size and so
// shows the default: 648x432 points are 900x600 pixels at 100 to the inch.
TEST_F(Gprplot, TimesHasOneSeriesPerTable) {
  Result png = plot(dir, "times times.png a/results-a.csv b/results-b.csv --size 640x480");
  ASSERT_EQ(png.status, 0) << png.output;
  EXPECT_NE(png.output.find("times: 2 series, 12 points, 640x480 png in times.png"), std::string::npos) << png.output;
  EXPECT_EQ(pngsize(readfile(dir.file("times.png"))), std::make_pair(640u, 480u));
  Result svg = plot(dir, "times times.svg a/results-a.csv b/results-b.csv");
  ASSERT_EQ(svg.status, 0) << svg.output;
  std::string image = readfile(dir.file("times.svg"));
  EXPECT_NE(image.find("width=\"648pt\" height=\"432pt\""), std::string::npos) << image.substr(0, 400);
  // The legend names both tables with their number of points, and says
  // what that number is.
  EXPECT_NE(image.find(">results-a (6 solved)<"), std::string::npos);
  EXPECT_NE(image.find(">results-b (6 solved)<"), std::string::npos);
  // The angle brackets make the match cover a whole text element. Such searches need the SVG to
  // hold its labels as text; matplotlib's default is to draw them as glyph outlines, where they
  // would not be found.
  EXPECT_NE(image.find(">table (problems solved: optimal or infeasible)<"), std::string::npos);
  // Enough ticks to read values off: the activities span 32 to 162, the
  // times at least a decade, labelled at 1, 2, 5 (or every multiple).
  for (const char *tick : {">40<", ">50<", ">100<"}) EXPECT_NE(image.find(tick), std::string::npos) << tick;
  int labels = 0;
  for (std::size_t at = image.find("<g id=\"ytick_"); at != std::string::npos; at = image.find("<g id=\"ytick_", at + 1))
    labels++;
  EXPECT_GE(labels, 3) << "y ticks";
}

TEST_F(Gprplot, GanttNamesFileNpvAndSettingsAndDrawsTheTree) {
  Result svg = plot(dir, "gantt a/schedules.csv 1 -o tree.svg --tree --size 800x600");
  ASSERT_EQ(svg.status, 0) << svg.output;
  // A tree over 32 activities has 31 arcs.
  EXPECT_NE(svg.output.find("gantt: problem 1, 32 bars, 31 tree arcs, deadline "), std::string::npos) << svg.output;
  const std::string image = readfile(dir.file("tree.svg"));
  // The title: the file, the NPV of the results table, the settings.
  std::string csv = readfile(dir.file("a/results-a.csv"));
  std::size_t row = csv.find("\n1,") + 1;
  std::size_t field = row;
  // Eight commas on from the problem number stands the ninth field, npv. strtod stops at the comma
  // after it, so the field need not be cut out.
  for (int k = 0; k < 8; k++) field = csv.find(',', field) + 1;
  char npv[64];
  std::snprintf(npv, sizeof npv, "%.2f", std::strtod(csv.c_str() + field, nullptr));
  EXPECT_NE(image.find(">D1.gpr: NPV " + std::string(npv) + "<"), std::string::npos) << npv;
  EXPECT_NE(image.find("; 50 % negative, offset 5, rate 0.01<"), std::string::npos);
  // One arc per activity but the start dummy, in the direction the
  // schedules table gives, from the tail's start to the head's.
  EXPECT_EQ(count(image, "<g id=\"arc"), 31);
  const std::string schedules = readfile(dir.file("a/schedules.csv"));
  int checked = 0;
  // Each row of problem 1 gives the arc id to expect. The scan skips start, duration, finish, cash
  // flow and the discounted value, then reads the other activity and the direction. The row
  // "1,2,8,0,8,0,0,1,in" gives activity 2, other 1, "in", hence arc1-2; with "out" it would be
  // arc2-1. The start dummy's row has an empty tree_other, so the scan stops short of 3 and the
  // row is passed over.
  for (std::size_t at = schedules.find("\n1,"); at != std::string::npos; at = schedules.find("\n1,", at + 1)) {
    int activity = 0, other = 0;
    char direction[4] = "";
    if (std::sscanf(schedules.c_str() + at + 1, "1,%d,%*d,%*d,%*d,%*d,%*[^,],%d,%3[a-z]", &activity, &other,
                    direction) != 3)
      continue;
    const std::string id = std::string(direction) == "in"
                               ? "arc" + std::to_string(other) + "-" + std::to_string(activity)
                               : "arc" + std::to_string(activity) + "-" + std::to_string(other);
    EXPECT_EQ(count(image, "<g id=\"" + id + "\""), 1) << id;
    checked++;
  }
  // Without this count the loop would pass even if no row had matched the pattern.
  EXPECT_EQ(checked, 31);
  // Without --tree no arc; the older positional form names the output.
  Result plain = plot(dir, "gantt a/schedules.csv 1 plain.svg");
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(count(readfile(dir.file("plain.svg")), "<g id=\"arc"), 0);
}

TEST_F(Gprplot, GanttOfOneSettingOfAGrid) {
  // A grid's tables: the two runs' rows one after the other, each with its
  // setting's name in a last column.
  ASSERT_EQ(run(dir, "mkdir grid").status, 0);
  // Joins the two runs' tables under one header, taken from the first. The file names differ by
  // table: a/schedules.csv but a/results-a.csv. Calling the joined results table results.csv makes
  // it the one that belongs to schedules.csv, so the charts below need no --results.
  for (const char *table : {"schedules", "results"}) {
    std::string text;
    for (const char *name : {"a", "b"}) {
      std::string part = readfile(dir.file(std::string(name) + "/" + table + (std::string(table) == "results"
                                                                                   ? std::string("-") + name
                                                                                   : std::string("")) +
                                           ".csv"));
      std::string header = part.substr(0, part.find('\n'));
      if (text.empty()) text = header + ",setting\n";
      std::size_t at = part.find('\n') + 1;
      // Appends the setting's name to each row. Rows are split at bare newlines, which needs
      // tables whose last row ends in one and whose quoted fields hold none.
      while (at < part.size()) {
        std::size_t end = part.find('\n', at);
        text += part.substr(at, end - at) + "," + name + "\n";
        at = end + 1;
      }
    }
    dir.write(std::string("grid/") + table + ".csv", text);
  }
  Result which = plot(dir, "gantt grid/schedules.csv 1 -o g.svg");
  EXPECT_EQ(which.status, 2) << which.output;
  EXPECT_NE(which.output.find("problem 1 has a schedule at 2 settings (a, b): choose one with --setting"),
            std::string::npos)
      << which.output;
  Result b = plot(dir, "gantt grid/schedules.csv 1 -o g.svg --setting b");
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_NE(b.output.find("gantt: problem 1, 32 bars, deadline "), std::string::npos) << b.output;
  const std::string image = readfile(dir.file("g.svg"));
  EXPECT_EQ(count(image, "<g id=\"bar"), 32);
  EXPECT_NE(image.find("rate 0.05<"), std::string::npos);
  // The NPV of setting b's row, not a's.
  std::string csv = readfile(dir.file("b/results-b.csv"));
  std::size_t field = csv.find("\n1,") + 1;
  for (int k = 0; k < 8; k++) field = csv.find(',', field) + 1;
  char npv[64];
  std::snprintf(npv, sizeof npv, "%.2f", std::strtod(csv.c_str() + field, nullptr));
  EXPECT_NE(image.find("D1.gpr: NPV " + std::string(npv) + "<"), std::string::npos) << npv;
  // A setting the column does not hold gives status 1; asking for a setting in a table without
  // that column, as next, gives 2.
  Result none = plot(dir, "gantt grid/schedules.csv 1 -o g.svg --setting c");
  EXPECT_EQ(none.status, 1) << none.output;
  Result plain = plot(dir, "gantt a/schedules.csv 1 -o g.svg --setting a");
  EXPECT_EQ(plain.status, 2) << plain.output;
  EXPECT_NE(plain.output.find("no column \"setting\""), std::string::npos) << plain.output;
}

// The same two tables are grouped in several ways, and the counts follow from the data: 12
// problems are six at each of two rates, and the bins 0-100 and 101- (open above) part problem 1
// from the other five.
TEST_F(Gprplot, CompareHasASeriesPerTableAndABoxPerGroup) {
  // All tables one series: a line over the two rates.
  Result one = plot(dir, "compare npv rate a/results-a.csv b/results-b.csv -o one.svg");
  ASSERT_EQ(one.status, 0) << one.output;
  EXPECT_NE(one.output.find("compare: npv against rate, 1 series, 2 groups, 12 problems, line"), std::string::npos)
      << one.output;
  EXPECT_NE(readfile(dir.file("one.svg")).find(">all tables (12 problems)<"), std::string::npos);
  // Problem 1 has 32 activities, problems 2 to 6 over 100: two classes.
  Result line = plot(dir, "compare npv activities a/results-a.csv b/results-b.csv --bins 0-100,101- --series table "
                          "-o line.svg");
  ASSERT_EQ(line.status, 0) << line.output;
  EXPECT_NE(line.output.find("compare: npv against activities, 2 series, 2 groups, 12 problems, line, 900x600 svg"),
            std::string::npos)
      << line.output;
  std::string image = readfile(dir.file("line.svg"));
  EXPECT_EQ(count(image, "<g id=\"series"), 2);
  EXPECT_NE(image.find(">results-a (6 problems)<"), std::string::npos);
  for (const char *tick : {">0-100<", ">101-<"}) EXPECT_NE(image.find(tick), std::string::npos) << tick;

  Result box = plot(dir, "compare passes activities a/results-a.csv b/results-b.csv --bins 0-100,101- --style box "
                         "--series table -o box.png --size 640x480");
  ASSERT_EQ(box.status, 0) << box.output;
  EXPECT_EQ(pngsize(readfile(dir.file("box.png"))), std::make_pair(640u, 480u));
  Result boxsvg = plot(dir, "compare passes activities a/results-a.csv b/results-b.csv --bins 0-100,101- --style box "
                            "--series table -o box.svg");
  ASSERT_EQ(boxsvg.status, 0) << boxsvg.output;
  image = readfile(dir.file("box.svg"));
  // Two tables times two activity classes make four boxes, with both numbers in an id counted from
  // 0.
  EXPECT_EQ(count(image, "<g id=\"box"), 4);
  for (const char *id : {"box0-0", "box0-1", "box1-0", "box1-1"})
    EXPECT_EQ(count(image, std::string("<g id=\"") + id + "\""), 1) << id;

  // Series by a column, sorted by value; the factor's groups by value.
  Result series = plot(dir, "compare cpu_seconds activities a/results-a.csv b/results-b.csv --series rate "
                            "--bins 0-100,101- --log -o series.svg");
  ASSERT_EQ(series.status, 0) << series.output;
  EXPECT_NE(series.output.find("2 series, 2 groups, 12 problems"), std::string::npos) << series.output;
  image = readfile(dir.file("series.svg"));
  EXPECT_NE(image.find(">rate 0.01 (6 problems)<"), std::string::npos);
  EXPECT_LT(image.find(">rate 0.01 (6 problems)<"), image.find(">rate 0.05 (6 problems)<"));
  Result rates = plot(dir, "compare npv rate a/results-a.csv b/results-b.csv --style box -o rates.svg");
  ASSERT_EQ(rates.status, 0) << rates.output;
  image = readfile(dir.file("rates.svg"));
  // Without --series both tables fall into one series, which leaves one box for each rate.
  EXPECT_EQ(count(image, "<g id=\"box"), 2);
  for (const char *tick : {">0.01<", ">0.05<"}) EXPECT_NE(image.find(tick), std::string::npos) << tick;
}

TEST_F(Gprplot, CompareDrawsTheFiguresOfTheOptimalProblems) {
  // Worked by hand: at rate 0.01 the optimal NPVs 10, 20, 60 (mean 30, sd
  // sqrt(1400 / 2), quartiles 15 and 40 between the sorted values), at 0.05
  // 5 and 7; the infeasible and time-limited rows and the row without a
  // rate are not drawn.
  dir.write("hand.csv",
            "problem,file,status,activities,relations,critical_path,deadline,passes,npv,cpu_seconds,"
            "negative_pct,deadline_offset,rate,reason\n"
            "1,D1.gpr,optimal,10,9,5,10,1,10,0.1,50,5,0.01,\n"
            "2,D2.gpr,optimal,10,9,5,10,1,60,0.1,50,5,0.01,\n"
            "3,D3.gpr,infeasible,10,9,5,10,,,0.1,50,5,0.01,\n"
            "4,D4.gpr,optimal,10,9,5,10,1,20,0.1,50,5,0.01,\n"
            "5,D5.gpr,time_limit,10,9,5,10,,,,50,5,0.01,\n"
            "6,D6.gpr,optimal,10,9,5,10,1,7,0.1,50,5,0.05,\n"
            "7,D7.gpr,optimal,10,9,5,10,1,5,0.1,50,5,0.05,\n"
            "8,D8.gpr,optimal,10,9,5,10,1,99,0.1,50,5,,\n");
  // Quartiles lie at position p * (n - 1) of the sorted values: for 10, 20, 60 that is 0.5 and
  // 1.5, hence 15 and 40; for 5 and 7 it is 0.25 and 0.75, hence 5.5 and 6.5. The rows are out of
  // order on purpose: unsorted, the middle value at 0.01 would be 60 and not 20. Of the eight rows
  // six are optimal, and the one without a rate leaves five.
  Result r = plot(dir, "compare npv rate hand.csv -o hand.png --values");
  ASSERT_EQ(r.status, 0) << r.output;
  // The whole output is compared, so a changed digit, or a warning on standard error, which run()
  // joins in, fails the test.
  EXPECT_EQ(r.output,
            "compare: npv against rate, 1 series, 2 groups, 5 problems, 1 without a rate value, line, 900x600 png in "
            "hand.png\n"
            "series,rate,problems,mean,sd,median,q1,q3,min,max\n"
            "hand,0.01,3,30.0,26.457513110645905,20.0,15.0,40.0,10.0,60.0\n"
            "hand,0.05,2,6.0,1.4142135623730951,6.0,5.5,6.5,5.0,7.0\n");
}

TEST_F(Gprplot, EveryChartAsPdf) {
  const char *charts[] = {
      "gantt a/schedules.csv 1 -o chart.pdf --size 800x600 --tree",
      "times -o chart.pdf a/results-a.csv --size 800x600",
      "compare npv rate a/results-a.csv b/results-b.csv -o chart.pdf --size 800x600",
      "compare npv rate a/results-a.csv b/results-b.csv -o chart.pdf --size 800x600 --style box",
  };
  for (const char *args : charts) {
    // All charts share one file name; removing it first keeps a chart that wrote nothing from
    // being judged by the file of the one before.
    std::remove(dir.file("chart.pdf").c_str());
    Result r = plot(dir, args);
    ASSERT_EQ(r.status, 0) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("800x600 pdf in chart.pdf"), std::string::npos) << args << "\n" << r.output;
    const std::string pdf = readfile(dir.file("chart.pdf"));
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0) << args;
    // 800x600 pixels at 100 an inch: 576x432 points.
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 576 432 ]"), std::string::npos) << args;
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos) << args;
  }
}

// The status tells two kinds of refusal apart: 1 when the request is well formed but the tables
// hold nothing for it, as problem 99 or a bin from 500 up when the largest problem has at most 162
// activities; 2 for wrong arguments and for tables that can't be read or lack a needed column.
TEST_F(Gprplot, RefusesWhatItCannotDraw) {
  struct Case {
    const char *args;
    int status;
    const char *message;
  } cases[] = {
      {"gantt a/schedules.csv 99 x.png", 1, "no schedule for problem 99"},
      {"gantt a/schedules.csv 1 x.jpg", 2, "must end in .png, .svg or .pdf"},
      {"gantt a/schedules.csv 1 -o x.png --colour", 2, "unknown option '--colour'"},
      {"gantt a/schedules.csv 1", 2, "usage: gprplot gantt"},
      {"times -o x.png", 2, "usage: gprplot times"},
      {"compare npv rate a/results-a.csv", 2, "usage: gprplot compare"},
      {"compare time rate a/results-a.csv -o x.png", 2, "measure \"time\""},
      {"compare npv rate a/results-a.csv -o x.png --style pie", 2, "--style"},
      {"compare npv colour a/results-a.csv -o x.png", 2, "no column \"colour\""},
      {"compare npv activities a/results-a.csv -o x.png --bins 0-50,40-", 2, "overlap"},
      {"compare npv activities a/results-a.csv -o x.png --bins 500-", 1, "nothing to draw"},
      {"--frobnicate", 2, "unknown option"},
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
