"""Batches solved by the program into pandas data frames, and the program's
results and schedules tables read with their columns' types."""

import glob
import os
import re
import shutil
import subprocess
import tempfile

from . import _programs

# The results table's columns and their types: Int64 where a row may leave
# the field empty (a problem not found has no activity count, only an optimal
# one passes and an NPV).
RESULT_TYPES = {
    "problem": "int64",
    "file": "object",
    "status": "object",
    "activities": "Int64",
    "relations": "Int64",
    "critical_path": "Int64",
    "deadline": "Int64",
    "passes": "Int64",
    "npv": "float64",
    "cpu_seconds": "float64",
    "negative_pct": "Int64",
    "deadline_offset": "int64",
    "rate": "float64",
    "reason": "object",
    "seed": "Int64",
    "tolerance": "float64",
}
# Columns that tables of earlier versions of the program do not have.
OPTIONAL_COLUMNS = ("seed", "tolerance")
SCHEDULE_TYPES = {
    "problem": "int64",
    "activity": "int64",
    "start": "int64",
    "duration": "int64",
    "finish": "int64",
    "cashflow": "int64",
    "discounted": "float64",
    "tree_other": "Int64",
    "tree_direction": "object",
}


def program_path():
    """The gprnpv program the batches run: $GPRNPV_PROGRAM, or the one built
    or installed with the package."""
    return os.environ.get("GPRNPV_PROGRAM") or _programs.program


def _read_table(path, types):
    # pandas is taken only here: solving single instances needs NumPy alone.
    import pandas as pd

    numeric = [c for c, t in types.items() if t != "object"]
    text = [c for c, t in types.items() if t == "object"]
    # Only an empty field is missing: a file named "NA" stays a name.
    frame = pd.read_csv(path, dtype={c: str for c in text}, keep_default_na=False,
                        na_values={c: [""] for c in numeric}, float_precision="round_trip")
    missing = [c for c in types if c not in frame.columns and c not in OPTIONAL_COLUMNS]
    if missing:
        raise ValueError("%s: no column %s" % (path, ", ".join(missing)))
    return frame.astype({c: types[c] for c in numeric if c in frame.columns})


def read_results(path):
    """The results table the program writes with --csv, one row per problem,
    with its types: whole numbers as Int64 (empty fields <NA>), the NPV, CPU
    seconds and rate as float64 (the NPV bit for bit), texts as str ("" for an
    empty reason)."""
    return _read_table(path, RESULT_TYPES)


def read_schedules(path):
    """The schedules table the program writes with --schedules, one row per
    activity of every optimal problem (tree_other <NA> and tree_direction ""
    for the start dummy)."""
    return _read_table(path, SCHEDULE_TYPES)


def _natural_key(path):
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", path)]


def _arguments(files, pattern, first, last, negative, offset, rate, jobs, cashflows, time_limit, max_activities,
               format, threads, seed, tolerance, solver):
    args = ["--quiet", "--offset", str(offset), "--rate", repr(float(rate)), "--jobs", str(jobs)]
    if negative is not None:
        args += ["--negative", str(negative)]
    for option, value in (("--seed", seed), ("--tolerance", None if tolerance is None else repr(float(tolerance))), ("--cashflows", cashflows), ("--time-limit", time_limit),
                          ("--max-activities", max_activities), ("--format", format), ("--threads", threads),
                          ("--solver", solver)):
        if value is not None:
            args += [option, str(value)]
    if isinstance(files, (str, os.PathLike)) and os.path.isdir(files):
        folder = os.fspath(files)
        if pattern is None:
            raise TypeError("a folder needs a pattern: a glob such as \"*.gpr\", or a name with %d and first, last")
        if "%d" in pattern:
            if first is None or last is None:
                raise TypeError("a numbered pattern (%%d) needs first and last: %s" % pattern)
            return args + ["--dir", folder, "--pattern", pattern, "--first", str(first), "--last", str(last)]
        names = sorted(glob.glob(os.path.join(glob.escape(folder), pattern)), key=_natural_key)
        if not names:
            raise FileNotFoundError("no file in %s matches %s" % (folder, pattern))
        return args + ["--"] + names
    if pattern is not None or first is not None or last is not None:
        raise TypeError("pattern, first and last go with a folder, not with files")
    if isinstance(files, (str, os.PathLike)):
        files = [files]
    names = [os.fspath(f) for f in files]
    if not names:
        raise ValueError("no instance files")
    return args + ["--"] + names


def _batch(files, pattern, first, last, negative, offset, rate, jobs, cashflows, time_limit, max_activities, format,
           threads, seed, tolerance, solver, out):
    args = _arguments(files, pattern, first, last, negative, offset, rate, jobs, cashflows, time_limit,
                      max_activities, format, threads, seed, tolerance, solver)
    folder = os.path.abspath(out) if out is not None else tempfile.mkdtemp(prefix="gprnpv-")
    try:
        results = os.path.join(folder, "results.csv")
        schedules = os.path.join(folder, "schedules.csv")
        command = [program_path(), "--out", folder, "--csv", results, "--schedules", schedules] + args
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # 0 ran; 3 ran without one instance file; 4 ran with a worker that
        # died: the tables say so in their rows.
        if done.returncode not in (0, 3, 4):
            message = done.stderr.decode(errors="replace").strip()
            message = message.replace("\nTry 'gprnpv --help' for more information.", "")
            if message.startswith("gprnpv: "):
                message = message[len("gprnpv: "):]
            if done.returncode == 2:
                raise ValueError(message)
            raise RuntimeError("gprnpv exited with status %d: %s" % (done.returncode, message))
        return read_results(results), read_schedules(schedules)
    finally:
        if out is None:
            shutil.rmtree(folder, ignore_errors=True)


def run(files, pattern=None, *, first=None, last=None, negative=None, offset, rate, jobs=1, cashflows=None,
        time_limit=None, max_activities=None, format=None, threads=None, seed=None, tolerance=None, solver=None,
        out=None, with_schedules=False):
    """Solves a batch with the program and returns its results table as a
    data frame (see read_results), one row per problem in order.

    files     instance files (numbered 1, 2, ... in the order given), or a
              folder with a pattern: a glob ("*.gpr", the files in natural
              order of their names) or the program's numbered name with %d
              ("D%d.gpr") and first and last
    negative, offset, rate, seed, tolerance, cashflows (a file in info.out's layout),
    time_limit, max_activities, format, threads, solver
              the program's options of those names
    jobs      problems solved at the same time, each in a worker process of
              the program (0: one per core); the results are the same
    out       a folder to keep the run's output.txt, info.out and tables in
              (default: a temporary one, removed)
    with_schedules
              return (results, schedules) instead
    """
    results, sched = _batch(files, pattern, first, last, negative, offset, rate, jobs, cashflows, time_limit,
                            max_activities, format, threads, seed, tolerance, solver, out)
    return (results, sched) if with_schedules else results


def schedules(files, pattern=None, *, first=None, last=None, negative=None, offset, rate, jobs=1, cashflows=None,
              time_limit=None, max_activities=None, format=None, threads=None, seed=None, tolerance=None, solver=None,
              out=None):
    """Solves a batch as run() does and returns its schedules table as a data
    frame (see read_schedules): one row per activity of every optimal problem."""
    return _batch(files, pattern, first, last, negative, offset, rate, jobs, cashflows, time_limit, max_activities,
                  format, threads, seed, tolerance, solver, out)[1]
