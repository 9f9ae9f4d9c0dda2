// The command-line form: runs set up by options, --help and --version, and
// every usage error. A usage error must say what was wrong on standard error,
// end with status 2 and touch no file: output.txt and info.out of an earlier
// run stay as they were, and no folder is made.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testutil.h"

using gprtest::concat;
using gprtest::masktimes;
using gprtest::readfile;
using gprtest::runargs;
using gprtest::ScratchDir;

namespace {

// Handed to the program unchanged and expected back in its console lines, so the cases below build
// those texts from this same string.
const std::string samples = std::string(GPR_SOURCE_DIR) + "/examples/instances";
// The folder name spells out the three settings below: 50 percent negative, offset 5, rate 0.01.
// The two must change together, since the expected lines hold only for those settings.
const std::string expected = std::string(GPR_SOURCE_DIR) + "/examples/expected/neg50-dl5-r0.01";
const std::vector<std::string> settings = {"--negative", "50", "--offset", "5", "--rate", "0.01"};

// The end of output.txt once masktimes has put # for the digits of the solve times. The file has
// no newline after it, because each line starts with its newline instead of ending with one.
const char *const summarymasked =
    "\n\n Average computation time (seconds)    :    #.###  (standard deviation :    #.###)";
// Text that no run would write, so comparing the whole file afterwards shows an overwrite, a
// truncation or an append alike.
const std::string earlieroutput = "\n    1    results of an earlier run";
const std::string earlierinfo = "\n   1 : cash flows of an earlier run";

// The names in a folder, sorted.
std::vector<std::string> entries(const std::string &path) {
  std::vector<std::string> names;
  DIR *d = opendir(path.c_str());
  // A folder that can't be opened gives the same empty list as an empty folder. The callers
  // compare with lists that are not empty, so they fail in both cases.
  if (!d) return names;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  // readdir promises no order, and the callers compare with lists written in alphabetical order.
  std::sort(names.begin(), names.end());
  return names;
}

// The line of problem k in an expected file of the samples (the result line
// of output.txt or the cash-flow line of info.out), renumbered as problem
// `as`: a batch of named files numbers them 1, 2, ... in the order given.
std::string sampleline(const std::string &file, int k, int as) {
  // The masking is applied to info.out as well, although Runs compares that file unmasked, so it
  // has to leave the cash-flow lines as they are.
  std::string text = masktimes(readfile(expected + "/" + file));
  std::size_t pos = 0;
  while (pos < text.size()) {
    // pos stands on the newline in front of a line, and end on the next newline or at the end of
    // the text. In "\n1\n2" the first round has pos 0 and end 2 and takes "1"; the second has pos
    // 2 and end 4 and takes "2".
    std::size_t end = text.find('\n', pos + 1);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos + 1, end - pos - 1);
    std::size_t digits = line.find_first_not_of(' ');
    // atoi skips the padding and gives 0 for a line that starts with words, such as the header and
    // the summary. Those lines never match as long as k is at least 1; Runs handles its 0 entries
    // without calling this function.
    if (digits != std::string::npos && std::atoi(line.c_str()) == k) {
      // The width counts the padding and the digits together, so the new number ends in the same
      // column whichever of the two files the line comes from. For "    3    infeas." digits is 4
      // and width is 5, and renumbering as 1 gives "    1    infeas.".
      std::size_t width = line.find_first_not_of("0123456789", digits);
      char number[32];
      std::snprintf(number, sizeof number, "%*d", static_cast<int>(width), as);
      return std::string("\n") + number + line.substr(width);
    }
    pos = end;
  }
  // A non-fatal failure, because the fatal macros can't be used in a function that returns a
  // value. The caller goes on with an empty line, and its file comparison then fails too.
  ADD_FAILURE() << "no line of problem " << k << " in " << file;
  return "";
}

// The info.out header of the settings above.
std::string infoheader() {
  // The cut is made at the cash-flow line of problem 1, so the expected file has to contain that
  // problem. Without it find gives npos and the whole file would pass as the header.
  std::string info = readfile(expected + "/info.out");
  return info.substr(0, info.find("\n   1 : "));
}

