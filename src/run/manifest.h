// What the program's shard manifest (shard.cpp) and gprmerge
// (tools/gprmerge.cpp) share: the manifest's first line and the checksum
// with which a manifest vouches for the headers and for each problem's text
// in every result file, so that a shard file changed after its run is found.
#ifndef GPR_MANIFEST_H
#define GPR_MANIFEST_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace gpr {

constexpr const char *manifestfile = "shard-manifest.txt";
constexpr const char *manifestmagic = "gprnpv shard manifest 2";

// FNV-1a over 64 bits. Each part is taken with its length in front, so that
// text moved from one part into the next changes the sum.
struct manifestsum {
  std::uint64_t value = 14695981039346656037ull;
  void bytes(const char *data, std::size_t size) {
    for (std::size_t i = 0; i < size; i++) {
      value ^= static_cast<unsigned char>(data[i]);
      value *= 1099511628211ull;
    }
  }
  void part(const std::string &text) {
    char length[24];
    int n = std::snprintf(length, sizeof length, "%zu:", text.size());
    bytes(length, static_cast<std::size_t>(n));
    bytes(text.data(), text.size());
  }
  std::string hex() const {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
  }
};

// A path or name on one line of the manifest: backslashes and line ends
// written as \\, \n and \r, so that any name reads back.
inline std::string manifestline(const std::string &name) {
  std::string s;
  for (char c : name) {
    if (c == '\\')
      s += "\\\\";
    else if (c == '\n')
      s += "\\n";
    else if (c == '\r')
      s += "\\r";
    else
      s += c;
  }
  return s;
}

}  // namespace gpr

#endif
