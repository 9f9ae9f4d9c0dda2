"""Max-NPV project scheduling with generalized precedence relations.

The solver of the gprnpv program for Python: instances read from files or
made from Python data, solved one at a time in this process with the
program's own routines (the same results, bit for bit), batches solved by the
program into pandas data frames, and the independent checks of gprcheck.

    import gprnpv
    inst = gprnpv.Instance([0, 3, 2, 0], [(0, 1, 1, 3, 0), (1, 2, 1, 3, 0), (2, 3, 1, 3, 0)])
    res = gprnpv.solve(inst, negative=30, offset=5, rate=0.01)
    print(res.status, res.npv, res.starts)

The core keeps one set of tables per process: one solve runs at a time, and
a call from another thread meanwhile waits for it to end.
"""

from .instance import Instance, Result, read, solve
from .batch import run, schedules, read_results, read_schedules
from .checking import check

__all__ = ["Instance", "Result", "read", "solve", "run", "schedules", "read_results", "read_schedules", "check"]
