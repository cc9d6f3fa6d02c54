#!/bin/bash
# A zelkor-lab sweep as a Slurm job array: task K plays shard K of SWEEP_SHARDS into
# SWEEP_DIR/shardK. Submit it from the folder the documents' paths are relative to, then the
# merge to run once every task has succeeded (docs/lab.md, "A sweep as a job array"):
#
#   JOB=$(sbatch --parsable examples/slurm/sweep.sbatch)
#   sbatch --dependency=afterok:$JOB examples/slurm/merge.sbatch runs/s42
#
#SBATCH --job-name=zelkor-sweep
#SBATCH --array=0-31
#SBATCH --cpus-per-task=8
#SBATCH --mem=512M
#SBATCH --output=zelkor-sweep-%A_%a.out
set -euo pipefail

# The sweep. Edit them here, or set any of them in the environment sbatch passes on
# (sbatch --export=ALL,SWEEP_BOUTS=100 ...). Empty means the lab's default.
SWEEP_POLICY=${SWEEP_POLICY:-skilled}
SWEEP_STAGE=${SWEEP_STAGE:-arcade}       # arcade, or a campaign stage 0..6
SWEEP_BOUTS=${SWEEP_BOUTS:-2000}         # per pair (arcade), series per fighter (campaign)
SWEEP_SEED=${SWEEP_SEED:-42}
SWEEP_FIGHTERS=${SWEEP_FIGHTERS:-}       # for instance 10,11; empty: every choosable fighter
SWEEP_OPPONENTS=${SWEEP_OPPONENTS:-}     # arcade only; empty: the whole roster
SWEEP_TIMINGS=${SWEEP_TIMINGS:-}         # a timing document
SWEEP_STATS=${SWEEP_STATS:-}             # a statistics response
SWEEP_SHARDS=${SWEEP_SHARDS:-32}         # the tasks of --array above: 0 to SWEEP_SHARDS - 1
SWEEP_DIR=${SWEEP_DIR:-runs/s$SWEEP_SEED}
ZELKOR_LAB=${ZELKOR_LAB:-zelkor-lab}

# The shard number is the task's, and it must be one of the run's: an array of 1-32 or a
# larger one would otherwise play a different split, which merge would refuse only at the end.
K=${SLURM_ARRAY_TASK_ID:?submit this script as a job array (sbatch --array=0-$((SWEEP_SHARDS - 1)))}
if [ "$K" -ge "$SWEEP_SHARDS" ]; then
    echo "task $K is not a shard of this run: SWEEP_SHARDS=$SWEEP_SHARDS takes --array=0-$((SWEEP_SHARDS - 1))" >&2
    exit 2
fi

args=(sweep --policy "$SWEEP_POLICY" --stage "$SWEEP_STAGE" --bouts "$SWEEP_BOUTS" --seed "$SWEEP_SEED"
      --threads "${SLURM_CPUS_PER_TASK:-1}" --shard "$K/$SWEEP_SHARDS" --out "$SWEEP_DIR/shard$K"
      --replays 0)  # the merge writes the whole run's replay pages
[ -z "$SWEEP_FIGHTERS" ] || args+=(--fighters "$SWEEP_FIGHTERS")
[ -z "$SWEEP_OPPONENTS" ] || args+=(--opponents "$SWEEP_OPPONENTS")
[ -z "$SWEEP_TIMINGS" ] || args+=(--timings "$SWEEP_TIMINGS")
[ -z "$SWEEP_STATS" ] || args+=(--stats "$SWEEP_STATS")

# run.txt is written last: a folder without one is a shard that did not finish, and merge
# refuses it. A task run again starts from there, whatever an earlier try left.
rm -f "$SWEEP_DIR/shard$K/run.txt"
exec "$ZELKOR_LAB" "${args[@]}"
