#!/usr/bin/env bash
# Times a whole batch of both programs, gprnpv (fast forms) and gprnpv_ref
# (reference forms), on the same generated instances, checks that their
# "output.txt" and "info.out" agree with the time fields masked, and prints
# the times, the ratio and the peak memory of each run.
#
#   bench/batch.sh [-a ACTIVITIES] [-c COUNT] [-b BUILDDIR] [-s SEED]
#                  [-d DLEXTRA] [-p PCTNEG] [-r RATE] [-i SHARE] [-B OTHER_GPRNPV] [-n RUNS]
#                  [-P CPU] [-k]
#
#   -a  activities per instance, dummies included (default 50); MIN-MAX for a range
#   -c  number of instances (default 200)
#   -b  build folder (default build); the programs and gprgen are built there
#       when missing
#   -s  generator seed (default 1)
#   -d  deadline offset, the answer to the fourth question (default 10)
#   -p  percentage of negative cash flows (default 50)
#   -r  interest rate (default 0.01)
#   -i  share of instances made infeasible on purpose, 0..1 (default 0)
#   -B  another gprnpv to time on the same batch as well, e.g. an older build
#   -n  runs of each program, taken in turn (default 1); the figures are the
#       medians, the ratio that of the medians, and with more than one run
#       the best run of each and their ratio as well
#   -P  run every program on this CPU only (taskset), so that neither moves
#       between CPUs during its runs
#   -k  keep the working folder (its name is printed)
#
# The programs run in a working folder that holds the instances as
# d:/users/pelken/data/1440/D<k>.gpr and read their answers on standard input.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
activities=50
count=200
build=build
seed=1
dlextra=10
pctneg=50
rate=0.01
infeasible=0
other=
keep=0
runs=1
cpu=
while getopts "a:c:b:s:d:p:r:i:B:n:P:kh" opt; do
  case $opt in
    a) activities=$OPTARG ;;
    c) count=$OPTARG ;;
    b) build=$OPTARG ;;
    s) seed=$OPTARG ;;
    d) dlextra=$OPTARG ;;
    p) pctneg=$OPTARG ;;
    r) rate=$OPTARG ;;
    i) infeasible=$OPTARG ;;
    B) other=$OPTARG ;;
    n) runs=$OPTARG ;;
    P) cpu=$OPTARG ;;
    k) keep=1 ;;
    h) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
case $build in /*) ;; *) build=$here/$build ;; esac

# Real activities for the generator: two fewer (the dummies).
if [[ $activities == *-* ]]; then
  real="$(( ${activities%-*} - 2 ))-$(( ${activities#*-} - 2 ))"
else
  real=$(( activities - 2 ))
fi

if [ ! -x "$build/gprnpv" ] || [ ! -x "$build/gprnpv_ref" ] || [ ! -x "$build/tools/gprgen" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" --target gprnpv gprnpv_ref gprgen -j"$(nproc)" >/dev/null
fi
command -v python3 >/dev/null || { echo "batch.sh: python3 is needed (it times the runs)" >&2; exit 1; }
# bench/cputime.py times each run: CPU seconds to the microsecond and the
# peak memory.
timed=$here/bench/cputime.py

work=$(mktemp -d /tmp/gprbatchXXXXXX)
if [ "$keep" = 1 ]; then echo "working folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
instances=$work/instances
"$build/tools/gprgen" --quiet --out "$instances" --first 1 --last "$count" --activities "$real" \
  --density 2.25 --max-share 0.25 --kinds 1:1:1:1 --feasible "$dlextra" --infeasible-share "$infeasible" \
  --seed "$seed"

answers=$(printf '1\n%d\n%d\n%d\n%s\n\n' "$count" "$pctneg" "$dlextra" "$rate")

# Runs one program on the batch in its own folder; prints "user+sys seconds, peak KB".
runbatch() {
  local name=$1 binary=$2 dir=$work/$1
  mkdir -p "$dir/d:/users/pelken/data"
  [ -e "$dir/d:/users/pelken/data/1440" ] || ln -s "$instances" "$dir/d:/users/pelken/data/1440"
  local pin=()
  [ -n "$cpu" ] && pin=(taskset -c "$cpu")
  (cd "$dir" && printf '%s' "$answers" | "${pin[@]}" python3 "$timed" time.txt "$binary" >stdout.txt 2>stderr.txt)
  read -r user sys peak _ <"$dir/time.txt"
  echo "$user $sys $peak" | awk '{printf "%.4f %d\n", $1 + $2, $3}'
}

# The result file with every time masked: the last field of the result lines
# and both figures of the summary line.
masked() {
  sed -E -e 's/ +[0-9]+\.[0-9]+$/ #/' -e 's/(Average computation time \(seconds\) +:).*/\1 #/' "$1"
}

