#!/usr/bin/env bash
# Peak memory of gprnpv on a batch of large and a batch of small instances.
# All tables have a fixed size, so the two figures should be about equal and
# should not grow with the number of instances in a batch.
#
#   tools/peakmem.sh [BUILD_DIR]
#
# BUILD_DIR holds a build with gprnpv and tools/gprgen; without it a Release
# build is made in build-peakmem of the source tree. Needs GNU time (/usr/bin/time).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
  build=$src/build-peakmem
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DGPR_BENCH=OFF >/dev/null
  cmake --build "$build" --target gprnpv gprgen -j"$(nproc)" >/dev/null
fi
# The batches run in their own folders, so the build folder is taken as an absolute path.
build=$(cd "$build" 2>/dev/null && pwd) || { echo "peakmem: no build folder \"${1:-}\"" >&2; exit 1; }
for program in gprnpv tools/gprgen; do
  [ -x "$build/$program" ] || { echo "peakmem: $build/$program is missing; build it first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "peakmem: /usr/bin/time (GNU time) is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/gprnpv-peakmem.XXXXXX)
trap 'rm -rf "$work"' EXIT

# run NAME COUNT ACTIVITIES: a batch of COUNT instances, prints the peak in KiB.
run() {
  local dir=$work/$1
  mkdir -p "$dir/d:/users/pelken/data/1440"
  "$build/tools/gprgen" --quiet --out "$dir/d:/users/pelken/data/1440" --first 1 --last "$2" \
    --seed 3 --activities "$3" --feasible 10
  (cd "$dir" && printf '1 %d 50 10 0.01\n' "$2" | /usr/bin/time -v "$build/gprnpv" >/dev/null 2>time.txt)
  local kib
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time.txt")
  printf '%-34s %8d KiB\n' "$2 instances of $3 real activities" "$kib"
}

run small 20 8
run large 20 998
run large-many 60 998
