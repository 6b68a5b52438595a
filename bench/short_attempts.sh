#!/usr/bin/env bash
# Wall, user and system time of a run of 32,767 attempts that are each one
# energy evaluation (both selected loci fixed, on tests/golden/tenloci.txt),
# on one thread and on all hardware threads: what the worker pool costs when
# the attempts themselves cost nearly nothing. Checks that both runs write
# the same console and results file.
#
#   bench/short_attempts.sh [build-dir]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$src/tests/golden/tenloci.txt" .
printf '0 2\n0 0 2 10\n\ntenloci.txt\nout.txt\n32767\n1\n0\n1\n' > answers

printf '%8s %8s %8s %8s\n' threads real user sys
for n in 1 "$(nproc)"; do
  TIMEFORMAT="%R %U %S"
  t=$( { time "$build/pelingar" "/j$n" answers > "console.$n"; } 2>&1 )
  mv out.txt "results.$n"
  read -r real user sys <<< "$t"
  printf '%8d %8s %8s %8s\n' "$n" "$real" "$user" "$sys"
done
cmp -s console.1 "console.$(nproc)" && cmp -s results.1 "results.$(nproc)" || { echo "output differs"; exit 1; }
