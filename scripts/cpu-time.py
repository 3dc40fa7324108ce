#!/usr/bin/env python3
"""Runs a command and prints its CPU time and peak memory, for the benchmarks.

Usage: cpu-time.py [--repeat N] COMMAND [ARG...]

Prints one line: the CPU seconds (user + system) of the command's process
and its children, read from the kernel's resource usage with microsecond
resolution (GNU time rounds to hundredths), divided by N when the command
is run N times in a row; then the largest peak resident memory of the runs
in MiB; then the exit status of the last run. The command's own output is
dropped.
"""
import os
import subprocess
import sys


def main():
    args = sys.argv[1:]
    repeat = 1
    if args[:1] == ["--repeat"]:
        repeat = int(args[1])
        args = args[2:]
    if not args or repeat < 1:
        sys.exit(__doc__)
    cpu = 0.0
    peak = 0
    code = 0
    for _ in range(repeat):
        child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        cpu += usage.ru_utime + usage.ru_stime
        peak = max(peak, usage.ru_maxrss)
        code = os.waitstatus_to_exitcode(status)
    print("%.6f %d %d" % (cpu / repeat, peak // 1024, code))


if __name__ == "__main__":
    main()
