#!/usr/bin/env bash
# Time per instance against the activity count for both programs, gprnpv
# (fast forms) and gprnpv_ref (reference forms), on the same generated
# instances, with the exponent b of a least-squares fit time = a * n^b over
# the sizes each program ran.
#
#   bench/scaling.sh [-b BUILDDIR] [-s "SIZES"] [-r "REFSIZES"] [-c COUNT] [-S SEED]
#
#   -b  build folder (default build); programs and gprgen are built when missing
#   -s  activity counts, dummies included (default "50 100 200 400 700 1000")
#   -r  the counts the reference also runs (default "50 100 200 400"; it
#       grows about as n^3 and takes minutes beyond)
#   -c  instances per size (default 10)
#   -S  generator seed (default 1)
#
# The run columns are the whole run's CPU time (user + system, to the
# microsecond) divided by the count, start-up, reading and writing included;
# the solve columns are the solve times the programs report, per instance,
# which the ratio and the fit take. A result line gives a solve time to a
# tenth of a millisecond, so where the fast solves all round to 0 there is
# no ratio.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=build
sizes="50 100 200 400 700 1000"
refsizes="50 100 200 400"
count=10
seed=1
while getopts "b:s:r:c:S:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    s) sizes=$OPTARG ;;
    r) refsizes=$OPTARG ;;
    c) count=$OPTARG ;;
    S) seed=$OPTARG ;;
    h) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
case $build in /*) ;; *) build=$here/$build ;; esac
if [ ! -x "$build/gprnpv" ] || [ ! -x "$build/gprnpv_ref" ] || [ ! -x "$build/tools/gprgen" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target gprnpv gprnpv_ref gprgen -j"$(nproc)" >/dev/null
fi
command -v python3 >/dev/null || { echo "scaling.sh: python3 is needed (it times the runs)" >&2; exit 1; }

work=$(mktemp -d /tmp/gprscaleXXXXXX)
trap 'rm -rf "$work"' EXIT

# run PROGRAM SIZE: prints the CPU seconds per instance of the whole run and
# the reported solve seconds per instance.
run() {
  local out=$work/$1-$2
  python3 "$here/bench/cputime.py" "$out.time" "$build/$1" --first 1 --last "$count" --negative 50 --offset 10 \
    --rate 0.01 --dir "$work/n$2" --out "$out" >/dev/null
  local solves
  solves=$(awk '/^ *[0-9]+ +[0-9]+ +(infeas\.|-?[0-9]+\.[0-9]+) +[0-9.]+$/ { s += $NF } END { printf "%.6f", s }' \
    "$out/output.txt")
  awk -v c="$count" -v s="$solves" '{ printf "%.6f %.6f\n", ($1 + $2) / c, s / c }' "$out.time"
}

printf '%8s %14s %14s %16s %14s %8s\n' activities "run (ms)" "solve (ms)" "ref run (ms)" "ref solve (ms)" "ratio"
fits=$work/fits
: >"$fits"
for n in $sizes; do
  "$build/tools/gprgen" --quiet --out "$work/n$n" --first 1 --last "$count" --activities $((n - 2)) \
    --density 2.25 --max-share 0.25 --kinds 1:1:1:1 --feasible 10 --seed "$seed"
  read -r fast fastsolve < <(run gprnpv "$n")
  echo "fast $n $fastsolve" >>"$fits"
  ref=- refsolve=- ratio=-
  if [[ " $refsizes " == *" $n "* ]]; then
    read -r ref refsolve < <(run gprnpv_ref "$n")
    echo "ref $n $refsolve" >>"$fits"
    ratio=$(awk -v a="$refsolve" -v b="$fastsolve" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else printf "-" }')
    ref=$(awk -v t="$ref" 'BEGIN { printf "%.3f", t * 1000 }')
    refsolve=$(awk -v t="$refsolve" 'BEGIN { printf "%.3f", t * 1000 }')
  fi
  printf '%8d %14.3f %14.3f %16s %14s %8s\n' "$n" "$(awk -v t="$fast" 'BEGIN{print t*1000}')" \
    "$(awk -v t="$fastsolve" 'BEGIN{print t*1000}')" "$ref" "$refsolve" "$ratio"
done
# Least squares on the logarithms; a size whose time rounds to 0 is left out.
awk '$3 > 0 { x = log($2); y = log($3); n[$1]++; sx[$1] += x; sy[$1] += y; sxx[$1] += x * x; sxy[$1] += x * y }
  END {
    for (p in n) if (n[p] > 1) {
      b = (n[p] * sxy[p] - sx[p] * sy[p]) / (n[p] * sxx[p] - sx[p] * sx[p])
      printf "fitted exponent of the time per instance, %s forms: %.2f\n", (p == "fast" ? "fast" : "reference"), b
    }
  }' "$fits"
