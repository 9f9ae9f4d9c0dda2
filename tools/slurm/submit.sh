#!/usr/bin/env bash
# submit.sh - runs a gprnpv study on a Slurm cluster: a job array with one task
# per shard of the batch, each writing its own folder STUDY/shard-<i>, and a
# merge job that starts when the whole array has ended and writes into
# STUDY/merged what one run over the whole batch would have written.
#
#   tools/slurm/submit.sh [-n SHARDS] [-b BUILD] [-S 'SBATCH OPTIONS'] STUDY GPRNPV_OPTIONS...
#
#   -n SHARDS  number of shards, i.e. array tasks 1..SHARDS (default 8)
#   -b BUILD   build folder that holds gprnpv and tools/gprmerge (default:
#              build, next to tools/; an installed copy takes the installed
#              programs from PATH)
#   -S OPTS    further sbatch options for both jobs, e.g. '-p long --mem=2G'
#              (word-split)
#   -h, --help this text
#   --version  the name and version
#
# GPRNPV_OPTIONS are those of a whole run (settings and the batch: --first,
# --last, --dir or instance files); relative paths are taken from the folder
# submit.sh is started in. Do not give --out or --shard: each task gets its
# own. The study is recorded in STUDY/study.conf: the number of shards, the
# programs, the working folder and the options. Task I solves exactly shard
# I of them whatever array it runs in, so a failed task is re-run with
#
#   sbatch --array=I -o STUDY/logs/shard-%a.out tools/slurm/shard.sbatch STUDY
#
# (a list such as --array=2,5,9 re-runs several), and the merge with
# 'sbatch tools/slurm/merge.sbatch STUDY'. Every task writes its console lines
# to STUDY/logs/shard-<i>.out, the merge job to STUDY/logs/merge.out.
# Prints the two job ids ("array JOBID" and "merge JOBID") on standard output.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# The build puts the project's version here when it copies the script for the
# install; in the source tree it is read from the project's CMakeLists.txt.
version=@PROJECT_VERSION@
shards=8
build=$here/../../build
sbatchopts=

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
fail() { echo "submit.sh: $*" >&2; echo "Try 'submit.sh --help' for more information." >&2; exit 2; }

while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --version)
      case $version in
        @*) version=$(sed -n 's/^project(gprnpv VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt" 2>/dev/null) ;;
      esac
      echo "submit.sh ${version:-unknown}"
      exit 0 ;;
    -n | -b | -S)
      [ $# -ge 2 ] || fail "option $1 wants a value"
      case $1 in -n) shards=$2 ;; -b) build=$2 ;; -S) sbatchopts=$2 ;; esac
      shift 2 ;;
    --) shift; break ;;
    -*) fail "unknown option '$1'" ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || fail "give the study folder and the gprnpv options"
case $shards in '' | *[!0-9]* | 0*) fail "-n wants a whole number of at least 1, not '$shards'" ;; esac
study=$1
shift
for a in "$@"; do
  case $a in
    --out | --out=* | --shard | --shard=*) fail "$a: every task gets its own --out and --shard" ;;
  esac
done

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
conf=$(
  printf 'shards=%q\nworkdir=%q\ngprnpv=%q\ngprmerge=%q\noptions=(' "$shards" "$PWD" "$gprnpv" "$gprmerge"
  for a in "$@"; do printf ' %q' "$a"; done
  printf ' )\n'
)
# A study folder holds one study: its shards must all be parts of the same.
if [ -e "$study/study.conf" ] && [ "$(cat "$study/study.conf")" != "$conf" ]; then
  echo "submit.sh: $study holds another study (its study.conf differs); give a new study folder" >&2
  exit 2
fi
printf '%s\n' "$conf" >"$study/study.conf"

# shellcheck disable=SC2086
array=$(sbatch --parsable $sbatchopts --array="1-$shards" -o "$study/logs/shard-%a.out" \
  "$here/shard.sbatch" "$study")
array=${array%%;*}
# shellcheck disable=SC2086
merge=$(sbatch --parsable $sbatchopts --dependency="afterany:$array" -o "$study/logs/merge.out" \
  "$here/merge.sbatch" "$study")
merge=${merge%%;*}
echo "array $array"
echo "merge $merge"
