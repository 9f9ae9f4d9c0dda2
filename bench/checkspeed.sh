#!/usr/bin/env bash
# Times gprcheck against the run it checks: generates batches with gprgen,
# solves each with gprnpv (one job) writing both tables, and times gprcheck
# on them, with and without --optimal. Prints one line per batch: the
# wall-clock seconds of the solve, of the check and of the check with
# --optimal, the check's verdict, and the ratio of the --optimal check to
# the solve.
#
#   bench/checkspeed.sh [-b BUILDDIR] [-c COUNT] [-k]
#
#   -b  build folder (default build), holding gprnpv, tools/gprcheck and
#       tools/gprgen
#   -c  instances per batch (default 90)
#   -k  keep the working folder (its name is printed)
#
# The batches: 1000 activities in the .gpr layout with the generator's
# default relations; 1000 activities as .sch files with half of the lags
# maximal and a third of the instances infeasible; 1000 activities as .sch
# files, three relations an activity, three quarters maximal; 50 to 200
# activities (where --optimal also runs the minimum cut on every problem).
set -euo pipefail

build=build
count=90
keep=0
while getopts "b:c:k" opt; do
  case $opt in
    b) build=$OPTARG ;;
    c) count=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
for tool in gprnpv tools/gprcheck tools/gprgen; do
  [ -x "$build/$tool" ] || { echo "checkspeed.sh: no $build/$tool; build it first" >&2; exit 2; }
done
work=$(mktemp -d /tmp/gprcheckspeed.XXXXXX)
if [ $keep = 1 ]; then echo "working folder: $work"; else trap 'rm -rf "$work"' EXIT; fi

seconds() {  # wall-clock seconds of a command, its output discarded
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l | xargs printf "%.2f"
}

batch() {  # NAME LAYOUT GENERATOR-OPTIONS...
  local name=$1 layout=$2
  shift 2
  local dir=$work/$name
  mkdir -p "$dir"
  "$build/tools/gprgen" --quiet --out "$dir/inst" --first 1 --last "$count" --format "$layout" "$@"
  cd "$dir"
  local solve check optimal verdict
  solve=$(seconds "$build/gprnpv" --quiet --dir inst --pattern "D%d.$layout" --first 1 --last "$count" \
    --negative 50 --offset 10 --rate 0.01 --csv "$dir/results.csv" --schedules "$dir/schedules.csv")
  check=$(seconds "$build/tools/gprcheck" results.csv schedules.csv info.out)
  optimal=$(seconds "$build/tools/gprcheck" --optimal results.csv schedules.csv info.out)
  verdict=$("$build/tools/gprcheck" --optimal results.csv schedules.csv info.out | tail -1 | sed 's/.*; //')
  printf "%-28s solve %6s s   check %6s s   check --optimal %6s s (%s)   --optimal/solve %s\n" "$name" "$solve" \
    "$check" "$optimal" "$verdict" "$(echo "$optimal / $solve" | bc -l | xargs printf "%.2f")"
}

batch gpr-1000 gpr --activities 998 --seed 7
batch sch-1000-half-maximal sch --activities 998 --seed 9 --max-share 0.5 --density 2 --infeasible-share 0.3 \
  --resources 5
batch sch-1000-dense-maximal sch --activities 998 --seed 13 --max-share 0.75 --density 3 --lag-min -20 \
  --lag-max 30 --feasible 10 --resources 5
batch gpr-50-200 gpr --activities 50-200 --seed 21 --max-share 0.3 --density 2