// Each case runs in a scratch folder of its own. The files it should write are put together from
// single lines of the committed expected files, so a new case needs only its list of problems and
// no stored output.
TEST(CommandLine, Runs) {
  struct Case {
    const char *what;
    std::vector<std::string> args;  // "@" stands for the scratch folder
    int status;
    std::string outdir;  // where output.txt and info.out must be, below the scratch folder
    // The two numbers agree for a numbered batch and differ for FILE arguments, which count by
    // position: {3, 1} is sample D3 given first. {0, 17} expects the "problem not found" line
    // under number 17.
    std::vector<std::pair<int, int>> problems;  // (sample file, its number in the batch); 0: no file
    std::vector<std::string> console;           // texts the console must show
  };
  // Some cases depend on the order of arguments. Rate 7 and negative 0 come before the real
  // settings, so the expected files match only if the later values win. In the pattern case
  // "%%P%d.txt" with number 4 has to become "%P4.txt", the name of a link made below.
  const Case cases[] = {
      {"a numbered batch from --dir",
       concat({"--first", "1", "--last", "3", "--dir", samples}, settings),
       0, "", {{1, 1}, {2, 2}, {3, 3}},
       {"\n " + samples + "/D1.gpr   optimal    853.22 ", "\n " + samples + "/D3.gpr infeasible "}},
      {"a missing number inside the range", concat({"--first", "16", "--last", "18", "--dir", samples}, settings),
       0, "", {{16, 16}, {0, 17}, {18, 18}},
       {"\n " + samples + "/D17.gpr\t\t\t\t\t not found"}},
      {"the built-in folder by default, named as opened", concat({"--first", "1", "--last", "2"}, settings), 0, "",
       {{1, 1}, {2, 2}}, {"\n d:/users/pelken/data/1440/D1.gpr   optimal "}},
      {"--out makes the folders it names",
       concat({"--first", "4", "--last", "4", "--dir", samples, "--out", "@/made/below"}, settings), 0, "made/below",
       {{4, 4}}, {}},
      {"a relative --out", concat({"--first", "4", "--last", "4", "--dir", samples, "--out", "rel"}, settings), 0,
       "rel", {{4, 4}}, {}},
      {"FILE arguments are numbered in the order given",
       concat(settings, {samples + "/D3.gpr", "nothere.gpr", samples + "/D1.gpr"}), 0, "",
       {{3, 1}, {0, 2}, {1, 3}}, {"\n nothere.gpr\t\t\t\t\t not found", "\n " + samples + "/D3.gpr infeasible "}},
      {"options after the files, in the = form",
       {samples + "/D2.gpr", "--rate=0.01", "--offset=5", "--negative=50"}, 0, "", {{2, 1}}, {}},
      {"the last value of an option counts",
       concat({"--rate", "7", "--negative", "0"}, concat(settings, {samples + "/D2.gpr"})), 0, "", {{2, 1}}, {}},
      {"first above last visits nothing", concat({"--first", "5", "--last", "4", "--dir", samples}, settings), 0, "",
       {}, {}},
      {"--pattern names the numbered files", concat({"--first", "4", "--last", "4", "--dir", "@", "--pattern",
                                                     "%%P%d.txt", "--format", "gpr"}, settings),
       0, "", {{4, 4}}, {"/%P4.txt   optimal "}},
      {"an empty folder: no problem had a file", concat({"--first", "1", "--last", "2", "--dir", "@"}, settings), 3,
       "", {{0, 1}, {0, 2}}, {"/D2.gpr\t\t\t\t\t not found"}},
      {"no named file exists", concat(settings, {"a.gpr", "b.gpr"}), 3, "", {{0, 1}, {0, 2}}, {"\n b.gpr\t"}},
      {"--out where a file stands", concat({"--first", "1", "--last", "1", "--out", "blocked"}, settings), 1,
       "blocked", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::vector<std::string> args;
    // Taken by value because it is rewritten: "@" becomes the scratch folder, and "@/made/below"
    // keeps its part from the slash on. The folder's path is known only once dir exists, so the
    // table can't hold it.
    for (std::string a : c.args) {
      if (a == "@") a = dir.path();
      if (a.compare(0, 2, "@/") == 0) a = dir.path() + a.substr(1);
      args.push_back(a);
    }
    // Written for every case. Where the run uses this folder, the old text must be gone entirely;
    // where it uses another folder or fails, the text must still be there.
    dir.write("output.txt", earlieroutput);
    dir.write("info.out", earlierinfo);
    // On a POSIX system "d:" is an ordinary folder name, so the program's built-in path is looked
    // up below its working folder. mkdir makes one level at a time, so the parents come first. Its
    // results aren't checked here, but the symlink assertion below fails if a level is missing.
    mkdir(dir.file("d:").c_str(), 0755);
    mkdir(dir.file("d:/users").c_str(), 0755);
    mkdir(dir.file("d:/users/pelken").c_str(), 0755);
    mkdir(dir.file("d:/users/pelken/data").c_str(), 0755);
    ASSERT_EQ(symlink(samples.c_str(), dir.file("d:/users/pelken/data/1440").c_str()), 0);
    // A plain file under the name that one case gives to --out, so no folder can be made there.
    dir.write("blocked", "");
    ASSERT_EQ(symlink((samples + "/D4.gpr").c_str(), dir.file("%P4.txt").c_str()), 0);

    // A wrong status ends the whole test, not just this case, so the cases after it are not run.
    ASSERT_EQ(runargs(GPRNPV_BIN, dir.path(), args, "", 60), c.status);
    std::string console = readfile(dir.file("stdout.txt"));
    std::string errors = readfile(dir.file("stderr.txt"));
    // The run stopped at the folder, so there are no result files to compare. Both earlier files
    // and the blocking file must be as they were, and the checks further down don't apply.
    if (c.status == 1) {
      EXPECT_NE(errors.find("gprnpv: cannot make the folder \"blocked\": Not a directory\n"), std::string::npos)
          << errors;
      EXPECT_EQ(readfile(dir.file("output.txt")), earlieroutput);
      EXPECT_EQ(readfile(dir.file("info.out")), earlierinfo);
      EXPECT_EQ(readfile(dir.file("blocked")), "");
      continue;
    }
    // 41 is the length of the quoted text, including the blank after the semicolon. Only this
    // beginning is compared, so the count has to follow any change of the wording.
    if (c.status == 3)  // where it looked is the batch-files test's
      EXPECT_EQ(errors.compare(0, 41, "gprnpv: not one instance file was found; "), 0) << errors;
    else
      EXPECT_EQ(errors, "");
    // Both texts grow in the order of c.problems, which must therefore be the order in which the
    // batch visits them. With no problems, output.txt is the summary alone and info.out the header
    // alone.
    std::string output, info = infoheader();
    for (auto [k, as] : c.problems) {
      if (k == 0) {
        char line[64];
        // The number column is five wide in output.txt and four wide in info.out. Problem 17 gives
        // "\n   17    problem not found" in the first and "\n  17 : " with nothing after it in the
        // second.
        std::snprintf(line, sizeof line, "\n%5d    problem not found", as);
        output += line;
        std::snprintf(line, sizeof line, "\n%4d : ", as);
        info += line;
      } else {
        output += sampleline("output.txt", k, as);
        info += sampleline("info.out", k, as);
      }
    }
    output += summarymasked;
    const std::string out = c.outdir.empty() ? dir.path() : dir.file(c.outdir);
    EXPECT_EQ(masktimes(readfile(out + "/output.txt")), output);
    EXPECT_EQ(readfile(out + "/info.out"), info);
    // With --out the results belong in the other folder only, so the earlier files in the working
    // folder must survive a successful run too.
    if (!c.outdir.empty()) {
      EXPECT_EQ(readfile(dir.file("output.txt")), earlieroutput);
      EXPECT_EQ(readfile(dir.file("info.out")), earlierinfo);
    }
    for (const std::string &text : c.console) EXPECT_NE(console.find(text), std::string::npos) << text;
    // The command-line form never asks and never waits for a key.
    EXPECT_EQ(console.find("Number of first problem"), std::string::npos) << console;
    EXPECT_EQ(console.find("PRESS ANY KEY"), std::string::npos);
    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), '\n');
  }
}

