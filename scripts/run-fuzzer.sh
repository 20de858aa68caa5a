#!/usr/bin/env bash
# run-fuzzer.sh FUZZER WORKDIR SEED_CORPUS SECONDS
# Runs a libFuzzer target for a bounded time on a copy of its seed corpus, so
# that the committed corpus is never changed by a test run. Crashes are left in
# WORKDIR/artifacts.
set -euo pipefail
fuzzer=$1 work=$2 seeds=${3:-} seconds=${4:-20}
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
if [ -n "$seeds" ] && [ -d "$seeds" ]; then
  cp -r "$seeds"/. "$work/corpus/"
fi
exec "$fuzzer" "$work/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1
