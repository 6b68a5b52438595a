#!/bin/bash
# One pelingar run split into shards run by GNU parallel, then merged into
# the results file and console log the run on one machine would have
# written. Run it in the directory holding the answers file, the data file
# and pelingar.cfg (if any):
#
#   examples/cluster/gnu_parallel.sh ANSWERS DATA [SHARDS [SWITCH...]]
#   examples/cluster/gnu_parallel.sh chr7.answers chr7.txt 8 /r /p
#
# The switches after the number of shards are passed to every shard (not
# /s, which this script sets); shards run with /r or /p make the merge write
# the report and polish the best orders. The programs are taken from the
# build folder PELINGAR_BUILD when it is set (PELINGAR_BUILD=build), from
# PATH otherwise.
#
# On the local cores by default; with SSHLOGINFILE=<file> (one host per
# line, as GNU parallel's --sshloginfile takes it) the shards run on those
# hosts, which need pelingar on their PATH (or at the same PELINGAR_BUILD
# path): the files are sent to each host and the shard file comes back.
set -euo pipefail

ANSWERS=${1:?answers file}
DATA=${2:?data file}
SHARDS=${3:-$(nproc)}
shift $(( $# < 3 ? $# : 3 ))
SWITCHES=("$@")
for s in "${SWITCHES[@]}"; do
    case $s in
        /s*|/S*) echo "gnu_parallel.sh sets /s itself: $s" >&2; exit 1 ;;
    esac
done

if [ -n "${PELINGAR_BUILD:-}" ]; then
    build=$(cd "$PELINGAR_BUILD" && pwd)
    PELINGAR=$build/pelingar
    PELINGAR_MERGE=$build/pelingar-merge
else
    PELINGAR=pelingar
    PELINGAR_MERGE=pelingar-merge
fi
for p in "$PELINGAR" "$PELINGAR_MERGE"; do
    command -v "$p" > /dev/null || { echo "gnu_parallel.sh: $p not found (set PELINGAR_BUILD or PATH)" >&2; exit 1; }
done
# The program and the switches as one word list for the shards' shell; a
# /j among the switches comes later and wins over the script's.
run_shard=$(printf '%q ' "$PELINGAR" /j1 "${SWITCHES[@]}")
run_remote=$(printf '%q ' "$PELINGAR" "${SWITCHES[@]}")

CFG=()
[ -f pelingar.cfg ] && CFG=(--transferfile pelingar.cfg)

if [ -z "${SSHLOGINFILE:-}" ]; then
    # Local cores: each shard in a directory of its own, one thread each
    # unless the switches say otherwise.
    seq 1 "$SHARDS" | parallel --will-cite --halt now,fail=1 \
        "mkdir -p shard-{} && cp $ANSWERS $DATA shard-{}/ && { [ ! -f pelingar.cfg ] || cp pelingar.cfg shard-{}/; } &&
         cd shard-{} && $run_shard /s{}of$SHARDS ./$ANSWERS > console.log"
    shards=(shard-*/*.shard*of"$SHARDS")
else
    # Remote hosts: every job works in a scratch directory of its own there.
    seq 1 "$SHARDS" | parallel --will-cite --halt now,fail=1 --sshloginfile "$SSHLOGINFILE" \
        --workdir ... --transferfile "$ANSWERS" --transferfile "$DATA" "${CFG[@]}" \
        --return "shard-{}.tar" --cleanup \
        "$run_remote /s{}of$SHARDS ./$ANSWERS > console.log && tar cf shard-{}.tar *.shard{}of$SHARDS"
    for t in shard-*.tar; do tar xf "$t" && rm "$t"; done
    shards=(*.shard*of"$SHARDS")
fi

# The merge: results file (answer 5's name) and the whole run's console log;
# with /r the report, with /p the polish, in this directory.
"$PELINGAR_MERGE" --console run.log "${shards[@]}"
