#!/bin/bash
# One task of a gprnpv study's job array: solves this task's shard of the batch
# (gprnpv --shard slurm takes I and N from the array's variables) into its own
# folder STUDY/shard-<task id>. Submitted by submit.sh:
#
#   sbatch --array=1-N shard.sbatch STUDY GPRNPV GPRNPV_OPTIONS...
#
#SBATCH --job-name=gprnpv-shard
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -eu
study=$1
gprnpv=$2
shift 2
: "${SLURM_ARRAY_TASK_ID:?this script runs as a task of a Slurm job array}"
exec "$gprnpv" --shard slurm --out "$study/shard-$SLURM_ARRAY_TASK_ID" "$@"
