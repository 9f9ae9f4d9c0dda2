// gprgen: writes random project networks with generalized precedence relations
// (minimal and maximal time lags of the kinds SS, SF, FS, FF) as numbered
// instance files D<k>.gpr, the input of the gprnpv experiments, or in the
// .sch layout of the public test sets as D<k>.sch.
//
// Every instance is drawn from its own random stream, derived from the seed
// and the problem number alone, so a file never depends on the range it was
// written in. The networks are built so that gprnpv's earliest-start pass
// always ends: minimal lags and maximal lags are both listed by the lower
// numbered activity for a higher numbered one, so the listed pairs form an
// acyclic graph in topological numbering.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Limits of gprnpv and of this tool.
constexpr int kMaxActivities = 1000;          // activities per instance, dummies included
constexpr int kMaxReal = kMaxActivities - 2;  // real activities per instance
constexpr int kMaxGroups = 1000;              // successor groups one record may hold
constexpr int64_t kValueLimit = 100000;       // largest |lag| or duration written
constexpr int64_t kPathLimit = 300000;        // largest |start-to-start path length|: keeps
                                              // deadlines far below gprnpv's empty-cell value
constexpr int64_t kMaxProblem = 9999999;      // largest problem number
constexpr int kMaxResources = 100;
constexpr int kMaxDensityPm = 10000;          // 10 successors per activity
constexpr int kMaxSharePm = 750;              // at most 3 maximal lags per minimal one
constexpr int kMaxAttempts = 1000000;

// Values gprnpv uses for an empty distance cell and an activity not yet reached.
constexpr int64_t kNoLag = -999999;
constexpr int64_t kUnreached = -999;

enum Kind { SS = 1, SF = 2, FS = 3, FF = 4 };
enum Type { MinLag = 1, MaxLag = 2 };

// A wrong command line; reported with exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure while generating or writing; reported with exit status 1.
struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, fixed here so that the files are the same with
// every compiler and standard library.

