#!/bin/bash
# One pelingar run split over a Slurm job array: task i of n runs shard i
# in a working directory of its own; a job that waits for the whole array
# merges the shard files into the results file (and console log) the run
# on one machine would have written.
#
#   sbatch examples/cluster/slurm_array.sh            (from the directory holding
#                                                     the answers file, the data
#                                                     file and pelingar.cfg if any)
#
# Set SHARDS to the number of shards (at most the number of attempts), and
# PELINGAR / PELINGAR_MERGE to the programs if they are not on PATH.
#SBATCH --job-name=pelingar-shard
#SBATCH --array=1-16
#SBATCH --cpus-per-task=4
#SBATCH --output=shard-%a.log
set -euo pipefail

SHARDS=${SHARDS:-16}              # must match --array=1-<SHARDS>
ANSWERS=${ANSWERS:-chr7.answers}
DATA=${DATA:-chr7.txt}
PELINGAR=${PELINGAR:-pelingar}
PELINGAR_MERGE=${PELINGAR_MERGE:-pelingar-merge}

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "submit with sbatch" >&2
    exit 1
fi

i=$SLURM_ARRAY_TASK_ID
dir=shard-$i
mkdir -p "$dir"
cp "$ANSWERS" "$DATA" "$dir"/
[ -f pelingar.cfg ] && cp pelingar.cfg "$dir"/
cd "$dir"
"$PELINGAR" "/s${i}of${SHARDS}" "/j${SLURM_CPUS_PER_TASK:-0}" "./$(basename "$ANSWERS")" > console.log

# The last task to start submits the merge, to run once every task has ended
# well. (It could as well be submitted by hand:
#   sbatch --dependency=afterok:<array job id> --wrap 'pelingar-merge --console run.log shard-*/*.shard*of16')
if [ "$i" -eq "$SHARDS" ]; then
    cd ..
    sbatch --dependency="afterok:${SLURM_ARRAY_JOB_ID}" --job-name=pelingar-merge --output=merge.log \
        --wrap "$PELINGAR_MERGE --console run.log shard-*/*.shard*of${SHARDS}"
fi
