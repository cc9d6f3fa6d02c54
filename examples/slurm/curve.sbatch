#!/bin/bash
# A zelkor-lab difficulty curve as a Slurm job array: task K plays shard K of CURVE_SHARDS (its
# block of every stage's sweep, for every policy) into CURVE_DIR/shardK. Submit it from the
# folder the documents' paths are relative to, then merge.sbatch to add the shards up once every
# task has succeeded (docs/lab.md, "The difficulty curve"):
#
#   JOB=$(sbatch --parsable examples/slurm/curve.sbatch)
#   sbatch --dependency=afterok:$JOB examples/slurm/merge.sbatch runs/curve42
#
#SBATCH --job-name=zelkor-curve
#SBATCH --array=0-15
#SBATCH --cpus-per-task=8
#SBATCH --mem=1G
#SBATCH --output=zelkor-curve-%A_%a.out
set -euo pipefail

# The curve. Edit them here, or set any of them in the environment sbatch passes on
# (sbatch --export=ALL,CURVE_BOUTS=100 ...). Empty means the lab's default.
CURVE_POLICIES=${CURVE_POLICIES:-idle,random,skilled}  # comma-separated
CURVE_BOUTS=${CURVE_BOUTS:-1000}         # per pair (arcade), series per fighter (campaign)
CURVE_SEED=${CURVE_SEED:-42}
CURVE_TIMINGS=${CURVE_TIMINGS:-}         # a timing document
CURVE_STATS=${CURVE_STATS:-}             # a statistics response
CURVE_SHARDS=${CURVE_SHARDS:-16}         # the tasks of --array above: 0 to CURVE_SHARDS - 1
CURVE_DIR=${CURVE_DIR:-runs/curve$CURVE_SEED}
ZELKOR_LAB=${ZELKOR_LAB:-zelkor-lab}

# The shard number is the task's, and it must be one of the run's (see sweep.sbatch).
K=${SLURM_ARRAY_TASK_ID:?submit this script as a job array (sbatch --array=0-$((CURVE_SHARDS - 1)))}
if [ "$K" -ge "$CURVE_SHARDS" ]; then
    echo "task $K is not a shard of this run: CURVE_SHARDS=$CURVE_SHARDS takes --array=0-$((CURVE_SHARDS - 1))" >&2
    exit 2
fi

args=(curve --policy "$CURVE_POLICIES" --bouts "$CURVE_BOUTS" --seed "$CURVE_SEED"
      --threads "${SLURM_CPUS_PER_TASK:-1}" --shard "$K/$CURVE_SHARDS" --out "$CURVE_DIR/shard$K")
[ -z "$CURVE_TIMINGS" ] || args+=(--timings "$CURVE_TIMINGS")
[ -z "$CURVE_STATS" ] || args+=(--stats "$CURVE_STATS")

# run.txt is written last: a folder without one is a shard that did not finish, and merge
# refuses it. A task run again starts from there, whatever an earlier try left.
rm -f "$CURVE_DIR/shard$K/run.txt"
exec "$ZELKOR_LAB" "${args[@]}"
