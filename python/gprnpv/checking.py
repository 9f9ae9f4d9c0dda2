"""The independent checks of gprcheck on one result."""

import csv
import os
import shutil
import subprocess
import tempfile

from . import _programs
from .instance import Instance, Result

RESULT_COLUMNS = ("problem", "file", "status", "activities", "relations", "critical_path", "deadline", "passes",
                  "npv", "cpu_seconds", "negative_pct", "deadline_offset", "rate", "reason", "seed", "tolerance")
SCHEDULE_COLUMNS = ("problem", "activity", "start", "duration", "finish", "cashflow", "discounted", "tree_other",
                    "tree_direction")


def check_path():
    """The gprcheck program: $GPRNPV_GPRCHECK, or the one built or installed
    with the package."""
    return os.environ.get("GPRNPV_GPRCHECK") or _programs.check


def _field(value):
    return "" if value is None else repr(value) if isinstance(value, float) else str(value)


def check(instance, result, *, mincut_limit=None):
    """Runs gprcheck's checks on the result of solving the instance: for an
    optimal result the schedule against every relation, the deadline and the
    cash flows, the NPV and discounted cash flows recomputed, and the optimum
    proved by the tree's certificate (and by the minimum cut where the horizon
    is small, up to mincut_limit, gprcheck's --mincut-limit); for an
    infeasible one a positive cycle of its own. Returns the violations, one
    text each: an empty list where everything holds."""
    if not isinstance(instance, Instance) or not isinstance(result, Result):
        raise TypeError("check() takes an Instance and the Result of its solve")
    folder = tempfile.mkdtemp(prefix="gprcheck-")
    try:
        name = "instance.sch" if instance.format == "sch" else "instance.gpr"
        instance.write(os.path.join(folder, name))
        row = {
            "problem": 1, "file": name, "status": result.status, "activities": result.activities,
            "relations": result.relations, "critical_path": result.critical_path, "deadline": result.deadline,
            "passes": result.passes, "npv": result.npv, "cpu_seconds": result.cpu_seconds,
            # The cash flows are the result's own, given to gprcheck as a
            # cash-flow file: a run that read them has no percentage or seed.
            "negative_pct": None, "deadline_offset": result.offset, "rate": result.rate,
            "reason": result.reason, "seed": None, "tolerance": result.tolerance,
        }
        with open(os.path.join(folder, "results.csv"), "w", newline="") as f:
            w = csv.writer(f, lineterminator="\n")
            w.writerow(RESULT_COLUMNS)
            w.writerow([_field(row[c]) for c in RESULT_COLUMNS])
        with open(os.path.join(folder, "schedules.csv"), "w", newline="") as f:
            w = csv.writer(f, lineterminator="\n")
            w.writerow(SCHEDULE_COLUMNS)
            for x in range(len(result.starts)):
                other = int(result.tree_other[x])
                w.writerow([1, x, int(result.starts[x]), int(result.durations[x]),
                            int(result.starts[x]) + int(result.durations[x]), int(result.cashflows[x]),
                            repr(float(result.discounted[x])), other if other >= 0 else "", result.tree_direction[x]])
        items = " ".join("(%d/%d)" % (i, c) for i, c in enumerate(result.cashflows))
        with open(os.path.join(folder, "cashflows.txt"), "w") as f:
            f.write("   1 : %s \n" % items)
        with open(os.path.join(folder, "info.out"), "w") as f:
            f.write("\nCash flows read from file : cashflows.txt \n"
                    "Deadline (number of time units above critical path) : %d\ninterest : %f \n"
                    "%s"
                    "\ninformation about the cash flows read from the file"
                    "\nproblem number :   (number of activity / cash flow)\n   1 : %s \n"
                    % (result.offset, result.rate,
                       "" if result.tolerance is None or result.tolerance == 0.00001
                       else "Search tolerance : %r \n" % float(result.tolerance), items))
        command = [check_path(), "--optimal", "--dir", folder]
        if mincut_limit is not None:
            command += ["--mincut-limit", str(mincut_limit)]
        command += [os.path.join(folder, t) for t in ("results.csv", "schedules.csv", "info.out")]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
        if done.returncode not in (0, 1):
            raise RuntimeError("gprcheck: " + done.stderr.decode(errors="replace").strip())
        violations = []
        for line in done.stdout.decode(errors="replace").splitlines():
            if line.startswith("gprcheck: "):
                continue  # the closing count
            violations.append(line[len("problem 1: "):] if line.startswith("problem 1: ") else line)
        return violations
    finally:
        shutil.rmtree(folder, ignore_errors=True)
