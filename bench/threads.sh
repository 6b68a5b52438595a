#!/usr/bin/env bash
# Wall time of one run on 1, 2, 4, 8 and all hardware threads: an 80-locus
# chromosome simulated with the project's simulator, 60 attempts. Prints the
# time per thread count and the parallel efficiency time(1) / (n * time(n)),
# and checks that every run's console and results file are those of /j1.
#
#   bench/threads.sh [build-dir] [attempts]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
attempts=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/examples/pelingar_simulate" -n 80 -i 200 -l 400 -m 0.03 -s 11 -c 3 -o chr80.txt
printf 'ALL\n\n\nchr80.txt\nout.txt\n%d\n10\n0\n1\n' "$attempts" > answers

all=$(nproc)
t1=""
printf '%8s %10s %10s\n' threads seconds efficiency
for n in 1 2 4 8 "$all"; do
  start=$(date +%s.%N)
  "$build/pelingar" "/j$n" answers > "console.$n"
  end=$(date +%s.%N)
  mv out.txt "results.$n"
  t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  [ -z "$t1" ] && t1=$t
  awk -v n="$n" -v t="$t" -v t1="$t1" 'BEGIN { printf "%8d %10.2f %10.3f\n", n, t, t1 / (n * t) }'
  cmp -s console.1 "console.$n" && cmp -s results.1 "results.$n" || { echo "output differs on $n threads"; exit 1; }
done
