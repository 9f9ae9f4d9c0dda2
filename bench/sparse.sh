#!/usr/bin/env bash
# The solver forms' goals in one run: each set of instances solved by this
# build's gprnpv (the form chosen per instance, --solver auto) and by another
# gprnpv given with -B (an older build, for the ratios "against today"), with
# their files compared (times masked) and, per set, the sum of the solve
# times of the results tables (CPU seconds of the solve, reading excluded),
# the passes, the CPU seconds, the wall time and the peak memory of each
# whole run, and the ratios of the solve times, the CPU and the wall times.
#
#   bench/sparse.sh -B OLD_GPRNPV [-b BUILDDIR] [-s SETS] [-r N] [-k]
#
#   -B  the other gprnpv (required), e.g. a Release build of an older commit
#   -b  build folder with gprnpv, tools/gprgen and bench/gprbignet (default build)
#   -s  the sets to run, of: small g1000 p1000 b5000 b10k c10k (default all);
#       b10k and c10k run this build only (the other would need 10,002 rows of
#       the dense tables)
#   -r  run each program N times over each set, the two in turn, and take
#       each figure's fastest (the peak memory's largest): on a machine shared
#       with other work single runs vary by tens of per cent (default 1)
#   -k  keep the working folder (its name is printed)
#
# The sets: small, 400 instances of 50 activities (tools/gprgen as
# bench/batch.sh makes them); g1000, 10 of 1000 (tools/gprgen, 2.25
# successors per activity); p1000, 10 of 1000 with about 15 minimal lags per
# activity (the public set's shape; bench/gprbignet); b5000, 3 of 5000 with
# about 30 (the other program on all cores, this one as it chooses); b10k, 3
# of 10,000 with 2.25; c10k, the backward chain of 10,000.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=build
old=
sets="small g1000 p1000 b5000 b10k c10k"
keep=0
repeats=1
while getopts "B:b:s:r:kh" opt; do
  case $opt in
    B) old=$OPTARG ;;
    b) build=$OPTARG ;;
    s) sets=$OPTARG ;;
    r) repeats=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '2,24p' "$0"; exit 2 ;;
  esac
done
[ -n "$old" ] || { echo "sparse.sh: -B OLD_GPRNPV is required" >&2; exit 2; }
case $repeats in '' | *[!0-9]* | 0) echo "sparse.sh: -r takes a count of 1 or more" >&2; exit 2 ;; esac
build=$(cd "$build" && pwd)
old=$(cd "$(dirname "$old")" && pwd)/$(basename "$old")
for p in gprnpv tools/gprgen bench/gprbignet; do
  [ -x "$build/$p" ] || { echo "sparse.sh: $build/$p is missing; build it first" >&2; exit 1; }
done
timed=$here/bench/cputime.py
work=$(mktemp -d /tmp/gprsparseXXXXXX)
if [ "$keep" = 1 ]; then echo "working folder: $work"; else trap 'rm -rf "$work"' EXIT; fi

# make SET: writes the set's instances into $work/SET; sets count, cap, neg.
make() {
  local dir=$work/$1
  mkdir -p "$dir"
  neg=50 cap=1000
  case $1 in
    small) count=400; "$build/tools/gprgen" --quiet --out "$dir" --first 1 --last 400 --activities 48 \
             --density 2.25 --max-share 0.25 --kinds 1:1:1:1 --feasible 10 --seed 1 ;;
    g1000) count=10; "$build/tools/gprgen" --quiet --out "$dir" --first 1 --last 10 --activities 998 \
             --density 2.25 --max-share 0.25 --kinds 1:1:1:1 --feasible 10 --seed 3 ;;
    p1000) count=10; "$build/bench/gprbignet" "$dir" 1 10 1000 15 ;;
    b5000) count=3; cap=5002; "$build/bench/gprbignet" "$dir" 1 3 5000 30 ;;
    b10k) count=3; cap=10002; "$build/bench/gprbignet" "$dir" 1 3 10000 2.25 ;;
    c10k) count=1; cap=10002; neg=35; "$build/bench/gprbignet" "$dir" 1 1 10000 chain ;;
  esac
}

# run PROGRAM NAME SET: one run over the set; prints "solves passes user sys peakKB wall".
run() {
  local out=$work/$2-$3
  rm -rf "$out"  # the run before's files
  "$timed" "$out.time" "$1" --dir "$work/$3" --first 1 --last "$count" --negative "$neg" --offset 10 \
    --rate 0.01 --max-activities "$cap" --quiet --out "$out" --csv "$out/results.csv" \
    --schedules "$out/schedules.csv" >/dev/null
  awk -F, 'NR > 1 { s += $10; p += $8 } END { printf "%.6f %d ", s, p }' "$out/results.csv"
  cat "$out.time"
}

# fastest FILE: of the runs' lines in FILE, each figure's smallest and the
# peak memory's largest, in run's order.
fastest() {
  awk 'NR == 1 { for (i = 1; i <= 6; i++) v[i] = $i; next }
       { for (i = 1; i <= 6; i++) if (i == 5 ? $i > v[i] : $i < v[i]) v[i] = $i }
       END { print v[1], v[2], v[3], v[4], v[5], v[6] }' "$1"
}

printf '%-6s %-4s %12s %10s %10s %10s %10s %10s\n' set prog "solves s" passes "user s" "sys s" "peak MB" "wall s"
for set in $sets; do
  make "$set"
  : > "$work/new-$set.runs"
  : > "$work/old-$set.runs"
  for ((r = 0; r < repeats; r++)); do
    run "$build/gprnpv" new "$set" >> "$work/new-$set.runs"
    case $set in b10k|c10k) continue ;; esac
    run "$old" old "$set" >> "$work/old-$set.runs"
  done
  read -r ns np nu nsys nk nw < <(fastest "$work/new-$set.runs")
  printf '%-6s %-4s %12.6f %10d %10.3f %10.3f %10.1f %10.3f\n' "$set" new "$ns" "$np" "$nu" "$nsys" "$(echo "$nk / 1024" | bc -l)" "$nw"
  case $set in b10k|c10k) continue ;; esac
  read -r os op ou osys ok ow < <(fastest "$work/old-$set.runs")
  printf '%-6s %-4s %12.6f %10d %10.3f %10.3f %10.1f %10.3f\n' "$set" old "$os" "$op" "$ou" "$osys" "$(echo "$ok / 1024" | bc -l)" "$ow"
  # The same results: every file but the times (and the results table's
  # columns after the fourteenth, which an older build may not have).
  same=yes
  cmp -s <(cut -d, -f1-9,11-14 "$work/new-$set/results.csv") <(cut -d, -f1-9,11-14 "$work/old-$set/results.csv") ||
    same=NO
  cmp -s "$work/new-$set/schedules.csv" "$work/old-$set/schedules.csv" || same=NO
  cmp -s "$work/new-$set/info.out" "$work/old-$set/info.out" || same=NO
  printf '%-6s ratio of the solves %.2fx, of the runs (user+sys) %.2fx, of the wall times %.2fx; same results: %s\n' \
    "$set" "$(echo "$os / $ns" | bc -l)" "$(echo "($ou + $osys) / ($nu + $nsys)" | bc -l)" "$(echo "$ow / $nw" | bc -l)" "$same"
done
