#!/usr/bin/env bash
# Builds the libFuzzer target (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs it on the instance reader and the solver for SECONDS seconds.
#
#   tools/fuzz.sh [SECONDS] [more libFuzzer options]
#
# Seeds: fuzz/corpus/*, fuzz/regressions/* and the samples in examples/. New inputs the
# fuzzer finds go to a working corpus in the build folder, which later runs go
# on from. Exits non-zero when the fuzzer reports a finding (a failed check,
# a crash, a sanitizer report, a timeout or memory above the limit); the input
# is then saved in the build folder's findings/ and its path printed.
#
# Environment: GPR_FUZZ_BUILD (build folder, default build-fuzz in the source tree),
# GPR_FUZZ_JOBS (parallel fuzzing processes, default 1).
set -euo pipefail

seconds=${1:-60}
shift || true
case $seconds in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS] [libFuzzer options]" >&2; exit 2 ;;
esac

src=$(cd "$(dirname "$0")/.." && pwd)
build=${GPR_FUZZ_BUILD:-$src/build-fuzz}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${GPR_FUZZ_JOBS:-1}

cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGPR_FUZZ=ON -DBUILD_TESTING=OFF -DGPR_BENCH=OFF >"$build/cmake.log" 2>&1 ||
  { cat "$build/cmake.log" >&2; exit 1; }
cmake --build "$build" --target reader_fuzz -j"$(nproc)" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; exit 1; }

seeds=$build/seeds
work=$build/corpus
findings=$build/findings
rm -rf "$seeds"
mkdir -p "$seeds" "$work" "$findings"
for f in "$src"/fuzz/corpus/* "$src"/fuzz/regressions/* "$src"/examples/instances/*.gpr "$src"/examples/sch/*.sch; do
  [ -f "$f" ] && cp "$f" "$seeds/"
done

# Inputs up to 1500 bytes hold instances of up to about 370 activities, which
# keeps one run of the cubic closure and the search well under a second.
# Findings are crash-, timeout-, leak- and oom- files; slow-unit- files are
# only a note that one input took long.
countfindings() { find "$findings" -type f ! -name 'slow-unit-*' | wc -l; }
before=$(countfindings)
parallel=()
# Several jobs write their logs as fuzz-N.log into the build folder.
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
status=0
cd "$build"
"$build/fuzz/reader_fuzz" -max_total_time="$seconds" -max_len=1500 -timeout=20 -rss_limit_mb=2048 \
  ${parallel[@]+"${parallel[@]}"} -print_final_stats=1 -artifact_prefix="$findings/" \
  "$@" "$work" "$seeds" || status=$?
after=$(countfindings)
if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
  echo "fuzz: finding(s) in $findings:" >&2
  ls -t "$findings" | grep -v '^slow-unit-' | head -n 5 | sed "s|^|  $findings/|" >&2
  echo "replay one with: $build/fuzz/reader_fuzz <file>" >&2
  exit 1
fi
echo "fuzz: no finding in $seconds seconds"
