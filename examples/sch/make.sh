#!/usr/bin/env bash
# Remakes the sample instances of the .sch layout in examples/sch with the
# generator. Run from the repository root after building:
#   bash examples/sch/make.sh [path/to/gprgen]
set -euo pipefail
gprgen=${1:-build/tools/gprgen}
"$gprgen" --format sch --out examples/sch --first 1 --last 6 --seed 2026 \
  --activities 10-60 --resources 5 --density 2 --max-share 0.3 --lag-min -2 --lag-max 10 \
  --dur-min 1 --dur-max 10 --infeasible-share 0.15 --feasible 5
