"""gprcheck's checks on one result: none for the solver's own results, and
the violation of a result that was changed."""

import numpy as np

import gprnpv
from conftest import SAMPLES, SCH_SAMPLES


def solved(inst):
    return gprnpv.solve(inst, negative=50, offset=5, rate=0.01)


def test_the_solvers_results_hold():
    for inst in [gprnpv.read(p) for p in SAMPLES[:5] + SCH_SAMPLES[:2]] + [
            gprnpv.Instance([0, 3, 2, 0], [(0, 1, 1, 3, 0), (1, 2, 1, 3, 0), (2, 3, 1, 3, 0), (2, 1, 2, 1, 4)])]:
        result = solved(inst)
        assert result.status in ("optimal", "infeasible")
        assert gprnpv.check(inst, result) == [], inst.name


def test_changed_results_are_violations():
    inst = gprnpv.read(SAMPLES[0])
    result = solved(inst)
    assert result.status == "optimal"

    late = solved(inst)
    late.starts = late.starts.copy()
    late.starts[-1] = late.deadline + 1  # the end dummy after the deadline
    found = gprnpv.check(inst, late)
    assert any("deadline" in v for v in found), found

    off = solved(inst)
    off.npv = off.npv + 1.0
    found = gprnpv.check(inst, off)
    assert any("NPV" in v or "npv" in v for v in found), found

    early = solved(inst)
    early.starts = np.zeros_like(early.starts)  # every relation with a positive lag broken
    assert len(gprnpv.check(inst, early)) > 1
