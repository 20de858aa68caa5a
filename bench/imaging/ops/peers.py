#!/usr/bin/python3
"""Times the image operations in Pixmira and in the peer libraries on the same
4000 x 3000 picture, in the same run, and prints our time beside each peer's.

    bench/imaging/ops/peers.py [--bench PATH/ops_bench] [--repeat N] [--bench-args "..."]

Ratio = peer time / our time: above 1 means we are faster.

How each peer is timed:
  Pillow and OpenCV: inside this Python process, around the call only, the
    picture already in memory. OpenCV writes into preallocated arrays; Pillow
    keeps its freed image blocks for reuse (set_blocks_max), so neither pays
    the first touch of fresh memory. Pillow runs on one thread only.
  libvips: through its C library (ctypes), cache off, concurrency 1 or 2,
    the picture wrapped in memory, the result written (vips_image_write) into
    memory allocated and touched beforehand: neither load, save nor output
    allocation is counted.
  ImageMagick: /usr/bin/convert on an .mpc picture (its memory-mapped cache
    format) with the output discarded (null:), minus the same command without
    the operation, i.e. load and start-up subtracted; -limit thread 1 or 2.
Pixmira: ops_bench (Google Benchmark, destinations reused, median of
repetitions), the effects in place as the program runs them.
Medians of --repeat runs everywhere.
"""
import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

W, H = 4000, 3000
BLUR = [0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 8, 6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0]
SHARPEN = [-1, -1, -1, -1, 12, -1, -1, -1, -1]
CONTRAST = 60
SHIFT = (10, -20, 30, 5)  # blue, green, red, brightness as ops_bench uses them

OPS = ["LanczosDown", "LanczosUp", "Blur", "Sharpen", "Negative", "Greyscale", "Contrast", "ShiftColours"]
NOTES = {
    "Greyscale": "peers: Pillow convert('L'), OpenCV BGR2GRAY, vips bandmean (one output band); "
                 "ImageMagick -grayscale Lightness (same formula)",
    "Contrast": "Pillow point / OpenCV LUT / vips maplut with our table; ImageMagick -brightness-contrast",
    "LanczosDown": "OpenCV has Lanczos4 (8 x 8) only",
}