# Sum of the solve times the program reports on its result lines.
solvetime() {
  awk '/^ *[0-9]+ +[0-9]+ +(infeas\.|-?[0-9]+\.[0-9]+) +[0-9.]+$/ { sum += $NF } END { printf "%.4f", sum }' "$1"
}

# The programs in turn, runs times; each one's median and best run time.
median() { sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
best() { sort -g | head -1; }
programs=(fast ref)
binaries=("$build/gprnpv" "$build/gprnpv_ref")
if [ -n "$other" ]; then
  programs+=(other)
  binaries+=("$other")
fi
declare -A times peaks
for ((r = 0; r < runs; r++)); do
  for p in "${!programs[@]}"; do
    read -r t peak < <(runbatch "${programs[$p]}" "${binaries[$p]}")
    times[${programs[$p]}]+="$t "
    peaks[${programs[$p]}]=$peak
  done
done
fasttime=$(echo ${times[fast]} | tr ' ' '\n' | median)
reftime=$(echo ${times[ref]} | tr ' ' '\n' | median)
fastpeak=${peaks[fast]}
refpeak=${peaks[ref]}
fastbest=$(echo ${times[fast]} | tr ' ' '\n' | best)
refbest=$(echo ${times[ref]} | tr ' ' '\n' | best)
status=0
for file in output.txt info.out; do
  if [ "$file" = output.txt ]; then
    same=$(cmp -s <(masked "$work/fast/$file") <(masked "$work/ref/$file") && echo yes || echo no)
  else
    same=$(cmp -s "$work/fast/$file" "$work/ref/$file" && echo yes || echo no)
  fi
  if [ "$same" != yes ]; then
    echo "batch.sh: $file differs between gprnpv and gprnpv_ref" >&2
    diff <(masked "$work/fast/$file") <(masked "$work/ref/$file") | head -20 >&2 || true
    status=1
  fi
done
optimal=$(grep -cE '^ *[0-9]+ +[0-9]+ +-?[0-9]+\.[0-9]+ +[0-9.]+$' "$work/fast/output.txt" || true)
nrinfeasible=$(grep -c 'infeas\.' "$work/fast/output.txt" || true)

echo "batch: $count instances of $activities activities (seed $seed, offset $dlextra, $pctneg% negative, rate $rate)"
[ "$runs" -gt 1 ] && echo "       medians of $runs runs of each program, taken in turn$([ -n "$cpu" ] && echo ", on CPU $cpu")"
echo "       $optimal optimal, $nrinfeasible infeasible; output.txt and info.out agree: $([ $status = 0 ] && echo yes || echo NO)"
printf '%-12s %12s %12s %12s\n' program "run (s)" "solves (s)" "peak (KB)"
printf '%-12s %12s %12s %12s\n' gprnpv "$fasttime" "$(solvetime "$work/fast/output.txt")" "$fastpeak"
printf '%-12s %12s %12s %12s\n' gprnpv_ref "$reftime" "$(solvetime "$work/ref/output.txt")" "$refpeak"
if [ -n "$other" ]; then
  othertime=$(echo ${times[other]} | tr ' ' '\n' | median)
  otherpeak=${peaks[other]}
  printf '%-12s %12s %12s %12s\n' "$(basename "$other")" "$othertime" "$(solvetime "$work/other/output.txt")" "$otherpeak"
  cmp -s <(masked "$work/fast/output.txt") <(masked "$work/other/output.txt") ||
    echo "note: the results of $other differ from gprnpv's" >&2
fi
awk -v f="$fasttime" -v r="$reftime" -v fs="$(solvetime "$work/fast/output.txt")" \
  -v rs="$(solvetime "$work/ref/output.txt")" 'BEGIN {
    printf "ratio gprnpv_ref / gprnpv: whole run %s, solves %s\n",
      (f > 0 ? sprintf("%.1fx", r / f) : "-"), (fs > 0 ? sprintf("%.1fx", rs / fs) : "-")
  }'
if [ "$runs" -gt 1 ]; then
  awk -v f="$fastbest" -v r="$refbest" 'BEGIN {
    printf "best of %d runs: gprnpv %.4f s, gprnpv_ref %.4f s, ratio %s\n", '"$runs"', f, r,
      (f > 0 ? sprintf("%.1fx", r / f) : "-")
  }'
fi
exit $status
