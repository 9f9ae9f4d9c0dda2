// Tests of the instance generator gprgen: it is run as a program, and the
// files it writes are read back with a parser and judged with a feasibility
// check of their own, written independently of the generator's.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Running the generator.

class TempDir {
public:
    // The process id keeps test programs that run at the same time apart, and the counter keeps
    // the folders of one process apart, so a test can hold several at once.
    TempDir() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("gprgen_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // A killed run may have left a folder under the same name. Emptying it first matters
        // because tests compare the full listing of the folder.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the whole test program. A folder that cannot be removed is simply left behind.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would share the path, and whichever object died first would delete the folder under
    // the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

// Reads in binary mode so that contents can be compared byte for byte. A file that cannot be
// opened gives an empty string, not an error; parse then reports it as "short header".
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Makes one shell word of any string. Inside single quotes only the quote itself is special, so it
// closes the quoting, adds an escaped quote and opens again: a'b becomes 'a'\''b'. An empty string
// becomes '' and so still reaches the program as an argument, which the empty --activities case
// relies on.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct RunResult {
    int status = -1;
    std::string out, err;
};

RunResult runGen(const std::vector<std::string>& args) {
    // The captured output goes to a folder of its own, so it never shows up in a listing of the
    // generator's output folder. It is removed on return, after both files have been read.
    TempDir logs;
    std::string cmd = quote(GPRGEN_BIN);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >" + quote((logs.path() / "out").string()) + " 2>" + quote((logs.path() / "err").string());
    const int raw = std::system(cmd.c_str());
    RunResult r;
    // system() returns a wait status, not the exit code, so it has to be decoded. An abnormal end
    // gives -1, which matches none of the expected codes 0, 1 and 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(logs.path() / "out");
    r.err = readFile(logs.path() / "err");
    return r;
}

// Runs the generator into `dir`; a failure ends the test (as an exception).
void generate(const TempDir& dir, std::vector<std::string> args) {
    // The argument list is taken by value, so this insertion leaves the caller's list as it was.
    args.insert(args.begin(), {"--out", dir.str(), "--quiet"});
    const RunResult r = runGen(args);
    // A fatal gtest assertion would only leave this helper and let the test go on with missing
    // files; an exception leaves the test itself.
    if (r.status != 0) throw std::runtime_error("gprgen failed with status " + std::to_string(r.status) + ": " + r.err);
}

// Names of the files in a folder, sorted.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory iterator gives no particular order, and callers compare the result with names(),
    // which sorts the same way.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> names(std::vector<int> ks) {
    std::vector<std::string> out;
    for (int k : ks) out.push_back("D" + std::to_string(k) + ".gpr");
    // Sorted as text to match listing(): D10.gpr comes before D2.gpr.
    std::sort(out.begin(), out.end());
    return out;
}

// ---------------------------------------------------------------------------
// Reading instance files back.

struct Group {
    int succ;  // 1-based record position, as in the file
    // Type 1 is a minimal lag and type 2 a maximal one. Kinds 1 to 4 are start-start,
    // start-finish, finish-start and finish-finish, as distanceOf converts them.
    int type, kind;
    int64_t lag;
};

struct Parsed {
    // n counts all records, including the start dummy at index 0 and the end dummy at index n - 1.
    // The vectors below use 0-based record indexes, while Group::succ keeps the 1-based number of
    // the file.
    int n = 0, r = 0;
    std::vector<int64_t> caps, dur;
    std::vector<std::vector<int64_t>> req;
    std::vector<std::vector<Group>> groups;
};