uint64_t mix64(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class Rng {
public:
    explicit Rng(uint64_t state) : state_(state) {}

    uint64_t next() {
        state_ += 0x9e3779b97f4a7c15ULL;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // Uniform integer in [lo, hi]; rejection keeps it free of modulo bias.
    int64_t uniform(int64_t lo, int64_t hi) {
        const uint64_t range = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
        const uint64_t threshold = (0 - range) % range;
        uint64_t r = next();
        while (r < threshold) r = next();
        return static_cast<int64_t>(static_cast<uint64_t>(lo) + r % range);
    }

    // True with a probability of permille / 1000.
    bool chance(int permille) { return uniform(0, 999) < permille; }

private:
    uint64_t state_;
};

// Stream `sub` of problem number k: sub 0 decides whether the instance is made
// infeasible, sub 1, 2, ... are the successive generation attempts.
Rng streamFor(uint64_t seed, int64_t k, uint64_t sub) {
    uint64_t h = mix64(seed ^ 0x6770726e67656eULL);
    h = mix64(h ^ static_cast<uint64_t>(k));
    h = mix64(h + sub);
    return Rng(h);
}

// ---------------------------------------------------------------------------
// Command line.

struct Options {
    std::string out;
    int64_t first = -1;
    int64_t last = -1;
    int actMin = 10, actMax = 30;
    int resources = 1;
    int resourceMax = 10;
    int densityPm = 1500;  // average real successors per activity, in thousandths
    int maxSharePm = 200;  // share of maximal lags among the relations, in thousandths
    int kindWeight[4] = {1, 1, 1, 1};
    int lagMin = 0, lagMax = 10;
    int durMin = 1, durMax = 10;
    std::optional<int> feasibleOffset;
    int infeasiblePm = 0;
    std::vector<std::pair<int64_t, int64_t>> skip;
    uint64_t seed = 1;
    int attempts = 1000;
    bool quiet = false;
    bool sch = false;  // write the .sch layout instead of the program's own
};

const char* const kUsage =
    "Usage: gprgen --out DIR --first K1 [--last K2] [options]\n"
    "Writes the instance files DIR/D<k>.gpr (or D<k>.sch) for k = K1..K2.\n"
    "\n"
    "  --out DIR              output folder, created when missing\n"
    "  --first K1             first problem number (0..9999999)\n"
    "  --last K2              last problem number, K1..9999999 (default K1)\n"
    "  --skip LIST            problem numbers to leave out, e.g. 3,7,10-12\n"
    "  --seed S               seed, 0..18446744073709551615 (default 1)\n"
    "  --activities MIN-MAX   real activities per instance, 1..998, or one\n"
    "                         number (default 10-30); files hold 2 dummies more\n"
    "  --resources R          resource fields per header and record, 0..100 (default 1)\n"
    "  --resource-max M       largest resource capacity, 1..100000 (default 10);\n"
    "                         requirements lie between 0 and the capacity\n"
    "  --density X            average real successors per real activity with\n"
    "                         minimal lags, 0..10, up to 3 decimals (default 1.5)\n"
    "  --max-share X          share of maximal lags among the relations between\n"
    "                         real activities, 0..0.75 (default 0.2)\n"
    "  --kinds SS:SF:FS:FF    weights of the relation kinds, 0..1000 each\n"
    "                         (default 1:1:1:1)\n"
    "  --lag-min L            smallest minimal lag, -100000..100000 (default 0)\n"
    "  --lag-max L            largest minimal lag (default 10)\n"
    "  --dur-min D            shortest duration, 0..100000 (default 1)\n"
    "  --dur-max D            longest duration (default 10)\n"
    "  --feasible OFFSET      keep only instances that are feasible with the\n"
    "                         deadline at the critical-path length plus OFFSET\n"
    "                         (0..100000); others are drawn again\n"
    "  --infeasible-share X   share of instances made infeasible on purpose by a\n"
    "                         maximal lag below a minimal path, 0..1 (default 0)\n"
    "  --attempts A           draws per instance for --feasible, 1..1000000\n"
    "                         (default 1000)\n"
    "  --format gpr|sch       file layout (default gpr): sch writes the layout of\n"
    "                         the public test sets, every relation as a minimal\n"
    "                         start-to-start lag, a maximal lag as a negative\n"
    "                         lag of the other direction\n"
    "  --quiet                print nothing on success\n"
    "  --help                 this text\n"
    "  --version              the name and version\n"
    "\n"
    "Values stay small: (MAX activities + 1) * (largest |lag| + dur-max +\n"
    "max(1, dur-max)) may not exceed 300000, and no lag written exceeds 100000.\n"
    "\n"
    "Exit status: 0 done, 1 generation or write failure, 2 bad arguments.\n";

// Signed decimal integer without blanks, within [lo, hi].
int64_t parseInt(const std::string& name, const std::string& text, int64_t lo, int64_t hi) {
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) throw UsageError(name + ": '" + text + "' is not a number");
    int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') throw UsageError(name + ": '" + text + "' is not a number");
        if (value > (std::numeric_limits<int64_t>::max() - 9) / 10)
            throw UsageError(name + ": '" + text + "' is out of range");
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < lo || value > hi)
        throw UsageError(name + ": " + text + " is out of range " + std::to_string(lo) + ".." +
                         std::to_string(hi));
    return value;
}

uint64_t parseSeed(const std::string& text) {
    if (text.empty()) throw UsageError("--seed: '' is not a number");
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw UsageError("--seed: '" + text + "' is not a number");
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            throw UsageError("--seed: '" + text + "' is out of range");
        value = value * 10 + digit;
    }
    return value;
}

// Thousandths as a decimal without trailing zeros: 750 -> "0.75", 10000 -> "10".
std::string permilleText(int pm) {
    std::string text = std::to_string(pm / 1000);
    std::string fraction = std::to_string(1000 + pm % 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

// Non-negative decimal with at most 3 decimals, as thousandths within [loPm, hiPm].
int parsePermille(const std::string& name, const std::string& text, int loPm, int hiPm) {
    const std::string bad = name + ": '" + text + "' is not a decimal number";
    size_t pos = 0;
    int64_t whole = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (whole > 1000000) throw UsageError(name + ": " + text + " is out of range");
        whole = whole * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    int64_t fraction = 0;
    int fracDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (fracDigits == 3) throw UsageError(name + ": " + text + " has more than 3 decimals");
            fraction = fraction * 10 + (text[pos] - '0');
            ++pos;
            ++fracDigits;
        }
        digits += static_cast<size_t>(fracDigits);
    }
    if (digits == 0 || pos != text.size()) throw UsageError(bad);
    for (int d = fracDigits; d < 3; ++d) fraction *= 10;
    const int64_t pm = whole * 1000 + fraction;
    if (pm < loPm || pm > hiPm)
        throw UsageError(name + ": " + text + " is out of range " + permilleText(loPm) + ".." +
                         permilleText(hiPm));
    return static_cast<int>(pm);
}

