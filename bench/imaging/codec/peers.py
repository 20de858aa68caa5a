#!/usr/bin/python3
"""Runs the codec benchmarks and their peers in the same run and prints, per
row, our time, the peer's time and the ratio (ours / peer; below 1 means we
are faster). Our code runs twice: on one core and on every core.

Peers: libtiff (TIFFReadRGBAImage from memory) and TurboJPEG run inside
codec_bench itself ("_fresh": into memory allocated every round, as ours is);
OpenCV (cv2.flip, cv2.rotate) on a 4000 x 3000 picture runs here.

Usage: /usr/bin/python3 bench/imaging/codec/peers.py [BUILD_DIR]  (default: build)
"""
import json
import os
import subprocess
import sys
import time

import cv2
import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "..", "build")
bench = os.path.join(build, "bench", "bin", "codec_bench")


def run_bench(threads):
    """Times in ms by benchmark name: the fastest of several repetitions,
    since on a shared machine other processes only ever add time."""
    env = dict(os.environ, PIXMIRA_BENCH_THREADS=str(threads))
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_min_time=0.3",
                          "--benchmark_repetitions=5"],
                         check=True, capture_output=True, text=True, env=env).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"].removesuffix("/real_time")
            times[name] = min(times.get(name, float("inf")), b["real_time"])
    return times


def opencv_ms(fn, img, rounds=15):
    fn(img)
    samples = []
    for _ in range(rounds):
        t = time.perf_counter()
        fn(img)
        samples.append((time.perf_counter() - t) * 1000)
    return min(samples)


one = run_bench(1)
every = run_bench(0)

rng = np.random.default_rng(42)
img = rng.integers(0, 256, (3000, 4000, 3), dtype=np.uint8)
for name, fn in [("flip", lambda a: cv2.flip(a, 0)), ("mirror", lambda a: cv2.flip(a, 1)),
                 ("rotate_left", lambda a: cv2.rotate(a, cv2.ROTATE_90_COUNTERCLOCKWISE)),
                 ("rotate_right", lambda a: cv2.rotate(a, cv2.ROTATE_90_CLOCKWISE))]:
    every[f"Geometry/{name}/opencv"] = opencv_ms(fn, img)

print("ratio = ours / peer, each pair timed in the same run (below 1: ours is faster)")
print(f"{'work':28} {'peer':16} {'1 core':>8} {'peer':>8} {'ratio':>6} {'all':>8} {'peer':>8} {'ratio':>6}")
for name, ours in every.items():
    if not name.endswith("/ours"):
        continue
    stem = name[: -len("/ours")]
    for peer_name, peer in every.items():
        if peer_name.startswith(stem + "/") and not peer_name.endswith("/ours"):
            single = one.get(name, float("nan"))
            # The in-process peers were timed next to each run of ours;
            # OpenCV once, here.
            single_peer = one.get(peer_name, peer)
            print(f"{stem:28} {peer_name.rsplit('/', 1)[1]:16} {single:8.2f} {single_peer:8.2f} "
                  f"{single / single_peer:6.2f} {ours:8.2f} {peer:8.2f} {ours / peer:6.2f}")
