"""Invalid data raise ValueError with the reason the program writes for the
same file; settings are refused with the words of the command line."""

import numpy as np
import pytest

import gprnpv
from conftest import SAMPLES, run_program


def gpr_text(durations, relations):
    """The program's layout, formed here: header "n 0", then per activity its
    duration, successor count and (successor, type, kind, lag) groups."""
    groups = [[] for _ in durations]
    for i, j, type_, kind, lag in relations:
        groups[i].append("%d %d %d %d" % (j + 1, type_, kind, lag))
    lines = ["%d 0" % len(durations)] + [" ".join([str(d), str(len(g))] + g) for d, g in zip(durations, groups)]
    return "\n".join(lines) + "\n"


# Data the reader refuses: durations, relations, and the reason the program
# gives for their file.
DATA_CASES = {
    "one activity": ([0], [], "activity count 1 below 2"),
    "no activity": ([], [], "activity count 0 below 2"),
    "duration too long": ([0, 100001, 0], [(0, 1, 1, 3, 0)], "record 2: duration 100001 outside -100000..100000"),
    "negative duration too long": ([0, -100001, 0], [], "record 2: duration -100001 outside -100000..100000"),
    "lag too long": ([0, 1, 0], [(0, 1, 1, 1, 200000)], "record 1: lag 200000 outside -100000..100000"),
    "successor beyond the end": ([0, 1, 0], [(1, 3, 1, 3, 0)], "record 2: successor 4 outside 1..3"),
    "successor before the start": ([0, 1, 0], [(1, -1, 1, 3, 0)], "record 2: successor 0 outside 1..3"),
    "duration beyond 32 bits": ([0, 2**31, 0], [], "record 2: number outside the 32-bit range"),
    "lag beyond 32 bits": ([0, 1, 0], [(0, 1, 2, 1, -2**31 - 1)], "record 1: number outside the 32-bit range"),
}


@pytest.fixture(scope="module")
def program_reasons(tmp_path_factory):
    """The reasons of the program's results table for each case's file."""
    folder = tmp_path_factory.mktemp("invalid")
    files = []
    for k, (durations, relations, _) in enumerate(DATA_CASES.values()):
        path = folder / ("case%d.gpr" % k)
        path.write_text(gpr_text(durations, relations))
        files.append(path)
    results, _ = run_program(folder / "run", files, "--negative", 0, "--offset", 0, "--rate", 0.01)
    return dict(zip(DATA_CASES, results.reason)), dict(zip(DATA_CASES, files))


@pytest.mark.parametrize("case", DATA_CASES)
def test_invalid_data_raise_the_programs_reason(case, program_reasons):
    durations, relations, reason = DATA_CASES[case]
    reasons, files = program_reasons
    assert reasons[case] == reason
    with pytest.raises(ValueError) as made:
        gprnpv.Instance(durations, relations)
    assert str(made.value) == reason
    with pytest.raises(ValueError) as read:
        gprnpv.read(str(files[case]))
    assert str(read.value) == reason


# Files of either layout the reader refuses, and the reason the program gives.
FILE_CASES = {
    "cut short.gpr": ("3 0\n0 1 2 1 3 0\n4 1", "end of file in record 2"),
    "not a number.gpr": ("3 0\n0 1 2 1 x 0\n4 0\n0 0\n", "record 1: not a number: \"x\""),
    "header cut.gpr": ("3", "end of file in the header"),
    "successor count.gpr": ("3 0\n0 -1\n", "record 1: successor count -1 outside 0..1000"),
    "variant.sch": ("1 0 0 1\n", "line 1: unsupported .sch variant: header field 4 is 1, not 0"),
    "node order.sch": ("1 0 0 0\n0 1 1 1 [0]\n2 1 0\n", "line 3: node 2 out of order, expected 1"),
    "bracket.sch": ("1 0 0 0\n0 1 1 1 0]\n", "line 2: missing \"[\" before lag 1 of node 0"),
    "mode.sch": ("1 0 0 0\n0 2 1 1 [0]\n", "line 2: mode 2 of node 0, only mode 1 is read"),
}


def test_invalid_files_raise_the_programs_reason(tmp_path):
    files = []
    for name, (text, _) in FILE_CASES.items():
        (tmp_path / name).write_text(text)
        files.append(tmp_path / name)
    directory = tmp_path / "a folder.gpr"
    directory.mkdir()
    results, _ = run_program(tmp_path / "run", files + [directory], "--negative", 0, "--offset", 0, "--rate", 0.01)
    expected = [reason for _, reason in FILE_CASES.values()] + [None]
    for path, want, (_, row) in zip(files + [directory], expected, results.iterrows()):
        assert row["status"] == "invalid_data", path
        if want is not None:
            assert row["reason"] == want
        with pytest.raises(ValueError) as raised:
            gprnpv.read(str(path))
        assert str(raised.value) == row["reason"]
    with pytest.raises(FileNotFoundError):
        gprnpv.read(str(tmp_path / "missing.gpr"))