// "A-B" or "A", both within [lo, hi], A <= B.
std::pair<int64_t, int64_t> parseRange(const std::string& name, const std::string& text,
                                       int64_t lo, int64_t hi) {
    const size_t dash = text.find('-', 1);
    if (text.empty() || text[0] == '-')
        throw UsageError(name + ": '" + text + "' is not a range of non-negative numbers");
    if (dash == std::string::npos) {
        const int64_t v = parseInt(name, text, lo, hi);
        return {v, v};
    }
    const int64_t a = parseInt(name, text.substr(0, dash), lo, hi);
    const int64_t b = parseInt(name, text.substr(dash + 1), lo, hi);
    if (a > b) throw UsageError(name + ": range " + text + " is empty (minimum above maximum)");
    return {a, b};
}

std::vector<std::pair<int64_t, int64_t>> parseList(const std::string& name, const std::string& text) {
    std::vector<std::pair<int64_t, int64_t>> items;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
        if (item.empty()) throw UsageError(name + ": empty item in '" + text + "'");
        items.push_back(parseRange(name, item, 0, kMaxProblem));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

void parseKinds(const std::string& text, int weight[4]) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos
                                                                     : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 4) throw UsageError("--kinds: '" + text + "' is not four weights SS:SF:FS:FF");
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
        weight[k] = static_cast<int>(parseInt("--kinds", parts[static_cast<size_t>(k)], 0, 1000));
        sum += weight[k];
    }
    if (sum == 0) throw UsageError("--kinds: at least one weight must be above 0");
}

int64_t largestAbsLag(const Options& o) {
    return std::max<int64_t>(std::abs(static_cast<int64_t>(o.lagMin)), std::abs(static_cast<int64_t>(o.lagMax)));
}

// Slack added to the distance of a maximal lag, and taken off for an
// infeasible one: up to the spread of the minimal lags.
int64_t slackMax(const Options& o) { return std::max(1, o.lagMax - o.lagMin); }

// Bounds of generate(). A path has at most (activities + 1) arcs, each of a
// distance of at most |lag| + dur-max, and the witness schedule adds a delay
// of at most max(1, dur-max) per activity; so no earliest start, witness
// start or critical path exceeds pathBound.
int64_t pathBound(const Options& o) {
    return (static_cast<int64_t>(o.actMax) + 1) * (largestAbsLag(o) + o.durMax + std::max(1, o.durMax));
}

// The maximal lag that makes an instance infeasible spans a walk of at most 3
// arcs, less 1 and a slack, less the durations in its kind.
int64_t worstInfeasibleLag(const Options& o) {
    return 3 * (largestAbsLag(o) + o.durMax) + 1 + slackMax(o) + o.durMax;
}

// The options that take a value.
const char* const kValueOptions[] = {"--out",     "--first",       "--last",     "--skip",    "--seed",
                                     "--activities", "--resources", "--resource-max", "--density", "--max-share",
                                     "--kinds",   "--lag-min",     "--lag-max",  "--dur-min", "--dur-max",
                                     "--feasible", "--infeasible-share", "--format", "--attempts"};

enum class Asked { run, help, version };

