// Instance files as files: what is read (only regular files, whole, once),
// the byte-order mark, and the text that "not a number" reasons quote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gpr.h"
#include "testutil.h"

using gprtest::instancetext;
using gprtest::readpath;
using gprtest::readtext;
using gprtest::Relation;

namespace {

const std::string chain = instancetext({0, 3, 4, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}, {2, 3, 1, 3, 0}});

std::string invalid(int number, const std::string &reason) {
  char head[48];
  std::snprintf(head, sizeof head, "\n%5d    invalid problem data: ", number);
  return head + reason;
}

// What is not a regular file is refused with a reason and without waiting:
// a FIFO without a writer would block an ordinary open or read for ever.
TEST(InstanceFile, OnlyRegularFilesAreRead) {
  gprtest::ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("D1.gpr").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.file("D2.gpr").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", dir.file("D3.gpr").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("D1.gpr").c_str(), dir.file("D4.gpr").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("nothing").c_str(), dir.file("D5.gpr").c_str()), 0);
  struct Case {
    const char *name;
    const char *outcome;  // nullptr: problem not found
  } cases[] = {
      {"D1.gpr", "is a directory"},
      {"D2.gpr", "not a regular file: a FIFO"},
      {"D3.gpr", "not a regular file: a character device"},
      {"D4.gpr", "is a directory"},
      {"D5.gpr", nullptr},  // a link that dangles
      {"D6.gpr", nullptr},
  };
  alarm(20);  // a read that blocks ends the test program
  for (const Case &c : cases) {
    auto r = readpath(dir.file(c.name), 50, 0, 3);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.output, c.outcome ? invalid(3, c.outcome) : std::string("\n    3    problem not found")) << c.name;
    EXPECT_EQ(r.info, "") << c.name;
  }
  alarm(0);
}

TEST(InstanceFile, ByteOrderMarkIsSkipped) {
  auto plain = readtext(chain, 50, 2);
  ASSERT_EQ(plain.status, 1);
  std::vector<int> es(gpr::es, gpr::es + 4);
  auto marked = readtext("\xEF\xBB\xBF" + chain, 50, 2);
  ASSERT_EQ(marked.status, 1);
  EXPECT_EQ(marked.info, plain.info);
  EXPECT_EQ(std::vector<int>(gpr::es, gpr::es + 4), es);
  EXPECT_EQ(gpr::deadline, 9);
  // Only at the very start: elsewhere it is text that is not a number.
  auto inside = readtext("4 0\n\xEF\xBB\xBF" + chain.substr(4), 50, 2, 5);
  EXPECT_EQ(inside.output, invalid(5, "record 1: not a number: \"\\xEF\\xBB\\xBF0\""));
}

// The reason quotes a few characters of what stands where a number should,
// up to the next white space, bytes that are not printable as \xNN.
TEST(InstanceFile, NotANumberQuotesWhatWasFound) {
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"3 0\n0 1 2 1 FS 0\n", "record 1: not a number: \"FS\""},
      {"3 0\n0 1 2 1 3 0\n4 1 3 1 3 0x10\n", "record 3: not a number: \"x10\""},
      {"3 0\n0 1 2 1 3 0\n4 1 3 1 3 0\n0 1.5", "record 3: not a number: \".5\""},
      {"three 0", "header: not a number: \"three\""},
      {"3 0 \x01\x7f\xff\n", "record 1: not a number: \"\\x01\\x7F\\xFF\""},
      {"3 0\n0 1 2 1 3 \"quoted\\\"\n", "record 1: not a number: \"\\x22quoted\\x5C...\""},
      {"3 0\n0 1 2 1 3 - 5\n", "record 1: not a number: \"5\""},
      {"3 0\n0 1 2 1 3 abcdefghij\n", "record 1: not a number: \"abcdefgh...\""},
  };
  for (const Case &c : cases) {
    auto r = readtext(c.text, 50, 0, 2);
    EXPECT_EQ(r.status, 0) << c.text;
    EXPECT_EQ(r.output, invalid(2, c.reason)) << c.text;
  }
}

// While another thread keeps replacing the file by one of two versions with
// the same header (same counts, other durations and lags), every read must
// give the network of one version: both passes work on one copy of the text.
TEST(InstanceFile, ReplacedFileIsReadAsOneVersion) {
  const std::string a = instancetext({0, 3, 4, 0}, {{0, 1, 1, 3, 0}, {1, 2, 1, 3, 0}, {2, 3, 1, 3, 0}});
  const std::string b = instancetext({0, 7, 9, 0}, {{0, 1, 1, 1, 5}, {1, 2, 1, 4, 1}, {2, 3, 1, 3, 2}});
  gprtest::ScratchDir dir;
  dir.write("a", a);
  dir.write("b", b);
  const std::string path = dir.file("D1.gpr");
  // Earliest starts of the end dummy and durations of each version, read alone.
  auto signature = [] { return std::vector<int>{gpr::dur[1], gpr::dur[2], gpr::es[1], gpr::es[2], gpr::es[3]}; };
  gprtest::writefile(path, a);
  ASSERT_EQ(readpath(path).status, 1);
  const std::vector<int> sa = signature();
  gprtest::writefile(path, b);
  ASSERT_EQ(readpath(path).status, 1);
  const std::vector<int> sb = signature();
  ASSERT_NE(sa, sb);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string copy = dir.file("copy");
    for (int k = 0; !stop; k++) {
      gprtest::writefile(copy, k % 2 ? a : b);
      std::rename(copy.c_str(), path.c_str());
    }
  });
  int mixed = 0;
  for (int k = 0; k < 2000; k++) {
    auto r = readpath(path);
    if (r.status != 1) continue;  // between the writes no file may be there
    std::vector<int> s = signature();
    if (s != sa && s != sb) mixed++;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
