// The reader of the .sch layout: layouts as the public sets write them, each
// invalid case with its reason, the choice of the reader, and the identity
// with the same network written in the program's own layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gpr.h"
#include "testutil.h"

using gprtest::readpath;

namespace {

// The .sch text in the program's own layout: every lag as a minimal
// start-start relation (type 1, kind 1) of the node that lists it. Parsed
// here on its own, brackets taken as white space.
std::string schtogpr(const std::string &sch) {
  std::string text = sch;
  for (char &c : text)
    if (c == '[' || c == ']') c = ' ';
  std::istringstream in(text);
  int n, k, z1, z2;
  in >> n >> k >> z1 >> z2;
  // The header counts the real activities only; the two dummies come on top, so 6 gives nodes 0 to
  // 7.
  const int nodes = n + 2;
  std::vector<std::vector<int>> succ(nodes), lag(nodes);
  // Rows are stored by position, and the node number and mode are read only to step over them. The
  // text must therefore be well formed with its nodes in order, as nothing is checked here.
  for (int j = 0; j < nodes; j++) {
    int node, mode, m;
    in >> node >> mode >> m;
    succ[j].resize(m);
    lag[j].resize(m);
    // A row holds all its successors first and then all its lags, so the two lists need a loop
    // each and are matched by index afterwards.
    for (int &s : succ[j]) in >> s;
    for (int &l : lag[j]) in >> l;
  }
  std::vector<int> dur(nodes);
  std::vector<std::vector<int>> req(nodes, std::vector<int>(k));
  for (int j = 0; j < nodes; j++) {
    int node, mode;
    in >> node >> mode >> dur[j];
    for (int &r : req[j]) in >> r;
  }
  std::vector<int> caps(k);
  for (int &c : caps) in >> c;
  std::ostringstream out;
  // The capacities end the .sch text but belong on the first line here, so nothing is written
  // until the whole input has been read.
  out << nodes << ' ' << k;
  for (int c : caps) out << ' ' << c;
  out << '\n';
  for (int j = 0; j < nodes; j++) {
    out << dur[j];
    for (int r : req[j]) out << ' ' << r;
    out << ' ' << succ[j].size();
    // Nodes count from 0 in .sch and from 1 here, hence the + 1. Node 1 of the small network, with
    // duration 3, needs 1 and 2, and successors 3 and 4 at lags 3 and 2, becomes "3 1 2 2  4 1 1 3
    // 5 1 1 2".
    for (std::size_t i = 0; i < succ[j].size(); i++) out << "  " << succ[j][i] + 1 << " 1 1 " << lag[j][i];
    out << '\n';
  }
  return out.str();
}

// What the reader left in the network tables, for comparisons.
struct Tables {
  int nract, nrres;
  std::vector<int> dur, nrsucc, succ, dist;
  // The successors of all nodes lie in one flat list, so nrsucc has to be compared as well: it
  // tells which node each entry belongs to.
  bool operator==(const Tables &o) const {
    return nract == o.nract && nrres == o.nrres && dur == o.dur && nrsucc == o.nrsucc && succ == o.succ &&
           dist == o.dist;
  }
};

// Copies the global tables, which the next read overwrites, so it must be called after one read
// and before the next. Only the first nract rows and columns are taken, since entries beyond them
// do not belong to the network.
Tables tables() {
  Tables t{gpr::nract, gpr::nrres, {}, {}, {}, {}};
  for (int i = 0; i < gpr::nract; i++) {
    t.dur.push_back(gpr::dur[i]);
    t.nrsucc.push_back(gpr::nrsucc[i]);
    for (int k = 0; k < gpr::nrsucc[i]; k++) t.succ.push_back(gpr::succ[i][k]);
    for (int j = 0; j < gpr::nract; j++) t.dist.push_back(gpr::dist[i][j]);
  }
  return t;
}

// A small network: 6 real activities, 2 resources; node 0 lists every other
// node, node 3 lists four with negative lags among them (maximal lags of the
// other direction).
const char *const smallnet[] = {
    "6 2 0 0",
    "0 1 7 1 2 3 4 5 6 7 [0] [0] [0] [0] [0] [0] [0]",
    "1 1 2 3 4 [3] [2]",
    "2 1 1 4 [5]",
    "3 1 4 1 5 6 7 [-9] [4] [1] [3]",
    "4 1 2 5 7 [6] [4]",
    "5 1 1 7 [2]",
    "6 1 1 7 [5]",
    "7 1 0",
    "0 1 0 0 0",
    "1 1 3 1 2",
    "2 1 2 0 1",
    "3 1 5 2 2",
    "4 1 4 1 0",
    "5 1 2 2 1",
    "6 1 5 0 2",
    "7 1 0 0 0",
    "3 4",
};

// The small network's lines joined with the given field separator and line end.
std::string render(const char *separator, const char *lineend) {
  std::string text;
  for (const char *line : smallnet) {
    for (const char *c = line; *c; c++) {
      // Each single blank becomes one whole separator, including those between the bracketed lags;
      // the line end follows the last line too.
      if (*c == ' ')
        text += separator;
      else
        text += *c;
    }
    text += lineend;
  }
  return text;
}

// The expected tables come from the same network in the program's own layout, so each variant is
// checked against a different reader and not just against another .sch file. The names also vary
// the case of the extension, which must still select the .sch reader.
TEST(SchReader, LayoutsOfThePublicSets) {
  gprtest::ScratchDir dir;
  dir.write("plain.gpr", schtogpr(render(" ", "\n")));
  ASSERT_EQ(readpath(dir.file("plain.gpr"), 50, 5).status, 1);
  const Tables expected = tables();
  const std::string info = readpath(dir.file("plain.gpr"), 50, 5).info;
  struct Case {
    const char *name;
    std::string text;
  } cases[] = {
      {"spaces.sch", render(" ", "\n")},
      {"PSP1.SCH", render("\t", "\r\n")},
      {"tabs.Sch", render("\t", "\n")},
      {"wide.sch", render(" \t  ", " \r\n\n")},
      {"nolastend.sch", render("\t", "\r\n").substr(0, render("\t", "\r\n").size() - 2)},
      {"marked.sch", "\xEF\xBB\xBF" + render("\t", "\r\n")},
  };
  // The cases cover tabs, mixed and repeated blanks, empty lines, both line ends, a last line
  // without its end (the two characters of "\r\n" cut off) and a leading UTF-8 byte order mark.
  for (const Case &c : cases) {
    dir.write(c.name, c.text);
    auto r = readpath(dir.file(c.name), 50, 5);
    ASSERT_EQ(r.status, 1) << c.name << ": " << r.output;
    EXPECT_TRUE(tables() == expected) << c.name;
    EXPECT_EQ(r.info, info) << c.name;
  }
  // Brackets with blanks inside, and lags across line ends, are read too.
  std::string loose = render(" ", "\n");
  // The first "[3] [2]" is in the row of node 1; its 7 characters are replaced by the same two
  // lags, split over two lines.
  loose.replace(loose.find("[3] [2]"), 7, "[ 3 ]\n[2 ]");
  dir.write("loose.sch", loose);
  ASSERT_EQ(readpath(dir.file("loose.sch"), 50, 5).status, 1);
  EXPECT_TRUE(tables() == expected);
}

// Every check of the reader, each with the line it names.
TEST(SchReader, InvalidFilesAndTheirReasons) {
  const std::string base =
      "2 1 0 0\n"
      "0 1 2 1 2 [0] [0]\n"
      "1 1 1 3 [4]\n"
      "2 1 1 3 [-2]\n"
      "3 1 0\n"
      "0 1 0 0\n"
      "1 1 4 1\n"
      "2 1 5 2\n"
      "3 1 0 0\n"
      "3\n";
  // Edits a copy of the base text at the first match only. A pattern that does not occur is
  // reported by name before replace throws on the position npos.
  auto with = [&](const std::string &from, const std::string &to) {
    std::string text = base;
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"", "end of file at line 1"},
      {with("2 1 0 0", "2 1"), "line 1: unsupported .sch variant: a header of 2 numbers, not the 4 of \"n K 0 0\""},
      {with("2 1 0 0", "2 1 0"), "line 1: unsupported .sch variant: a header of 3 numbers, not the 4 of \"n K 0 0\""},
      {with("2 1 0 0", "2 1 0 0 0"),
       "line 1: unsupported .sch variant: a header of 5 numbers, not the 4 of \"n K 0 0\""},
      {with("2 1 0 0", "2 1 1 0"), "line 1: unsupported .sch variant: header field 3 is 1, not 0"},
      {with("2 1 0 0", "2 1 0 4"), "line 1: unsupported .sch variant: header field 4 is 4, not 0"},
      {with("2 1 0 0", "\n\n2 1 0 7"), "line 3: unsupported .sch variant: header field 4 is 7, not 0"},
      {with("2 1 0 0", "2 K 0 0"), "line 1: not a number: \"K\""},
      {with("2 1 0 0", "-1 1 0 0"), "activity count 1 below 2"},
      {with("2 1 0 0", "2 1 0 99999999999"), "line 1: number outside the 32-bit range"},
      {with("1 1 1 3 [4]", "2 1 1 3 [4]"), "line 3: node 2 out of order, expected 1"},
      {with("0 1 2 1 2", "0 2 2 1 2"), "line 2: mode 2 of node 0, only mode 1 is read"},
      {with("1 1 1 3 [4]", "1 1 1 4 [4]"), "line 3: successor 4 outside 0..3"},
      {with("1 1 1 3 [4]", "1 1 1 -1 [4]"), "line 3: successor -1 outside 0..3"},
      {with("1 1 1 3 [4]", "1 1 -1"), "line 3: successor count -1 outside 0..1000"},
      {with("1 1 1 3 [4]", "1 1 1001"), "line 3: successor count 1001 outside 0..1000"},
      {with("1 1 1 3 [4]", "1 1 1 3 4"), "line 3: missing \"[\" before lag 1 of node 1"},
      {with("1 1 1 3 [4]", "1 1 1 3"), "line 3: missing \"[\" before lag 1 of node 1"},
      {with("1 1 1 3 [4]", "1 1 1 3 [4"), "line 3: missing \"]\" after lag 1 of node 1"},
      {with("1 1 1 3 [4]", "1 1 1 3 [x]"), "line 3: not a number: \"x]\""},
      {with("[-2]", "[-100001]"), "line 4: lag -100001 outside -100000..100000"},
      {with("1 1 4 1", "1 1 100001 1"), "line 7: duration 100001 outside -100000..100000"},
      {with("2 1 5 2", "1 1 5 2"), "line 8: node 1 out of order, expected 2"},
      {with("3 1 0 0\n3\n", "3 1 0 0\n"), "end of file at line 10"},
      {with("3 1 0 0\n3\n", "3 1 0"), "end of file at line 9"},
      {base.substr(0, base.find("0 1 0 0")), "end of file at line 6"},
  };
  gprtest::ScratchDir dir;
  for (const Case &c : cases) {
    dir.write("D1.sch", c.text);
    // The last argument is the problem number, which must open the message as the 9 does; a
    // refused file must also leave the info text empty.
    auto r = readpath(dir.file("D1.sch"), 50, 0, 9);
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.output, "\n    9    invalid problem data: " + c.reason) << c.text;
    EXPECT_EQ(r.info, "") << c.text;
  }
  // The unedited base must be accepted, which shows that each refusal above comes from its edit
  // alone.
  dir.write("D1.sch", base);
  EXPECT_EQ(readpath(dir.file("D1.sch")).status, 1);
}