// What the command line asks for: a run with the options set, the help text
// or the version. An option is known before its value is looked for, so an
// unknown one is named as unknown.
Asked parseOptions(int argc, char** argv, Options& o) {
    bool haveOut = false, haveFirst = false, haveLast = false;
    for (int a = 1; a < argc; ++a) {
        std::string arg = argv[a];
        if (arg == "--help" || arg == "-h") return Asked::help;
        if (arg == "--version") return Asked::version;
        if (arg == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            throw UsageError("unexpected argument '" + arg + "'");
        std::string value;
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        bool known = false;
        for (const char* option : kValueOptions) known = known || name == option;
        if (!known) throw UsageError("unknown option '" + name + "'");
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = name;
        } else {
            if (a + 1 >= argc || std::string(argv[a + 1]).compare(0, 2, "--") == 0)
                throw UsageError(arg + ": missing value");
            value = argv[++a];
        }
        if (arg == "--out") {
            if (value.empty()) throw UsageError("--out: empty folder name");
            o.out = value;
            haveOut = true;
        } else if (arg == "--first") {
            o.first = parseInt(arg, value, 0, kMaxProblem);
            haveFirst = true;
        } else if (arg == "--last") {
            o.last = parseInt(arg, value, 0, kMaxProblem);
            haveLast = true;
        } else if (arg == "--skip") {
            const auto items = parseList(arg, value);
            o.skip.insert(o.skip.end(), items.begin(), items.end());
        } else if (arg == "--seed") {
            o.seed = parseSeed(value);
        } else if (arg == "--activities") {
            const auto r = parseRange(arg, value, 1, kMaxReal);
            o.actMin = static_cast<int>(r.first);
            o.actMax = static_cast<int>(r.second);
        } else if (arg == "--resources") {
            o.resources = static_cast<int>(parseInt(arg, value, 0, kMaxResources));
        } else if (arg == "--resource-max") {
            o.resourceMax = static_cast<int>(parseInt(arg, value, 1, kValueLimit));
        } else if (arg == "--density") {
            o.densityPm = parsePermille(arg, value, 0, kMaxDensityPm);
        } else if (arg == "--max-share") {
            o.maxSharePm = parsePermille(arg, value, 0, kMaxSharePm);
        } else if (arg == "--kinds") {
            parseKinds(value, o.kindWeight);
        } else if (arg == "--lag-min") {
            o.lagMin = static_cast<int>(parseInt(arg, value, -kValueLimit, kValueLimit));
        } else if (arg == "--lag-max") {
            o.lagMax = static_cast<int>(parseInt(arg, value, -kValueLimit, kValueLimit));
        } else if (arg == "--dur-min") {
            o.durMin = static_cast<int>(parseInt(arg, value, 0, kValueLimit));
        } else if (arg == "--dur-max") {
            o.durMax = static_cast<int>(parseInt(arg, value, 0, kValueLimit));
        } else if (arg == "--feasible") {
            o.feasibleOffset = static_cast<int>(parseInt(arg, value, 0, kValueLimit));
        } else if (arg == "--infeasible-share") {
            o.infeasiblePm = parsePermille(arg, value, 0, 1000);
        } else if (arg == "--format") {
            if (value != "gpr" && value != "sch") throw UsageError("--format: '" + value + "' is not gpr or sch");
            o.sch = value == "sch";
        } else if (arg == "--attempts") {
            o.attempts = static_cast<int>(parseInt(arg, value, 1, kMaxAttempts));
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    if (!haveOut) throw UsageError("--out DIR is required");
    if (!haveFirst) throw UsageError("--first K1 is required");
    if (!haveLast) o.last = o.first;
    if (o.first > o.last) throw UsageError("--first is above --last: no problem numbers");
    if (o.lagMin > o.lagMax) throw UsageError("--lag-min is above --lag-max");
    if (o.durMin > o.durMax) throw UsageError("--dur-min is above --dur-max");
    if (pathBound(o) > kPathLimit)
        throw UsageError("lags and durations too large for " + std::to_string(o.actMax) +
                         " activities: a path could reach " + std::to_string(pathBound(o)) +
                         " time units, above the limit " + std::to_string(kPathLimit) +
                         "; lower --lag-min/--lag-max, --dur-max or --activities");
    if (o.sch && largestAbsLag(o) + o.durMax > kValueLimit)
        throw UsageError("lags and durations too large for --format sch: a start-to-start lag could reach " +
                         std::to_string(largestAbsLag(o) + o.durMax) + ", above the limit " +
                         std::to_string(kValueLimit) + "; lower --lag-min/--lag-max or --dur-max");
    if (o.infeasiblePm > 0 && worstInfeasibleLag(o) > kValueLimit)
        throw UsageError("lags and durations too large for --infeasible-share: its maximal lag could reach " +
                         std::to_string(worstInfeasibleLag(o)) + ", above the limit " +
                         std::to_string(kValueLimit) + "; lower --lag-min/--lag-max or --dur-max");
    return Asked::run;
}

// ---------------------------------------------------------------------------
// Instances.

struct Group {
    int succ;  // 0-based activity number
    int type;  // MinLag or MaxLag
    int kind;  // SS, SF, FS or FF
    int64_t lag;
};

struct Instance {
    int n = 0;  // activities, dummies included
    std::vector<int64_t> caps;
    std::vector<int64_t> dur;
    std::vector<std::vector<int64_t>> req;
    std::vector<std::vector<Group>> groups;
};

// The part of the start-to-start distance of a relation i -> j that comes
// from the durations: the distance is lag + kindOffset.
int64_t kindOffset(const Instance& in, int i, int j, int kind) {
    switch (kind) {
        case SS: return 0;
        case SF: return -in.dur[static_cast<size_t>(j)];
        case FS: return in.dur[static_cast<size_t>(i)];
        default: return in.dur[static_cast<size_t>(i)] - in.dur[static_cast<size_t>(j)];
    }
}

int drawKind(Rng& rng, const int weight[4]) {
    const int sum = weight[0] + weight[1] + weight[2] + weight[3];
    int64_t r = rng.uniform(0, sum - 1);
    for (int k = 0; k < 4; ++k) {
        if (r < weight[k]) return k + 1;
        r -= weight[k];
    }
    return FS;  // not reached: r < sum
}

// Draws one instance.
//
// Activities 1..n are real, 0 and n+1 the dummies. Minimal lags go from lower
// to higher numbers only, within a window, so the listed pairs form a DAG.
// A witness schedule S meets every minimal lag (it is the earliest schedule
// with random delays); a maximal lag from i to j gets a start-to-start
// distance of at least S[j] - S[i], so S meets it too and the lags together
// have no cycle of positive length. Delays in S let some maximal lags push
// activities past their earliest starts.
//
// An infeasible instance gets one more maximal lag whose distance lies below
// the length of a minimal-lag path between its two activities: that path and
// the maximal lag form a cycle of positive length.
//
// Lags stay within kValueLimit: minimal lags by the option ranges, the
// infeasible maximal lag by worstInfeasibleLag, and a maximal lag whose
// distance would take it beyond is left out.
Instance generate(const Options& o, Rng& rng, bool infeasible) {
    Instance in;
    const int real = static_cast<int>(rng.uniform(o.actMin, o.actMax));
    const int n = real + 2;
    const int end = n - 1;
    in.n = n;
    const size_t un = static_cast<size_t>(n);
    const size_t nres = static_cast<size_t>(o.resources);
    in.caps.resize(nres);
    for (auto& c : in.caps) c = rng.uniform(1, o.resourceMax);
    in.dur.assign(un, 0);
    in.req.assign(un, std::vector<int64_t>(nres, 0));
    in.groups.assign(un, {});
    for (int i = 1; i < end; ++i) {
        in.dur[static_cast<size_t>(i)] = rng.uniform(o.durMin, o.durMax);
        for (size_t r = 0; r < nres; ++r) in.req[static_cast<size_t>(i)][r] = rng.uniform(0, in.caps[r]);
    }

    // Minimal lags between real activities.
    std::vector<std::vector<int>> realSucc(un);
    std::vector<bool> hasPred(un, false);
    const int window = std::max(5, real / 4);
    std::vector<int> candidates;
    for (int i = 1; i < end - 1; ++i) {
        const int64_t x = rng.uniform(0, 2 * static_cast<int64_t>(o.densityPm));
        int count = static_cast<int>(x / 1000) + (rng.uniform(0, 999) < x % 1000 ? 1 : 0);
        const int hi = std::min(end - 1, i + window);
        count = std::min(count, hi - i);
        candidates.clear();
        for (int j = i + 1; j <= hi; ++j) candidates.push_back(j);
        for (int c = 0; c < count; ++c) {
            const size_t pick = static_cast<size_t>(rng.uniform(c, static_cast<int64_t>(candidates.size()) - 1));
            std::swap(candidates[static_cast<size_t>(c)], candidates[pick]);
        }
        std::vector<int>& succ = realSucc[static_cast<size_t>(i)];
        succ.assign(candidates.begin(), candidates.begin() + count);
        std::sort(succ.begin(), succ.end());
        for (int j : succ) {
            const int kind = drawKind(rng, o.kindWeight);
            in.groups[static_cast<size_t>(i)].push_back({j, MinLag, kind, rng.uniform(o.lagMin, o.lagMax)});
            hasPred[static_cast<size_t>(j)] = true;
        }
    }
    // Ties to the dummies: the start dummy lists every real activity without a
    // predecessor, an activity without a successor lists the end dummy.
    for (int j = 1; j < end; ++j)
        if (!hasPred[static_cast<size_t>(j)]) in.groups[0].push_back({j, MinLag, FS, 0});
    for (int i = 1; i < end; ++i)
        if (realSucc[static_cast<size_t>(i)].empty())
            in.groups[static_cast<size_t>(i)].push_back({end, MinLag, FS, 0});

    // Witness schedule, in topological (= numeric) order.
    std::vector<int64_t> s(un, 0);
    const int64_t delayMax = std::max(1, o.durMax);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && i < end && rng.chance(250)) s[static_cast<size_t>(i)] += rng.uniform(1, delayMax);
        for (const Group& g : in.groups[static_cast<size_t>(i)]) {
            const int64_t d = g.lag + kindOffset(in, i, g.succ, g.kind);
            s[static_cast<size_t>(g.succ)] = std::max(s[static_cast<size_t>(g.succ)], s[static_cast<size_t>(i)] + d);
        }
    }

    std::vector<int> sources;  // real activities with a real successor
    int realArcs = 0;
    for (int i = 1; i < end; ++i) {
        if (!realSucc[static_cast<size_t>(i)].empty()) sources.push_back(i);
        realArcs += static_cast<int>(realSucc[static_cast<size_t>(i)].size());
    }
    // Minimal-lag distance of the real arc i -> j.
    auto arcDistance = [&](int i, int j) {
        for (const Group& g : in.groups[static_cast<size_t>(i)])
            if (g.succ == j && g.type == MinLag) return g.lag + kindOffset(in, i, j, g.kind);
        return kNoLag;  // not reached: j is a real successor of i
    };
    // Picks a pair (i, j) joined by a walk of 1 to 3 real arcs; returns the
    // walk's length.
    auto pickPair = [&](int& i, int& j) {
        i = sources[static_cast<size_t>(rng.uniform(0, static_cast<int64_t>(sources.size()) - 1))];
        j = i;
        int64_t length = 0;
        const int64_t steps = rng.uniform(1, 3);
        for (int64_t step = 0; step < steps; ++step) {
            const std::vector<int>& next = realSucc[static_cast<size_t>(j)];
            if (next.empty()) break;
            const int k = next[static_cast<size_t>(rng.uniform(0, static_cast<int64_t>(next.size()) - 1))];
            length += arcDistance(j, k);
            j = k;
        }
        return length;
    };
    const int64_t slack = slackMax(o);

    // Maximal lags: share = max / (min + max) among real-to-real relations.
    const int64_t maxCount = sources.empty() ? 0
        : (2 * static_cast<int64_t>(realArcs) * o.maxSharePm + (1000 - o.maxSharePm)) /
              (2 * static_cast<int64_t>(1000 - o.maxSharePm));
    for (int64_t t = 0; t < maxCount; ++t) {
        int i = 0, j = 0;
        pickPair(i, j);
        const int kind = drawKind(rng, o.kindWeight);
        const int64_t distance = s[static_cast<size_t>(j)] - s[static_cast<size_t>(i)] +
                                 (rng.chance(500) ? 0 : rng.uniform(0, slack));
        if (std::abs(distance) + o.durMax <= kValueLimit &&
            in.groups[static_cast<size_t>(i)].size() < static_cast<size_t>(kMaxGroups))
            in.groups[static_cast<size_t>(i)].push_back({j, MaxLag, kind, distance - kindOffset(in, i, j, kind)});
    }

    if (infeasible) {
        int i = 0, j = 0;
        int64_t length = 0;
        if (!sources.empty()) {
            length = pickPair(i, j);
        } else {
            // No real arcs: a maximal lag from the start dummy below 0 contradicts
            // the rule that no activity starts before the start dummy.
            i = 0;
            j = static_cast<int>(rng.uniform(1, end - 1));
        }
        const int kind = drawKind(rng, o.kindWeight);
        const int64_t distance = length - 1 - rng.uniform(0, slack);
        in.groups[static_cast<size_t>(i)].push_back({j, MaxLag, kind, distance - kindOffset(in, i, j, kind)});
    }
    return in;
}

