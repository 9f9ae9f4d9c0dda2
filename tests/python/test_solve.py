"""The module's solve against the program's tables: the same outcome, NPV bit
for bit, passes, starts and tree arcs, for read files and for instances made
in memory."""

import os
import struct
import threading
import time

import numpy as np
import pandas as pd
import pytest

import gprnpv
from conftest import SAMPLES, SCH_SAMPLES, SETTINGS, layered_network, run_program


def bits(x):
    return struct.pack("<d", x)


def value(field):
    """A table's field as the module gives it: None where it is empty."""
    return None if pd.isna(field) else field


def assert_same(result, row, sched):
    """A module result equals the program's results row and schedule rows."""
    assert result.status == row["status"], row["file"]
    assert result.activities == value(row["activities"])
    if row["status"] in ("optimal", "infeasible", "time_limit"):
        assert (result.relations, result.critical_path, result.deadline) == (
            row["relations"], value(row["critical_path"]), value(row["deadline"]))
    if row["status"] == "invalid_data":
        assert result.reason == row["reason"]
    if row["status"] != "optimal":
        assert result.npv is None and len(result.starts) == 0
        return
    assert bits(result.npv) == bits(row["npv"]), row["file"]
    assert result.passes == row["passes"]
    rows = sched[sched.problem == row["problem"]].drop(columns="problem").reset_index(drop=True)
    pd.testing.assert_frame_equal(result.schedule, rows, check_exact=True)
    assert [bits(v) for v in result.discounted] == [bits(v) for v in rows.discounted]


@pytest.fixture(scope="module", params=SETTINGS, ids=lambda s: "neg%d-dl%d-r%g" % s)
def program_run(request, tmp_path_factory):
    negative, offset, rate = request.param
    files = SAMPLES + SCH_SAMPLES
    results, sched = run_program(tmp_path_factory.mktemp("run"), files, "--negative", negative, "--offset", offset,
                                 "--rate", rate)
    return request.param, files, results, sched


def test_read_files_solve_as_the_program(program_run):
    (negative, offset, rate), files, results, sched = program_run
    assert len(results) == len(files)
    assert set(results.status) == {"optimal", "infeasible"}
    for path, (_, row) in zip(files, results.iterrows()):
        result = gprnpv.solve(gprnpv.read(path), negative=negative, offset=offset, rate=rate)
        assert_same(result, row, sched)


def gpr_records(path):
    """durations and relation rows of a .gpr file, taken apart here from its text."""
    numbers = [int(t) for t in open(path).read().split()]
    n, resources = numbers[0], numbers[1]
    at = 2 + resources
    durations, relations = [], []
    for i in range(n):
        durations.append(numbers[at])
        at += 1 + resources
        count = numbers[at]
        at += 1
        for _ in range(count):
            to, type_, kind, lag = numbers[at:at + 4]
            relations.append((i, to - 1, type_, kind, lag))
            at += 4
    return durations, relations


def test_instances_made_in_memory_equal_their_files(program_run):
    (negative, offset, rate), files, results, sched = program_run
    for path, (_, row) in zip(files, results.iterrows()):
        from_file = gprnpv.read(path)
        if path.endswith(".gpr"):
            durations, relations = gpr_records(path)
            made = gprnpv.Instance(durations, np.array(relations) if row["problem"] % 2 else relations)
            assert np.array_equal(made.relations, np.array(relations).reshape(-1, 5))
        else:
            # A .sch network in the program's layout, as its minimal
            # start-to-start lags, solves to the same tables.
            made = gprnpv.Instance(from_file.durations, from_file.relations)
            assert (made.relations[:, 2:4] == 1).all()
        assert made == from_file
        assert_same(gprnpv.solve(made, negative=negative, offset=offset, rate=rate), row, sched)


def test_given_cash_flows_solve_as_the_program_with_a_cash_flow_file(tmp_path):
    files = SAMPLES[:6]
    instances = [gprnpv.read(p) for p in files]
    # Cash flows of a pattern of their own, the dummies without one.
    flows = []
    for k, inst in enumerate(instances):
        n = inst.activities
        flows.append([0] + [((i * 37 + k * 11) % 201) - 100 for i in range(1, n - 1)] + [0])
    with open(tmp_path / "flows.out", "w") as f:
        for k, cf in enumerate(flows, 1):
            f.write("%4d : %s \n" % (k, " ".join("(%d/%d)" % (i, c) for i, c in enumerate(cf))))
    results, sched = run_program(tmp_path / "run", files, "--cashflows", tmp_path / "flows.out", "--offset", 3,
                                 "--rate", 0.02)
    for inst, cf, (_, row) in zip(instances, flows, results.iterrows()):
        result = gprnpv.solve(inst, cashflows=np.array(cf), offset=3, rate=0.02)
        assert list(result.cashflows) == cf
        assert_same(result, row, sched)


