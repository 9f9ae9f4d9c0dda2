// The documentation's recipes work as written: every command block of the
// README and of docs/ runs (tests/recipes.py), with the programs installed
// into a scratch prefix by this build's install rules, so that the pages'
// installed names are the ones the install makes.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using namespace gprtest;

// The pages: the README and every Markdown file of docs/.
std::vector<std::string> pages() {
  std::vector<std::string> found = {"README.md"};
  if (DIR *d = opendir(GPR_SOURCE_DIR "/docs")) {
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) found.push_back("docs/" + name);
    }
    closedir(d);
  }
  std::sort(found.begin() + 1, found.end());
  return found;
}

// "docs/options.md" is shown as docs_options.
std::string pagename(const testing::TestParamInfo<std::string> &info) {
  std::string name = info.param.substr(0, info.param.size() - 3);
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class Recipes : public testing::TestWithParam<std::string> {};

TEST_P(Recipes, RunAsWritten) {
  ScratchDir prefix;
  Captured install = capture("'" GPR_CMAKE "' --install '" GPR_BINARY_DIR "' --prefix '" + prefix.path() + "' 2>&1");
  ASSERT_EQ(install.status, 0) << install.output;
  Captured run = capture("/usr/bin/python3 '" GPR_SOURCE_DIR "/tests/recipes.py' --prefix '" + prefix.path() +
                         "' --build '" GPR_BINARY_DIR "' '" GPR_SOURCE_DIR "/" + GetParam() + "' 2>&1 </dev/null");
  EXPECT_EQ(run.status, 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Pages, Recipes, testing::ValuesIn(pages()), pagename);

}  // namespace
