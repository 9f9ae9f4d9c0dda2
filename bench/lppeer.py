#!/usr/bin/python3
"""lppeer: gprnpv against a general LP solver on the same instances.

  bench/lppeer.py [-b BUILD] [--sizes 50,200,500,1000] [--count 10] [--seed 1]
  bench/lppeer.py [-b BUILD] --dir DIR --first K1 --last K2 [--pattern P] [--format F]
  bench/lppeer.py --results RESULTS.csv [--info INFO.out]

Solves every instance that gprnpv solved with HiGHS's dual simplex
(scipy.optimize.linprog, method "highs-ds") and prints the solve times side by
side, per instance with --each, per batch always, with their ratio. The max-npv
problem is the linear program

  maximise  sum_i c_i exp(-rate (es_i + d_i)) y_i
  subject to y_j <= exp(-rate (delta_ij + es_i - es_j)) y_i   for every arc i -> j
             exp(-rate (ls_i - es_i)) <= y_i <= 1,  y_0 = 1

in y_i = exp(-rate (s_i - es_i)): the time lag s_j >= s_i + delta_ij reads
x_j <= exp(-rate delta_ij) x_i in x_i = exp(-rate s_i), and the rescaling by the
earliest starts es (the latest starts ls give the bounds) keeps every variable
within [0, 1] and near 1. The arcs are the relations folded as the program's
reader folds them (the largest lag per ordered pair), the arcs from the start
dummy and to the end dummy, and the deadline arc.

Every LP optimum is checked: s_i = es_i - ln(y_i) / rate rounded to whole
numbers must meet every arc, and its NPV (summed as the program sums it) must
equal the program's to 1e-9 relative; an infeasible instance must be an
infeasible LP. An LP that stops without an optimum, or whose optimum does not
round to a feasible schedule of the program's NPV, is reported as a numerical
failure, with what went wrong.

The three forms:
  --sizes     generates --count instances of each size (activities, dummies
              included; gprgen as bench/scaling.sh calls it: 2.25 successors per
              activity, a quarter of maximal lags, feasible at offset 10) and
              runs gprnpv on them (the default form: --sizes 50,200,500,1000)
  --dir       runs gprnpv on the numbered files DIR/D<k>.gpr (or --pattern)
  --results   reads an earlier run: its results table (--csv; the instance
              files are those of its column "file") and its info.out (default:
              the one beside the table) for the cash flows; --schedules names
              its schedules table, to tell the program's schedule from others

Options:
  -b, --build DIR       build folder with gprnpv and tools/gprgen (default build)
  --negative P --offset D --rate R   the settings (default 50, 10, 0.01)
  --solver F            the program's --solver form (dense, sparse, auto; default
                        the program's own default)
  --max-activities N    the program's --max-activities, for instances above its
                        default capacity (--dir, --sizes)
  --repeat N            solve every instance N times in both solvers and take
                        each one's fastest (default 3)
  --each                a line per instance as well
  --keep DIR            keep the instances and the program's files in DIR
  --help, --version

Times are CPU seconds: the program's are those of its results table (the
solve, reading excluded); the LP's are the process CPU time of the linprog
call (building the model, the longest paths included, is not counted).
Without SciPy it says so and exits with status 0, so a benchmark script runs on
without it. Exit status: 0 done (numerical failures of the LP are results, not
errors); 1 the program or gprgen failed; 2 bad arguments or unreadable files.
"""

import csv
import math
import os
import re
import subprocess
import sys
import tempfile
import time
from collections import deque

NAME = "lppeer"
HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.dirname(HERE)
AGREE = 1e-9  # relative difference of the NPVs that counts as the same value


class Refused(Exception):
    """Bad arguments or an unreadable file: exit status 2."""


class Usage(Refused):
    """A bad command line: named with where to look."""


class Failed(Exception):
    """The program or the generator failed: exit status 1."""


def version():
    """The project's version: $GPR_VERSION, else a VERSION file beside this
    script, else the project() line of the source tree's CMakeLists.txt."""
    if os.environ.get("GPR_VERSION"):
        return os.environ["GPR_VERSION"]
    for path in (os.path.join(HERE, "VERSION"),):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read().strip()
        except OSError:
            pass
    try:
        with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
            found = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", f.read())
            if found:
                return found.group(1)
    except OSError:
        pass
    return "unknown"


