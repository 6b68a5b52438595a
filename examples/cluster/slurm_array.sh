#!/bin/bash
# One pelingar run split over a Slurm job array: task i of n runs shard i
# in a working directory of its own; a job that waits for the whole array
# merges the shard files into the results file (and console log) the run
# on one machine would have written.
#
#   sbatch examples/cluster/slurm_array.sh [SWITCH...]   (from the directory holding
#                                                        the answers file, the data
#                                                        file and pelingar.cfg if any)
#   sbatch examples/cluster/slurm_array.sh /r /p
#
# The switches are passed to every shard (not /s, which this script sets);
# shards run with /r or /p make the merge write the report and polish the
# best orders. Set SHARDS to the number of shards (at most the number of
# attempts). The programs are taken from the build folder PELINGAR_BUILD
# when it is set, from PATH otherwise; PELINGAR / PELINGAR_MERGE name them
# one by one.
#SBATCH --job-name=pelingar-shard
#SBATCH --array=1-16
#SBATCH --cpus-per-task=4
#SBATCH --output=shard-%a.log
set -euo pipefail

SHARDS=${SHARDS:-16}              # must match --array=1-<SHARDS>
ANSWERS=${ANSWERS:-chr7.answers}
DATA=${DATA:-chr7.txt}
if [ -n "${PELINGAR_BUILD:-}" ]; then
    build=$(cd "$PELINGAR_BUILD" && pwd)
    PELINGAR=${PELINGAR:-$build/pelingar}
    PELINGAR_MERGE=${PELINGAR_MERGE:-$build/pelingar-merge}
fi
PELINGAR=${PELINGAR:-pelingar}
PELINGAR_MERGE=${PELINGAR_MERGE:-pelingar-merge}
SWITCHES=("$@")
for s in "${SWITCHES[@]}"; do
    case $s in
        /s*|/S*) echo "slurm_array.sh sets /s itself: $s" >&2; exit 1 ;;
    esac
done

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "submit with sbatch" >&2
    exit 1
fi
for p in "$PELINGAR" "$PELINGAR_MERGE"; do
    command -v "$p" > /dev/null || { echo "slurm_array.sh: $p not found (set PELINGAR_BUILD or PATH)" >&2; exit 1; }
done

i=$SLURM_ARRAY_TASK_ID
dir=shard-$i
mkdir -p "$dir"
cp "$ANSWERS" "$DATA" "$dir"/
[ -f pelingar.cfg ] && cp pelingar.cfg "$dir"/
cd "$dir"
"$PELINGAR" "/j${SLURM_CPUS_PER_TASK:-0}" "${SWITCHES[@]}" "/s${i}of${SHARDS}" "./$(basename "$ANSWERS")" > console.log

# The last task to start submits the merge, to run once every task has ended
# well; with /r it writes the report, with /p it polishes, in this directory. (It could as well be submitted by hand:
#   sbatch --dependency=afterok:<array job id> --wrap 'pelingar-merge --console run.log shard-*/*.shard*of16')
if [ "$i" -eq "$SHARDS" ]; then
    cd ..
    sbatch --dependency="afterok:${SLURM_ARRAY_JOB_ID}" --job-name=pelingar-merge --output=merge.log \
        --wrap "$(printf '%q' "$PELINGAR_MERGE") --console run.log shard-*/*.shard*of${SHARDS}"
fi
