// libFuzzer target: arbitrary bytes as one instance file, read and, where
// accepted, solved by the program's own routines; see harness.h for the
// checks. A failed check aborts, which libFuzzer reports as a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The reader echoes every path on the console; keep libFuzzer's log readable.
  if (!std::freopen("/dev/null", "w", stdout)) std::perror("stdout");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string why = gprfuzz::runone(data, size);
  if (!why.empty()) {
    std::fprintf(stderr, "\nreader_fuzz: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
