#!/usr/bin/env python3
"""Runs a command and writes "user sys peak wall" of it to a file: its CPU
seconds to the microsecond and its peak memory in KB, from the system's
accounting of the child (wait4), which /usr/bin/time gives only to the
hundredth, and the seconds from its start to its end (the interpreter's own
start-up, a good part of a short run's, left out).

    bench/cputime.py OUTFILE COMMAND [ARGUMENT...]

Exits with the command's exit status."""
import os
import subprocess
import sys
import time

began = time.monotonic()
child = subprocess.Popen(sys.argv[2:])
_, status, usage = os.wait4(child.pid, 0)
wall = time.monotonic() - began
with open(sys.argv[1], "w") as out:
    out.write("%.6f %.6f %d %.6f\n" % (usage.ru_utime, usage.ru_stime, usage.ru_maxrss, wall))
sys.exit(os.waitstatus_to_exitcode(status))
