"""Shared fixtures of the module's tests: the sample files and a run of the
program itself, whose tables the module's results are compared with."""

import glob
import os
import random
import subprocess

import pytest

import gprnpv
from gprnpv.batch import program_path

SOURCE = os.environ.get("GPR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLES = sorted(glob.glob(os.path.join(SOURCE, "examples", "instances", "*.gpr")))
SCH_SAMPLES = sorted(glob.glob(os.path.join(SOURCE, "examples", "sch", "*.sch")))
# The settings of the shipped expected runs: negative percentage, offset, rate.
SETTINGS = [(30, 0, 0.05), (50, 5, 0.01), (80, 20, 0.002)]


def run_program(folder, files, *options):
    """Runs the program on the files with --csv and --schedules into folder;
    returns (results, schedules) as read_results and read_schedules read them."""
    os.makedirs(folder, exist_ok=True)
    results = os.path.join(str(folder), "results.csv")
    schedules = os.path.join(str(folder), "schedules.csv")
    command = [program_path(), "--quiet", "--out", str(folder), "--csv", results, "--schedules", schedules]
    command += [str(o) for o in options] + ["--"] + [str(f) for f in files]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
    assert done.returncode in (0, 3), done.stderr.decode()
    return gprnpv.read_results(results), gprnpv.read_schedules(schedules)


def layered_network(n, seed):
    """A network of n activities with minimal and maximal lags of every kind,
    large enough that solves from other threads overlap with it."""
    rng = random.Random(seed)
    durations = [0] + [rng.randint(1, 9) for _ in range(n - 2)] + [0]
    relations = [(0, i, 1, 1, 0) for i in range(1, n - 1)] + [(i, n - 1, 1, 3, 0) for i in range(1, n - 1)]
    for i in range(1, n - 2):
        for _ in range(2):
            j = rng.randint(i + 1, min(n - 2, i + 12))
            relations.append((i, j, 1, rng.randint(1, 4), rng.randint(-2, 6)))
        if rng.random() < 0.2:
            j = rng.randint(i + 1, min(n - 2, i + 6))
            relations.append((i, j, 2, 1, rng.randint(30, 60)))
    return gprnpv.Instance(durations, relations)


@pytest.fixture(scope="session")
def source():
    return SOURCE