// ---------------------------------------------------------------------------
// Feasibility, as gprnpv decides it.
//
// The relations fill a start-to-start distance matrix; the earliest starts
// are the longest paths from the start dummy over the listed pairs; the
// deadline is the end dummy's earliest start plus the offset; arcs from the
// start dummy (>= 0), to the end dummy (>= duration) and back from the end
// dummy (-deadline) close the graph, and the instance is feasible iff it has
// no cycle of positive length.
//
// Cells without a constraint carry kNoLag in gprnpv and take part in its
// closure as very long negative arcs. Here they are left out: every schedule
// of a feasible instance lies within [0, deadline], and the deadline stays far
// below 999999, so such a schedule meets those arcs as well, and leaving them
// out changes no answer.

class Feasibility {
public:
    explicit Feasibility(const Instance& in) : in_(in), n_(in.n), dist_(static_cast<size_t>(n_) * n_, kNoLag) {
        for (int i = 0; i < n_; ++i) cell(i, i) = 0;
        for (int i = 0; i < n_; ++i) {
            for (const Group& g : in.groups[static_cast<size_t>(i)]) {
                const int64_t d = g.lag + kindOffset(in, i, g.succ, g.kind);
                if (g.type == MinLag)
                    cell(i, g.succ) = std::max(cell(i, g.succ), d);
                else
                    cell(g.succ, i) = std::max(cell(g.succ, i), -d);
            }
        }
    }

