"""Instances read from files or made from Python data, and their solve."""

import errno
import math
import operator

import numpy as np

from . import _core

# The columns of an instance's relations: activity, successor, type (1
# minimal, 2 maximal time lag), kind (1 SS, 2 SF, 3 FS, 4 FF) and the lag.
RELATION_COLUMNS = ("from", "to", "type", "kind", "lag")


def _layout(name, format):
    if format is None:
        return "sch" if str(name).lower().endswith(".sch") else "gpr"
    if format not in ("gpr", "sch"):
        raise ValueError("format: not gpr or sch: %s" % (format,))
    return format


def _whole_numbers(values, what, shape_text):
    """values as a NumPy array of Python-sized whole numbers (dtype object)."""
    try:
        array = np.asarray(values, dtype=object)
    except ValueError:
        raise ValueError("%s: %s" % (what, shape_text[0])) from None
    if array.size and not shape_text[1](array):
        raise ValueError("%s: %s" % (what, shape_text[0]))
    flat = array.reshape(-1)
    for v in flat:
        if isinstance(v, (bool, np.bool_)):
            raise ValueError("%s: not a whole number: %r" % (what, v))
        try:
            operator.index(v)
        except TypeError:
            if isinstance(v, (float, np.floating)) and math.isfinite(v) and float(v).is_integer():
                continue
            raise ValueError("%s: not a whole number: %r" % (what, v)) from None
    return np.array([int(v) for v in flat], dtype=object).reshape(array.shape)


def _gpr_text(durations, relations):
    """The instance in the program's own file layout, without resources."""
    n = len(durations)
    groups = [[] for _ in range(n)]
    for row_number, (i, j, type_, kind, lag) in enumerate(relations):
        if not 0 <= i < n:
            raise ValueError("relation %d: activity %d outside 0..%d" % (row_number, i, n - 1))
        groups[i].append("%d %d %d %d" % (j + 1, type_, kind, lag))
    lines = ["%d 0" % n]
    for i in range(n):
        lines.append(" ".join(["%d %d" % (durations[i], len(groups[i]))] + groups[i]))
    return ("\n".join(lines) + "\n").encode()


class Instance:
    """A project network: durations and relations, the start and end dummies
    included as activities 0 and n - 1, as in the instance files.

    Instance(durations, relations) makes one from Python data: durations one
    whole number per activity, relations rows (from, to, type, kind, lag) of
    0-based activity numbers, type 1 a minimal and 2 a maximal time lag, kind
    1 SS, 2 SF, 3 FS, 4 FF (a list of tuples or an n x 5 NumPy array). The data
    are read by the program's own reader, from the program's file layout
    with activity i as record i + 1 and successor j as j + 1: invalid data
    raise ValueError with the reason the program would write for that file.

    max_activities is the capacity of the tables the instance is read and
    solved with, as the program's --max-activities (default 1000): it bounds
    the activities and the durations and lags an instance may have.
    """

    def __init__(self, durations, relations, *, name="instance", max_activities=_core.default_capacity):
        durations = _whole_numbers(durations, "durations", ("one number per activity", lambda a: a.ndim == 1))
        relations = _whole_numbers(
            relations, "relations", ("rows of five numbers (from, to, type, kind, lag)",
                                     lambda a: a.ndim == 2 and a.shape[1] == 5))
        if relations.size == 0:
            relations = relations.reshape(0, 5)
        self._take(str(name), _gpr_text(durations, relations), "gpr", max_activities)

    def _take(self, name, text, format, capacity):
        self.name = name
        self.format = format
        self.max_activities = operator.index(capacity)
        self.text = bytes(text)
        self.durations, self.relations = _core.validate(self.name, self.text, format, self.max_activities)

    @classmethod
    def _from_text(cls, name, text, format, capacity):
        inst = cls.__new__(cls)
        inst._take(name, text, format, capacity)
        return inst

    @property
    def activities(self):
        """The number of activities, both dummies included."""
        return len(self.durations)

    def write(self, path):
        """Writes the instance file (the program's layout, or .sch for one read from it)."""
        with open(path, "wb") as f:
            f.write(self.text)

    def __eq__(self, other):
        if not isinstance(other, Instance):
            return NotImplemented
        return np.array_equal(self.durations, other.durations) and np.array_equal(self.relations, other.relations)

    def __repr__(self):
        return "Instance(%r, %d activities, %d relations)" % (self.name, self.activities, len(self.relations))


