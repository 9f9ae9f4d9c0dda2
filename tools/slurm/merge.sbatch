#!/bin/bash
# The merge job of a gprnpv study: runs after every task of the job array has
# ended and joins the study's shard folders STUDY/shard-1..N into
# STUDY/merged with gprmerge (N and gprmerge from STUDY/study.conf, written
# by submit.sh). gprmerge refuses (and this job fails) when a shard is
# missing or did not end; its message in the job's log names the missing
# problems. Submitted by submit.sh, or after re-run tasks by hand:
#
#   sbatch --dependency=afterany:ARRAYJOB merge.sbatch STUDY
#
#SBATCH --job-name=gprnpv-merge
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -eu
study=$(readlink -f "${1:?usage: merge.sbatch STUDY}")
if [ ! -r "$study/study.conf" ]; then
  echo "merge.sbatch: $study/study.conf not found (written by submit.sh)" >&2
  exit 2
fi
# shellcheck source=/dev/null
. "$study/study.conf"
folders=()
for ((i = 1; i <= shards; i++)); do
  [ -d "$study/shard-$i" ] && folders+=("$study/shard-$i")
done
if [ ${#folders[@]} -eq 0 ]; then
  echo "merge.sbatch: no shard folders in $study" >&2
  exit 3
fi
exec "$gprmerge" "$study/merged" "${folders[@]}"