    // Earliest start of the end dummy over the listed pairs (the critical-path
    // length). Throws when the listed pairs hold a cycle of positive length,
    // on which gprnpv's earliest-start pass would never end.
    int64_t criticalPath() const {
        std::vector<int64_t> es(static_cast<size_t>(n_), kUnreached);
        es[0] = 0;
        for (int round = 0;; ++round) {
            bool changed = false;
            for (int i = 0; i < n_; ++i) {
                for (const Group& g : in_.groups[static_cast<size_t>(i)]) {
                    const int64_t t = es[static_cast<size_t>(i)] + cell(i, g.succ);
                    if (t > es[static_cast<size_t>(g.succ)]) {
                        es[static_cast<size_t>(g.succ)] = t;
                        changed = true;
                    }
                }
            }
            if (!changed) break;
            if (round > n_) throw RunError("internal error: listed relations form a positive cycle");
        }
        return es[static_cast<size_t>(n_) - 1];
    }

    // No positive cycle with the deadline offset given, or, without an offset,
    // with no deadline at all.
    bool feasible(std::optional<int64_t> offset) const {
        std::vector<int64_t> d = dist_;
        auto at = [&](int i, int j) -> int64_t& { return d[static_cast<size_t>(i) * n_ + j]; };
        const int end = n_ - 1;
        for (int i = 1; i < n_; ++i) at(0, i) = std::max<int64_t>(at(0, i), 0);
        for (int i = 0; i < end; ++i) at(i, end) = std::max(at(i, end), in_.dur[static_cast<size_t>(i)]);
        if (offset) at(end, 0) = -(criticalPath() + *offset);

        struct Arc { int from, to; int64_t w; };
        std::vector<Arc> arcs;
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j)
                if (i != j && at(i, j) != kNoLag) arcs.push_back({i, j, at(i, j)});
        // Longest paths from a virtual source joined to every activity by 0;
        // a change in round n means a path of n arcs, that is a cycle.
        std::vector<int64_t> len(static_cast<size_t>(n_), 0);
        for (int round = 0; round < n_; ++round) {
            bool changed = false;
            for (const Arc& a : arcs) {
                const int64_t t = len[static_cast<size_t>(a.from)] + a.w;
                if (t > len[static_cast<size_t>(a.to)]) {
                    len[static_cast<size_t>(a.to)] = t;
                    changed = true;
                }
            }
            if (!changed) return true;
        }
        return false;
    }

