#!/usr/bin/python3
"""Runs the codec benchmarks and their peers in the same run and prints, per
row, our time, the peer's time and the ratio (ours / peer; below 1 means we
are faster).

Peers: libtiff (TIFFReadRGBAImage from memory) and TurboJPEG run inside
codec_bench itself; OpenCV (cv2.flip, cv2.rotate) on the same 4000 x 3000
picture runs here.

Usage: /usr/bin/python3 bench/codec/peers.py [BUILD_DIR]  (default: build)
"""
import json
import os
import subprocess
import sys
import time

import cv2
import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build")
bench = os.path.join(build, "bench", "bin", "codec_bench")

result = subprocess.run([bench, "--benchmark_format=json", "--benchmark_min_time=0.5",
                         "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                        check=True, capture_output=True, text=True)
times = {}
for b in json.loads(result.stdout)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"].removesuffix("/real_time")
        times[name] = b["real_time"]  # milliseconds


def opencv_ms(fn, img, rounds=15):
    fn(img)
    samples = []
    for _ in range(rounds):
        t = time.perf_counter()
        fn(img)
        samples.append((time.perf_counter() - t) * 1000)
    samples.sort()
    return samples[len(samples) // 2]


rng = np.random.default_rng(42)
img = rng.integers(0, 256, (3000, 4000, 3), dtype=np.uint8)
cv2.setNumThreads(os.cpu_count() or 1)
opencv = {
    "flip": opencv_ms(lambda a: cv2.flip(a, 0), img),
    "mirror": opencv_ms(lambda a: cv2.flip(a, 1), img),
    "rotate_left": opencv_ms(lambda a: cv2.rotate(a, cv2.ROTATE_90_COUNTERCLOCKWISE), img),
    "rotate_right": opencv_ms(lambda a: cv2.rotate(a, cv2.ROTATE_90_CLOCKWISE), img),
}
for name, ms in opencv.items():
    times[f"Geometry/{name}/opencv"] = ms

rows = []
for name, ours in times.items():
    if not name.endswith("/ours"):
        continue
    stem = name[: -len("/ours")]
    for peer_name, peer in times.items():
        if peer_name.startswith(stem + "/") and not peer_name.endswith("/ours"):
            rows.append((stem, peer_name.rsplit("/", 1)[1], ours, peer))

print(f"{'work':32} {'peer':10} {'ours ms':>9} {'peer ms':>9} {'ratio':>7}")
for stem, peer, ours, theirs in rows:
    print(f"{stem:32} {peer:10} {ours:9.2f} {theirs:9.2f} {ours / theirs:7.2f}")
