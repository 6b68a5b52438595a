#!/usr/bin/env python3
"""Scoring given orders, one pelingar-map process per chromosome (each reads
the whole table and writes all its files), as a geneticist scores the
published map of a genome chromosome by chromosome. Prints the CPU time
(user + system, from the kernel's accounting of the finished processes) of
all the processes together: the least of --rounds rounds, and the median.

  bench/score_orders.py PELINGAR_MAP TABLE.csv ORDER_DIR CHR... -- [options...]

ORDER_DIR holds order_<chr>.txt for each chromosome; the options after --
go to every process (e.g. --cross bc --genotypes BB,BA,AA,D,C).
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def main():
    args = sys.argv[1:]
    rounds = 5
    if args[:1] == ["--rounds"]:
        rounds, args = int(args[1]), args[2:]
    if len(args) < 4 or "--" not in args:
        sys.exit(__doc__)
    cut = args.index("--")
    exe, table, orders, chrs, options = args[0], args[1], args[2], args[3:cut], args[cut + 1:]
    times = []
    with tempfile.TemporaryDirectory() as out:
        for r in range(rounds):
            before = children_cpu()
            for c in chrs:
                cmd = [exe] + options + ["--chr", c, "--order", os.path.join(orders, "order_%s.txt" % c),
                                         "--threads", "1", "-o", os.path.join(out, "%d.%s" % (r, c)), table]
                done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if done.returncode != 0 and r == 0:
                    print("chromosome %s: refused (status %d)" % (c, done.returncode), file=sys.stderr)
            times.append(children_cpu() - before)
    print("CPU time of the %d processes: least %.3f s, median %.3f s (%d rounds)" %
          (len(chrs), min(times), statistics.median(times), rounds))


main()
