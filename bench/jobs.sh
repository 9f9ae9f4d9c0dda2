#!/usr/bin/env bash
# Times one batch with one job and with all cores (--jobs 0), checks that the
# two runs wrote the same output.txt, info.out and results table (time fields
# masked), and prints both wall times and their ratio.
#
#   bench/jobs.sh [-c COUNT] [-a ACTIVITIES] [-b BUILDDIR] [-j JOBS] [-s SEED] [-k]
#
#   -c  number of instances (default 200)
#   -a  real activities per instance, as gprgen counts them (default 298, i.e.
#       300 with the two dummies)
#   -b  build folder (default build)
#   -j  jobs of the parallel run (default 0: one per core)
#   -s  generator seed (default 1)
#   -k  keep the working folder (its name is printed)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
count=200
activities=298
build=build
jobs=0
seed=1
keep=0
while getopts "c:a:b:j:s:kh" opt; do
  case $opt in
    c) count=$OPTARG ;;
    a) activities=$OPTARG ;;
    b) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    s) seed=$OPTARG ;;
    k) keep=1 ;;
    h) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
for b in "$build/gprnpv" "$build/tools/gprgen"; do
  [ -x "$b" ] || { echo "jobs.sh: $b not built (cmake --build $build)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/gprjobs.XXXXXX)
[ $keep = 1 ] && echo "working folder: $work" || trap 'rm -rf "$work"' EXIT
"$build/tools/gprgen" --quiet --out "$work/inst" --first 1 --last "$count" --seed "$seed" \
  --activities "$activities" --feasible 10

run() {  # out jobs -> wall seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$build/gprnpv" --first 1 --last "$count" --dir "$work/inst" --negative 50 --offset 10 --rate 0.01 \
    --out "$work/$1" --csv "$work/$1/results.csv" --jobs "$2" --quiet >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
mask() { sed -E 's/[0-9]+\.[0-9]+$/#/; s/(: +)[0-9.]+( +\(standard deviation : +)[0-9.]+/\1#\2#/' "$1"; }
maskcsv() { awk -F, -v OFS=, 'NR > 1 { $10 = "#" } { print }' "$1"; }

one=$(run one 1)
all=$(run all "$jobs")
for f in output.txt info.out; do
  cmp -s <(mask "$work/one/$f") <(mask "$work/all/$f") || { echo "jobs.sh: $f differs" >&2; exit 1; }
done
cmp -s <(maskcsv "$work/one/results.csv") <(maskcsv "$work/all/results.csv") ||
  { echo "jobs.sh: results.csv differs" >&2; exit 1; }
cores=$(nproc)
[ "$jobs" = 0 ] && workers=$cores || workers=$jobs
awk -v c="$count" -v a="$activities" -v o="$one" -v p="$all" -v w="$workers" -v n="$cores" 'BEGIN {
  printf "%d instances of %d activities (dummies included), %d cores\n", c, a + 2, n
  printf "  --jobs 1     %8.3f s wall\n", o
  printf "  --jobs %-4d  %8.3f s wall\n", w, p
  printf "  ratio        %8.2fx (files identical apart from the time fields)\n", o / p
}'