// Strict reader: integers only, counts as announced, nothing left over.
// Returns an empty string on success, else what is wrong.
std::string parse(const std::string& text, Parsed& p) {
    // Works in two steps: all tokens become numbers first, then the numbers are taken in order, so
    // line breaks carry no meaning. For "4 0  0 1 2 1 3 0 ..." that is 4 records, 0 resources,
    // then record 0 with duration 0 and one group: successor 2, type 1, kind 3, lag 0. Capacities
    // and groups are appended, so p must come in freshly constructed.
    std::istringstream in(text);
    std::vector<int64_t> v;
    std::string tok;
    while (in >> tok) {
        size_t pos = tok[0] == '-' ? 1 : 0;
        // A lone minus sign has no digits and is refused. The length limit keeps every number
        // within 12 digits, so stoll below cannot overflow.
        if (pos == tok.size() || tok.size() > 12) return "bad token '" + tok + "'";
        for (size_t i = pos; i < tok.size(); ++i)
            if (tok[i] < '0' || tok[i] > '9') return "bad token '" + tok + "'";
        v.push_back(std::stoll(tok));
    }
    size_t at = 0;
    // Leaves its argument untouched and returns false once the numbers run out, which lets each
    // caller name the record that was cut short.
    auto next = [&](int64_t& out) {
        if (at >= v.size()) return false;
        out = v[at++];
        return true;
    };
    int64_t n = 0, r = 0, x = 0;
    if (!next(n) || !next(r)) return "short header";
    // The range is checked before the vectors are sized from n. At least 2 records are required
    // because the first and the last are the dummies.
    if (n < 2 || n > 1000 || r < 0 || r > 100) return "header out of range";
    p.n = static_cast<int>(n);
    p.r = static_cast<int>(r);
    for (int64_t k = 0; k < r; ++k) {
        if (!next(x)) return "short header";
        p.caps.push_back(x);
    }
    p.dur.resize(static_cast<size_t>(n));
    p.req.assign(static_cast<size_t>(n), {});
    p.groups.assign(static_cast<size_t>(n), {});
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        if (!next(p.dur[i])) return "short record " + std::to_string(i);
        for (int64_t k = 0; k < r; ++k) {
            if (!next(x)) return "short record " + std::to_string(i);
            p.req[i].push_back(x);
        }
        int64_t g = 0;
        // The count is bounded before the loop trusts it, so a misplaced number is reported here
        // and does not swallow the following records.
        if (!next(g) || g < 0 || g > 1000) return "bad successor count in record " + std::to_string(i);
        for (int64_t k = 0; k < g; ++k) {
            int64_t s = 0, t = 0, kind = 0, lag = 0;
            if (!next(s) || !next(t) || !next(kind) || !next(lag)) return "short group in record " + std::to_string(i);
            p.groups[i].push_back({static_cast<int>(s), static_cast<int>(t), static_cast<int>(kind), lag});
        }
    }
    // Leftover numbers mean that some count in the file was too small, even if each record looked
    // complete.
    if (at != v.size()) return "trailing numbers";
    return "";
}

// A file that does not parse ends the test (as an exception) rather than
// letting the checks below run on an empty instance.
Parsed parseFile(const fs::path& path) {
    Parsed p;
    // An instance that was only partly read must not be judged: it could pass for a feasible or an
    // infeasible one by accident.
    const std::string problem = parse(readFile(path), p);
    if (!problem.empty()) throw std::runtime_error(path.string() + ": " + problem);
    return p;
}

// ---------------------------------------------------------------------------
// Feasibility as gprnpv decides it: the distance matrix with empty cells at
// -999999, the earliest-start pass over the listed pairs, the dummy arcs and
// the deadline arc, then the all-pairs longest-path closure.

constexpr int64_t kNoLag = -999999;

// Turns a lag of any kind into a distance between the two starts, since a finish is a start plus a
// fixed duration. With durations 3 for i and 4 for j, a lag of 0 gives 0 for start-start, -4 for
// start-finish, 3 for finish-start and -1 for finish-finish.
int64_t distanceOf(const Parsed& p, size_t i, const Group& g) {
    const size_t j = static_cast<size_t>(g.succ - 1);
    switch (g.kind) {
        case 1: return g.lag;
        case 2: return g.lag - p.dur[j];
        case 3: return g.lag + p.dur[i];
        default: return g.lag - p.dur[j] + p.dur[i];
    }
}

struct Verdict {
    bool esEnds = true;  // the earliest-start pass ends
    // Stays false when the earliest-start pass does not end or when the closure finds a positive
    // cycle, so it can be read without looking at esEnds first.
    bool feasible = false;
};

