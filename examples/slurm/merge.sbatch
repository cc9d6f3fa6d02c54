#!/bin/bash
# Merges the shards sweep.sbatch or curve.sbatch wrote into RUN_DIR into RUN_DIR/all: the
# files one machine playing the whole sweep (or curve) would have written. Submit it to run once the array has succeeded:
#
#   sbatch --dependency=afterok:$JOB examples/slurm/merge.sbatch RUN_DIR [--replays N]
#
# A shard that failed or was cancelled cancels this job (it would otherwise wait forever); run
# it directly to see which shards are missing.
#SBATCH --job-name=zelkor-merge
#SBATCH --kill-on-invalid-dep=yes
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --output=zelkor-merge-%j.out
set -euo pipefail
ZELKOR_LAB=${ZELKOR_LAB:-zelkor-lab}

RUN_DIR=${1:?usage: sbatch merge.sbatch RUN_DIR [zelkor-lab merge options]}
shift
shopt -s nullglob
shards=("$RUN_DIR"/shard*)
[ ${#shards[@]} -gt 0 ] || { echo "no shards in '$RUN_DIR'" >&2; exit 2; }
exec "$ZELKOR_LAB" merge "${shards[@]}" --out "$RUN_DIR/all" "$@"
