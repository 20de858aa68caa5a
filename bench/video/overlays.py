#!/usr/bin/python3
"""What the live overlays cost: the live preview with and without them.

Starts the simulated camera with its analogue output (PAL 720 x 576 YUY2 at
25 frames per second), switches its live output on, and runs
build/bench/bin/live_preview_bench in pairs, one after the other, without and
with --overlays 1 (scale bar, grid, crosshair and a measuring line), the order
alternating from pair to pair so that a change of the machine's load
meanwhile falls on both alike. Measures each run's CPU time from outside
(user + system of the process over a steady window after a warm-up), as
peers.py does, and prints each pair's ratio, their median, and the load
average before and after, since on a shared machine the figures move with it.

Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24" bench/video/overlays.py
Options: --pairs N (default 4), --seconds N (default 15), --warmup S
(default 3), --build DIR.
"""
import argparse
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime, stime


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_once(build, video, overlays, warmup, seconds):
    """CPU ms per second of video of one run, and its painted frames."""
    env = dict(os.environ, WREN_VIDEO_SIMULATORS=video)
    process = subprocess.Popen([os.path.join(build, "bench", "bin", "live_preview_bench"), "--seconds",
                                str(seconds + 1), "--warmup", str(warmup), "--width", "640", "--height", "512",
                                "--mode", "720x576", "--overlays", "1" if overlays else "0"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(warmup)
    start = cpu_seconds(process.pid)
    time.sleep(seconds)
    cpu = cpu_seconds(process.pid) - start
    out, err = process.communicate(timeout=120)
    if process.returncode != 0:
        sys.exit("live_preview_bench failed:\n" + err)
    result = json.loads(out.strip().splitlines()[-1])
    return 1000 * cpu / seconds, result["painted_in_window"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--warmup", type=float, default=3)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.environ.get("DISPLAY"):
        sys.exit("overlays.py needs a display: run it under xvfb-run")

    work = tempfile.mkdtemp(prefix="pixmira-overlay-bench-")
    camera = os.path.join(work, "camera.sock")
    video = os.path.join(work, "video.sock")
    sim = subprocess.Popen([os.path.join(build, "bin", "wren-camsim"), "--socket", camera, "--video-socket", video],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(video)
            break
        except OSError:
            time.sleep(0.1)
        finally:
            probe.close()
    env = dict(os.environ, WREN_SIMULATORS=camera, XDG_CONFIG_HOME=os.path.join(work, "config"))
    subprocess.run([os.path.join(build, "bin", "wren"), "lcd", "on"], env=env, check=True, stdout=subprocess.DEVNULL)

    load_before = load_average()
    ratios = []
    print(f"Live preview, PAL 720 x 576 into a 640 x 512 window, {args.seconds:.0f} s measured after "
          f"{args.warmup:.0f} s; CPU ms per second of video")
    print(f"{'pair':>4}{'without':>10}{'with':>10}{'ratio':>8}{'painted':>16}  load")
    try:
        for pair in range(args.pairs):
            figures = {}
            for overlays in ((False, True) if pair % 2 == 0 else (True, False)):
                figures[overlays] = run_once(build, video, overlays, args.warmup, args.seconds)
            without, with_ = figures[False][0], figures[True][0]
            ratios.append(with_ / without if without else float("nan"))
            print(f"{pair + 1:4d}{without:10.1f}{with_:10.1f}{ratios[-1]:8.2f}"
                  f"{figures[False][1]:8d}{figures[True][1]:8d}  {load_average()}")
    finally:
        sim.terminate()
        sim.wait()
    median = statistics.median(ratios)
    print(f"median ratio {median:.2f} over {len(ratios)} pairs; load average before {load_before}, "
          f"after {load_average()}")
    print(f"goal: every overlay on <= 1.1 x without: {'met' if median <= 1.1 else 'NOT met'}")


if __name__ == "__main__":
    main()
