// Every program and tool answers --help and --version with the project's one
// version, and names an unknown option in one style: "NAME: message", then
// where to look, exit status 2, nothing on standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace {

using namespace gprtest;

// Several entries share a name but differ in path, so the name builds the expected text while the
// path tells the entries apart in a failure trace.
struct Tool {
  std::string name;  // as it names itself
  std::string path;
};

std::vector<Tool> tools() {
  std::vector<Tool> all = {
      {"gprnpv", GPRNPV_BIN},
      {"gprnpv", GPRNPV_REF_BIN},
      {"gprgen", GPRGEN_BIN},
      {"gprcheck", GPRCHECK_BIN},
      {"gprmerge", GPRMERGE_BIN},
      {"gprplot", GPR_BINARY_DIR "/tools/gprplot"},
      {"gprplot", GPR_SOURCE_DIR "/tools/gprplot"},
      {"submit.sh", GPR_SOURCE_DIR "/tools/slurm/submit.sh"},
      {"submit.sh", GPR_BINARY_DIR "/share/gprnpv/slurm/submit.sh"},
  };
  // The study tools that are built where their source is.
  struct stat st;
  // This tool joins the list only when stat finds it in the build tree; otherwise the tests pass
  // over it without a failure.
  if (stat(GPR_BINARY_DIR "/tools/gprsummary", &st) == 0) all.push_back({"gprsummary", GPR_BINARY_DIR "/tools/gprsummary"});
  return all;
}

// The status is the plain exit code, so a usage error compares equal to 2, not to the 512 that
// std::system would give on Linux.
struct ToolRun {
  int status;
  std::string out, err;
};

// Each call gets its own scratch folder, so no output carries over from an earlier run. Both
// streams are copied into strings here because the folder object ends with the call.
ToolRun run(const Tool &tool, const std::vector<std::string> &args) {
  ScratchDir dir;
  ToolRun r;
  r.status = runargs(tool.path, dir.path(), args, "", 60);
  r.out = readfile(dir.file("stdout.txt"));
  r.err = readfile(dir.file("stderr.txt"));
  return r;
}

TEST(ToolCommandLine, VersionHelpAndUnknownOptions) {
  for (const Tool &tool : tools()) {
    SCOPED_TRACE(tool.path);
    ToolRun version = run(tool, {"--version"});
    EXPECT_EQ(version.status, 0);
    // GPR_VERSION must be a string literal: it is joined with its neighbours at compile time,
    // before the name is added.
    EXPECT_EQ(version.out, tool.name + " " GPR_VERSION "\n");
    EXPECT_EQ(version.err, "");

    ToolRun help = run(tool, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(tool.name), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    ToolRun unknown = run(tool, {"--no-such-option"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err,
              tool.name + ": unknown option '--no-such-option'\nTry '" + tool.name + " --help' for more information.\n");
  }
}

// A usage error other than an unknown option ends the same way.
TEST(ToolCommandLine, UsageErrorsPointToHelp) {
  // The message holds just the first line of the expected error; the loop adds the pointer to
  // --help from the tool's name.
  const struct {
    Tool tool;
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"gprgen", GPRGEN_BIN}, {"--out"}, "gprgen: --out: missing value\n"},
      {{"gprgen", GPRGEN_BIN}, {"--first", "1"}, "gprgen: --out DIR is required\n"},
      {{"gprcheck", GPRCHECK_BIN}, {"a.csv"}, "gprcheck: three files expected: RESULTS.csv SCHEDULES.csv INFO.out\n"},
      {{"gprcheck", GPRCHECK_BIN}, {"--dir"}, "gprcheck: --dir needs a value\n"},
      {{"gprmerge", GPRMERGE_BIN}, {"out"}, "gprmerge: give the output folder and at least one shard folder\n"},
      {{"gprplot", GPR_SOURCE_DIR "/tools/gprplot"}, {}, "gprplot: give a chart: gantt, times or compare\n"},
      {{"gprplot", GPR_SOURCE_DIR "/tools/gprplot"}, {"gantt", "s.csv", "1", "x.png", "--bogus"},
       "gprplot: unknown option '--bogus'\n"},
  };
  for (const auto &c : cases) {
    // The gprplot case without arguments has no args[0] to show, hence the test for empty.
    SCOPED_TRACE(c.tool.path + " " + (c.args.empty() ? "" : c.args[0]));
    ToolRun r = run(c.tool, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The full text matters as well as the status: gprcheck also exits with 2 when it cannot read
    // a file, but then prints no "Try" line. For gprgen with a bare --out, the expected text is
    // "gprgen: --out: missing value" and then "Try 'gprgen --help' for more information."
    EXPECT_EQ(r.err, std::string(c.message) + "Try '" + c.tool.name + " --help' for more information.\n");
  }
}

}  // namespace