private:
    int64_t& cell(int i, int j) { return dist_[static_cast<size_t>(i) * n_ + j]; }
    int64_t cell(int i, int j) const { return dist_[static_cast<size_t>(i) * n_ + j]; }

    const Instance& in_;
    int n_;
    std::vector<int64_t> dist_;
};

std::string format(const Instance& in) {
    std::ostringstream os;
    os << in.n << ' ' << in.caps.size();
    for (int64_t c : in.caps) os << ' ' << c;
    os << '\n';
    for (int i = 0; i < in.n; ++i) {
        const size_t ui = static_cast<size_t>(i);
        os << in.dur[ui];
        for (int64_t r : in.req[ui]) os << ' ' << r;
        os << ' ' << in.groups[ui].size();
        for (const Group& g : in.groups[ui])
            os << "  " << g.succ + 1 << ' ' << g.type << ' ' << g.kind << ' ' << g.lag;
        os << '\n';
    }
    return os.str();
}

// The same network with every relation as a minimal start-to-start lag, as
// the .sch layout writes it: a minimal lag of distance D from i to j stays in
// i's list with lag D, a maximal one becomes the lag -D in j's list for i.
// The constraints are the same; the listed pairs, and so the critical path,
// may differ.
Instance asStartStart(const Instance& in) {
    Instance out = in;
    for (auto& list : out.groups) list.clear();
    for (int i = 0; i < in.n; ++i) {
        for (const Group& g : in.groups[static_cast<size_t>(i)]) {
            const int64_t d = g.lag + kindOffset(in, i, g.succ, g.kind);
            const int from = g.type == MinLag ? i : g.succ;
            const int to = g.type == MinLag ? g.succ : i;
            const int64_t lag = g.type == MinLag ? d : -d;
            if (std::abs(lag) > kValueLimit)
                throw RunError("a start-to-start lag of " + std::to_string(lag) + " exceeds " +
                               std::to_string(kValueLimit));
            out.groups[static_cast<size_t>(from)].push_back({to, MinLag, SS, lag});
            if (out.groups[static_cast<size_t>(from)].size() > static_cast<size_t>(kMaxGroups))
                throw RunError("activity " + std::to_string(from) + " would list more than " +
                               std::to_string(kMaxGroups) + " successors");
        }
    }
    return out;
}

