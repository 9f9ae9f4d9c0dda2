#!/usr/bin/env bash
# Remakes the sample instances in examples/instances with the generator.
# Run from the repository root after building: bash examples/make.sh [path/to/gprgen]
set -euo pipefail
gprgen=${1:-build/tools/gprgen}
"$gprgen" --out examples/instances --first 1 --last 32 --skip 17 --seed 2026 \
  --activities 8-98 --density 2 --max-share 0.25 --lag-min -2 --lag-max 10 \
  --dur-min 1 --dur-max 10 --infeasible-share 0.1 --feasible 0
