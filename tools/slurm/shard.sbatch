#!/bin/bash
# One task of a gprnpv study's job array: solves shard I of the study's N
# shards into its own folder STUDY/shard-I, where I is the task's number and
# N, the programs, the working folder and the options come from
# STUDY/study.conf (written by submit.sh). The task's number alone decides the
# part, so any array re-runs exactly its own shards:
#
#   sbatch --array=1-N shard.sbatch STUDY       (as submit.sh does)
#   sbatch --array=2 -o STUDY/logs/shard-%a.out shard.sbatch STUDY
#   sbatch --array=1,5,9 -o STUDY/logs/shard-%a.out shard.sbatch STUDY
#
#SBATCH --job-name=gprnpv-shard
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -eu
study=$(readlink -f "${1:?usage: shard.sbatch STUDY}")
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "shard.sbatch: SLURM_ARRAY_TASK_ID is not set: this script runs as a task of a Slurm job array" >&2
  exit 2
fi
if [ ! -r "$study/study.conf" ]; then
  echo "shard.sbatch: $study/study.conf not found (written by submit.sh)" >&2
  exit 2
fi
# shellcheck source=/dev/null
. "$study/study.conf"
cd "$workdir"
# gprnpv checks SLURM_ARRAY_TASK_ID against the study's shards and names it when it is not one.
exec "$gprnpv" --shard "slurm/$shards" --out "$study/shard-$SLURM_ARRAY_TASK_ID" "${options[@]}"
