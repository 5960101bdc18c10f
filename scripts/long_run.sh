#!/usr/bin/env bash
# Long run: one headless session of the whole program with 1,000 sweeps and 10,000 random keys
# and clicks, watched for memory, the pointer's show counter, stuck steps, finished sweeps and
# varo.stp; see scripts/long_run.py for the options and what is checked.
#   scripts/long_run.sh [--sweeps N] [--events N] [--blocks N] [--seed S] [--build DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/long_run.py "$@"
