#!/usr/bin/env bash
# submit.sh - runs a gprnpv study on a Slurm cluster: a job array with one task
# per shard of the batch, each writing its own folder STUDY/shard-<i>, and a
# merge job that starts when the whole array has ended and writes into
# STUDY/merged what one run over the whole batch would have written.
#
#   tools/slurm/submit.sh [-n SHARDS] [-b BUILD] [-S 'SBATCH OPTIONS'] STUDY GPRNPV_OPTIONS...
#
#   -n  number of shards, i.e. array tasks (default 8)
#   -b  build folder that holds gprnpv and tools/gprmerge (default: build, next to tools/)
#   -S  further sbatch options for both jobs, e.g. '-p long --mem=2G' (word-split)
#
# GPRNPV_OPTIONS are those of a whole run (settings and the batch: --first,
# --last, --dir or instance files); relative paths are taken from the folder
# submit.sh is started in, which is the jobs' working folder. Do not give --out
# or --shard: each task gets its own. Every task writes its console lines to
# STUDY/logs/shard-<i>.out, the merge job to STUDY/logs/merge.out.
# Prints the two job ids ("array JOBID" and "merge JOBID") on standard output.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# The build puts the project's version here when it copies the script for the
# install; in the source tree it is read from the project's CMakeLists.txt.
version=@PROJECT_VERSION@
if [ "${1-}" = --version ]; then
  case $version in
    @*) version=$(sed -n 's/^project(gprnpv VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt" 2>/dev/null) ;;
  esac
  echo "submit.sh ${version:-unknown}"
  exit 0
fi
shards=8
build=$here/../../build
sbatchopts=
while getopts "n:b:S:h" opt; do
  case $opt in
    n) shards=$OPTARG ;;
    b) build=$OPTARG ;;
    S) sbatchopts=$OPTARG ;;
    h) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ]; then
  echo "submit.sh: give the study folder and the gprnpv options (-h for help)" >&2
  exit 2
fi
case $shards in '' | *[!0-9]* | 0) echo "submit.sh: -n wants a whole number of at least 1" >&2; exit 2 ;; esac
study=$1
shift
if [ "$build" = "$here/../../build" ] && [ ! -x "$build/gprnpv" ] && command -v gprnpv >/dev/null; then
  # An installed copy: the installed programs.
  gprnpv=$(command -v gprnpv)
  gprmerge=$(command -v gprmerge || echo gprmerge)
else
  gprnpv=$(readlink -f "$build/gprnpv")
  gprmerge=$(readlink -f "$build/tools/gprmerge")
fi
for b in "$gprnpv" "$gprmerge"; do
  [ -x "$b" ] || { echo "submit.sh: $b not built (cmake --build $build)" >&2; exit 1; }
done
mkdir -p "$study/logs"
study=$(readlink -f "$study")
# shellcheck disable=SC2086
array=$(sbatch --parsable $sbatchopts --array="1-$shards" -o "$study/logs/shard-%a.out" \
  "$here/shard.sbatch" "$study" "$gprnpv" "$@")
array=${array%%;*}
# shellcheck disable=SC2086
merge=$(sbatch --parsable $sbatchopts --dependency="afterany:$array" -o "$study/logs/merge.out" \
  "$here/merge.sbatch" "$study" "$gprmerge")
merge=${merge%%;*}
echo "array $array"
echo "merge $merge"
