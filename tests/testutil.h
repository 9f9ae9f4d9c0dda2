// Helpers shared by the test programs: scratch folders, instance files, the
// global tables set up for one instance, and runs of the built program.
#ifndef GPR_TESTUTIL_H
#define GPR_TESTUTIL_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace gprtest {

// A fresh folder under /tmp, removed with its content when the object dies.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  void write(const std::string &name, const std::string &text) const;

 private:
  std::string path_;
};

std::string readfile(const std::string &path);
void writefile(const std::string &path, const std::string &text);
// Makes the program's built-in instance folder, d:/users/pelken/data/1440
// below dir (the program's working folder), and returns its path; with a
// target, the folder is a link to that one instead. Empty where it could not.
std::string builtinfolder(const ScratchDir &dir, const std::string &target = "");

// Runs readinstance on the given file text as problem number `number`, with
// the given settings; the outcome lines go to scratch files that the
// accessors below return. Returns readinstance's result.
struct ReadResult {
  int status;
  std::string output;  // what readinstance wrote to the result file
  std::string info;    // what it wrote to the info file
};
ReadResult readtext(const std::string &instance, int pctneg = 50, int dlextra = 0, int number = 1);
// The same for the instance file at path, read by readinstancefile.
ReadResult readpath(const std::string &path, int pctneg = 50, int dlextra = 0, int number = 1);

// Runs solve on the instance just read, with the given rate; returns what it
// wrote to the result file.
std::string solveread(double rate);

// Reads what a scratch file holds from its start, and closes it.
std::string drain(FILE *f);

// Starts a built program in `dir` with `answers` on standard input and the
// given arguments, and returns its process id; stdout and stderr go to
// dir/stdout.txt and dir/stderr.txt. `inchild`, when given, runs in the child
// just before the program starts (after the three streams are set up), to
// close a stream, set a limit or put a pipe on standard input.
int startprogram(const std::string &binary, const std::string &dir, const std::string &answers,
                 const std::vector<std::string> &args = {}, const std::function<void()> &inchild = nullptr);

// Waits for a started program. Returns the exit status (128 + signal when
// killed, -1 after the timeout, when it is killed).
int waitprogram(int pid, double timeoutseconds = 600);

// Runs a built program with answers on standard input and no arguments (the
// dialogue), and waits for it; the result is as waitprogram's.
int runprogram(const std::string &binary, const std::string &dir, const std::string &answers,
               double timeoutseconds = 600);

// Runs a built program with arguments (the command-line form), and waits.
int runargs(const std::string &binary, const std::string &dir, const std::vector<std::string> &args,
            const std::string &answers = "", double timeoutseconds = 600,
            const std::function<void()> &inchild = nullptr);

// The arguments of a and then those of b, for building command lines.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b);

// Replaces the digits of every solve time in result-file text (and of both
// summary values) by '#', keeping the layout, so runs can be compared exactly.
std::string masktimes(const std::string &text);

// Mini-instance builder: activities with durations and listed relations.
struct Relation {
  int from, to;  // 0-based activity numbers
  int type, kind, lag;
};
std::string instancetext(const std::vector<int> &durations, const std::vector<Relation> &relations,
                         int resources = 0);

// Runs a shell command and returns its exit status (-1 when it did not exit)
// and what it wrote on standard output.
struct Captured {
  int status;
  std::string output;
};
Captured capture(const std::string &command);

// Whether two doubles have the same bits.
bool samebits(double a, double b);

// The state that a search pass reads and writes, over n activities: its value
// (the NPV the pass left), the start times, the tree and its transpose, the
// subtree rows, the visited set and the level.
struct SearchState {
  double value = 0.0;
  std::vector<int> row0;
  std::vector<std::uint32_t> tree, parents, subtree, visited;
  int level = 0;
  bool restarted = false;
  bool operator==(const SearchState &o) const {
    return samebits(value, o.value) && row0 == o.row0 && tree == o.tree && parents == o.parents &&
           subtree == o.subtree && visited == o.visited && level == o.level && restarted == o.restarted;
  }
};
SearchState savestate(int n);
// Puts a saved state back (all but the value and the restart flag).
void loadstate(const SearchState &s);

}  // namespace gprtest

#endif
