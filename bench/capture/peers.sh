#!/usr/bin/env bash
# Capture to display in Pixmira beside the same work done by separate tools
# in the same run: `wren capture` (take the picture), `wren download` (to a
# file) and libjpeg-turbo's djpeg (decode it), each a whole command on a
# fresh simulated VX-E at its largest quality. Prints the medians and
#   Pixmira / (capture + download + decode)
#   bench/capture/peers.sh [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-20}
bin=$top/build/bin
work=$(mktemp -d)
trap 'kill "${simulator:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/xdg

"$bin/wren-camsim" --model VX-E --socket "$work/camera.sock" 2>/dev/null &
simulator=$!
for _ in $(seq 50); do [ -S "$work/camera.sock" ] && break; sleep 0.1; done
export WREN_SIMULATORS=$work/camera.sock

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); awk -v d=$((e - s)) 'BEGIN { printf "%.2f\n", d / 1e6 }'; }

: >"$work/capture" >"$work/download" >"$work/decode"
for _ in $(seq "$runs"); do
  ms "$bin/wren" capture >>"$work/capture"
  ms "$bin/wren" download -o "$work/picture.jpg" >>"$work/download"
  ms djpeg -outfile /dev/null "$work/picture.jpg" >>"$work/decode"
  "$bin/wren" erase --last >/dev/null
done
kill "$simulator"; wait "$simulator" 2>/dev/null || true
unset WREN_SIMULATORS

capture=$(median <"$work/capture")
download=$(median <"$work/download")
decode=$(median <"$work/decode")
ours=$(QT_QPA_PLATFORM=offscreen "$top/build/bench/bin/capture_display_bench" --benchmark_format=json 2>/dev/null |
  /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.2f" % b["real_time"])')

echo "wren capture:                     ${capture} ms"
echo "wren download:                    ${download} ms"
echo "djpeg decode:                     ${decode} ms"
echo "Pixmira capture to display:       ${ours} ms"
awk -v o="$ours" -v c="$capture" -v d="$download" -v j="$decode" \
  'BEGIN { printf "Pixmira / (capture + download + decode): %.2f\n", o / (c + d + j) }'