def read(path, format=None, *, max_activities=_core.default_capacity):
    """Reads an instance file with the program's reader: format "gpr" or "sch",
    or None to choose by the name (.sch in any case the .sch layout, any other
    name the program's own). Invalid data raise ValueError with the program's
    reason; a missing file FileNotFoundError."""
    path = str(path)
    layout = _layout(path, format)
    text = _core.load(path)
    if text is None:
        raise FileNotFoundError(errno.ENOENT, "problem not found", path)
    return Instance._from_text(path, text, layout, max_activities)


class Result:
    """The outcome of one solve, as the program writes it into its results and
    schedules tables.

    status        one of the results table's statuses: "optimal", "infeasible",
                  "time_limit", "invalid_data" (reason says why)
    npv, passes   of an optimal solve (None otherwise)
    critical_path, deadline
                  of a solve that reached the search (None otherwise, and
                  where the listed pairs hold a positive cycle)
    cpu_seconds   the solve's CPU time (None for time_limit and invalid_data)
    starts, durations, cashflows, discounted, tree_other, tree_direction
                  one entry per activity: the optimal start times, the
                  discounted cash flows, and the final tree, each activity
                  attached by tree_other (-1 for the start dummy) with an arc
                  running "in" to it or "out" of it; empty unless optimal
                  (durations and cash flows are there once the search ran)
    schedule      these as a data frame, the schedules table's columns
    """

    _fields = ("status", "reason", "activities", "relations", "critical_path", "deadline", "passes", "npv",
               "cpu_seconds", "starts", "durations", "cashflows", "discounted", "tree_other", "tree_direction",
               "negative", "offset", "rate", "seed", "problem", "tolerance")

    def __init__(self, outcome, instance, negative, offset, rate, given, seed, problem, tolerance):
        status = outcome["status"]
        solved = status in ("optimal", "infeasible")
        optimal = status == "optimal"
        self.instance = instance
        self.status = status
        self.reason = outcome["reason"]
        counted = solved or status in ("time_limit", "too_many_activities")
        self.activities = outcome["activities"] if counted else None
        # The time limit may stop a problem before its time analysis ends.
        reached = outcome["analysed"]
        self.relations = outcome["relations"] if reached else None
        # Listed pairs with a positive cycle have no critical path, so no deadline.
        timed = reached and outcome["timed"]
        self.critical_path = outcome["critical_path"] if timed else None
        self.deadline = outcome["deadline"] if timed else None
        self.passes = outcome["passes"] if optimal else None
        self.npv = outcome["npv"] if optimal else None
        self.cpu_seconds = outcome["cpu_seconds"] if solved else None
        self.starts = outcome["starts"]
        self.durations = outcome["durations"]
        self.cashflows = outcome["cashflows"]
        self.discounted = outcome["discounted"]
        self.tree_other = outcome["tree_other"]
        self.tree_direction = np.array([{1: "in", -1: "out"}.get(int(d), "") for d in outcome["tree_direction"]],
                                       dtype=object)
        self.negative = None if given else negative
        self.offset = offset
        self.rate = rate
        self.seed = seed
        self.problem = problem
        self.tolerance = tolerance
        self.sparse = outcome["sparse"]  # the solve took the sparse forms

    @property
    def finishes(self):
        return self.starts.astype(np.int64) + self.durations[: len(self.starts)]

    @property
    def schedule(self):
        """The schedule as a data frame with the schedules table's columns
        (without the problem number); empty unless optimal."""
        import pandas as pd

        n = len(self.starts)
        other = pd.array([o if o >= 0 else None for o in self.tree_other], dtype="Int64")
        return pd.DataFrame({
            "activity": np.arange(n, dtype=np.int64),
            "start": self.starts.astype(np.int64),
            "duration": self.durations[:n].astype(np.int64),
            "finish": self.finishes[:n],
            "cashflow": self.cashflows[:n].astype(np.int64),
            "discounted": self.discounted.astype(np.float64),
            "tree_other": other,
            "tree_direction": pd.Series(self.tree_direction, dtype=object),
        })

    def __repr__(self):
        text = "Result(status=%r" % self.status
        if self.npv is not None:
            text += ", npv=%r, passes=%d" % (self.npv, self.passes)
        if self.reason:
            text += ", reason=%r" % self.reason
        return text + ")"


