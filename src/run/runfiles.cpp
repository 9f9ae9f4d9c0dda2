// The files of a run: before anything is emptied, every output is checked
// against the other outputs and against everything the run reads, so that no
// table can land on output.txt, on another table, on an instance file the
// batch is about to read or on the cash flows it was given.
#include "runfiles.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "gpr.h"

namespace gpr {

std::string resolvedpath(const std::string &path) {
  std::string whole = path;
  if (whole.empty() || whole[0] != '/') {
    char cwd[PATH_MAX];
    whole = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
  }
  std::string done = "/";
  bool real = true;  // done exists and has its links resolved
  std::size_t at = 0;
  while (at <= whole.size()) {
    std::size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string part = whole.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      std::size_t cut = done.rfind('/');
      done.resize(cut == 0 ? 1 : cut);
      continue;
    }
    std::string next = done == "/" ? "/" + part : done + "/" + part;
    char buf[PATH_MAX];
    if (real && realpath(next.c_str(), buf)) {
      done = buf;
    } else {
      real = false;
      done = next;
    }
  }
  return done;
}

namespace {

// A file of the run as the checks see it.
struct runfile {
  std::string role;
  std::string path;
  bool exists = false;  // a regular file is there (only those are compared by identity)
  dev_t dev = 0;
  ino_t ino = 0;
  std::string resolved;  // where it does not exist
};

void identify(runfile &f, int fd) {
  struct stat st {};
  const int got = fd >= 0 ? fstat(fd, &st) : stat(f.path.c_str(), &st);
  f.exists = got == 0 && S_ISREG(st.st_mode);
  if (f.exists) {
    f.dev = st.st_dev;
    f.ino = st.st_ino;
  } else {
    f.resolved = resolvedpath(f.path);
  }
}

// Two files are one when both are there with one device and inode, or
// neither is and their paths resolve alike. A file that is there but not a
// regular one (a device such as /dev/null) is never the same as another.
bool samefile(const runfile &a, const runfile &b) {
  if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
  if (a.exists || b.exists) return false;
  struct stat st {};
  if (stat(a.path.c_str(), &st) == 0 || stat(b.path.c_str(), &st) == 0) return false;  // not regular
  return a.resolved == b.resolved;
}

[[noreturn]] void refuse(const runfile &out, const runfile &other, bool input, const std::function<void()> &cleanup) {
  if (cleanup) cleanup();
  std::fflush(stdout);
  if (input)
    std::fprintf(stderr, "\ngprnpv: %s \"%s\" would overwrite %s \"%s\"; nothing was written\n", out.role.c_str(),
                 out.path.c_str(), other.role.c_str(), other.path.c_str());
  else
    std::fprintf(stderr, "\ngprnpv: %s \"%s\" and %s \"%s\" are one file; nothing was written\n", other.role.c_str(),
                 other.path.c_str(), out.role.c_str(), out.path.c_str());
  std::exit(exitusage);
}

// The numbered files of a folder: a name is one of them when it is the
// pattern with a number printed in place of its %d, whatever the case of its
// letters (a file missing in its own case is looked for without regard to
// case).
struct numberedfolder {
  std::string folder;  // as the batch opens it
  std::string prefix, suffix;
};

// The number of a name of the folder's files, when it is one within first..last.
bool numberof(const numberedfolder &n, const std::string &name, int first, int last, int *number) {
  const std::size_t p = n.prefix.size(), s = n.suffix.size();
  if (name.size() < p + s + 1) return false;
  if (strncasecmp(name.c_str(), n.prefix.c_str(), p) != 0) return false;
  if (strcasecmp(name.c_str() + name.size() - s, n.suffix.c_str()) != 0) return false;
  const std::string digits = name.substr(p, name.size() - p - s);
  int k = 0;
  if (checkwhole(digits.c_str(), &k)) return false;
  char printed[16];
  std::snprintf(printed, sizeof printed, "%d", k);
  if (digits != printed || k < first || k > last) return false;
  *number = k;
  return true;
}

std::vector<numberedfolder> numberedfolders() {
  std::string pattern = namepattern.empty() ? std::string("D%d.gpr") : namepattern;
  numberedfolder n;
  std::size_t d = std::string::npos;
  std::string literal;
  for (std::size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      literal += '%';
      i++;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
      d = literal.size();
      i++;
    } else {
      literal += pattern[i];
    }
  }
  if (d == std::string::npos) return {};
  n.prefix = literal.substr(0, d);
  n.suffix = literal.substr(d);
  std::vector<numberedfolder> folders;
  if (!instdir.empty()) {
    n.folder = instdir;
    folders.push_back(n);
    return folders;
  }
  // The built-in folder, opened with slashes where that path exists, else
  // as one name with backslashes in the working folder.
  std::string slashed = builtindir;
  for (char &c : slashed)
    if (c == '\\') c = '/';
  n.folder = slashed;
  folders.push_back(n);
  numberedfolder literalname = n;
  literalname.folder = ".";
  literalname.prefix = std::string(builtindir) + "\\" + n.prefix;
  folders.push_back(literalname);
  return folders;
}