// Up to 998 real activities fit the tables (1000 with the dummies).
TEST(SchReader, TooManyActivities) {
  // Builds n real activities in a row, each node naming the next as its only successor, with lag 0
  // out of the first dummy and lag 1 from then on. With no resources, the needs and the capacity
  // line are left out.
  auto chain = [](int n) {
    std::ostringstream s;
    s << n << " 0 0 0\n";
    for (int j = 0; j <= n; j++) s << j << " 1 1 " << j + 1 << " [" << (j ? 1 : 0) << "]\n";
    s << n + 1 << " 1 0\n";
    for (int j = 0; j <= n + 1; j++) s << j << " 1 " << (j == 0 || j == n + 1 ? 0 : 1) << "\n";
    return s.str();
  };
  gprtest::ScratchDir dir;
  dir.write("big.sch", chain(998));
  auto fits = readpath(dir.file("big.sch"), 50, 0);
  ASSERT_EQ(fits.status, 1) << fits.output;
  EXPECT_EQ(gpr::nract, 1000);
  // The path to the last node has one lag of 0 and 998 lags of 1, so its earliest start is 998.
  EXPECT_EQ(gpr::es[999], 998);
  dir.write("big.sch", chain(999));
  auto large = readpath(dir.file("big.sch"), 50, 0, 4);
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.output, "\n    4    too many activities");
  // The count stays in nract even though the file is refused: 999 real activities and two dummies.
  EXPECT_EQ(gpr::nract, 1001);
}

