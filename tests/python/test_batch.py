"""Batches into data frames: the results and schedules tables with their
types, the same for one job or several, row by row the module's own solves."""

import os
import struct

import pandas as pd
import pytest

import gprnpv
from gprnpv.batch import RESULT_TYPES, SCHEDULE_TYPES
from conftest import SAMPLES, SOURCE, run_program

INSTANCES = os.path.join(SOURCE, "examples", "instances")


def without_times(frame):
    return frame.drop(columns="cpu_seconds")


@pytest.fixture(scope="module")
def numbered():
    """The sample folder by number, 1..33 (17 and 33 are not there), in one
    job and in three."""
    kwargs = dict(first=1, last=33, negative=50, offset=5, rate=0.01)
    one = gprnpv.run(INSTANCES, "D%d.gpr", jobs=1, with_schedules=True, **kwargs)
    three = gprnpv.run(INSTANCES, "D%d.gpr", jobs=3, with_schedules=True, **kwargs)
    return one, three


def test_batch_frames_equal_for_any_number_of_jobs(numbered):
    (results1, sched1), (results3, sched3) = numbered
    assert list(results1.columns) == list(RESULT_TYPES)
    assert list(sched1.columns) == list(SCHEDULE_TYPES)
    pd.testing.assert_frame_equal(without_times(results1), without_times(results3), check_exact=True)
    pd.testing.assert_frame_equal(sched1, sched3, check_exact=True)
    assert list(results1.problem) == list(range(1, 34))
    assert set(results1.status[results1.problem.isin([17, 33])]) == {"not_found"}


def test_batch_rows_are_the_modules_solves(numbered):
    (results, sched), _ = numbered
    for _, row in results.iterrows():
        if row["status"] == "not_found":
            assert pd.isna(row["activities"]) and pd.isna(row["npv"]) and pd.isna(row["cpu_seconds"])
            continue
        result = gprnpv.solve(gprnpv.read(row["file"]), negative=50, offset=5, rate=0.01)
        assert (result.status, result.activities, result.relations, result.critical_path, result.deadline) == (
            row["status"], row["activities"], row["relations"], row["critical_path"], row["deadline"])
        assert (row["negative_pct"], row["deadline_offset"], row["rate"]) == (50, 5, 0.01)
        if result.status == "optimal":
            assert struct.pack("<d", result.npv) == struct.pack("<d", row["npv"])
            assert result.passes == row["passes"]
            mine = result.schedule
            mine.insert(0, "problem", row["problem"])
            theirs = sched[sched.problem == row["problem"]].reset_index(drop=True)
            pd.testing.assert_frame_equal(mine, theirs, check_exact=True)
        else:
            assert pd.isna(row["npv"]) and pd.isna(row["passes"])


def test_a_glob_takes_the_files_in_natural_order():
    results = gprnpv.run(INSTANCES, "D1*.gpr", negative=30, offset=0, rate=0.05)
    names = [os.path.basename(f) for f in results.file]
    assert names == ["D1.gpr"] + ["D1%d.gpr" % k for k in range(0, 10) if k != 7]
    assert list(results.problem) == list(range(1, len(names) + 1))
    sched = gprnpv.schedules([os.path.join(INSTANCES, "D1.gpr")], negative=30, offset=0, rate=0.05)
    assert list(sched.activity) == list(range(39))


def test_read_results_keeps_empty_fields_and_names(tmp_path, monkeypatch):
    """Every status a row can have, read with its columns' types: a file named
    NA stays a name, empty fields are <NA>."""
    monkeypatch.chdir(tmp_path)
    (tmp_path / "NA").write_text(open(SAMPLES[0]).read())
    (tmp_path / "bad, \"quoted\".gpr").write_text("3 0\n0 1 9 1 3 0\n")
    big = gprnpv.Instance([0] * 45, [(i, i + 1, 1, 3, 0) for i in range(44)])
    big.write(str(tmp_path / "big.gpr"))
    files = ["NA", "bad, \"quoted\".gpr", "missing.gpr", "big.gpr"]
    results, _ = run_program(tmp_path / "run", files, "--negative", 10, "--offset", 1, "--rate", 0.01,
                             "--max-activities", 40)
    assert dict(results.dtypes.astype(str)) == RESULT_TYPES
    assert list(results.file) == files
    assert list(results.status) == ["optimal", "invalid_data", "not_found", "too_many_activities"]
    assert list(results.reason) == ["", "record 1: successor 9 outside 1..3", "", ""]
    assert results.activities.isna().tolist() == [False, True, True, False]
    assert results.activities[3] == 45
    assert results.npv.isna().tolist() == [False, True, True, True]
    frame = gprnpv.run(files, negative=10, offset=1, rate=0.01, max_activities=40, out="kept")
    pd.testing.assert_frame_equal(without_times(frame), without_times(results), check_exact=True)
    # A relative folder to keep the run in, taken from the working folder.
    assert sorted(os.listdir(tmp_path / "kept")) == ["info.out", "output.txt", "results.csv", "schedules.csv"]


@pytest.mark.parametrize("kwargs, error, message", [
    ({"negative": 150}, ValueError, "--negative: not a whole number from 0 to 100: 150"),
    ({"negative": 10, "jobs": -1}, ValueError, "--jobs: not a whole number from 0 to 1024: -1"),
    ({"negative": 10, "tolerance": -1}, ValueError, "--tolerance: not a finite number above 0: -1.0"),
    ({"negative": 10, "seed": 2**32}, ValueError, "--seed: "),
    ({"negative": 10, "pattern": "D%d.gpr"}, TypeError, "first and last"),
])
def test_refused_batches(kwargs, error, message):
    pattern = kwargs.pop("pattern", None)
    target = INSTANCES if pattern else [SAMPLES[0]]
    with pytest.raises(error) as raised:
        gprnpv.run(target, pattern, offset=0, rate=0.01, **kwargs)
    assert message in str(raised.value)
