#!/usr/bin/env bash
# Start-up of pixmira to a shown main window, and opening a 12-megapixel JPEG
# to a displayed picture, measured as whole-program wall time (median of
# runs) under one virtual X server. The start-up is also given up to the
# moment the program says its window is shown ("started"), without the end
# of the program that follows. In the same run: a minimal Qt Widgets
# program with one main window, the floor for the first figure, and the
# decode alone with libjpeg-turbo's djpeg, the floor for the second.
#   bench/app/startup.sh [RUNS]
# A virtual machine's run-to-run spread of the whole program is some tens of
# milliseconds, more than the picture's own time: the default takes 31
# rounds, where the median of 15 still moved by a tenth of djpeg's time from
# run to run.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-31}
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
# The whole run and the time until the program printed "started", in ms
# (bash's own clock: no process started to read it).
time_to_started_ms() {
  local s e shown
  s=${EPOCHREALTIME/./}
  shown=$("$@" 2>/dev/null | while IFS= read -r line; do [ "$line" = started ] && echo "${EPOCHREALTIME/./}"; done)
  e=${EPOCHREALTIME/./}
  echo "$(( (e - s) / 1000 )) $(( (${shown:-$e} - s) / 1000 ))"
}
# One virtual X server for every run: starting a server per run would add
# its own start, and most of the noise, to every figure.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xserver=$!
trap 'kill $xserver 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

# The commands take turns in every round, so that a change of the machine's
# load during the run weighs on all of them alike.
for _ in $(seq "$runs"); do
  read -r whole shown < <(time_to_started_ms "$bin/pixmira" --startup-check)
  echo "start $whole"
  echo "start-shown $shown"
  read -r whole shown < <(time_to_started_ms "$top/build/bench/bin/minimal_qt_window")
  echo "minimal $whole"
  echo "minimal-shown $shown"
  echo "open $(time_ms "$bin/pixmira" --startup-check --open "$work/big.jpg")"
  echo "djpeg $(time_ms djpeg -outfile /dev/null "$work/big.jpg")"
done >"$work/times"
median_of() { awk -v k="$1" '$1 == k {print $2}' "$work/times" | median; }
# The picture's own time: the median of the differences within each round.
picture=$(awk '$1 == "open" {x[++n] = $2} $1 == "start" {y[++m] = $2} END {for (i = 1; i <= n; i++) print x[i] - y[i]}' \
  "$work/times" | median)
start_net=$(median_of start)
minimal_net=$(median_of minimal)
start_shown=$(median_of start-shown)
minimal_shown=$(median_of minimal-shown)
open_net=$(median_of open)
djpeg=$(awk '$1 == "djpeg" {print $2}' "$work/times" | median)

echo "start-up to shown main window:        ${start_net} ms"
echo "minimal Qt program, one main window:  ${minimal_net} ms"
awk -v a="$start_net" -v b="$minimal_net" 'BEGIN { if (b > 0) printf "start-up / minimal Qt program:        %.2f\n", a / b }'
echo "until the window is shown (started):  ${start_shown} ms, minimal Qt program ${minimal_shown} ms"
awk -v a="$start_shown" -v b="$minimal_shown" 'BEGIN { if (b > 0) printf "shown / minimal Qt program shown:     %.2f\n", a / b }'
echo "start-up plus 12 MP JPEG displayed:   ${open_net} ms (picture alone: ${picture} ms)"
echo "djpeg decode of the same JPEG:         ${djpeg} ms"
awk -v a="$picture" -v b="$djpeg" 'BEGIN { if (b > 0) printf "open-to-display / djpeg decode:       %.2f\n", a / b }'
