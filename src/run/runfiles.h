// The files a run writes, checked against each other and against the files
// it reads before any of them is emptied.
#ifndef GPR_RUNFILES_H
#define GPR_RUNFILES_H

#include <functional>
#include <string>
#include <vector>

namespace gpr {

// One output of the run: what it is ("output.txt", "the results table"...),
// its path as the run opens it, and, once it is open, its descriptor.
struct runoutput {
  const char *role;
  std::string path;
  int fd = -1;
};

// Refuses the run (exit status 2, a message naming both files, nothing
// touched) when two outputs are one file or an output is one of the run's
// inputs: an instance file of the batch (problems first..last) or the
// cash-flow file. Files that exist are compared by device and inode, files
// that do not by their resolved paths; with the outputs open (every fd set)
// only their descriptors count. Returns when nothing clashes; before a
// refusal ends the run, cleanup (when given) runs.
void refuseclashes(const std::vector<runoutput> &outputs, int first, int last,
                   const std::function<void()> &cleanup = nullptr);

// The absolute path, with the links of every folder on it that exists
// resolved and "." and ".." of the rest taken as written.
std::string resolvedpath(const std::string &path);

}  // namespace gpr

#endif