# ---------------------------------------------------------------- instances

def readnumbers(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError as e:
        raise Refused(f"cannot read {path}: {e}")
    return text


def relationlag(rtype, kind, lag, di, dj):
    """The start-to-start distance of a relation of activity i for successor
    j, and whether it bounds s_j - s_i from below (minimal lag) or s_i - s_j
    (maximal lag, the reversed arc); None for a type or kind the reader
    ignores."""
    if kind == 1:
        d = lag
    elif kind == 2:
        d = lag - dj
    elif kind == 3:
        d = lag + di
    elif kind == 4:
        d = lag - dj + di
    else:
        return None
    if rtype == 1:
        return d, False
    if rtype == 2:
        return -d, True
    return None


def readgpr(path):
    """Durations and the folded arcs {(i, j): lag} of an instance file in the
    program's own layout."""
    try:
        values = [int(t) for t in readnumbers(path).split()]
    except ValueError:
        raise Refused(f"{path}: a field that is no whole number")
    pos = 0

    def take(count=1):
        nonlocal pos
        if pos + count > len(values):
            raise Refused(f"{path}: the file ends early")
        pos += count
        return values[pos - count:pos]

    n, r = take(2)
    take(max(r, 0))
    dur, groups = [], []
    for i in range(n):
        dur.append(take()[0])
        take(max(r, 0))
        (g,) = take()
        for _ in range(g):
            groups.append((i, *take(4)))
    arcs = {}
    for i, succ, rtype, kind, lag in groups:
        j = succ - 1
        if not 0 <= j < n:
            raise Refused(f"{path}: successor {succ} of activity {i} out of range")
        found = relationlag(rtype, kind, lag, dur[i], dur[j])
        if found is None:
            continue
        d, reverse = found
        a, b = (j, i) if reverse else (i, j)
        if a != b and d > arcs.get((a, b), -math.inf):
            arcs[(a, b)] = d
    return dur, arcs


def readsch(path):
    """The same for the layout of the public test sets: a header "n K 0 0",
    per node its successors and their lags (minimal start-to-start lags, a
    negative one standing for a maximal lag of the other direction), then per
    node its duration."""
    lines = [l.split() for l in readnumbers(path).replace("[", " ").replace("]", " ").splitlines() if l.strip()]
    try:
        rows = [[int(t) for t in l] for l in lines]
    except ValueError:
        raise Refused(f"{path}: a field that is no whole number")
    if not rows or len(rows[0]) != 4:
        raise Refused(f"{path}: the header is not \"n K 0 0\"")
    n, k = rows[0][0] + 2, rows[0][1]
    if len(rows) < 1 + 2 * n:
        raise Refused(f"{path}: the file ends early")
    arcs, dur = {}, []
    for j in range(n):
        row = rows[1 + n + j]
        if len(row) < 3 or row[0] != j:
            raise Refused(f"{path}: the duration line of node {j} is missing")
        dur.append(row[2])
    for j in range(n):
        row = rows[1 + j]
        if len(row) < 3 or row[0] != j or len(row) != 3 + 2 * row[2]:
            raise Refused(f"{path}: the precedence line of node {j} is not \"j 1 m s... [l]...\"")
        m = row[2]
        for s, lag in zip(row[3:3 + m], row[3 + m:3 + 2 * m]):
            if not 0 <= s < n:
                raise Refused(f"{path}: successor {s} of node {j} out of range")
            if s != j and lag > arcs.get((j, s), -math.inf):
                arcs[(j, s)] = lag
    del k
    return dur, arcs


def readinstance(path, layout):
    if layout == "sch" or (layout is None and path.lower().endswith(".sch")):
        return readsch(path)
    return readgpr(path)


def networkof(dur, arcs, deadline):
    """The arcs with the dummy arcs and the deadline arc, as the time
    analysis completes them."""
    n = len(dur)
    arcs = dict(arcs)
    end = n - 1
    for i in range(1, n):
        if arcs.get((0, i), -math.inf) < 0:
            arcs[(0, i)] = 0
    for i in range(0, n - 1):
        if arcs.get((i, end), -math.inf) < dur[i]:
            arcs[(i, end)] = dur[i]
    if n > 1:
        arcs[(end, 0)] = -deadline
    return arcs


def longestfrom(n, out, source):
    """Longest path lengths from source over out[i] = [(j, lag)], by a FIFO
    label-correcting pass; None when a cycle of positive length is reached."""
    dist = [-math.inf] * n
    dist[source] = 0
    queue = deque([source])
    inqueue = [False] * n
    inqueue[source] = True
    pushes = [0] * n
    while queue:
        i = queue.popleft()
        inqueue[i] = False
        for j, d in out[i]:
            t = dist[i] + d
            if t > dist[j]:
                dist[j] = t
                if not inqueue[j]:
                    pushes[j] += 1
                    if pushes[j] > n:
                        return None
                    queue.append(j)
                    inqueue[j] = True
    return dist


# ---------------------------------------------------------------- the LP

def scipyparts():
    try:
        import numpy
        import scipy
        from scipy.optimize import linprog
        from scipy.sparse import csr_matrix
    except ImportError:
        return None
    return numpy, scipy, linprog, csr_matrix


def solvelp(parts, dur, cf, network, rate, deadline, repeat):
    """Builds and solves the LP of one instance. Returns a dict: the LP's
    status, its fastest CPU seconds, and for an optimum the rounded schedule
    and the check of it."""
    numpy, _, linprog, csr_matrix = parts
    n = len(dur)
    out = [[] for _ in range(n)]
    back = [[] for _ in range(n)]
    for (i, j), d in network.items():
        out[i].append((j, d))
        back[j].append((i, d))
    es = longestfrom(n, out, 0)
    tozero = longestfrom(n, back, 0)  # the longest paths into the start dummy
    feasible = es is not None and tozero is not None and all(v > -math.inf for v in es)
    if feasible:
        ls = [-v for v in tozero]
    else:
        # A positive cycle: no earliest starts to rescale by; the plain form,
        # whose LP the solver must find infeasible.
        es = [0] * n
        ls = [deadline] * n
    # Variables y_1 .. y_{n-1}; y_0 = 1 is a constant, and the arcs at the
    # start dummy are the bounds below.
    index = {i: i - 1 for i in range(1, n)}
    c = numpy.array([-cf[i] * math.exp(-rate * (es[i] + dur[i])) for i in range(1, n)])
    rows, cols, vals = [], [], []
    k = 0
    for (i, j), d in network.items():
        if i == 0 or j == 0:
            continue
        rows += [k, k]
        cols += [index[j], index[i]]
        vals += [1.0, -math.exp(-rate * (d + es[i] - es[j]))]
        k += 1
    if feasible:
        bounds = [(math.exp(-rate * (ls[i] - es[i])), 1.0) for i in range(1, n)]
    else:
        # Without the rescaling the arcs at the start dummy bound x directly:
        # 0 -> j with lag d is x_j <= exp(-rate d), i -> 0 is x_i >= exp(rate d).
        bounds = [(0.0, 1.0) for i in range(1, n)]
        for (i, j), d in network.items():
            if i == 0 and j != 0:
                lo, hi = bounds[index[j]]
                bounds[index[j]] = (lo, min(hi, math.exp(-rate * d)))
            elif j == 0 and i != 0:
                lo, hi = bounds[index[i]]
                bounds[index[i]] = (max(lo, math.exp(rate * d)), hi)
    A = csr_matrix((vals, (rows, cols)), shape=(k, n - 1)) if k else None
    b = numpy.zeros(k) if k else None
    best, res = math.inf, None
    for _ in range(repeat):
        start = time.process_time()
        try:
            res = linprog(c, A_ub=A, b_ub=b, bounds=bounds, method="highs-ds")
        except (ValueError, ArithmeticError) as e:
            return {"status": "failed", "why": f"linprog refused the model: {e}", "seconds": math.nan}
        best = min(best, time.process_time() - start)
    got = {"seconds": best, "feasible": feasible}
    if res.status == 2:
        got["status"] = "infeasible"
        return got
    if res.status != 0 or res.x is None:
        got["status"] = "failed"
        got["why"] = f"no optimum (status {res.status}: {res.message})"
        return got
    y = [1.0] + [float(v) for v in res.x]
    if not feasible:
        got["status"] = "failed"
        got["why"] = "an optimum of an instance with a positive cycle"
        return got
    if any(not math.isfinite(v) for v in y):
        got["status"] = "failed"
        got["why"] = "an optimum that is not a number"
        return got
    # The solver keeps its bounds only to its tolerance: a variable whose
    # bound is below that may come back 0, or a shade outside its bounds.
    for i in range(1, n):
        lo, hi = bounds[i - 1]
        y[i] = min(max(y[i], lo), hi)
    if any(not (v > 0.0) for v in y):
        got["status"] = "failed"
        got["why"] = "an optimum with a variable at 0: no start time to read off"
        return got
    exact = [es[i] - math.log(y[i]) / rate for i in range(n)]
    s = [round(v) for v in exact]
    s[0] = 0
    got["rounding"] = max(abs(a - b) for a, b in zip(exact, s))
    violated = [(i, j) for (i, j), d in network.items() if s[j] < s[i] + d]
    npv = 0.0
    for i in range(n - 1, 0, -1):
        npv += cf[i] * math.exp(-rate * (s[i] + dur[i]))
    got.update(status="optimal", schedule=s, npv=npv, violated=violated)
    return got


def warmup(parts):
    """One small LP solved untimed: the first call of linprog pays for
    loading and setting up what later calls reuse."""
    numpy, _, linprog, _ = parts
    linprog(numpy.array([-1.0, -1.0]), A_ub=numpy.array([[1.0, 1.0]]), b_ub=numpy.array([1.0]),
            bounds=[(0, 1), (0, 1)], method="highs-ds")


# ---------------------------------------------------------------- the run's files

def readinfo(path):
    """The cash flows of every problem number in an info.out: {k: [cf...]}."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError as e:
        raise Refused(f"cannot read {path}: {e}")
    flows = {}
    for found in re.finditer(r"^\s*(-?\d+) : ((?:\(\d+/-?\d+\) )*)", text, re.M):
        items = re.findall(r"\((\d+)/(-?\d+)\)", found.group(2))
        flows[int(found.group(1))] = [int(v) for a, v in items]
    return flows


def readresults(path):
    try:
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
    except (OSError, UnicodeDecodeError, csv.Error) as e:
        raise Refused(f"cannot read {path}: {e}")
    if not rows and not os.path.exists(path):
        raise Refused(f"cannot read {path}")
    for need in ("problem", "file", "status", "activities", "deadline", "npv", "cpu_seconds", "rate"):
        if rows and need not in rows[0]:
            raise Refused(f'{path}: no column "{need}": not a results table')
    return rows


def readschedules(path):
    """The start times of every problem in a schedules table: {k: [s...]}."""
    try:
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
    except (OSError, UnicodeDecodeError, csv.Error) as e:
        raise Refused(f"cannot read {path}: {e}")
    starts = {}
    try:
        for row in rows:
            starts.setdefault(int(row["problem"]), {})[int(row["activity"])] = int(row["start"])
    except (KeyError, ValueError):
        raise Refused(f"{path}: not a schedules table")
    return {k: [v[i] for i in sorted(v)] for k, v in starts.items()}


def runprogram(build, args):
    program = os.path.join(build, "gprnpv")
    if not os.access(program, os.X_OK):
        raise Refused(f"{program}: no such program (build it, or name the build folder with -b)")
    done = subprocess.run([program, "--quiet"] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    if done.returncode not in (0, 3):
        raise Failed(f"gprnpv failed (exit status {done.returncode}): {done.stderr.strip()}")


def runbatch(build, folder, first, last, settings, pattern, layout, repeat, work):
    """Runs the program over the batch repeat times; returns the results rows
    of the first run with each problem's fastest solve time, and the path of
    its info.out."""
    best = {}
    rows0 = None
    for r in range(repeat):
        out = os.path.join(work, f"run{r + 1}")
        args = ["--first", str(first), "--last", str(last), "--negative", str(settings["negative"]),
                "--offset", str(settings["offset"]), "--rate", str(settings["rate"]), "--dir", folder,
                "--out", out, "--csv", os.path.join(out, "results.csv"), "--schedules",
                os.path.join(out, "schedules.csv")]
        if settings.get("solver"):
            args += ["--solver", settings["solver"]]
        if settings.get("max-activities"):
            args += ["--max-activities", str(settings["max-activities"])]
        if pattern:
            args += ["--pattern", pattern]
        if layout:
            args += ["--format", layout]
        runprogram(build, args)
        rows = readresults(os.path.join(out, "results.csv"))
        if rows0 is None:
            rows0 = rows
        for row in rows:
            if row["cpu_seconds"]:
                key = row["problem"]
                best[key] = min(best.get(key, math.inf), float(row["cpu_seconds"]))
    for row in rows0:
        if row["problem"] in best:
            row["cpu_seconds"] = repr(best[row["problem"]])
    return rows0, os.path.join(work, "run1", "info.out"), readschedules(os.path.join(work, "run1", "schedules.csv"))


def generate(build, folder, size, count, seed, offset):
    gen = os.path.join(build, "tools", "gprgen")
    if not os.access(gen, os.X_OK):
        raise Refused(f"{gen}: no such program (build it, or name the build folder with -b)")
    if size < 3:
        raise Refused(f"--sizes: {size} activities leave no real activity")
    done = subprocess.run([gen, "--quiet", "--out", folder, "--first", "1", "--last", str(count), "--activities",
                           str(size - 2), "--density", "2.25", "--max-share", "0.25", "--kinds", "1:1:1:1",
                           "--feasible", str(max(0, offset)), "--seed", str(seed)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise Failed(f"gprgen failed (exit status {done.returncode}): {done.stderr.strip()}")


# ---------------------------------------------------------------- comparing

def compare(parts, rows, flows, starts, layout, base, repeat, each, label):
    """Solves every optimal or infeasible row's instance as an LP and returns
    the batch's figures; prints a line per instance with each. With the
    program's start times (starts), a line says whether the LP's schedule is
    the program's or another one of the same NPV."""
    if each:
        print(f"{'batch':>10} {'problem':>7} {'activities':>10} {'program (ms)':>13} {'HiGHS (ms)':>11} "
              f"{'HiGHS/program':>14}  check")
    figures = {"label": label, "instances": 0, "agree": 0, "better": 0, "worse": 0, "failed": 0,
               "program": [], "lp": [], "why": []}
    for row in rows:
        if row["status"] not in ("optimal", "infeasible"):
            continue
        k = int(row["problem"])
        path = row["file"]
        if not os.path.isabs(path) and base and not os.path.exists(path):
            path = os.path.join(base, path)
        dur, arcs = readinstance(path, layout)
        if str(len(dur)) != row["activities"]:
            raise Refused(f"{path}: {len(dur)} activities, the results table says {row['activities']}")
        cf = flows.get(k)
        if cf is None or len(cf) != len(dur):
            raise Refused(f"info.out: no cash flows of {len(dur)} activities for problem {k}")
        rate = float(row["rate"])
        if row["deadline"] != "":
            deadline = int(row["deadline"])
        else:
            # No deadline: the listed pairs hold a cycle of positive length.
            # Any deadline keeps that LP infeasible; one beyond every path.
            deadline = sum(max(0, d) for d in arcs.values()) + sum(max(0, d) for d in dur) + 1
        network = networkof(dur, arcs, deadline)
        got = solvelp(parts, dur, cf, network, rate, deadline, repeat)
        figures["instances"] += 1
        program = float(row["cpu_seconds"])
        verdict = ""
        if row["status"] == "infeasible":
            if got["status"] == "infeasible":
                figures["agree"] += 1
                verdict = "both infeasible"
            else:
                figures["failed"] += 1
                verdict = f"LP {got['status']} where the program found the instance infeasible" + (
                    f": {got['why']}" if "why" in got else "")
        elif got["status"] != "optimal":
            figures["failed"] += 1
            verdict = f"LP {got['status']}" + (f": {got['why']}" if "why" in got else "")
        elif got["violated"]:
            figures["failed"] += 1
            i, j = got["violated"][0]
            verdict = (f"numerical failure: the LP optimum rounds to a schedule that breaks {len(got['violated'])} "
                       f"arc(s), e.g. {i}->{j} (largest rounding {got['rounding']:.3g})")
        else:
            npv = float(row["npv"])
            diff = got["npv"] - npv
            if abs(diff) <= AGREE * max(1.0, abs(npv)):
                figures["agree"] += 1
                verdict = "same NPV" if diff == 0 else f"same NPV to {abs(diff):.1e} ({abs(diff) / max(1.0, abs(npv)):.0e} relative)"
                if starts and k in starts:
                    verdict += ", same schedule" if starts[k] == got["schedule"] else ", another schedule"
            elif diff > 0:
                figures["better"] += 1
                verdict = f"LP schedule worth {diff:.3g} more"
            else:
                figures["failed"] += 1
                verdict = f"numerical failure: the rounded LP schedule is worth {-diff:.3g} less"
        if got["status"] not in ("optimal", "infeasible") or verdict.startswith("numerical"):
            figures["why"].append(f"problem {k}: {verdict}")
        figures["program"].append(program)
        figures["lp"].append(got["seconds"])
        if each:
            ratio = got["seconds"] / program if program > 0 and math.isfinite(got["seconds"]) else math.nan
            print(f"{label:>10} {k:>7} {len(dur):>10} {program * 1000:>13.3f} {got['seconds'] * 1000:>11.3f} "
                  f"{ratio:>13.2f}x  {verdict}")
    return figures


def mean(values):
    values = [v for v in values if math.isfinite(v)]
    return sum(values) / len(values) if values else math.nan


def printtable(batches):
    print(f"{'batch':>10} {'instances':>9} {'agree':>6} {'better':>6} {'failed':>6} {'program (ms)':>13} "
          f"{'HiGHS (ms)':>11} {'HiGHS/program':>14}")
    for f in batches:
        p, q = mean(f["program"]), mean(f["lp"])
        ratio = f"{q / p:.2f}x" if p > 0 and math.isfinite(q) else "-"
        print(f"{f['label']:>10} {f['instances']:>9} {f['agree']:>6} {f['better']:>6} {f['failed']:>6} "
              f"{p * 1000:>13.3f} {q * 1000:>11.3f} {ratio:>14}")
    for f in batches:
        for why in f["why"]:
            print(f"{f['label']}: {why}")


# ---------------------------------------------------------------- the command line

def parseargs(args):
    opts = {"build": os.path.join(ROOT, "build"), "sizes": None, "count": 10, "seed": 1, "dir": None,
            "first": None, "last": None, "pattern": None, "format": None, "results": None, "info": None, "schedules": None,
            "negative": 50, "offset": 10, "rate": 0.01, "repeat": 3, "each": False, "keep": None, "solver": None,
            "max-activities": None}
    valued = {"-b": "build", "--build": "build", "--sizes": "sizes", "--count": "count", "--seed": "seed",
              "--dir": "dir", "--first": "first", "--last": "last", "--pattern": "pattern", "--format": "format",
              "--results": "results", "--info": "info", "--schedules": "schedules", "--negative": "negative", "--offset": "offset",
              "--rate": "rate", "--repeat": "repeat", "--keep": "keep", "--solver": "solver",
              "--max-activities": "max-activities"}
    i = 0
    while i < len(args):
        arg = args[i]
        name, eq, inline = arg.partition("=") if arg.startswith("--") else (arg, "", "")
        if name in valued:
            if eq:
                value = inline
            elif i + 1 < len(args):
                i += 1
                value = args[i]
            else:
                raise Refused(f"{name} needs a value")
            opts[valued[name]] = value
        elif arg == "--each":
            opts["each"] = True
        else:
            raise Usage(f"unknown option '{arg}'" if arg.startswith("-") else f'unexpected argument "{arg}"')
        i += 1

    def whole(key, low, high):
        try:
            v = int(opts[key])
        except (TypeError, ValueError):
            raise Refused(f'--{key}: "{opts[key]}" is not a whole number')
        if not low <= v <= high:
            raise Refused(f"--{key}: {v} is outside {low}..{high}")
        opts[key] = v

    for key, low, high in (("count", 1, 100000), ("seed", 0, 2 ** 64 - 1), ("negative", 0, 100),
                           ("offset", -100000, 100000), ("repeat", 1, 100)):
        whole(key, low, high)
    if opts["max-activities"] is not None:
        whole("max-activities", 1, 2 ** 31 - 1)  # the program says which it takes
    try:
        opts["rate"] = float(opts["rate"])
    except ValueError:
        raise Refused(f'--rate: "{opts["rate"]}" is not a number')
    if not (math.isfinite(opts["rate"]) and opts["rate"] > 0):
        raise Refused("--rate: the LP needs a rate above 0 (at 0 every schedule has the same NPV)")
    forms = [f for f in ("sizes", "dir", "results") if opts[f] is not None]
    if len(forms) > 1:
        raise Refused("--sizes, --dir and --results exclude each other")
    if not forms:
        opts["sizes"] = "50,200,500,1000"
    if opts["sizes"] is not None:
        try:
            opts["sizes"] = [int(v) for v in opts["sizes"].split(",")]
        except ValueError:
            raise Refused(f'--sizes: "{opts["sizes"]}" is not a list of activity counts')
        if any(not 3 <= v <= 1000 for v in opts["sizes"]):
            raise Refused("--sizes: activity counts from 3 to 1000 (dummies included)")
    if opts["dir"] is not None:
        whole("first", -(2 ** 31), 2 ** 31 - 1) if opts["first"] is not None else None
        whole("last", -(2 ** 31), 2 ** 31 - 1) if opts["last"] is not None else None
        if opts["first"] is None or opts["last"] is None:
            raise Refused("--dir needs --first and --last")
    if opts["format"] not in (None, "gpr", "sch"):
        raise Refused(f'--format: "{opts["format"]}" is neither gpr nor sch')
    return opts


def run(args):
    try:
        opts = parseargs(args)
    except Usage:
        raise
    except Refused as e:  # every fault parseargs finds is one of the command line
        raise Usage(str(e))
    parts = scipyparts()
    if parts is None:
        print(f"{NAME}: SciPy is not installed (Debian: apt-get install python3-scipy): skipped", file=sys.stderr)
        return 0
    solver = f" --solver {opts['solver']}" if opts["solver"] else ""
    print(f"{NAME}: gprnpv{solver} against HiGHS dual simplex (SciPy {parts[1].__version__} linprog, method "
          f"highs-ds), CPU seconds, the fastest of {opts['repeat']} per instance")
    warmup(parts)
    batches = []
    with tempfile.TemporaryDirectory(prefix="gprlppeer") as scratch:
        work = os.path.abspath(opts["keep"]) if opts["keep"] else scratch
        os.makedirs(work, exist_ok=True)
        settings = {k: opts[k] for k in ("negative", "offset", "rate", "solver", "max-activities")}
        if opts["results"]:
            rows = readresults(opts["results"])
            info = opts["info"] or os.path.join(os.path.dirname(os.path.abspath(opts["results"])), "info.out")
            starts = readschedules(opts["schedules"]) if opts["schedules"] else None
            batches.append(compare(parts, rows, readinfo(info), starts, opts["format"],
                                   os.path.dirname(os.path.abspath(opts["results"])), opts["repeat"], opts["each"],
                                   "table"))
        elif opts["dir"]:
            rows, info, starts = runbatch(opts["build"], os.path.abspath(opts["dir"]), opts["first"], opts["last"],
                                          settings, opts["pattern"], opts["format"], opts["repeat"], work)
            batches.append(compare(parts, rows, readinfo(info), starts, opts["format"], None, opts["repeat"], opts["each"],
                                   "dir"))
        else:
            print(f"{NAME}: gprgen --density 2.25 --max-share 0.25 --feasible {max(0, opts['offset'])} "
                  f"--seed {opts['seed']}, {opts['count']} per size; --negative {opts['negative']} "
                  f"--offset {opts['offset']} --rate {opts['rate']:g}")
            for size in opts["sizes"]:
                folder = os.path.join(work, f"n{size}")
                generate(opts["build"], folder, size, opts["count"], opts["seed"], opts["offset"])
                rows, info, starts = runbatch(opts["build"], folder, 1, opts["count"], settings, None, None,
                                              opts["repeat"], os.path.join(work, f"n{size}-runs"))
                batches.append(compare(parts, rows, readinfo(info), starts, None, None, opts["repeat"], opts["each"],
                                       str(size)))
        printtable(batches)
    return 0


def main(argv):
    words = argv[1:]
    if "-h" in words or "--help" in words:
        print(__doc__.strip())
        return 0
    if "--version" in words:
        print(f"{NAME} {version()}")
        return 0
    try:
        return run(words)
    except BrokenPipeError:  # the reader of the output went away (| head)
        sys.stderr.close()
        return 0
    except Usage as e:
        print(f"{NAME}: {e}\nTry 'bench/lppeer.py --help' for more information.", file=sys.stderr)
        return 2
    except Refused as e:
        print(f"{NAME}: {e}", file=sys.stderr)
        return 2
    except Failed as e:
        print(f"{NAME}: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