// Both options end the run with status 0 before a batch starts, and the list of files in the
// folder proves that nothing was written.
TEST(CommandLine, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shown;  // texts of standard output; the first one begins it
  };
  // The second case has --help after good options and before an unknown one: it still wins, and
  // "--bogus" is not reported. In the last case --version comes first, so the version is printed
  // and not the help.
  const Case cases[] = {
      {{"--help"},
       {"Usage: gprnpv ", "--first K", "--last K", "--negative P", "--offset D", "--rate R", "--dir DIR",
        "--out DIR", "FILE...", "--version",
        "Exit status: 0 the batch ran; 1 a result file could not be written", "2 a usage error or a refused answer",
        "3 the batch\nran but not one of its problems had an instance file"}},
      {{"--first", "1", "--rate", "0.01", "--help", "--bogus"}, {"Usage: gprnpv "}},
      {{"--version"}, {"gprnpv " GPR_VERSION "\n"}},
      {{"--version", "--help"}, {"gprnpv " GPR_VERSION "\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " ...");
    ScratchDir dir;
    ASSERT_EQ(runargs(GPRNPV_BIN, dir.path(), c.args, "", 60), 0);
    std::string shown = readfile(dir.file("stdout.txt"));
    EXPECT_EQ(shown.compare(0, c.shown[0].size(), c.shown[0]), 0) << shown;
    for (const std::string &text : c.shown) EXPECT_NE(shown.find(text), std::string::npos) << text;
    // For --version the beginning is not enough: the output must be that one line and nothing
    // more.
    if (c.args[0] == "--version") {
      EXPECT_EQ(shown, c.shown[0]);
    }
    EXPECT_EQ(readfile(dir.file("stderr.txt")), "");
    // These three files belong to the test run itself. The list is in sorted order, as entries
    // returns it.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"stderr.txt", "stdin.txt", "stdout.txt"}));
  }
}

// Each case adds one fault to a command line that is otherwise complete, or leaves out one
// required part, so that the message can only be about that fault.
TEST(CommandLine, UsageErrorsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    const char *message;  // a part of the message on standard error
  };
  // A full numbered batch. Since the last value of an option counts, an appended "--first 1.5"
  // replaces the good "1". The folder "made" would show up in the listing if it were created
  // before all options had been checked.
  const std::vector<std::string> numbered = concat({"--first", "1", "--last", "2", "--out", "made"}, settings);
  // Without --first and --last, so that FILE arguments are allowed and only the added option
  // clashes with them.
  const std::vector<std::string> files = concat({"--out", "made"}, settings);
  // Too large for a 64-bit integer as well, so the range check can't rely on a wider type. Its
  // case looks for the first four nines only.
  const std::string sixtydigits(60, '9');
  const Case cases[] = {
      {concat({"--bogus"}, numbered), "unknown option '--bogus'"},
      {concat({"--bogus=1"}, numbered), "unknown option '--bogus'"},
      {concat(numbered, {"-x"}), "unknown option '-x'"},
      {concat(numbered, {"--version=2"}), "option '--version' doesn't allow an argument"},
      {concat(numbered, {"--rate"}), "option '--rate' requires an argument"},
      {concat(numbered, {"--first"}), "option '--first' requires an argument"},
      {concat(numbered, {"--first", "1.5"}), "--first: not a whole number: 1.5"},
      {concat(numbered, {"--first", "1e3"}), "--first: not a whole number: 1e3"},
      {concat(numbered, {"--first", "0x10"}), "--first: not a whole number: 0x10"},
      {concat(numbered, {"--first", ""}), "--first: not a whole number: "},
      {concat(numbered, {"--first", " 1"}), "--first: not a whole number:  1"},
      {concat(numbered, {"--last", "2 "}), "--last: not a whole number: 2 "},
      {concat(numbered, {"--last", "+"}), "--last: not a whole number: +"},
      {concat(numbered, {"--last", "2147483648"}), "--last: whole number outside the 32-bit range: 2147483648"},
      {concat(numbered, {"--offset", "-2147483649"}),
       "--offset: whole number outside the 32-bit range: -2147483649"},
      {concat(numbered, {"--offset", sixtydigits}), "--offset: whole number outside the 32-bit range: 9999"},
      {concat(numbered, {"--negative", "101"}), "--negative: not a whole number from 0 to 100: 101"},
      {concat(numbered, {"--negative", "-1"}), "--negative: not a whole number from 0 to 100: -1"},
      {concat(numbered, {"--negative", "50%"}), "--negative: not a whole number from 0 to 100: 50%"},
      {concat(numbered, {"--negative", "50.5"}), "--negative: not a whole number from 0 to 100: 50.5"},
      {concat(numbered, {"--rate", "1%"}), "--rate: not a finite number of at least 0: 1%"},
      {concat(numbered, {"--rate", "0,01"}), "--rate: not a finite number of at least 0: 0,01"},
      {concat(numbered, {"--rate", "-0.01"}), "--rate: not a finite number of at least 0: -0.01"},
      {concat(numbered, {"--rate", "inf"}), "--rate: not a finite number of at least 0: inf"},
      {concat(numbered, {"--rate", "nan"}), "--rate: not a finite number of at least 0: nan"},
      {concat(numbered, {"--rate", "1e999"}), "--rate: not a finite number of at least 0: 1e999"},
      {concat(numbered, {"--rate", " 0.01"}), "--rate: not a finite number of at least 0:  0.01"},
      {concat(numbered, {"--rate", "0.01\n"}), "--rate: not a finite number of at least 0: 0.01\\x0A"},
      {concat(numbered, {"--rate="}), "--rate: not a finite number of at least 0: "},
      {concat(numbered, {"--max-activities", "1"}), "--max-activities: not a whole number from 2 to 1000000: 1"},
      {concat(numbered, {"--max-activities", "1000001"}),
       "--max-activities: not a whole number from 2 to 1000000: 1000001"},
      {concat(numbered, {"--max-activities", "1000x"}), "--max-activities: not a whole number from 2 to 1000000: 1000x"},
      {concat(numbered, {"--max-activities", "2501", "--solver", "dense"}),
       "--max-activities 2501: the dense forms hold at most 2500 activities; --solver sparse or auto"},
      {concat(numbered, {"--pattern", "D.gpr"}), "--pattern: not a file name with one %d: D.gpr"},
      {concat(numbered, {"--pattern", "D%d%d.gpr"}), "--pattern: not a file name with one %d: D%d%d.gpr"},
      {concat(numbered, {"--pattern", "D%s.gpr"}), "--pattern: not a file name with one %d: D%s.gpr"},
      {concat(numbered, {"--pattern", "D%d.gpr%"}), "--pattern: not a file name with one %d: D%d.gpr%"},
      {concat(numbered, {"--pattern", "sub/D%d.gpr"}), "--pattern: not a file name with one %d: sub/D%d.gpr"},
      {concat(numbered, {"--format", "xml"}), "--format: not gpr or sch: xml"},
      {concat(numbered, {"--out", ""}), "--out: an empty path"},
      {concat(numbered, {"--dir", ""}), "--dir: an empty path"},
      {{"--first", "1", "--last", "2", "--offset", "5", "--rate", "0.01"}, "--negative is required"},
      {{"--first", "1", "--last", "2", "--negative", "50", "--rate", "0.01"}, "--offset is required"},
      {{"--first", "1", "--last", "2", "--negative", "50", "--offset", "5"}, "--rate is required"},
      {concat({"--first", "1"}, settings), "--first and --last are required for a numbered batch"},
      {concat({"--last", "1", "--dir", samples}, settings), "--first and --last are required for a numbered batch"},
      {concat(numbered, {samples + "/D1.gpr"}), "--first and --last number a folder's files; not with FILE"},
      {concat(concat(files, {"--last", "1"}), {samples + "/D1.gpr"}), "not with FILE arguments"},
      {concat(files, {"--dir", samples, samples + "/D1.gpr"}),
       "--dir and --pattern name numbered files; not with FILE arguments"},
      {concat(files, {"--pattern", "P%d.gpr", samples + "/D1.gpr"}),
       "--dir and --pattern name numbered files; not with FILE arguments"},
      {concat(files, {samples + "/D1.gpr", ""}), "an empty instance file name"},
  };
  for (const Case &c : cases) {
    std::string line;
    // The quotes make empty arguments and blanks at the ends visible in a failure report, as in
    // '--first' ' 1'.
    for (const std::string &a : c.args) line += " '" + a + "'";
    SCOPED_TRACE(line);
    ScratchDir dir;
    dir.write("output.txt", earlieroutput);
    dir.write("info.out", earlierinfo);
    ASSERT_EQ(runargs(GPRNPV_BIN, dir.path(), c.args, "", 60), 2);
    std::string errors = readfile(dir.file("stderr.txt"));
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    // One message in one style: the program's name, the message, where to look.
    EXPECT_EQ(errors.rfind("gprnpv: ", 0), 0u) << errors;
    // One newline ends the message and one ends the hint. An argument with a newline in it must
    // therefore be shown escaped: "0.01\n" appears as 0.01\x0A and the count stays at two.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    EXPECT_NE(errors.find("\nTry 'gprnpv --help' for more information.\n"), std::string::npos) << errors;
    EXPECT_EQ(readfile(dir.file("stdout.txt")), "");
    EXPECT_EQ(readfile(dir.file("output.txt")), earlieroutput);
    EXPECT_EQ(readfile(dir.file("info.out")), earlierinfo);
    // The exact list also catches a leftover file under a name nobody thought of, besides the
    // folder "made".
    EXPECT_EQ(entries(dir.path()),
              (std::vector<std::string>{"info.out", "output.txt", "stderr.txt", "stdin.txt", "stdout.txt"}));
  }
}

}  // namespace
