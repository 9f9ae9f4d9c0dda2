// Writes instance files of networks beyond the project generator's range for
// the benchmarks: D<k>.gpr for k = FIRST..LAST, each of N activities (both
// dummies included), from tests/bignet.h, or the chain numbered backwards.
//
//   gprbignet DIR FIRST LAST N DENSITY [SEED]
//
// DENSITY is the number of minimal lags per real activity (one maximal lag
// per four of them besides); 2.25 draws 1..2 or 2..4 with even odds, as the
// project generator's networks have; "chain" writes the backward chain
// (record 1 lists N - 1, record 2 lists N, every other record i the one
// before it, all finish-start with lag 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bignet.h"

int main(int argc, char **argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "usage: gprbignet DIR FIRST LAST N DENSITY|chain [SEED]\n");
    return 2;
  }
  const int first = std::atoi(argv[2]), last = std::atoi(argv[3]), n = std::atoi(argv[4]);
  const bool ischain = std::strcmp(argv[5], "chain") == 0;
  const double density = ischain ? 0.0 : std::atof(argv[5]);
  const unsigned seed = argc == 7 ? static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)) : 1u;
  if (n < 3 || first > last || (!ischain && density <= 0.0)) {
    std::fprintf(stderr, "gprbignet: bad arguments\n");
    return 2;
  }
  for (int k = first; k <= last; k++) {
    const std::string path = std::string(argv[1]) + "/D" + std::to_string(k) + ".gpr";
    std::ofstream out(path);
    if (ischain)
      out << gprtest::chaintext(n);
    else if (density == 2.25)
      out << gprtest::network(n, gprtest::netshape{8, 0, false}, seed * 1000003u + static_cast<unsigned>(k));
    else
      out << gprtest::bignetwork(n, density, seed * 1000003u + static_cast<unsigned>(k));
    if (!out) {
      std::fprintf(stderr, "gprbignet: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
