// Replays the inputs kept for the fuzz target, fuzz/regressions/* (inputs that
// once showed a fault) and the seeds in fuzz/corpus/*, through the same
// harness the fuzzer runs, here without libFuzzer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../fuzz/harness.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputs(const char *folder) {
  std::vector<fs::path> files;
  fs::path dir = fs::path(GPR_SOURCE_DIR) / "fuzz" / folder;
  if (fs::is_directory(dir))
    for (const auto &entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

void replay(const char *folder) {
  std::vector<fs::path> files = inputs(folder);
  ASSERT_FALSE(files.empty()) << "no inputs in fuzz/" << folder;
  for (const fs::path &file : files) {
    std::string bytes = gprtest::readfile(file.string());
    std::string why =
        gprfuzz::runone(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    EXPECT_EQ(why, "") << file.filename().string();
  }
}

TEST(FuzzInputs, Regressions) { replay("regressions"); }

TEST(FuzzInputs, Seeds) { replay("corpus"); }

}  // namespace
