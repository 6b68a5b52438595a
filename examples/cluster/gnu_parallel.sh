#!/bin/bash
# One pelingar run split into shards run by GNU parallel, then merged into
# the results file and console log the run on one machine would have
# written. Run it in the directory holding the answers file, the data file
# and pelingar.cfg (if any):
#
#   examples/cluster/gnu_parallel.sh chr7.answers chr7.txt 8
#
# On the local cores by default; with SSHLOGINFILE=<file> (one host per
# line, as GNU parallel's --sshloginfile takes it) the shards run on those
# hosts, which need pelingar on their PATH: the files are sent to each host
# and the shard file comes back.
set -euo pipefail

ANSWERS=${1:?answers file}
DATA=${2:?data file}
SHARDS=${3:-$(nproc)}
CFG=()
[ -f pelingar.cfg ] && CFG=(--transferfile pelingar.cfg)

if [ -z "${SSHLOGINFILE:-}" ]; then
    # Local cores: each shard in a directory of its own, one thread each.
    seq 1 "$SHARDS" | parallel --will-cite --halt now,fail=1 \
        "mkdir -p shard-{} && cp $ANSWERS $DATA shard-{}/ && { [ ! -f pelingar.cfg ] || cp pelingar.cfg shard-{}/; } &&
         cd shard-{} && pelingar /s{}of$SHARDS /j1 ./$ANSWERS > console.log"
    shards=(shard-*/*.shard*of"$SHARDS")
else
    # Remote hosts: every job works in a scratch directory of its own there.
    seq 1 "$SHARDS" | parallel --will-cite --halt now,fail=1 --sshloginfile "$SSHLOGINFILE" \
        --workdir ... --transferfile "$ANSWERS" --transferfile "$DATA" "${CFG[@]}" \
        --return "shard-{}.tar" --cleanup \
        "pelingar /s{}of$SHARDS ./$ANSWERS > console.log && tar cf shard-{}.tar *.shard{}of$SHARDS"
    for t in shard-*.tar; do tar xf "$t" && rm "$t"; done
    shards=(*.shard*of"$SHARDS")
fi

# The merge: results file (answer 5's name) and the whole run's console log.
pelingar-merge --console run.log "${shards[@]}"
