#!/usr/bin/env python3
"""Runs a command and writes "user sys peak" of it to a file: its CPU seconds
to the microsecond and its peak memory in KB, from the system's accounting of
the child (wait4), which /usr/bin/time gives only to the hundredth.

    bench/cputime.py OUTFILE COMMAND [ARGUMENT...]

Exits with the command's exit status."""
import os
import subprocess
import sys

child = subprocess.Popen(sys.argv[2:])
_, status, usage = os.wait4(child.pid, 0)
with open(sys.argv[1], "w") as out:
    out.write("%.6f %.6f %d\n" % (usage.ru_utime, usage.ru_stime, usage.ru_maxrss))
sys.exit(os.waitstatus_to_exitcode(status))
