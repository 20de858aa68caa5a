#!/usr/bin/python3
"""Fuses the same synthetic focus series with Pixmira and with two peers
written with OpenCV in Python, in one run, and prints time, peak memory and
quality side by side.

    bench/imaging/focus/peers.py [--bench PATH/focus_bench] [--tool PATH/pixmira-tool]
                                 [--repeat N] [--size 4000x3000] [--slices 10]

The series: a textured scene on a surface of known height (a tilt and a
bump), slice k blurred per pixel by |height - k| * 1.5 px (Gaussian) and
magnified by 1 + 0.0008 k about the centre (focus breathing, 0.7 % over ten
slices). The truth is the scene itself.

Peers:
  pyramid:    Laplacian-pyramid fusion, 6 levels, per coefficient the slice
              with the largest absolute detail (summed over the channels),
              the base level averaged.
  max-energy: per pixel the slice of largest Laplacian energy (3 x 3
              Laplacian of the grey picture squared, Gaussian window sigma 2).
Timing: fusion only, slices already in memory as arrays; median of --repeat
runs. Pixmira: focus_bench (Google Benchmark) on the same slices, read once
into memory, with and without its alignment (the peers do not align).
Quality: each peer with OpenCV's ECC alignment (affine, on a quarter-size
grey picture, each slice against the first) before fusing, as focus-stacking
scripts do; Pixmira through pixmira-tool fuse on the slice files. PSNR
against the truth leaving 24 pixels at each edge.
Ratio = our time / peer time: below 1 means we are faster.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

BLUR_PER_SLICE = 1.5
BREATHING = 0.0008
MARGIN = 24


def make_series(w, h, n):
    rng = np.random.default_rng(7)
    scene = np.zeros((h, w, 3), np.float32)
    for sigma, amplitude in ((0.0, 30.0), (2.0, 60.0), (8.0, 80.0)):
        noise = rng.normal(0, 1, (h, w, 3)).astype(np.float32)
        if sigma:
            noise = cv2.GaussianBlur(noise, (0, 0), sigma)
            noise /= noise.std()
        scene += amplitude * noise
    scene += 128
    truth = cv2.GaussianBlur(np.clip(scene, 0, 255).astype(np.uint8), (0, 0), 0.6)
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    u, v = x / w, y / h
    bump = np.exp(-((u - 0.6) ** 2 + (v - 0.4) ** 2) / 0.05)
    height = np.clip((n - 1) * (0.15 + 0.55 * u + 0.3 * bump), 0, n - 1).astype(np.float32)
    stack = [truth] + [cv2.GaussianBlur(truth, (0, 0), d * BLUR_PER_SLICE) for d in range(1, n + 1)]
    stack = np.stack(stack)
    yy, xx = np.mgrid[0:h, 0:w]
    slices = []
    cx, cy = (w - 1) / 2, (h - 1) / 2
    for k in range(n):
        d = np.abs(height - k)
        d0 = np.floor(d).astype(np.intp)
        f = (d - d0)[..., None]
        s = stack[d0, yy, xx].astype(np.float32) * (1 - f) + stack[d0 + 1, yy, xx].astype(np.float32) * f
        s = np.clip(s + 0.5, 0, 255).astype(np.uint8)
        scale = 1 + BREATHING * k
        m = np.float32([[scale, 0, (1 - scale) * cx], [0, scale, (1 - scale) * cy]])
        slices.append(cv2.warpAffine(s, m, (w, h), flags=cv2.INTER_LANCZOS4, borderMode=cv2.BORDER_REFLECT))
    return truth, slices


def pyramid_fusion(slices, levels=6):
    best = None
    best_abs = None
    base = None
    for s in slices:
        g = [s.astype(np.float32)]
        for _ in range(levels):
            g.append(cv2.pyrDown(g[-1]))
        lap = [g[i] - cv2.pyrUp(g[i + 1], dstsize=(g[i].shape[1], g[i].shape[0])) for i in range(levels)]
        if best is None:
            best = lap
            best_abs = [np.abs(l).sum(axis=2) for l in lap]
            base = g[-1].copy()
            continue
        for i in range(levels):
            a = np.abs(lap[i]).sum(axis=2)
            mask = a > best_abs[i]
            best_abs[i][mask] = a[mask]
            best[i][mask] = lap[i][mask]
        base += g[-1]
    out = base / len(slices)
    for i in reversed(range(levels)):
        out = cv2.pyrUp(out, dstsize=(best[i].shape[1], best[i].shape[0])) + best[i]
    return np.clip(out + 0.5, 0, 255).astype(np.uint8)


def max_energy_fusion(slices):
    fused = slices[0].copy()
    best = None
    for s in slices:
        grey = cv2.cvtColor(s, cv2.COLOR_BGR2GRAY)
        lap = cv2.Laplacian(grey, cv2.CV_32F, ksize=3)
        energy = cv2.GaussianBlur(lap * lap, (0, 0), 2)
        if best is None:
            best = energy
            continue
        mask = energy > best
        best[mask] = energy[mask]
        fused[mask] = s[mask]
    return fused


def ecc_aligned(slices):
    h, w = slices[0].shape[:2]
    small = lambda s: cv2.resize(cv2.cvtColor(s, cv2.COLOR_BGR2GRAY), (w // 4, h // 4), interpolation=cv2.INTER_AREA)
    ref = small(slices[0])
    out = [slices[0]]
    criteria = (cv2.TERM_CRITERIA_EPS | cv2.TERM_CRITERIA_COUNT, 100, 1e-6)
    for s in slices[1:]:
        warp = np.eye(2, 3, dtype=np.float32)
        _, warp = cv2.findTransformECC(ref, small(s), warp, cv2.MOTION_AFFINE, criteria, None, 5)
        warp[:, 2] *= 4
        out.append(cv2.warpAffine(s, warp, (w, h), flags=cv2.INTER_CUBIC + cv2.WARP_INVERSE_MAP,
                                  borderMode=cv2.BORDER_REFLECT))
    return out


def psnr(a, b):
    a = a[MARGIN:-MARGIN, MARGIN:-MARGIN].astype(np.float64)
    b = b[MARGIN:-MARGIN, MARGIN:-MARGIN].astype(np.float64)
    return 10 * np.log10(255 ** 2 / np.mean((a - b) ** 2))


def timed(function, slices, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        function(slices)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.abspath(os.path.join(here, "..", "..", ".."))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(top, "build", "bench", "bin", "focus_bench"))
    parser.add_argument("--tool", default=os.path.join(top, "build", "bin", "pixmira-tool"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--size", default="4000x3000")
    parser.add_argument("--slices", type=int, default=10)
    args = parser.parse_args()
    w, h = (int(v) for v in args.size.split("x"))
    cv2.setNumThreads(2)

    print(f"making a series of {args.slices} slices of {w} x {h} ...", flush=True)
    truth, slices = make_series(w, h, args.slices)
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for k, s in enumerate(slices):
            names.append(os.path.join(folder, f"slice{k:03d}.bmp"))
            cv2.imwrite(names[-1], s)

        print("timing ...", flush=True)
        env = dict(os.environ, FOCUS_BENCH_SLICES=folder)
        result = subprocess.run([args.bench, "--benchmark_filter=BM_Fuse", "--benchmark_format=json"], env=env,
                                check=True, capture_output=True, text=True)
        ours = {}
        for b in json.loads(result.stdout)["benchmarks"]:
            ours["aligned" if "align:1" in b["name"] else "unaligned"] = b["real_time"] / 1000.0
        peers = {"pyramid": timed(pyramid_fusion, slices, args.repeat),
                 "max-energy": timed(max_energy_fusion, slices, args.repeat)}

        print("fusing for quality ...", flush=True)
        out = os.path.join(folder, "fused.bmp")
        subprocess.run([args.tool, "fuse", *names, "-o", out], check=True)
        quality = {"pixmira": psnr(cv2.imread(out), truth)}
        aligned = ecc_aligned(slices)
        quality["pyramid"] = psnr(pyramid_fusion(aligned), truth)
        quality["max-energy"] = psnr(max_energy_fusion(aligned), truth)
        quality["pyramid, not aligned"] = psnr(pyramid_fusion(slices), truth)
        quality["max-energy, not aligned"] = psnr(max_energy_fusion(slices), truth)
        quality["best single slice"] = max(psnr(s, truth) for s in slices)

    print(f"\nfusing {args.slices} pictures of {w} x {h} (load average {os.getloadavg()[0]:.1f} "
          f"on {os.cpu_count()} cores: a shared machine)")
    print(f"  pixmira, aligned       {ours['aligned']:8.2f} s")
    print(f"  pixmira, not aligned   {ours['unaligned']:8.2f} s")
    for name, t in peers.items():
        print(f"  {name:22s} {t:8.2f} s   ours/peer: aligned {ours['aligned'] / t:.2f}x, "
              f"not aligned {ours['unaligned'] / t:.2f}x")
    print("\npeak memory of a fusion (focus_bench --peak-memory, slices made on the fly):")
    for count in (10, 40):
        line = subprocess.run([args.bench, "--peak-memory", str(count)], check=True, capture_output=True,
                              text=True).stdout.strip()
        print("  " + line)
    print("\nPSNR against the truth:")
    for name, value in quality.items():
        print(f"  {name:24s} {value:6.2f} dB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