def test_capacity_sets_the_time_bound():
    # 2000 activities allow lags of at most (2^29 - 1) / (3 * 1999) = 89523.
    with pytest.raises(ValueError, match=r"^record 1: lag 90000 outside -89523\.\.89523$"):
        gprnpv.Instance([0, 1, 0], [(0, 1, 1, 1, 90000)], max_activities=2000)
    assert gprnpv.Instance([0, 1, 0], [(0, 1, 1, 1, 90000)]).activities == 3
    with pytest.raises(ValueError, match="too many activities: 4 above the capacity 3"):
        gprnpv.Instance([0, 1, 1, 0], [], max_activities=3)


@pytest.mark.parametrize("durations, relations, message", [
    ([0, 2.5, 0], [], "durations: not a whole number: 2.5"),
    ([0, "3", 0], [], "durations: not a whole number: '3'"),
    ([[0, 1], [1, 0]], [], "durations: one number per activity"),
    ([0, 1, 0], [(0, 1, 1, 3)], r"relations: rows of five numbers \(from, to, type, kind, lag\)"),
    ([0, 1, 0], [(0, 1, 1, 3, 0), (1, 2)], r"relations: rows of five numbers"),
    ([0, 1, 0], [(3, 1, 1, 3, 0)], "relation 0: activity 3 outside 0..2"),
    ([0, 1, 0], np.array([[0, 1, 1, 3, 0], [-1, 1, 1, 3, 0]]), "relation 1: activity -1 outside 0..2"),
])
def test_data_that_no_file_can_hold(durations, relations, message):
    with pytest.raises(ValueError, match=message):
        gprnpv.Instance(durations, relations)


@pytest.mark.parametrize("settings, error, message", [
    ({"negative": 101, "offset": 0, "rate": 0.01}, ValueError, "negative: not a whole number from 0 to 100: 101"),
    ({"negative": 10, "offset": 2**31, "rate": 0.01}, ValueError,
     "offset: whole number outside the 32-bit range: 2147483648"),
    ({"negative": 10, "offset": 0, "rate": -0.5}, ValueError, "rate: not a finite number of at least 0: -0.5"),
    ({"negative": 10, "offset": 0, "rate": float("nan")}, ValueError, "rate: not a finite number of at least 0: nan"),
    ({"negative": 10, "offset": 0, "rate": 0.01, "time_limit": 0}, ValueError,
     "time_limit: not a number of seconds above 0: 0"),
    ({"offset": 0, "rate": 0.01}, TypeError, "needs negative"),
    ({"negative": 10, "offset": 0, "rate": 0.01, "solver": "fast"}, ValueError, "solver: not dense, sparse or auto: fast"),
    ({"negative": 10, "offset": 0, "rate": 0.01, "threads": 257}, ValueError,
     "threads: not a whole number from 0 to 256: 257"),
    ({"negative": 10, "offset": 0, "rate": 0.01, "seed": 2**32}, ValueError, "seed: "),
    ({"negative": 10, "offset": 0, "rate": 0.01, "seed": 1, "cashflows": [0, 5, 0]}, TypeError, "not both"),
    ({"negative": 10, "offset": 0, "rate": 0.01, "tolerance": 0}, ValueError,
     "tolerance: not a finite number above 0: 0"),
    ({"negative": 10, "offset": 1.5, "rate": 0.01}, TypeError, ""),
    ({"negative": 10, "offset": 0, "rate": 0.01, "cashflows": [0, 5]}, ValueError,
     "cashflows: 2 cash flows, the instance has 3 activities"),
    ({"negative": 10, "offset": 0, "rate": 0.01, "cashflows": [0, 5, 1]}, ValueError,
     "cashflows: dummy activity 2 has the cash flow 1"),
    ({"negative": 10, "offset": 0, "rate": 0.01, "cashflows": [0, 2**31, 0]}, ValueError,
     "cashflows: cash flow 2147483648 of activity 1 outside the 32-bit range"),
])
def test_refused_settings(settings, error, message):
    inst = gprnpv.Instance([0, 1, 0], [(0, 1, 1, 3, 0), (1, 2, 1, 3, 0)])
    with pytest.raises(error) as raised:
        gprnpv.solve(inst, **settings)
    assert message in str(raised.value)


def test_dense_forms_end_at_their_capacity():
    # Above 2500 activities only the sparse forms hold an instance: the dense
    # form is refused for such a capacity, and a chain of 2600 activities is
    # solved by the sparse forms, every start as early as its predecessor's
    # finish allows (positive cash flows only).
    n = 2600
    chain = gprnpv.Instance([0] + [1] * (n - 2) + [0], [(i, i + 1, 1, 3, 0) for i in range(n - 1)],
                            max_activities=n)
    with pytest.raises(ValueError, match="the dense forms hold at most 2500 activities"):
        gprnpv.solve(chain, solver="dense", negative=0, offset=0, rate=0.01)
    for solver in ("auto", "sparse"):
        result = gprnpv.solve(chain, solver=solver, negative=0, offset=0, rate=0.01)
        assert result.status == "optimal" and result.sparse
        assert list(result.starts) == [0] + list(range(n - 1))
