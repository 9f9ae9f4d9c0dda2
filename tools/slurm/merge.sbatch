#!/bin/bash
# The merge job of a gprnpv study: runs after every task of the job array has
# ended and joins the shard folders into STUDY/merged with gprmerge. gprmerge
# refuses (and this job fails) when a shard is missing or did not end; its
# message in the job's log names the missing problems. Submitted by submit.sh:
#
#   sbatch --dependency=afterany:ARRAYJOB merge.sbatch STUDY GPRMERGE
#
#SBATCH --job-name=gprnpv-merge
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -eu
study=$1
gprmerge=$2
shopt -s nullglob
shards=("$study"/shard-*)
if [ ${#shards[@]} -eq 0 ]; then
  echo "merge.sbatch: no shard folders in $study" >&2
  exit 3
fi
exec "$gprmerge" "$study/merged" "${shards[@]}"