@pytest.mark.parametrize("options, kwargs", [
    # Problem k's cash flows of a seed, the same in a solve of its own.
    (("--seed", 4000000000), {"seed": 4000000000}),
    # A wide move threshold, which leaves blocks the default would move.
    (("--tolerance", 50), {"tolerance": 50}),
], ids=["seed", "tolerance"])
def test_seed_and_tolerance_as_the_program(tmp_path, options, kwargs):
    files = SAMPLES[:8] + SCH_SAMPLES[:2]
    results, sched = run_program(tmp_path, files, *options, "--negative", 40, "--offset", 2, "--rate", 0.01)
    flows, default_npvs = set(), []
    for k, (path, (_, row)) in enumerate(zip(files, results.iterrows()), 1):
        inst = gprnpv.read(path)
        result = gprnpv.solve(inst, problem=k, negative=40, offset=2, rate=0.01, **kwargs)
        assert (result.seed, result.tolerance) == (value(row["seed"]), row["tolerance"])
        assert_same(result, row, sched)
        flows.add(result.cashflows[1:6].tobytes())
        if result.status == "optimal":
            default_npvs.append((result.npv, gprnpv.solve(inst, problem=k, negative=40, offset=2, rate=0.01,
                                                          seed=kwargs.get("seed")).npv))
    if "seed" in kwargs:
        assert len(flows) == len(files)  # every problem its own draw
    else:
        assert any(wide != default for wide, default in default_npvs)  # the threshold changed some optimum


def test_outcomes_beyond_the_search_as_the_program(tmp_path):
    """Invalid data found only with the settings, and a positive cycle."""
    chain = "3 0\n0 1 2 1 3 0\n4 1 3 1 3 0\n0 0\n"
    cycle = "3 0\n0 1 2 1 3 0\n4 1 3 1 3 0\n0 1 2 1 1 1\n"
    cases = [  # file text, offset, rate
        (chain, 2**31 - 1, 0.01),  # the deadline beyond the time arithmetic
        (chain, -1, 0.01),         # a deadline below the critical path
        (cycle, 0, 0.01),          # the end dummy must start after the middle activity starts after it
    ]
    for k, (text, offset, rate) in enumerate(cases):
        path = tmp_path / ("case%d.gpr" % k)
        path.write_text(text)
        results, sched = run_program(tmp_path / ("run%d" % k), [path], "--negative", 0, "--offset", offset,
                                     "--rate", rate)
        row = results.iloc[0]
        assert row["status"] == ("invalid_data" if k == 0 else "infeasible")
        assert_same(gprnpv.solve(gprnpv.read(str(path)), negative=0, offset=offset, rate=rate), row, sched)


@pytest.mark.parametrize("solver", ["auto", "dense", "sparse"])
def test_every_solver_form_as_the_program(tmp_path, solver):
    """Networks on both sides of the automatic choice's size, in each form."""
    files = []
    for k, n in enumerate((60, 150, 320)):
        files.append(tmp_path / ("net%d.gpr" % k))
        layered_network(n, 10 + k).write(str(files[-1]))
    files += SCH_SAMPLES[:2]
    results, sched = run_program(tmp_path / "run", files, "--solver", solver, "--negative", 35, "--offset", 8,
                                 "--rate", 0.01)
    assert (results.status == "optimal").sum() >= 3
    forms = []
    for path, (_, row) in zip(files, results.iterrows()):
        result = gprnpv.solve(gprnpv.read(str(path)), solver=solver, negative=35, offset=8, rate=0.01)
        assert_same(result, row, sched)
        forms.append(result.sparse)
    if solver != "auto":
        assert set(forms) == {solver == "sparse"}
    else:
        assert forms[:3] == [False, True, True]


def slow_chain(n):
    """A chain whose search takes thousands of passes (seconds at 800 activities)."""
    durations = [0 if i in (1, n) else 1 + (i * 7) % 5 for i in range(1, n + 1)]
    relations = [(0, n - 2, 1, 3, 0), (1, n - 1, 1, 3, 0)] + [(i - 1, i - 2, 1, 3, 0) for i in range(3, n)]
    return gprnpv.Instance(durations, relations)


def test_a_time_limit_as_the_program(tmp_path):
    """The limit stops the slow chain, as in the program, and leaves nothing
    behind: the next solve is that of a solve on its own."""
    chain = slow_chain(800)
    chain.write(str(tmp_path / "chain.gpr"))
    results, sched = run_program(tmp_path / "run", [tmp_path / "chain.gpr", SAMPLES[0]], "--time-limit", 0.25,
                                 "--negative", 20, "--offset", 3, "--rate", 0.01)
    assert list(results.status) == ["time_limit", "optimal"]
    stopped = gprnpv.solve(chain, negative=20, offset=3, rate=0.01, time_limit=0.25)
    assert stopped.cpu_seconds is None and stopped.npv is None
    assert_same(stopped, results.iloc[0], sched)
    after = gprnpv.solve(gprnpv.read(SAMPLES[0]), negative=20, offset=3, rate=0.01, time_limit=1000)
    assert_same(after, results.iloc[1], sched)


def test_a_time_limit_counts_the_solving_threads_clock():
    """Each solve's limit runs on the clock of the thread that calls it, also
    when that is another thread than the last solve's: the slow chain stops
    after about 0.25 s of that thread's CPU time, not after its whole search."""
    chain = slow_chain(800)
    used = []

    def limited():
        before = time.thread_time()
        result = gprnpv.solve(chain, negative=20, offset=3, rate=0.01, time_limit=0.25)
        used.append((result.status, time.thread_time() - before))

    limited()
    for _ in range(3):
        t = threading.Thread(target=limited)
        t.start()
        t.join()
    assert [status for status, _ in used] == ["time_limit"] * 4
    # The limit itself and the pass that notices it; the whole search takes
    # seconds on this chain.
    assert all(seconds < 1.0 for _, seconds in used), used
