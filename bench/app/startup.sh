#!/usr/bin/env bash
# Start-up of pixmira to a shown main window, and opening a 12-megapixel JPEG
# to a displayed picture, measured as whole-program wall time (median of
# runs) under a virtual X server. In the same run: a minimal Qt Widgets
# program with one main window, the floor for the first figure, and the
# decode alone with libjpeg-turbo's djpeg, the floor for the second.
#   bench/app/startup.sh [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-7}
bin=$top/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PIXMIRA_HOME=$work/home
"$bin/pixmira-setup" --defaults >/dev/null

/usr/bin/python3 - "$work/big.jpg" <<'PY'
import sys, numpy as np
from PIL import Image
h, w = 3000, 4000
y, x = np.mgrid[0:h, 0:w].astype(np.float32)
rng = np.random.default_rng(1)
img = np.stack([128 + 100 * np.sin(x / 97 + y / 211), 128 + 90 * np.cos(y / 73), 128 + 80 * np.sin((x + y) / 151)], -1)
img += rng.normal(0, 12, img.shape)
Image.fromarray(np.clip(img, 0, 255).astype(np.uint8)).save(sys.argv[1], quality=92)
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }

measure() {
  for _ in $(seq "$runs"); do time_ms "$@"; done | median
}

run_x() { xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; }
# The X server's own start is not the program's: measure an empty client too.
xbase=$(measure run_x /bin/true)
start=$(measure run_x "$bin/pixmira" --startup-check)
minimal=$(measure run_x "$top/build/bench/bin/minimal_qt_window")
open=$(measure run_x "$bin/pixmira" --startup-check --open "$work/big.jpg")
djpeg=$(measure djpeg -outfile /dev/null "$work/big.jpg")

start_net=$((start - xbase))
open_net=$((open - xbase))
minimal_net=$((minimal - xbase))
echo "start-up to shown main window:        ${start_net} ms"
echo "minimal Qt program, one main window:  ${minimal_net} ms"
awk -v a="$start_net" -v b="$minimal_net" 'BEGIN { if (b > 0) printf "start-up / minimal Qt program:        %.2f\n", a / b }'
echo "start-up plus 12 MP JPEG displayed:   ${open_net} ms (picture alone: $((open_net - start_net)) ms)"
echo "djpeg decode of the same JPEG:         ${djpeg} ms"
awk -v a=$((open_net - start_net)) -v b="$djpeg" 'BEGIN { if (b > 0) printf "open-to-display / djpeg decode:       %.2f\n", a / b }'