def picture():
    """Smooth shading, hard edges, fine texture and noise (RGB)."""
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:H, 0:W].astype(np.float32)
    edge = (((x // 97) + (y // 83)) % 2 == 0) * 60.0
    b = 40 + x / 20 + edge
    g = 90 + y / 16 + 20 * np.sin(x * 0.9) * np.sin(y * 0.7)
    r = 200 - (x + y) / 40 - edge
    img = np.stack([r, g, b], axis=-1) + rng.normal(0, 4, (H, W, 1))
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def contrast_table(c):
    t = []
    for v in range(256):
        q = int(abs(128 - v) * c / 256)  # truncates towards zero
        t.append(min(255, max(0, v - q if v <= 126 else v + q)))
    return t


def median_time(fn, repeat):
    fn()  # warm up
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def ours(bench, ppm, repeat, extra):
    out = subprocess.run([bench, "--picture", ppm, *extra, "--benchmark_format=json",
                          f"--benchmark_repetitions={repeat}", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    report = json.loads(out)
    result = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name, threads = b["run_name"].split("/")[0][3:], int(b["run_name"].split("/")[1])
        unit = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
        result[(name, threads)] = b["real_time"] * unit
    return result, report["context"]


def pillow(rgb, repeat):
    from PIL import Image, ImageFilter, ImageOps
    Image.core.set_blocks_max(64)
    im = Image.fromarray(rgb)
    table = contrast_table(CONTRAST)
    b, g, r, l = SHIFT
    shift = ([min(255, max(0, v + r + l)) for v in range(256)] + [min(255, max(0, v + g + l)) for v in range(256)]
             + [min(255, max(0, v + b + l)) for v in range(256)])
    ops = {
        "LanczosDown": lambda: im.resize((W // 2, H // 2), Image.LANCZOS),
        "LanczosUp": lambda: im.resize((W * 3 // 2, H * 3 // 2), Image.LANCZOS),
        "Blur": lambda: im.filter(ImageFilter.Kernel((5, 5), BLUR, scale=64)),
        "Sharpen": lambda: im.filter(ImageFilter.Kernel((3, 3), SHARPEN, scale=4)),
        "Negative": lambda: ImageOps.invert(im),
        "Greyscale": lambda: im.convert("L"),
        "Contrast": lambda: im.point(table * 3),
        "ShiftColours": lambda: im.point(shift),
    }
    t = {name: median_time(fn, repeat) for name, fn in ops.items()}
    return {(name, n): v for name, v in t.items() for n in (1, 2)}


def opencv(rgb, repeat):
    import cv2
    bgr = np.ascontiguousarray(rgb[:, :, ::-1])
    down = np.empty((H // 2, W // 2, 3), np.uint8)
    up = np.empty((H * 3 // 2, W * 3 // 2, 3), np.uint8)
    same = np.empty_like(bgr)
    grey = np.empty((H, W), np.uint8)
    blur = np.array(BLUR, np.float32).reshape(5, 5) / 64
    sharpen = np.array(SHARPEN, np.float32).reshape(3, 3) / 4
    lut = np.array(contrast_table(CONTRAST), np.uint8)
    b, g, r, l = SHIFT
    shift = np.stack([np.clip(np.arange(256) + s + l, 0, 255) for s in (b, g, r)], axis=-1).astype(np.uint8)
    shift = shift.reshape(256, 1, 3)
    ops = {
        "LanczosDown": lambda: cv2.resize(bgr, (W // 2, H // 2), dst=down, interpolation=cv2.INTER_LANCZOS4),
        "LanczosUp": lambda: cv2.resize(bgr, (W * 3 // 2, H * 3 // 2), dst=up, interpolation=cv2.INTER_LANCZOS4),
        "Blur": lambda: cv2.filter2D(bgr, -1, blur, dst=same, borderType=cv2.BORDER_REFLECT_101),
        "Sharpen": lambda: cv2.filter2D(bgr, -1, sharpen, dst=same, borderType=cv2.BORDER_REFLECT_101),
        "Negative": lambda: cv2.bitwise_not(bgr, dst=same),
        "Greyscale": lambda: cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY, dst=grey),
        "Contrast": lambda: cv2.LUT(bgr, lut, dst=same),
        "ShiftColours": lambda: cv2.LUT(bgr, shift, dst=same),
    }
    result = {}
    for n in (1, 2):
        cv2.setNumThreads(n)
        for name, fn in ops.items():
            result[(name, n)] = median_time(fn, repeat)
    return result


class Vips:
    def __init__(self):
        self.lib = ctypes.CDLL("libvips.so.42")
        self.glib = ctypes.CDLL("libgobject-2.0.so.0")
        lib = self.lib
        if lib.vips_init(b"peers") != 0:
            raise RuntimeError("vips_init failed")
        lib.vips_cache_set_max(0)
        lib.vips_image_new_from_memory.restype = ctypes.c_void_p
        lib.vips_image_new_from_memory.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_int]
        lib.vips_image_new_matrix_from_array.restype = ctypes.c_void_p
        lib.vips_image_new_matrix_from_array.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_double),
                                                         ctypes.c_int]
        lib.vips_image_write.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        for getter in ("width", "height", "bands", "format"):
            getattr(lib, "vips_image_get_" + getter).argtypes = [ctypes.c_void_p]
        lib.vips_image_set_double.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_double]
        lib.vips_error_buffer.restype = ctypes.c_char_p
        self.glib.g_object_unref.argtypes = [ctypes.c_void_p]

    def unref(self, image):
        self.glib.g_object_unref(ctypes.c_void_p(image))

    def call(self, name, *args):
        out = ctypes.c_void_p()
        fn = getattr(self.lib, name)
        if fn(args[0], ctypes.byref(out), *args[1:], None) != 0:
            raise RuntimeError(self.lib.vips_error_buffer().decode())
        return out.value


def vips(rgb, repeat):
    v = Vips()
    lib = v.lib
    data = np.ascontiguousarray(rgb)
    img = lib.vips_image_new_from_memory(data.ctypes.data, data.nbytes, W, H, 3, 0)  # 0: uchar
    img = ctypes.c_void_p(img)

    def matrix(values, size, scale):
        arr = (ctypes.c_double * len(values))(*values)
        m = lib.vips_image_new_matrix_from_array(size, size, arr, len(values))
        lib.vips_image_set_double(m, b"scale", scale)
        return ctypes.c_void_p(m)

    blur, sharpen = matrix(BLUR, 5, 64.0), matrix(SHARPEN, 3, 4.0)
    lut_data = np.array(contrast_table(CONTRAST), np.uint8)
    lut = ctypes.c_void_p(lib.vips_image_new_from_memory(lut_data.ctypes.data, 256, 256, 1, 1, 0))
    b, g, r, l = SHIFT
    ones = (ctypes.c_double * 3)(1, 1, 1)
    offsets = (ctypes.c_double * 3)(r + l, g + l, b + l)
    ops = {
        "LanczosDown": lambda: v.call("vips_resize", img, ctypes.c_double(0.5), b"kernel", ctypes.c_int(5)),
        "LanczosUp": lambda: v.call("vips_resize", img, ctypes.c_double(1.5), b"kernel", ctypes.c_int(5)),
        "Blur": lambda: v.call("vips_conv", img, blur, b"precision", ctypes.c_int(0)),  # 0: integer
        "Sharpen": lambda: v.call("vips_conv", img, sharpen, b"precision", ctypes.c_int(0)),
        "Negative": lambda: v.call("vips_invert", img),
        "Greyscale": lambda: v.call("vips_bandmean", img),
        "Contrast": lambda: v.call("vips_maplut", img, lut),
        "ShiftColours": lambda: v.call("vips_linear", img, ones, offsets, ctypes.c_int(3), b"uchar", ctypes.c_int(1)),
    }
    result = {}
    for n in (1, 2):
        lib.vips_concurrency_set(n)
        for name, make in ops.items():
            # The output goes into memory allocated (and touched) beforehand,
            # as ours and OpenCV's do.
            probe = make()
            shape = (lib.vips_image_get_height(ctypes.c_void_p(probe)), lib.vips_image_get_width(ctypes.c_void_p(probe)),
                     lib.vips_image_get_bands(ctypes.c_void_p(probe)))
            if lib.vips_image_get_format(ctypes.c_void_p(probe)) != 0:
                raise RuntimeError(f"{name}: output is not 8-bit")
            v.unref(probe)
            target = np.ones(shape, np.uint8)

            def run():
                out = make()
                into = lib.vips_image_new_from_memory(target.ctypes.data, target.nbytes, shape[1], shape[0],
                                                      shape[2], 0)
                if lib.vips_image_write(ctypes.c_void_p(out), ctypes.c_void_p(into)) != 0:
                    raise RuntimeError(lib.vips_error_buffer().decode())
                v.unref(into)
                v.unref(out)
            result[(name, n)] = median_time(run, repeat)
    return result


def magick(ppm, folder, repeat):
    convert = "/usr/bin/convert"
    mpc = os.path.join(folder, "source.mpc")
    subprocess.run([convert, ppm, mpc], check=True)
    kernel5 = "5x5:" + ",".join(str(k) for k in BLUR)
    kernel3 = "3x3:" + ",".join(str(k) for k in SHARPEN)
    b, g, r, l = SHIFT
    ops = {
        "LanczosDown": ["-filter", "Lanczos", "-resize", f"{W // 2}x{H // 2}!"],
        "LanczosUp": ["-filter", "Lanczos", "-resize", f"{W * 3 // 2}x{H * 3 // 2}!"],
        "Blur": ["-define", "convolve:scale=1/64", "-morphology", "Convolve", kernel5],
        "Sharpen": ["-define", "convolve:scale=1/4", "-morphology", "Convolve", kernel3],
        "Negative": ["-negate"],
        "Greyscale": ["-grayscale", "Lightness"],
        "Contrast": ["-brightness-contrast", "0x25"],
        "ShiftColours": ["-channel", "B", "-evaluate", "add", f"{(b + l) * 257}", "-channel", "G", "-evaluate",
                         "subtract", f"{-(g + l) * 257}", "-channel", "R", "-evaluate", "add", f"{(r + l) * 257}"],
    }
    result = {}
    for n in (1, 2):
        def command(op):
            return [convert, "-limit", "thread", str(n), mpc] + op + ["null:"]

        def run(cmd):
            return lambda: subprocess.run(cmd, check=True)
        base = median_time(run(command([])), repeat)
        for name, op in ops.items():
            result[(name, n)] = max(1e-6, median_time(run(command(op)), repeat) - base)
    return result


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=os.path.join(here, "..", "..", "..", "build", "bench", "bin", "ops_bench"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--peers", default="Pillow,OpenCV,libvips,ImageMagick",
                        help="comma-separated peers to run (default: all)")
    parser.add_argument("--bench-args", default="",
                        help="further ops_bench options, e.g. '--resample-path SSE2'")
    args = parser.parse_args()
    args.bench_args = args.bench_args.split()

    rgb = picture()
    with tempfile.TemporaryDirectory() as folder:
        ppm = os.path.join(folder, "source.ppm")
        with open(ppm, "wb") as f:
            f.write(f"P6\n{W} {H}\n255\n".encode())
            f.write(rgb.tobytes())
        mine, context = ours(args.bench, ppm, args.repeat, args.bench_args)
        times = {"Pixmira": mine}
        for name, fn in (("Pillow", lambda: pillow(rgb, args.repeat)), ("OpenCV", lambda: opencv(rgb, args.repeat)),
                         ("libvips", lambda: vips(rgb, args.repeat)),
                         ("ImageMagick", lambda: magick(ppm, folder, args.repeat))):
            if name not in args.peers.split(","):
                continue
            try:
                times[name] = fn()
            except Exception as error:  # a missing peer leaves its column empty
                print(f"{name}: not measured ({error})", file=sys.stderr)

    peers = [p for p in ("Pillow", "OpenCV", "libvips", "ImageMagick") if p in times]
    print(f"Processor: {context.get('processor', 'unknown')}; "
          f"Pixmira's resampler path: {context.get('resample_path', 'unknown')}")
    print(f"{W} x {H} picture; times in ms; ratio = peer time / Pixmira time (above 1: Pixmira faster)")
    header = f"{'operation':<14}{'thr':>4}{'Pixmira':>9}" + "".join(f"{p:>22}" for p in peers) + f"{'vs fastest':>12}"
    print(header)
    for op in OPS:
        for n in (1, 2):
            mine = times["Pixmira"].get((op, n))
            if mine is None:
                continue
            cells, fastest = [], None
            for p in peers:
                t = times[p].get((op, n))
                if t is None:
                    cells.append(f"{'-':>22}")
                    continue
                fastest = t if fastest is None else min(fastest, t)
                cells.append(f"{t * 1e3:>12.1f} ({t / mine:5.2f}x)")
            print(f"{op:<14}{n:>4}{mine * 1e3:>9.1f}" + "".join(cells) +
                  (f"{fastest / mine:>11.2f}x" if fastest else ""))
    for op, note in NOTES.items():
        print(f"  {op}: {note}")


if __name__ == "__main__":
    main()
