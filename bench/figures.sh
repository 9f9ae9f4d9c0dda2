#!/usr/bin/env bash
# Every performance figure of the README in one run, one after the other on
# the same machine: the routine benchmarks (fast and reference forms, the
# closure against its bare kernel, the closure's threads, the pass-heavy
# search cases), whole batches of both programs at 50, 200 and 1000
# activities, the start-up of an empty batch, the time per instance against
# the activity count with fitted exponents, --jobs against one job, and the
# program against an LP solver.
#
#   bench/figures.sh [-b BUILDDIR] [-B OTHER_GPRNPV] [-o LOG]
#
#   -b  build folder (default build), built when the programs are missing
#   -B  another gprnpv (e.g. a build of an older version) that the batches time too
#   -o  also write everything to LOG
#
# It takes some minutes; the reference closure at 2000 and 5000 activities
# is left out (about 7 minutes and hours).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=build
other=
log=
while getopts "b:B:o:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    B) other=$OPTARG ;;
    o) log=$OPTARG ;;
    h) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
case $build in /*) ;; *) build=$here/$build ;; esac
[ -n "$log" ] && exec > >(tee "$log") 2>&1
if [ ! -x "$build/bench/gprbench" ] || [ ! -x "$build/gprnpv" ] || [ ! -x "$build/gprnpv_ref" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
otheropt=()
[ -n "$other" ] && otheropt=(-B "$other")

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== routines (build/bench/gprbench), the best of three repetitions of each"
"$build/bench/gprbench" --benchmark_filter='-closure/ref/(2000|5000)' --benchmark_repetitions=3
echo "== start-up: an empty batch, 20 runs"
work=$(mktemp -d /tmp/gprfiguresXXXXXX)
trap 'rm -rf "$work"' EXIT
TIMEFORMAT=%3R
for i in $(seq 20); do
  { time "$build/gprnpv" --first 1 --last 0 --negative 50 --offset 5 --rate 0.01 --out "$work/empty" \
      >/dev/null; } 2>>"$work/startup"
done
sort -n "$work/startup" | awk '{ t[NR] = $1 } END { printf "median %.1f ms wall of %d runs\n", 1000 * t[int((NR + 1) / 2)], NR }'
echo "== whole batches (bench/batch.sh)"
# The short runs vary most from run to run: runs taken in turn, on the last
# CPU (the first takes most of the system's interrupts), their medians and
# the best of each.
pin=$(( $(nproc) - 1 ))
"$here/bench/batch.sh" -b "$build" -a 50 -c 400 -n 15 -P "$pin" "${otheropt[@]}"
"$here/bench/batch.sh" -b "$build" -a 200 -c 50 -n 5 -P "$pin" "${otheropt[@]}"
"$here/bench/batch.sh" -b "$build" -a 1000 -c 3 "${otheropt[@]}"
echo "== time per instance against the activity count (bench/scaling.sh)"
"$here/bench/scaling.sh" -b "$build"
echo "== all cores against one job (bench/jobs.sh)"
"$here/bench/jobs.sh" -b "$build"
echo "== against HiGHS's dual simplex (bench/lppeer.py; skipped without SciPy)"
/usr/bin/python3 "$here/bench/lppeer.py" -b "$build"