def _cashflow_list(cashflows, instance):
    values = _whole_numbers(cashflows, "cashflows", ("one number per activity", lambda a: a.ndim == 1))
    n = instance.activities
    if len(values) != n:
        raise ValueError("cashflows: %d cash flows, the instance has %d activities" % (len(values), n))
    for i in (0, n - 1):
        if values[i] != 0:
            raise ValueError("cashflows: dummy activity %d has the cash flow %d" % (i, values[i]))
    for i, v in enumerate(values):
        if not -2**31 <= v < 2**31:
            raise ValueError("cashflows: cash flow %d of activity %d outside the 32-bit range" % (v, i))
    return [int(v) for v in values]


def solve(instance, *, negative=None, offset, rate, seed=None, cashflows=None, tolerance=None, time_limit=None,
          problem=1, threads=0, solver="auto"):
    """Solves the instance as the program solves one problem with the same
    settings: negative the percentage of negative cash flows of the program's
    draw (or cashflows, one whole number per activity, the dummies 0), offset
    the deadline's time units above the critical path, rate the interest rate,
    time_limit the CPU seconds the solve may take, tolerance the search's
    move threshold (--tolerance; default 0.00001). With a seed the draw is
    that of the program's --seed for problem number `problem` of a batch.
    threads are the closure's threads (--threads; 0 the program's default:
    all cores above 1000 activities, one below); every number gives the same
    result; solver the solver's form (--solver): "dense", "sparse" or "auto",
    the same results in every form. Returns a Result.

    One solve runs at a time in a process: a call from another thread waits
    until the running one has ended."""
    if not isinstance(instance, Instance):
        raise TypeError("solve() takes an Instance (gprnpv.read or gprnpv.Instance)")
    if negative is None and cashflows is None:
        raise TypeError("solve() needs negative (the percentage of negative cash flows) or cashflows")
    if seed is not None and cashflows is not None:
        raise TypeError("solve() takes seed (drawn cash flows) or cashflows (given ones), not both")
    seed_text = None if seed is None else str(operator.index(seed))
    problem_text = str(operator.index(problem))
    given = _cashflow_list(cashflows, instance) if cashflows is not None else None
    negative_text = str(operator.index(negative)) if negative is not None else "0"
    offset_text = str(operator.index(offset))
    rate_value = float(rate)
    tolerance_value = None if tolerance is None else float(tolerance)
    limit = 0.0
    if time_limit is not None:
        limit = float(time_limit)
        if not (math.isfinite(limit) and limit > 0.0):
            raise ValueError("time_limit: not a number of seconds above 0: %r" % (time_limit,))
    outcome = _core.solve(instance.name, instance.text, instance.format, instance.max_activities, negative_text,
                          offset_text, rate_value, given, limit, problem_text, seed_text, tolerance_value,
                          str(operator.index(threads)), str(solver))
    return Result(outcome, instance, None if negative is None else int(negative_text), int(offset_text), rate_value,
                  given is not None, None if seed is None else int(seed_text), int(problem_text),
                  _core.default_tolerance if tolerance is None else tolerance_value)
