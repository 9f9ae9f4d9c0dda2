#!/usr/bin/env bash
# Times a setting grid against the same settings run one after the other:
# one gprnpv run over a grid of percentages and rates at one deadline offset,
# and one run per setting, on the same generated instances. Checks that every
# setting's output.txt (times masked) and info.out are the same both ways,
# and prints the CPU seconds of both and their ratio.
#
#   bench/grid.sh [-a ACTIVITIES] [-c COUNT] [-b BUILDDIR] [-s SEED] [-d OFFSET]
#                 [-p LIST] [-r LIST] [-n RUNS] [-k]
#
#   -a  activities per instance, dummies included (default 1000)
#   -c  number of instances (default 6)
#   -b  build folder (default build)
#   -s  generator seed (default 1)
#   -d  the deadline offset (default 10)
#   -p  percentages of negative cash flows (default 10,30,50,70,90)
#   -r  interest rates (default 0.005,0.01,0.02)
#   -n  runs of each way, taken in turn; the figures are the medians (default 3)
#   -S  the solver form, passed to --solver (default: the program's own choice)
#   -k  keep the working folder (its name is printed)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
activities=1000
count=6
build=build
seed=1
offset=10
negatives=10,30,50,70,90
rates=0.005,0.01,0.02
runs=3
keep=0
solver=()
while getopts "a:c:b:s:d:p:r:n:S:k" opt; do
  case $opt in
    a) activities=$OPTARG ;;
    c) count=$OPTARG ;;
    b) build=$OPTARG ;;
    s) seed=$OPTARG ;;
    d) offset=$OPTARG ;;
    p) negatives=$OPTARG ;;
    r) rates=$OPTARG ;;
    n) runs=$OPTARG ;;
    S) solver=(--solver "$OPTARG") ;;
    k) keep=1 ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done
case $build in /*) ;; *) build=$here/$build ;; esac
gprnpv=$build/gprnpv
gprgen=$build/tools/gprgen
[ -x "$gprnpv" ] && [ -x "$gprgen" ] || cmake --build "$build" -j 4 --target gprnpv gprgen >/dev/null
python=/usr/bin/python3
cputime=$here/bench/cputime.py

work=$(mktemp -d)
if [ $keep = 1 ]; then echo "working folder: $work"; else trap 'rm -rf "$work"' EXIT; fi
cd "$work"
"$gprgen" --quiet --out inst --first 1 --last "$count" --activities $((activities - 2)) --feasible "$offset" \
  --seed "$seed"
batch=(--quiet --dir inst --first 1 --last "$count" --offset "$offset" "${solver[@]}")

# The CPU seconds (user + system) a command took.
seconds() {
  local file=$1
  shift
  "$python" "$cputime" "$file" "$@" >/dev/null
  awk '{ printf "%.6f", $1 + $2 }' "$file"
}

IFS=, read -r -a neglist <<<"$negatives"
IFS=, read -r -a ratelist <<<"$rates"
gridtimes=() singletimes=()
for ((run = 1; run <= runs; run++)); do
  rm -rf grid single
  gridtimes+=("$(seconds t.grid "$gprnpv" "${batch[@]}" --negative "$negatives" --rate "$rates" --out grid)")
  total=0
  for p in "${neglist[@]}"; do
    for r in "${ratelist[@]}"; do
      t=$(seconds t.single "$gprnpv" "${batch[@]}" --negative "$p" --rate "$r" --out "single/neg${p}_off${offset}_rate$r")
      total=$(awk -v a="$total" -v b="$t" 'BEGIN { printf "%.6f", a + b }')
    done
  done
  singletimes+=("$total")
done

# Every setting's files, the same both ways (output.txt with its times masked).
mask() { sed -E 's/[0-9]+\.[0-9]+$/#/; s/: +[0-9]+\.[0-9]+ +\(standard deviation : +[0-9]+\.[0-9]+\)/: # (#)/' "$1"; }
settings=0
for folder in single/*; do
  name=$(basename "$folder")
  # The grid names a rate by its shortest text, as the list gave it here.
  cmp -s "$folder/info.out" "grid/$name/info.out" || { echo "info.out of $name differs" >&2; exit 1; }
  cmp -s <(mask "$folder/output.txt") <(mask "grid/$name/output.txt") || { echo "output.txt of $name differs" >&2; exit 1; }
  settings=$((settings + 1))
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
g=$(median "${gridtimes[@]}")
s=$(median "${singletimes[@]}")
echo "$count instances of $activities activities${solver[*]:+, ${solver[*]}}, $settings settings (negative $negatives, rate $rates, offset $offset), files identical"
echo "grid, one run:            $g CPU s (median of $runs)"
echo "one run per setting:      $s CPU s (median of $runs)"
awk -v g="$g" -v s="$s" 'BEGIN { printf "ratio:                    %.2f\n", s / g }'