// Expects a parsed instance whose successors are all in 1..N.
Verdict judge(const Parsed& p, int64_t offset) {
    // Cell d[i][j] holds the least allowed value of start(j) - start(i). The instance is
    // infeasible exactly when some cycle of such demands adds up to more than 0, because an
    // activity would then have to start after itself.
    const size_t n = static_cast<size_t>(p.n);
    std::vector<std::vector<int64_t>> d(n, std::vector<int64_t>(n, kNoLag));
    for (size_t i = 0; i < n; ++i) d[i][i] = 0;
    for (size_t i = 0; i < n; ++i)
        for (const Group& g : p.groups[i]) {
            const size_t j = static_cast<size_t>(g.succ - 1);
            const int64_t c = distanceOf(p, i, g);
            // Several groups may name the same pair; the largest demand is the one that binds.
            if (g.type == 1) d[i][j] = std::max(d[i][j], c);
            // A maximal lag says start(j) - start(i) <= c, which is the same as start(i) -
            // start(j) >= -c, so it goes into the opposite cell. A minimal start-start lag of 5
            // with a maximal one of 3 gives 5 one way and -3 back, a cycle of +2 and so a
            // contradiction.
            if (g.type == 2) d[j][i] = std::max(d[j][i], -c);
        }
    // The pass as gprnpv runs it: after every raise it scans again from the
    // start; a bound on the raises stands for "never ends".
    std::vector<int64_t> es(n, -999);
    es[0] = 0;
    Verdict v;
    long raises = 0;
    for (bool raised = true; raised;) {
        raised = false;
        for (size_t i = 0; i < n && !raised; ++i)
            for (size_t k = p.groups[i].size(); k-- > 0;) {
                // Only pairs listed in record i are followed. A maximal lag from i to j is stored
                // in d[j][i], so it acts in this pass only if record j also lists i. That is why
                // the critical path found here can be shorter than the real earliest end, and why
                // the closure below is still needed.
                const size_t j = static_cast<size_t>(p.groups[i][k].succ - 1);
                if (es[i] + d[i][j] > es[j]) {
                    es[j] = es[i] + d[i][j];
                    raised = true;
                    // Leaves the group loop; the flag then ends the record loop, and the outer
                    // loop starts over from record 0.
                    break;
                }
            }
        if (raised && ++raises > 1000000) {
            v.esEnds = false;
            return v;
        }
    }
    // The deadline is relative to the end found by the pass above, not to the true earliest end.
    // In the known network "max lag pushes" the pass gives 7 while the end cannot start before 12,
    // so offset 4 (deadline 11) fails and offset 5 (deadline 12) holds.
    const int64_t deadline = es[n - 1] + offset;
    // No activity starts before the start dummy, whether or not a listed arc says so. The index is
    // unsigned, hence the stop at 1.
    for (size_t i = n - 1; i >= 1; --i) d[0][i] = std::max<int64_t>(d[0][i], 0);
    // The end dummy waits for every activity to complete, including those without a listed
    // successor: an unlinked activity of duration 9 pushes it to 9 even if the listed pairs end at
    // 4.
    for (size_t i = 0; i + 1 < n; ++i) d[i][n - 1] = std::max(d[i][n - 1], p.dur[i]);
    // The end dummy may start at most `deadline` after the start dummy, which is a maximal lag and
    // so a negative arc backwards. A chain of length 7 under deadline 6 closes a cycle of 7 - 6 =
    // +1 and is infeasible; under deadline 7 the cycle is 0, which is allowed.
    d[n - 1][0] = -deadline;
    for (size_t i = 0; i < n; ++i) d[i][i] = 0;
    // Floyd-Warshall; it stops at the first positive diagonal entry, before
    // a positive cycle can blow the lengths up.
    for (size_t k = 0; k < n; ++k) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (d[i][k] + d[k][j] > d[i][j]) d[i][j] = d[i][k] + d[k][j];
        // After round k the diagonal covers cycles through records 0 to k, so a positive entry
        // settles the verdict and the remaining rounds are not needed.
        for (size_t i = 0; i < n; ++i)
            if (d[i][i] > 0) return v;
    }
    v.feasible = true;
    return v;
}

Verdict judgeFile(const fs::path& path, int64_t offset) {
    return judge(parseFile(path), offset);
}

// ---------------------------------------------------------------------------

// The feasibility check above is the judge of every later test, so it is
// first tried on small networks whose answer is known.
TEST(GprgenOracle, KnownNetworks) {
    struct Case {
        const char* name;
        const char* text;
        // Added to the critical path to give the deadline. The network with a maximal
        // finish-finish lag of 0 against a minimal finish-start lag of 0 uses 100: the distances
        // are 3 forwards and 1 backwards, a cycle of +4 that does not contain the deadline arc, so
        // no offset can help.
        int64_t offset;
        bool feasible;
    };
    // A chain 0 -> 1 -> 2 -> 3 of finish-start lags 0 with durations 0, 3, 4, 0
    // (critical path 7); variants replace the lag from 1 to 2.
    const Case cases[] = {
        {"chain, offset 0", "4 0  0 1 2 1 3 0  3 1 3 1 3 0  4 1 4 1 3 0  0 0", 0, true},
        {"chain, offset -1", "4 0  0 1 2 1 3 0  3 1 3 1 3 0  4 1 4 1 3 0  0 0", -1, false},
        {"min and max SS 5", "4 0  0 1 2 1 3 0  3 2 3 1 1 5 3 2 1 5  4 1 4 1 3 0  0 0", 0, true},
        {"min SS 5, max SS 3", "4 0  0 1 2 1 3 0  3 2 3 1 1 5 3 2 1 3  4 1 4 1 3 0  0 0", 0, false},
        {"max FF 0 against min FS 0", "4 0  0 1 2 1 3 0  3 2 3 1 3 0 3 2 4 0  4 1 4 1 3 0  0 0", 100, false},
        // 2 starts at 5 or later (min SS 5 from the start dummy); the maximal
        // SS lag 0 from 1 to 2 makes 1 start no earlier, so the end dummy
        // starts at 12 while the listed pairs give a critical path of 7.
        {"max lag pushes, offset 4", "5 0  0 2 2 1 3 0 3 1 1 5  3 2 4 1 3 0 3 2 1 0  1 1 5 1 3 0  4 1 5 1 3 0  0 0",
         4, false},
        {"max lag pushes, offset 5", "5 0  0 2 2 1 3 0 3 1 1 5  3 2 4 1 3 0 3 2 1 0  1 1 5 1 3 0  4 1 5 1 3 0  0 0",
         5, true},
        // Activity 1 lists no successor and completes at 9, after the end
        // dummy's earliest start of 4.
        {"unlinked long activity, offset 4", "4 1 5  0 0 2 2 1 3 0 3 1 3 0  9 2 0  4 1 1 4 1 3 0  0 0 0", 4, false},
        {"unlinked long activity, offset 5", "4 1 5  0 0 2 2 1 3 0 3 1 3 0  9 2 0  4 1 1 4 1 3 0  0 0 0", 5, true},
    };
    for (const Case& c : cases) {
        Parsed p;
        // Fatal, because judging a half-read network would index records that were never filled.
        ASSERT_EQ(parse(c.text, p), "") << c.name;
        const Verdict v = judge(p, c.offset);
        // This holds for the infeasible networks as well: their contradictions show only in the
        // closure, not in the earliest-start pass.
        EXPECT_TRUE(v.esEnds) << c.name;
        EXPECT_EQ(v.feasible, c.feasible) << c.name;
    }
}