// The layout follows the file name, .sch in any case, unless the run fixes it.
TEST(SchReader, ReaderChoice) {
  gprtest::ScratchDir dir;
  // The string named gpr hides the namespace only as a plain name; in gpr::formatbypath the lookup
  // before the colons skips variables, so both can be used side by side.
  const std::string sch = render(" ", "\n"), gpr = schtogpr(sch);
  struct Case {
    const char *name;
    const std::string &text;
    int format;
    bool read;
  } cases[] = {
      {"a.sch", sch, gpr::formatbypath, true},   {"a.SCH", sch, gpr::formatbypath, true},
      {"a.gpr", gpr, gpr::formatbypath, true},   {"a.GPR", gpr, gpr::formatbypath, true},
      {"a.txt", gpr, gpr::formatbypath, true},   {"a.txt", sch, gpr::formatbypath, false},
      {"a.txt", sch, gpr::formatsch, true},      {"a.sch", sch, gpr::formatgpr, false},
      {"a.gpr", gpr, gpr::formatsch, false},     {"a.sch.gpr", gpr, gpr::formatbypath, true},
  };
  for (const Case &c : cases) {
    dir.write(c.name, c.text);
    // The format is a global that the reader consults, so it is set before each read. By path,
    // only the last extension decides: a.sch.gpr is read in the program's own layout. A text given
    // to the wrong reader must be refused, not misread.
    gpr::instformat = c.format;
    auto r = readpath(dir.file(c.name));
    EXPECT_EQ(r.status == 1, c.read) << c.name << " " << c.format << ": " << r.output;
  }
  // Restored because later tests in the same process rely on the choice by file name.
  gpr::instformat = gpr::formatbypath;
}

