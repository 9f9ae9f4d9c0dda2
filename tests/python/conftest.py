"""Shared fixtures of the module's tests: the sample files and a run of the
program itself, whose tables the module's results are compared with."""

import glob
import os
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


@pytest.fixture(scope="session")
def source():
    return SOURCE