// The .sch layout: "n K 0 0" with n real activities, then every node's
// successors with their lags in brackets, then every node's duration and
// resource requests, then the capacities. Fields are separated by tabs.
std::string formatSch(const Instance& in) {
    std::ostringstream os;
    os << in.n - 2 << '\t' << in.caps.size() << "\t0\t0\n";
    for (int i = 0; i < in.n; ++i) {
        const auto& list = in.groups[static_cast<size_t>(i)];
        os << i << "\t1\t" << list.size();
        for (const Group& g : list) os << '\t' << g.succ;
        for (const Group& g : list) os << "\t[" << g.lag << ']';
        os << '\n';
    }
    for (int i = 0; i < in.n; ++i) {
        const size_t ui = static_cast<size_t>(i);
        os << i << "\t1\t" << in.dur[ui];
        for (int64_t r : in.req[ui]) os << '\t' << r;
        os << '\n';
    }
    for (size_t r = 0; r < in.caps.size(); ++r) os << (r ? "\t" : "") << in.caps[r];
    os << '\n';
    return os.str();
}

bool skipped(const Options& o, int64_t k) {
    for (const auto& r : o.skip)
        if (k >= r.first && k <= r.second) return true;
    return false;
}

int countMaximal(const Instance& in) {
    int count = 0;
    for (const auto& list : in.groups)
        for (const Group& g : list) count += g.type == MaxLag;
    return count;
}

void run(const Options& o) {
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (!std::filesystem::is_directory(o.out))
        throw RunError("cannot create output folder '" + o.out + "'");

    for (int64_t k = o.first; k <= o.last; ++k) {
        if (skipped(o, k)) continue;
        Rng decide = streamFor(o.seed, k, 0);
        const bool infeasible = o.infeasiblePm > 0 && decide.chance(o.infeasiblePm);
        std::optional<Instance> chosen;
        int maximal = 0;  // maximal lags drawn, before any conversion
        int attempt = 1;
        for (; attempt <= o.attempts && !chosen; ++attempt) {
            Rng rng = streamFor(o.seed, k, static_cast<uint64_t>(attempt));
            Instance in = generate(o, rng, infeasible);
            maximal = countMaximal(in);
            if (o.sch) in = asStartStart(in);
            const Feasibility check(in);
            // Throws on a positive cycle of listed pairs. In the .sch layout an
            // infeasible instance lists its contradicting lag as an arc, so
            // there such a cycle is the point.
            if (!(o.sch && infeasible)) check.criticalPath();
            const bool consistent = check.feasible(std::nullopt);
            if (consistent == infeasible)
                throw RunError("internal error: instance " + std::to_string(k) +
                               (infeasible ? " is not infeasible" : " has contradictory lags"));
            if (!infeasible && o.feasibleOffset && !check.feasible(*o.feasibleOffset)) continue;
            chosen = std::move(in);
        }
        if (!chosen)
            throw RunError("instance " + std::to_string(k) + ": no network feasible for offset " +
                           std::to_string(*o.feasibleOffset) + " in " + std::to_string(o.attempts) +
                           " attempts; raise --feasible or --attempts");

        const std::filesystem::path path =
            std::filesystem::path(o.out) / ("D" + std::to_string(k) + (o.sch ? ".sch" : ".gpr"));
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << (o.sch ? formatSch(*chosen) : format(*chosen));
        file.close();
        if (!file) throw RunError("cannot write '" + path.string() + "'");
        if (!o.quiet) {
            std::cout << path.string() << ": " << chosen->n << " activities, " << maximal
                      << " maximal lags, "
                      << (infeasible ? "infeasible on purpose"
                          : o.feasibleOffset ? "feasible for offset " + std::to_string(*o.feasibleOffset)
                                             : std::string("feasibility not tested"))
                      << ", attempt " << attempt - 1 << '\n';
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        const Asked asked = parseOptions(argc, argv, options);
        if (asked == Asked::help) {
            std::cout << kUsage;
            return 0;
        }
        if (asked == Asked::version) {
            std::cout << "gprgen " << GPR_VERSION << '\n';
            return 0;
        }
    } catch (const UsageError& e) {
        std::cerr << "gprgen: " << e.what() << "\nTry 'gprgen --help' for more information.\n";
        return 2;
    }
    try {
        run(options);
    } catch (const std::exception& e) {
        std::cerr << "gprgen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