// Generated networks of every size band, as .sch and as the same network in
// the program's own layout: the same tables, result lines and cash flows.
TEST(SchReader, SameResultsAsTheProgramsOwnLayout) {
  gprtest::ScratchDir dir;
  const int bands[] = {10, 20, 30, 50, 100, 200, 500, 998};
  int first = 1;
  for (int real : bands) {
    // Each band adds two networks with consecutive numbers: 10 activities give D1 and D2, 998 give
    // D15 and D16. The size 998 is the largest that fits with the two dummies.
    std::string cmd = std::string(GPRGEN_BIN) + " --quiet --format sch --out '" + dir.path() + "' --first " +
                      std::to_string(first) + " --last " + std::to_string(first + 1) + " --activities " +
                      std::to_string(real) + " --density 3 --max-share 0.3 --lag-min -2 --lag-max 10 --seed 11" +
                      (real <= 100 ? " --feasible 5" : "") + " --infeasible-share 0.2";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    first += 2;
  }
  int solved = 0;
  for (int k = 1; k < first; k++) {
    const std::string name = "D" + std::to_string(k);
    SCOPED_TRACE(name);
    dir.write(name + ".gpr", schtogpr(gprtest::readfile(dir.file(name + ".sch"))));
    std::string line[2], info[2];
    Tables t[2];
    // Both layouts go through the same globals, so everything is captured before the other file is
    // read. The tables are copied between reading and solving, so that they show what the reader
    // left.
    for (int f = 0; f < 2; f++) {
      auto r = readpath(dir.file(name + (f ? ".gpr" : ".sch")), 40, 5, k);
      ASSERT_EQ(r.status, 1) << r.output;
      t[f] = tables();
      info[f] = r.info;
      line[f] = gprtest::masktimes(gprtest::solveread(0.01));
    }
    EXPECT_TRUE(t[0] == t[1]);
    EXPECT_EQ(info[0], info[1]);
    EXPECT_EQ(line[0], line[1]);
    // Counts the problems that were not infeasible. At least 10 of the 16 must be, or the
    // comparison would say little about optimal schedules.
    solved += line[0].find("infeas.") == std::string::npos;
  }
  EXPECT_GE(solved, 10);

  // And whole runs with the files as arguments: output.txt and info.out
  // agree byte for byte once the times are masked.
  std::string files[2];
  // The first eight files are the bands of 10, 20, 30 and 50 activities, named in the same order
  // for both runs so that the problem numbers agree.
  for (int k = 1; k <= 8; k++)
    for (int f = 0; f < 2; f++) files[f] += " '" + dir.file("D" + std::to_string(k) + (f ? ".gpr" : ".sch")) + "'";
  std::string out[2][2];
  for (int f = 0; f < 2; f++) {
    // Each run gets a folder of its own, as the program writes output.txt and info.out under fixed
    // names where it is started.
    const std::string run = dir.file(f ? "rungpr" : "runsch");
    std::string cmd = "mkdir '" + run + "' && cd '" + run + "' && '" + GPRNPV_BIN +
                      "' --negative 40 --offset 5 --rate 0.01" + files[f] + " >stdout.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    out[f][0] = gprtest::masktimes(gprtest::readfile(run + "/output.txt"));
    out[f][1] = gprtest::readfile(run + "/info.out");
  }
  // Two runs that refused the same files could still agree, so the first is checked for refusals;
  // the equality below carries this over to the second.
  EXPECT_EQ(out[0][0].find("invalid"), std::string::npos);
  EXPECT_EQ(out[0][0].find("not found"), std::string::npos);
  EXPECT_EQ(out[0][0], out[1][0]);
  EXPECT_EQ(out[0][1], out[1][1]);
}