TEST(GprgenOutput, DeterministicAndIndependentOfRange) {
    // Negative lags, maximal lags, intended infeasible instances and the feasibility filter are
    // all switched on, so the byte comparisons below cover these settings together.
    const std::vector<std::string> common = {"--activities", "5-25", "--max-share", "0.3", "--lag-min", "-3",
                                             "--infeasible-share", "0.5", "--feasible", "2"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    TempDir a, b, other, tail, gaps;
    generate(a, with({"--first", "1", "--last", "8", "--seed", "42"}));
    generate(b, with({"--first", "1", "--last", "8", "--seed", "42"}));
    generate(other, with({"--first", "1", "--last", "8", "--seed", "43"}));
    generate(tail, with({"--first", "5", "--last", "8", "--seed", "42"}));
    // The skip list mixes a single number, a range and a number outside the run. 2, 4 and 5 drop
    // out, 100 has no effect, and 1, 3, 6, 7 and 8 remain.
    generate(gaps, with({"--first", "1", "--last", "8", "--seed", "42", "--skip", "2,4-5,100"}));

    // Fatal, since the loop below walks this listing and its final counts of 8 assume eight files.
    ASSERT_EQ(listing(a.path()), names({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(listing(tail.path()), names({5, 6, 7, 8}));
    EXPECT_EQ(listing(gaps.path()), names({1, 3, 6, 7, 8}));
    int differing = 0;
    std::set<std::string> distinct;
    for (const std::string& name : listing(a.path())) {
        const std::string bytes = readFile(a.path() / name);
        distinct.insert(bytes);
        EXPECT_EQ(bytes, readFile(b.path() / name)) << name;
        // The comparison adds 1 for each file that differs, so the final count must reach all 8
        // files.
        differing += bytes != readFile(other.path() / name);
        // The shorter runs hold only some of the files. Their exact listings were checked above,
        // so a missing file cannot slip through here.
        if (fs::exists(tail.path() / name)) {
            EXPECT_EQ(bytes, readFile(tail.path() / name)) << name << " depends on the range";
        }
        if (fs::exists(gaps.path() / name)) {
            EXPECT_EQ(bytes, readFile(gaps.path() / name)) << name;
        }
    }
    EXPECT_EQ(differing, 8) << "another seed should give other instances";
    EXPECT_EQ(distinct.size(), 8u) << "every problem number should get its own instance";
}

TEST(GprgenOutput, WellFormedNetworks) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Activity bounds count real activities only, without the two dummies.
        int actMin, actMax, resources, resourceMax;
        int64_t lagMin, lagMax, durMin, durMax;
        // Indexed by kind - 1. A weight of 0 means that the kind must not occur between real
        // activities.
        int kindWeight[4];
        // Density is the number of minimal lags between real activities per real activity;
        // maxShare is the part of all lags between real activities that are maximal.
        double density, maxShare;
    };
    // The expected values restate the options of each row, and where a row leaves an option out
    // they state the generator's default. A changed default in gprgen therefore has to be changed
    // here too.
    const Case cases[] = {
        {"defaults", {}, 10, 30, 1, 10, 0, 10, 1, 10, {1, 1, 1, 1}, 1.5, 0.2},
        {"one activity, no resources, no arcs",
         {"--activities", "1", "--resources", "0", "--density", "0"},
         1, 1, 0, 10, 0, 10, 1, 10, {1, 1, 1, 1}, 0.0, 0.0},  // no real arcs to tie maximal lags to
        {"dense, negative lags, zero durations, only SF and FF",
         {"--activities", "20-40", "--density", "3.5", "--lag-min", "-20", "--lag-max", "-5",
          "--dur-min", "0", "--dur-max", "3", "--kinds", "0:2:0:1", "--resources", "3",
          "--resource-max", "50", "--max-share", "0.5"},
         20, 40, 3, 50, -20, -5, 0, 3, {0, 2, 0, 1}, 3.5, 0.5},
        {"no maximal lags, sparse",
         {"--activities", "30-60", "--density", "0.7", "--max-share", "0", "--kinds", "5:0:0:0"},
         30, 60, 1, 10, 0, 10, 1, 10, {5, 0, 0, 0}, 0.7, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--first", "10", "--last", "29", "--seed", "7"});
        generate(dir, args);
        long realArcs = 0, maxLags = 0, realActs = 0;
        for (int k = 10; k <= 29; ++k) {
            const fs::path path = dir.path() / ("D" + std::to_string(k) + ".gpr");
            SCOPED_TRACE(path.string());
            Parsed p;
            ASSERT_EQ(parse(readFile(path), p), "");
            const size_t n = static_cast<size_t>(p.n);
            EXPECT_GE(p.n - 2, c.actMin);
            EXPECT_LE(p.n - 2, c.actMax);
            ASSERT_EQ(p.r, c.resources);
            for (int64_t cap : p.caps) {
                EXPECT_GE(cap, 1);
                EXPECT_LE(cap, c.resourceMax);
            }
            EXPECT_EQ(p.dur[0], 0);
            EXPECT_EQ(p.dur[n - 1], 0);
            for (size_t i = 0; i < n; ++i) {
                const bool dummy = i == 0 || i == n - 1;
                if (!dummy) {
                    EXPECT_GE(p.dur[i], c.durMin);
                    EXPECT_LE(p.dur[i], c.durMax);
                }
                for (size_t r = 0; r < p.req[i].size(); ++r) {
                    EXPECT_GE(p.req[i][r], 0);
                    // A dummy uses no resource, and a real activity never needs more than the full
                    // capacity, as it could not be scheduled at all otherwise.
                    EXPECT_LE(p.req[i][r], dummy ? 0 : p.caps[r]);
                }
            }
            EXPECT_TRUE(p.groups[n - 1].empty()) << "the end dummy has no successors";
            // Types, kinds and successor numbers; lags between real activities.
            std::vector<std::vector<size_t>> minOut(n), minIn(n);
            // Gathered into one flag so that a wrong range gives one failure per file and not one
            // for each group.
            bool ranged = true;
            for (size_t i = 0; i < n; ++i) {
                for (const Group& g : p.groups[i]) {
                    // These bounds are fatal because the successor number is used as an index
                    // right below and again in judge().
                    ASSERT_GE(g.succ, 1);
                    ASSERT_LE(g.succ, p.n);
                    const size_t j = static_cast<size_t>(g.succ - 1);
                    EXPECT_NE(i, j);
                    ASSERT_TRUE(g.type == 1 || g.type == 2);
                    ASSERT_TRUE(g.kind >= 1 && g.kind <= 4);
                    // Arcs that leave the start dummy or enter the end dummy only tie the network
                    // together, so they are exempt from the kind weights and the lag range and do
                    // not count towards density or share.
                    const bool realPair = i != 0 && j != n - 1;
                    if (realPair) {
                        EXPECT_GT(c.kindWeight[g.kind - 1], 0) << "kind " << g.kind;
                        if (g.type == 2) ++maxLags;
                    }
                    if (g.type == 1) {
                        minOut[i].push_back(j);
                        minIn[j].push_back(i);
                        if (realPair) {
                            ++realArcs;
                            // The lag range is checked for minimal lags only; maximal lags are
                            // checked for their kind and counted.
                            ranged = ranged && g.lag >= c.lagMin && g.lag <= c.lagMax;
                        }
                    }
                }
            }
            EXPECT_TRUE(ranged) << "a minimal lag outside the lag range";
            realActs += p.n - 2;
            // Every activity lies on a minimal-lag path from the start dummy to
            // the end dummy.
            auto reach = [&](size_t from, const std::vector<std::vector<size_t>>& adj) {
                std::vector<bool> seen(n, false);
                std::vector<size_t> todo = {from};
                // A node is marked when it is put on the list, not when it is taken off, so it is
                // handled once and the search ends even if the arcs hold a cycle.
                seen[from] = true;
                while (!todo.empty()) {
                    const size_t x = todo.back();
                    todo.pop_back();
                    for (size_t y : adj[x])
                        if (!seen[y]) seen[y] = true, todo.push_back(y);
                }
                return seen;
            };
            // The second search starts at the end dummy and follows the arcs backwards, so one
            // pass tells for every activity whether it leads to the end.
            const std::vector<bool> fromStart = reach(0, minOut), toEnd = reach(n - 1, minIn);
            for (size_t i = 0; i < n; ++i) {
                EXPECT_TRUE(fromStart[i]) << "activity " << i << " unreachable from the start dummy";
                EXPECT_TRUE(toEnd[i]) << "activity " << i << " does not lead to the end dummy";
            }
            // The offset plays no part here: the pass is over before the deadline is worked out,
            // and only its ending is looked at.
            EXPECT_TRUE(judge(p, 0).esEnds) << "the listed pairs hold a positive cycle";
        }
        // Density and share over the 20 instances; the last activities have
        // few later ones to choose from, so the density may fall short a bit.
        const double density = static_cast<double>(realArcs) / static_cast<double>(realActs);
        // For density 1.5 the accepted range is 1.125 to 1.7. The added 0.05 gives some room when
        // the target is small.
        EXPECT_LE(density, c.density * 1.1 + 0.05);
        EXPECT_GE(density, c.density * 0.75);
        // The lower bound of 1 avoids dividing by zero when a case has no lags between real
        // activities; the share is then 0.
        const double share = static_cast<double>(maxLags) / static_cast<double>(std::max(1L, realArcs + maxLags));
        EXPECT_NEAR(share, c.maxShare, 0.05);
    }
}

// Settings at the edges of what the options allow still give files that
// gprnpv accepts: at most 1000 activities, at most 1000 groups a record, no
// lag beyond 100000.
TEST(GprgenOutput, ExtremeSettingsStayInBounds) {
    // 998 activities and the two dummies make exactly 1000 records. Density 10 and a maximal share
    // of 0.75 stay just within what BadArgumentsAreRejected sees refused at 10.001 and 0.8. The
    // last two rows use few activities but large lags or durations, to press the bound on single
    // lags.
    const std::vector<std::vector<std::string>> cases = {
        {"--activities", "998", "--density", "10", "--max-share", "0.75", "--resources", "2"},
        {"--activities", "998", "--dur-max", "100", "--lag-min", "-100", "--lag-max", "100", "--max-share", "0.5"},
        {"--activities", "1-6", "--lag-min", "-40000", "--lag-max", "40000", "--max-share", "0.75", "--density",
         "3"},
        {"--activities", "2-4", "--dur-min", "20000", "--dur-max", "20000", "--lag-max", "0", "--max-share", "0.7",
         "--infeasible-share", "0.5"},
    };
    for (const auto& extra : cases) {
        std::string shown;
        for (const auto& a : extra) shown += a + " ";
        SCOPED_TRACE(shown);
        TempDir dir;
        std::vector<std::string> args = extra;
        args.insert(args.end(), {"--first", "1", "--last", "4"});
        generate(dir, args);
        for (int k = 1; k <= 4; ++k) {
            // The parser already refuses more than 1000 records or 1000 groups, so a breach of
            // those bounds shows up as an exception from this call.
            const Parsed p = parseFile(dir.path() / ("D" + std::to_string(k) + ".gpr"));
            EXPECT_LE(p.n, 1000);
            for (size_t i = 0; i < p.groups.size(); ++i) {
                EXPECT_LE(p.groups[i].size(), 1000u);
                EXPECT_LE(p.dur[i], 100000);
                for (const Group& g : p.groups[i]) EXPECT_LE(std::abs(g.lag), 100000) << "record " << i;
            }
        }
    }
}

TEST(GprgenFeasibility, PromiseHoldsForTheOffset) {
    // Settings under which unfiltered instances are often infeasible: negative
    // start-based lags let activities finish after the end dummy's earliest
    // start, and many maximal lags push activities late.
    const std::vector<std::string> harsh = {"--activities", "8-20", "--kinds", "3:3:1:1", "--lag-min", "-8",
                                            "--lag-max", "4", "--max-share", "0.6", "--density", "2"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int offset;
    };
    const Case cases[] = {
        {"harsh, offset 0", harsh, 0},
        {"harsh, offset 3", harsh, 3},
        {"defaults, offset 0", {}, 0},
        {"defaults, offset 10", {"--activities", "30-50"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir filtered;
        std::vector<std::string> args = c.args;
        // The unfiltered run at the end uses the same range and seed, so it differs from the first
        // case only in the missing filter.
        args.insert(args.end(), {"--first", "1", "--last", "30", "--seed", "11"});
        std::vector<std::string> filteredArgs = args;
        // The promise is made for one offset, so the generator gets the same number that the
        // verdict below is taken with.
        filteredArgs.insert(filteredArgs.end(), {"--feasible", std::to_string(c.offset)});
        generate(filtered, filteredArgs);
        for (int k = 1; k <= 30; ++k) {
            const Verdict v = judgeFile(filtered.path() / ("D" + std::to_string(k) + ".gpr"), c.offset);
            EXPECT_TRUE(v.esEnds) << k;
            EXPECT_TRUE(v.feasible) << "instance " << k << " infeasible for offset " << c.offset;
        }
    }
    // The harsh settings do produce infeasible instances when not filtered, so
    // the filter above had work to do.
    TempDir raw;
    std::vector<std::string> args = harsh;
    args.insert(args.end(), {"--first", "1", "--last", "30", "--seed", "11"});
    generate(raw, args);
    // Judged with offset 0, the tightest deadline the filter was tried with. A single infeasible
    // instance is enough to show that the filter matters.
    int infeasible = 0;
    for (int k = 1; k <= 30; ++k)
        infeasible += !judgeFile(raw.path() / ("D" + std::to_string(k) + ".gpr"), 0).feasible;
    EXPECT_GT(infeasible, 0);
}

TEST(GprgenFeasibility, InfeasibleShare) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The row for one half leaves room for chance: if each of 40 instances were drawn on its
        // own, 20 would be expected with a standard deviation of about 3.2, so 10 to 30 is some
        // three deviations each way.
        int minInfeasible, maxInfeasible;  // of 40
    };
    // Density 0 with share 1 asks for a contradiction although no lags between real activities are
    // requested. The last two rows add --feasible 0, so an instance that is not meant to be
    // infeasible has to meet even the tightest deadline.
    const Case cases[] = {
        {"all", {"--infeasible-share", "1"}, 40, 40},
        {"all, without real arcs", {"--infeasible-share", "1", "--density", "0"}, 40, 40},
        {"half, the rest feasible for 0", {"--infeasible-share", "0.5", "--feasible", "0"}, 10, 30},
        {"none", {"--infeasible-share", "0", "--feasible", "0"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--first", "1", "--last", "40", "--activities", "5-15", "--seed", "5"});
        generate(dir, args);
        int infeasible = 0;
        for (int k = 1; k <= 40; ++k) {
            const Parsed p = parseFile(dir.path() / ("D" + std::to_string(k) + ".gpr"));
            const Verdict atZero = judge(p, 0);
            // Made infeasible on purpose means contradictory lags: no deadline,
            // however late, helps.
            const Verdict late = judge(p, 100000);
            // Even contradictory lags must leave the earliest-start pass able to end; the
            // contradiction may show only in the closure.
            EXPECT_TRUE(atZero.esEnds) << k;
            // Both verdicts must agree: feasible already at the critical path, or infeasible even
            // with 100000 to spare. An instance that is feasible only with the late deadline is
            // merely tight, not contradictory.
            EXPECT_EQ(atZero.feasible, late.feasible) << "instance " << k << " hinges on the deadline";
            infeasible += !late.feasible;
        }
        EXPECT_GE(infeasible, c.minInfeasible);
        EXPECT_LE(infeasible, c.maxInfeasible);
    }
}

TEST(GprgenArguments, BadArgumentsAreRejected) {
    struct Case {
        std::vector<std::string> args;  // after "--out DIR" unless noted
        // Searched for in the error output, so that a row cannot pass by being refused for an
        // unrelated reason.
        const char* mention;            // part of the message
    };
    // Many rows sit one step past a limit: 999 activities, 101 resources, a lag of 100001, and for
    // the seed 18446744073709551616, which is 2^64 and no longer fits 64 bits. The row with
    // --lag-max followed by --dur-max checks that an option name is not swallowed as a value. Rows
    // about other options pass a valid --first, so its absence is not what gets reported.
    const Case cases[] = {
        {{}, "--first"},
        {{"--first", "3", "--last", "2"}, "--first"},
        {{"--first", "x"}, "--first"},
        {{"--first", "-1"}, "--first"},
        {{"--first", "10000000"}, "--first"},
        {{"--first", "99999999999999999999999"}, "--first"},
        {{"--first"}, "--first"},
        {{"--first", "1", "stray"}, "stray"},
        {{"--first", "1", "--bogus", "3"}, "--bogus"},
        {{"--first", "1", "--activities", "0-5"}, "--activities"},
        {{"--first", "1", "--activities", "1-999"}, "--activities"},
        {{"--first", "1", "--activities", "5-3"}, "--activities"},
        {{"--first", "1", "--activities", "-3-5"}, "--activities"},
        {{"--first", "1", "--activities", "5-"}, "--activities"},
        {{"--first", "1", "--activities", ""}, "--activities"},
        {{"--first", "1", "--resources", "-1"}, "--resources"},
        {{"--first", "1", "--resources", "101"}, "--resources"},
        {{"--first", "1", "--resource-max", "0"}, "--resource-max"},
        {{"--first", "1", "--density", "-1"}, "--density"},
        {{"--first", "1", "--density", "1.2345"}, "--density"},
        {{"--first", "1", "--density", "1e3"}, "--density"},
        {{"--first", "1", "--density", "."}, "--density"},
        {{"--first", "1", "--density", "10.001"}, "--density"},
        {{"--first", "1", "--max-share", "0.8"}, "--max-share"},
        {{"--first", "1", "--kinds", "1:1:1"}, "--kinds"},
        {{"--first", "1", "--kinds", "0:0:0:0"}, "--kinds"},
        {{"--first", "1", "--kinds", "1:a:1:1"}, "--kinds"},
        {{"--first", "1", "--kinds", "1:1:1:1:1"}, "--kinds"},
        {{"--first", "1", "--lag-min", "5", "--lag-max", "3"}, "--lag-min"},
        {{"--first", "1", "--lag-max", "100001"}, "--lag-max"},
        {{"--first", "1", "--lag-min", "-100001"}, "--lag-min"},
        {{"--first", "1", "--dur-min", "-1"}, "--dur-min"},
        {{"--first", "1", "--dur-min", "5", "--dur-max", "4"}, "--dur-min"},
        {{"--first", "1", "--dur-max", "100001"}, "--dur-max"},
        {{"--first", "1", "--activities", "998", "--lag-max", "1000"}, "too large"},
        {{"--first", "1", "--activities", "200", "--dur-max", "1000"}, "too large"},
        {{"--first", "1", "--activities", "1", "--lag-min", "-60000", "--lag-max", "60000", "--infeasible-share",
          "0.5"},
         "too large"},
        {{"--first", "1", "--feasible", "-1"}, "--feasible"},
        {{"--first", "1", "--feasible", "x"}, "--feasible"},
        {{"--first", "1", "--infeasible-share", "1.5"}, "--infeasible-share"},
        {{"--first", "1", "--skip", "3,,4"}, "--skip"},
        {{"--first", "1", "--skip", "5-2"}, "--skip"},
        {{"--first", "1", "--seed", "-1"}, "--seed"},
        {{"--first", "1", "--seed", "18446744073709551616"}, "--seed"},
        {{"--first", "1", "--attempts", "0"}, "--attempts"},
        {{"--first", "1", "--lag-max", "--dur-max", "3"}, "--lag-max"},
        {{"--first", "1", "--format", "SCH"}, "--format"},
        {{"--first", "1", "--format", "sch", "--activities", "1", "--lag-max", "99000", "--dur-max", "2000"},
         "--format sch"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"--out", dir.str()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const RunResult r = runGen(args);
        // Status 2 stands for bad arguments; failures during the run give 1, as the next test
        // checks.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
        // A refused call must leave the output folder empty, so the arguments have to be checked
        // before anything is written.
        EXPECT_TRUE(listing(dir.path()).empty());
    }
    // Kept apart from the table because the loop puts --out in front of every row.
    const RunResult noOut = runGen({"--first", "1"});
    EXPECT_EQ(noOut.status, 2);
    EXPECT_NE(noOut.err.find("--out"), std::string::npos) << noOut.err;
}

TEST(GprgenArguments, RunFailuresExitWithStatus1) {
    TempDir dir;
    const std::string file = (dir.path() / "plain-file").string();
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // generator meets it in the place of a folder.
    std::ofstream(file) << "x";
    struct Case {
        std::vector<std::string> args;
        const char* mention;
    };
    const Case cases[] = {
        {{"--out", file, "--first", "1"}, "folder"},
        // One draw per instance cannot meet a deadline at the critical path
        // for all of these networks (most draws miss it).
        {{"--out", (dir.path() / "out").string(), "--first", "1", "--last", "30", "--feasible", "0", "--attempts",
          "1", "--kinds", "3:3:1:1", "--lag-min", "-8", "--lag-max", "4", "--max-share", "0.6", "--density", "2"},
         "attempts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mention);
        // Called directly, since generate() would turn the expected failure into an exception.
        const RunResult r = runGen(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    }
}

TEST(GprgenArguments, HelpShowsEveryOption) {
    // Help has to work without --out and --first, which are otherwise required, and its text is
    // expected on standard output, not on the error stream.
    const RunResult r = runGen({"--help"});
    EXPECT_EQ(r.status, 0);
    // The list is kept by hand: an option added to the generator is checked only once its name is
    // added here.
    for (const char* option : {"--out", "--first", "--last", "--skip", "--seed", "--activities", "--resources",
                               "--resource-max", "--density", "--max-share", "--kinds", "--lag-min", "--lag-max",
                               "--dur-min", "--dur-max", "--feasible", "--infeasible-share", "--attempts", "--format"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
