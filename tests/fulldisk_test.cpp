// A result file that cannot be written whole (a full disk) is cut back to its
// last whole line (the shard manifest to its last whole record), and the run ends with status 1 and a message that names
// the file. A file-size limit in the child (RLIMIT_FSIZE, with SIGXFSZ
// ignored, so that a write past it fails with EFBIG) stands in for the full
// disk; /dev/full is one as well. Every result file of the run must be, byte
// for byte, the start of what the whole run writes, up to a line end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testutil.h"

using gprtest::concat;
using gprtest::masktimes;
using gprtest::readfile;
using gprtest::ScratchDir;

namespace {

const std::string samples = std::string(GPR_SOURCE_DIR) + "/examples/instances";
const std::vector<std::string> settings = {"--negative", "50", "--offset", "5", "--rate", "0.01"};

// True when `part` is the start of `whole` and ends where a line of it ends
// or begins (the result files begin their lines with a line feed, the tables
// end them with one).
bool wholelines(const std::string &part, const std::string &whole) {
  if (whole.compare(0, part.size(), part) != 0) return false;
  std::size_t n = part.size();
  return n == 0 || n == whole.size() || whole[n] == '\n' || whole[n - 1] == '\n';
}

TEST(FullDisk, LeavesWholeLines) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    long limit;          // bytes a file may hold; 0 for none
    std::string fails;   // the file named in the message
    const char *reason;  // the failure as the message gives it
  };
  const std::vector<std::string> numbered = concat({"--first", "1", "--last", "32", "--dir", samples}, settings);
  const Case cases[] = {
      {"output.txt fills first", concat({"--first", "1", "--last", "300"}, settings), 1500, "output.txt",
       "File too large"},
      {"the summary line does not fit", concat({"--first", "1", "--last", "10"}, settings), 300, "output.txt",
       "File too large"},
      {"info.out fills first", numbered, 6000, "info.out", "File too large"},
      {"the schedules table fills first", concat(numbered, {"--schedules", "s.txt"}), 4000, "s.txt",
       "File too large"},
      {"the results table on /dev/full", concat(numbered, {"--csv", "/dev/full"}), 0, "/dev/full",
       "No space left on device"},
      {"the schedules table on /dev/full", concat(numbered, {"--schedules", "/dev/full"}), 0, "/dev/full",
       "No space left on device"},
      // No instance files: the shard manifest's records are the longest lines.
      {"the shard manifest fills first", concat({"--first", "1", "--last", "300", "--dir", "none", "--shard", "1/1"},
                                                settings),
       3000, "./shard-manifest.txt", "File too large"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The whole run, with an ordinary file in place of /dev/full.
    ScratchDir whole;
    std::vector<std::string> wholeargs = c.args;
    for (std::string &a : wholeargs)
      if (a == "/dev/full") a = "table.txt";
    int wholestatus = gprtest::runargs(GPRNPV_BIN, whole.path(), wholeargs, "", 120);
    ASSERT_TRUE(wholestatus == 0 || wholestatus == 3) << wholestatus;

    ScratchDir dir;
    const long limit = c.limit;
    int status = gprtest::runargs(GPRNPV_BIN, dir.path(), c.args, "", 120, [limit] {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      close(null);
      if (limit > 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &size);
      }
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readfile(dir.file("stderr.txt")), "\ngprnpv: cannot write \"" + c.fails + "\": " + c.reason + "\n");
    for (const char *name : {"output.txt", "info.out", "s.txt", "./shard-manifest.txt"}) {
      SCOPED_TRACE(name);
      std::string got = masktimes(readfile(dir.file(name)));
      std::string full = masktimes(readfile(whole.file(name)));
      EXPECT_TRUE(wholelines(got, full))
          << "ends with ..." << got.substr(got.size() - std::min<std::size_t>(got.size(), 60));
      if (c.limit > 0) {
        EXPECT_LE(got.size(), static_cast<std::size_t>(c.limit));
      }
      if (name == c.fails) {
        EXPECT_LT(got.size(), full.size()) << "the failing file is complete";
      }
    }
  }
}

}  // namespace