// The shipped samples read and solve as their own-layout conversion does.
TEST(SchReader, ShippedSamples) {
  gprtest::ScratchDir dir;
  int count = 0;
  for (int k = 1; k <= 99; k++) {
    const std::string sample = std::string(GPR_SOURCE_DIR) + "/examples/sch/D" + std::to_string(k) + ".sch";
    std::string text = gprtest::readfile(sample);
    // A number without a sample reads as empty text and is skipped, so gaps in the numbering are
    // fine. The count at the end keeps the test from passing when hardly any sample is found.
    if (text.empty()) continue;
    count++;
    SCOPED_TRACE(sample);
    dir.write("D.gpr", schtogpr(text));
    auto a = readpath(sample, 50, 5, k);
    ASSERT_EQ(a.status, 1) << a.output;
    // Solved before the converted file is read, because that read replaces the network in the
    // globals.
    std::string linea = gprtest::masktimes(gprtest::solveread(0.01));
    auto b = readpath(dir.file("D.gpr"), 50, 5, k);
    ASSERT_EQ(b.status, 1) << b.output;
    EXPECT_EQ(a.info, b.info);
    EXPECT_EQ(linea, gprtest::masktimes(gprtest::solveread(0.01)));
  }
  EXPECT_GE(count, 3);
}

}  // namespace
