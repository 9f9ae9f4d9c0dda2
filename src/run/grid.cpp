// Setting grids: every instance solved at every combination of the values
// given to --negative, --offset, --rate and --seed, each setting's
// output.txt and info.out in a folder of its own, as a single run at that
// setting writes them. The work that the settings share is done once per
// problem: the instance file is read once, the closure (which depends on
// the deadline alone, not on the cash flows or the rate) runs once per
// deadline offset, and every other setting of that offset starts its
// search from a copy of the closure's matrix.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpr.h"
#include "platform.h"
#include "sparse.h"

namespace gpr {

std::vector<int> gridnegative, gridoffset;
std::vector<double> gridrate;
std::vector<std::uint32_t> gridseed;
std::vector<gridsetting> gridsettings;
std::string gridname;
std::vector<settingresult> unitresults;

void makegrid() {
  gridsettings.clear();
  const bool grid = gridnegative.size() > 1 || gridoffset.size() > 1 || gridrate.size() > 1 || gridseed.size() > 1;
  if (!grid) return;
  // The cash-flow file fixes the cash flows: the percentage plays no part.
  const std::vector<int> negatives = cfpath.empty() ? gridnegative : std::vector<int>{pctneg};
  const std::size_t seeds = std::max<std::size_t>(gridseed.size(), 1);
  for (int negative : negatives)
    for (int offset : gridoffset)
      for (double r : gridrate)
        for (std::size_t s = 0; s < seeds; s++) {
          gridsetting g{negative, offset, r, !gridseed.empty(), gridseed.empty() ? 0u : gridseed[s], std::string()};
          if (cfpath.empty()) addtext(g.name, "neg%d_", negative);
          addtext(g.name, "off%d_rate", offset);
          addshortest(g.name, r);
          if (g.seeded) addtext(g.name, "_seed%u", g.seed);
          gridsettings.push_back(g);
        }
}

void usegridsetting(std::size_t s) {
  const gridsetting &g = gridsettings[s];
  pctneg = g.negative;
  dlextra = g.offset;
  rate = g.rate;
  seeded = g.seeded;
  cfseed = g.seed;
  gridname = g.name;
}

namespace {

// The closure of the current offset: the dense forms' matrix, row after
// row, or the sparse forms' earliest and latest starts (their arcs stay as
// the closure built them: nothing after it changes them).
std::vector<int> closedlp, closedstart, closedlate;

void keepclosure() {
  if (sparsesolve) {
    closedstart = sstart;
    closedlate = slate;
    return;
  }
  const std::size_t n = static_cast<std::size_t>(nract);
  closedlp.resize(n * n);
  for (std::size_t i = 0; i < n; i++) std::memcpy(&closedlp[i * n], lp[i], n * sizeof(int));
}

void putclosure() {
  if (sparsesolve) {
    sstart = closedstart;
    slate = closedlate;
    return;
  }
  const std::size_t n = static_cast<std::size_t>(nract);
  for (std::size_t i = 0; i < n; i++) std::memcpy(lp[i], &closedlp[i * n], n * sizeof(int));
}

}  // namespace

void solvegrid(int k) {
  const std::size_t ns = gridsettings.size();
  unitresults.resize(ns);
  std::vector<char> done(ns, 0);
  bool read = false;
  int readfailure = 0;  // reportfail's code of a read that ended before the records were whole
  for (std::size_t first = 0; first < ns; first++) {
    if (done[first]) continue;
    const int offset = gridsettings[first].offset;
    bool closurerun = false;  // this offset's closure has run (or its solve ended before it)
    int closed = 0;           // ... and left lp closed
    bool closuretimeout = false;
    double closurems = 0.0;   // the CPU milliseconds of its set-up and closure
    for (std::size_t s = first; s < ns; s++) {
      if (done[s] || gridsettings[s].offset != offset) continue;
      done[s] = 1;
      usegridsetting(s);
      // The limit is on the whole problem at the setting, as in a single run.
      beginproblem(k);
      int status = 0;
      if (!read) {
        read = true;
        status = readinstance();
        if (!instanceparsed) readfailure = outcome == outnotfound ? 0 : outcome == outtoomany ? 1 : 2;
      } else if (!instanceparsed) {
        reportfail(readfailure);  // badreason still holds the read's reason
      } else {
        // The deadline of this offset and the cash flows of this setting.
        status = placedeadline();
      }
      if (status) {
        startclock = clockms();
        if (!closurerun) {
          closurerun = true;
          closed = solvebegin();
          closurems = clockms() - startclock;
          if (closed) {
            keepclosure();
            solvefinish();
          } else {
            closuretimeout = outcome == outtimelimit;
          }
        } else {
          // The setting's solve time counts the closure it shares, as a
          // single run at the setting would.
          startclock -= closurems;
          if (closed) {
            putclosure();
            restartsearch();
            solvefinish();
          } else {
            cputime = static_cast<float>((clockms() - startclock) / 1000.0);
            if (closuretimeout)
              reporttimelimit();
            else
              reportresult(0);
          }
        }
      }
      disarmtimelimit();
      tablerows();
      settingresult &r = unitresults[s];
      r.outcome = outcome;
      r.cputime = cputime;
      r.text = ptext;
    }
  }
}

void writegrid(int k, std::vector<settingresult> &results, long long *found) {
  for (std::size_t s = 0; s < results.size(); s++) {
    usesetting(s);
    usegridsetting(s);
    probnr = k;
    outcome = results[s].outcome;
    cputime = results[s].cputime;
    ptext = std::move(results[s].text);
    writeproblem(found);
  }
}

long long rungrid(const problemlist &list, long long *found) {
  const long long ns = static_cast<long long>(gridsettings.size());
  for (long long m = 0; m < list.count; m++) {
    solvegrid(list.at(m));
    writegrid(list.at(m), unitresults, found);
    progressfinished((m + 1) * ns);
  }
  return 0;
}

}  // namespace gpr