std::string problemrole(int k) {
  char text[64];
  std::snprintf(text, sizeof text, "the instance file of problem %d", k);
  return text;
}

// The path the batch opens first for problem k: the name in its own case.
std::string numberedname(const numberedfolder &n, int k) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", k);
  const std::string name = n.prefix + number + n.suffix;
  return n.folder == "." ? name : n.folder + "/" + name;
}

// Whether a path lies in the folder: its resolved folder is the folder's.
bool infolder(const std::string &resolved, const std::string &folder, std::string *name) {
  const std::size_t slash = resolved.rfind('/');
  *name = resolved.substr(slash + 1);
  const std::string parent = slash == 0 ? std::string("/") : resolved.substr(0, slash);
  struct stat a {}, b {};
  if (stat(parent.c_str(), &a) == 0 && stat(folder.c_str(), &b) == 0) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return parent == resolvedpath(folder);
}

}  // namespace

void refuseclashes(const std::vector<runoutput> &outputs, int first, int last,
                   const std::function<void()> &cleanup) {
  std::vector<runfile> outs;
  for (const runoutput &o : outputs) {
    runfile f;
    f.role = o.role;
    f.path = o.path;
    identify(f, o.fd);
    for (const runfile &before : outs)
      if (samefile(before, f)) refuse(f, before, false, cleanup);
    outs.push_back(f);
  }
  auto against = [&](runfile &in) {
    identify(in, -1);
    for (const runfile &out : outs)
      if (samefile(out, in)) refuse(out, in, true, cleanup);
  };
  if (!cfpath.empty()) {
    runfile in;
    in.role = "the cash-flow file";
    in.path = cfpath;
    against(in);
  }
  if (!instfiles.empty()) {
    for (std::size_t k = 0; k < instfiles.size(); k++) {
      runfile in;
      in.role = problemrole(static_cast<int>(k + 1));
      in.path = instfiles[k];
      against(in);
    }
    return;
  }
  if (first > last) return;
  for (const numberedfolder &n : numberedfolders()) {
    // An output named as a file of the batch in its folder, there or not:
    // the batch would read it, or write over it.
    for (const runfile &out : outs) {
      std::string name;
      int k = 0;
      if (infolder(resolvedpath(out.path), n.folder, &name) && numberof(n, name, first, last, &k)) {
        runfile in;
        in.role = problemrole(k);
        in.path = numberedname(n, k);
        refuse(out, in, true, cleanup);
      }
    }
    // The numbered files that are there, under whatever other name the
    // outputs reach them (a link).
    DIR *dir = opendir(n.folder.c_str());
    if (!dir) continue;
    while (dirent *entry = readdir(dir)) {
      int k = 0;
      if (!numberof(n, entry->d_name, first, last, &k)) continue;
      runfile in;
      in.role = problemrole(k);
      in.path = n.folder == "." ? std::string(entry->d_name) : n.folder + "/" + entry->d_name;
      identify(in, -1);
      if (!in.exists) continue;
      for (const runfile &out : outs)
        if (samefile(out, in)) {
          closedir(dir);
          refuse(out, in, true, cleanup);
        }
    }
    closedir(dir);
  }
}

}  // namespace gpr