namespace gpr {

namespace {

FILE *gridmanifest = nullptr;
std::string gridmanifestpath;

void addgridmanifest(const std::string &text) {
  // One write per record on the descriptor, as the result files are written.
  if (!writeall(fileno(gridmanifest), text.data(), text.size())) fatalfile(gridmanifestpath.c_str());
}

}  // namespace

// The grid's manifest in the --out folder of a sharded grid: what gprmerge
// needs besides the setting folders' own manifests, one record per line:
//
//   gprnpv grid manifest 1
//   batch FIRST LAST
//   shard I N
//   setting NAME        each setting's folder, in the order of its rows
//   table NAME          a table of the grid in this folder
//   done                the shard's batch ended
void opengridmanifest(int first, int last) {
  gridmanifestpath = (outdir.empty() ? std::string(".") : outdir) + "/grid-manifest.txt";
  gridmanifest = std::fopen(gridmanifestpath.c_str(), "w");
  if (!gridmanifest) fatalfile(gridmanifestpath.c_str());
  std::string text = "gprnpv grid manifest 1\n";
  addtext(text, "batch %d %d\nshard %d %d\n", first, last, shardindex, shardcount);
  for (const gridsetting &g : gridsettings) addtext(text, "setting %s\n", g.name.c_str());
  for (const std::string *table : {&csvpath, &schedpath}) {
    if (table->empty()) continue;
    const std::size_t slash = table->rfind('/');
    addtext(text, "table %s\n", (slash == std::string::npos ? *table : table->substr(slash + 1)).c_str());
  }
  addgridmanifest(text);
}

void closegridmanifest() {
  if (!gridmanifest) return;
  addgridmanifest("done\n");
  errno = 0;
  if (std::fclose(gridmanifest) != 0) fatalfile(gridmanifestpath.c_str());
  gridmanifest = nullptr;
}

}  // namespace gpr
