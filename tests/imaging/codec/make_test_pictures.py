"""Writes the test pictures of the codec tests with independent writers
(tifffile, Pillow, libtiff's tiffcp, ImageMagick) into the folder given as the
only argument. Where libtiff cannot serve as the reference (CMYK and CIELab
follow the program's own conversion rules), NAME.expected.bgr holds the
expected pixels: width, height as two little-endian uint32, then rows of
blue, green, red."""
import os
import struct
import subprocess
import sys

import numpy as np
import tifffile
from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(1234)


def path(name):
    return os.path.join(out, name)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_expected(name, rgb):
    h, w = rgb.shape[:2]
    with open(path(name + ".expected.bgr"), "wb") as f:
        f.write(struct.pack("<II", w, h))
        f.write(np.ascontiguousarray(rgb[:, :, ::-1]).astype(np.uint8).tobytes())


W, H = 37, 23
rgb = rng.integers(0, 256, (H, W, 3), dtype=np.uint8)
# Smooth areas give PackBits runs to encode.
rgb[5:15, 3:30] = (200, 40, 90)

tifffile.imwrite(path("rgb8_le.tif"), rgb, photometric="rgb")
tifffile.imwrite(path("rgb8_be.tif"), rgb, photometric="rgb", byteorder=">")
tifffile.imwrite(path("rgb8_strips.tif"), rgb, photometric="rgb", rowsperstrip=4)
run("tiffcp", "-c", "packbits", "-r", "5", path("rgb8_le.tif"), path("rgb8_packbits.tif"))
run("tiffcp", "-B", "-c", "packbits", "-r", "3", path("rgb8_le.tif"), path("rgb8_be_packbits.tif"))
rgba = np.dstack([rgb, rng.integers(0, 256, (H, W), dtype=np.uint8)])
tifffile.imwrite(path("rgba8.tif"), rgba, photometric="rgb", extrasamples=("unassalpha",))
rgb16 = rng.integers(0, 65536, (H, W, 3), dtype=np.uint16)
tifffile.imwrite(path("rgb16_le.tif"), rgb16, photometric="rgb")
tifffile.imwrite(path("rgb16_be.tif"), rgb16, photometric="rgb", byteorder=">")

grey = rng.integers(0, 256, (H, W), dtype=np.uint8)
grey[2:9, :] = 17
tifffile.imwrite(path("grey8.tif"), grey, photometric="minisblack")
tifffile.imwrite(path("grey8_miniswhite.tif"), grey, photometric="miniswhite")
run("tiffcp", "-c", "packbits", path("grey8.tif"), path("grey8_packbits.tif"))
grey16 = rng.integers(0, 65536, (H, W), dtype=np.uint16)
tifffile.imwrite(path("grey16_le.tif"), grey16, photometric="minisblack")
tifffile.imwrite(path("grey16_be.tif"), grey16, photometric="minisblack", byteorder=">")
greyalpha = np.dstack([grey, 255 - grey])
tifffile.imwrite(path("greyalpha8.tif"), greyalpha, photometric="minisblack", extrasamples=("unassalpha",))

# 4 bits: ImageMagick packs two pixels per byte.
Image.fromarray((grey // 16) * 17).save(path("grey4_src.png"))
run("/usr/bin/convert", path("grey4_src.png"), "-depth", "4", "-type", "Grayscale",
    "-compress", "none", path("grey4.tif"))

bits = rng.random((H, 13)) > 0.5
tifffile.imwrite(path("bilevel_black.tif"), bits, photometric="minisblack")
tifffile.imwrite(path("bilevel_white.tif"), bits, photometric="miniswhite")
run("tiffcp", "-c", "packbits", path("bilevel_white.tif"), path("bilevel_packbits.tif"))

pal = Image.fromarray(rgb).quantize(colors=200)
pal.save(path("palette8.tif"))
pal16 = Image.fromarray(rgb).quantize(colors=16)
pal16.save(path("palette4_src.png"))
run("/usr/bin/convert", path("palette4_src.png"), "-type", "Palette", "-depth", "4",
    "-compress", "none", path("palette4.tif"))

# CMYK: red = 255 - C - K (0 when C + K reaches 255), and so on.
cmyk = rng.integers(0, 256, (H, W, 4), dtype=np.uint8)
cmyk[:, :, 3] //= 3
Image.fromarray(cmyk, "CMYK").save(path("cmyk8.tif"))
k = cmyk[:, :, 3].astype(int)
exp = np.stack([np.clip(255 - cmyk[:, :, i].astype(int) - k, 0, 255) for i in range(3)], axis=2)
write_expected("cmyk8.tif", exp)

# CIELab with the program's conversion to RGB.
lab = np.zeros((H, W, 3), dtype=np.uint8)
lab[:, :, 0] = rng.integers(0, 256, (H, W))
lab[:, :, 1] = rng.integers(-60, 60, (H, W)).astype(np.int8).view(np.uint8)
lab[:, :, 2] = rng.integers(-60, 60, (H, W)).astype(np.int8).view(np.uint8)
lab[0, 0] = (255, 0, 0)
lab[0, 1] = (0, 0, 0)
lab[0, 2] = (10, 0, 0)  # L* below 7.9996: the linear part
tifffile.imwrite(path("lab8.tif"), lab, photometric="cielab")
L = lab[:, :, 0] / 2.56
a = lab[:, :, 1].view(np.int8).astype(float)
b = lab[:, :, 2].view(np.int8).astype(float)
f = (L + 16) / 116
Y = np.where(L < 7.9996, L / 903.3, f ** 3)
X = np.where(L < 7.9996, L / 903.3 + a / 3893.5, (f + a / 500) ** 3)
Z = np.where(L < 7.9996, L / 903.3 - b / 1557.4, (f - b / 200) ** 3)
r = 255 * (2.998 * X - 1.458 * Y - 0.541 * Z)
g = 255 * (-0.952 * X + 1.893 * Y + 0.059 * Z)
bl = 255 * (0.099 * X - 0.198 * Y + 1.099 * Z)
write_expected("lab8.tif", np.clip(np.rint(np.stack([r, g, bl], axis=2)), 0, 255))

# YCbCr without subsampling (libtiff is the reference).
ycc = rng.integers(16, 240, (H, W, 3), dtype=np.uint8)
tifffile.imwrite(path("ycbcr8.tif"), ycc, photometric="ycbcr", subsampling=(1, 1))

# JPEG and bitmap pictures.
photo = np.zeros((120, 161, 3), dtype=np.uint8)
yy, xx = np.mgrid[0:120, 0:161]
photo[:, :, 0] = (xx * 255 // 160).astype(np.uint8)
photo[:, :, 1] = (yy * 255 // 119).astype(np.uint8)
photo[:, :, 2] = ((xx + yy) % 64 * 4).astype(np.uint8)
Image.fromarray(photo).save(path("photo.png"))
Image.fromarray(photo).save(path("photo.jpg"), quality=90)
Image.fromarray(photo).save(path("photo_progressive.jpg"), quality=85, progressive=True)
Image.fromarray(photo[:, :, 1]).save(path("photo_grey.jpg"), quality=90)
Image.fromarray(photo).save(path("photo24.bmp"))
Image.fromarray(photo).convert("RGBA").save(path("photo32.bmp"))
Image.fromarray(photo).quantize(colors=200).save(path("photo8.bmp"))
Image.fromarray(photo).quantize(colors=16).save(path("photo4_src.png"))
run("/usr/bin/convert", path("photo4_src.png"), "-type", "Palette", "-depth", "4", "BMP3:" + path("photo4.bmp"))
Image.fromarray(photo[:, :, 0] > 128).save(path("photo1.bmp"))
run("/usr/bin/convert", path("photo4_src.png"), "-type", "Palette", "-compress", "RLE", "BMP3:" + path("photo_rle8.bmp"))
# A top-down bitmap: negative height, first row on top.
data = bytearray(open(path("photo24.bmp"), "rb").read())
off = struct.unpack_from("<I", data, 10)[0]
w, h = struct.unpack_from("<ii", data, 18)
stride = (w * 3 + 3) // 4 * 4
rows = [data[off + i * stride: off + (i + 1) * stride] for i in range(h)]
struct.pack_into("<i", data, 22, -h)
data[off:] = b"".join(reversed(rows))
open(path("photo24_topdown.bmp"), "wb").write(bytes(data))

# Pillow's reading of the bitmaps is the reference of the bitmap reader.
for name in ["photo1.bmp", "photo4.bmp", "photo8.bmp", "photo24.bmp", "photo32.bmp",
             "photo24_topdown.bmp", "photo_rle8.bmp"]:
    write_expected(name, np.asarray(Image.open(path(name)).convert("RGB")))

# Camera-like EXIF data written by exiftool into a JPEG and a TIFF.
for name in ["photo_exif.jpg", "rgb8_exif.tif"]:  # exiftool never overwrites
    if os.path.exists(path(name)):
        os.remove(path(name))
exif_args = ["-Make=Kestrel", "-Model=Wren W1", "-ExposureTime=1/60", "-FNumber=5.6",
             "-DateTimeOriginal=2024:01:02 03:04:05", "-ExifImageWidth=161", "-ExifImageHeight=120"]
run("exiftool", "-q", *exif_args, "-o", path("photo_exif.jpg"), path("photo.jpg"))
run("exiftool", "-q", "-Make=Kestrel", "-Model=Wren W1", "-o", path("rgb8_exif.tif"), path("rgb8_le.tif"))

# Files the program's own reader refuses, written by libtiff's tools: libtiff
# reads them behind the reader, and its own decoding is their reference.
ph, pw = 67, 101
yy, xx = np.mgrid[0:ph, 0:pw]
fallback = np.zeros((ph, pw, 3), dtype=np.uint8)
fallback[:, :, 0] = (xx * 255 // (pw - 1)).astype(np.uint8)
fallback[:, :, 1] = (yy * 255 // (ph - 1)).astype(np.uint8)
fallback[:, :, 2] = rng.integers(0, 256, (ph, pw), dtype=np.uint8)
fallback[20:40, 30:70] = (30, 200, 120)
tifffile.imwrite(path("fallback_src.tif"), fallback, photometric="rgb")
src = path("fallback_src.tif")
run("tiffcp", "-c", "lzw", src, path("fallback_lzw.tif"))
run("tiffcp", "-c", "lzw:2", "-r", "7", src, path("fallback_lzw_predictor.tif"))
run("tiffcp", "-c", "zip", src, path("fallback_zip.tif"))
run("tiffcp", "-c", "jpeg", "-r", "16", src, path("fallback_jpeg.tif"))
run("tiffcp", "-c", "g4", path("bilevel_white.tif"), path("fallback_g4.tif"))
run("tiffcp", "-c", "g3", path("bilevel_black.tif"), path("fallback_g3.tif"))
run("tiffcp", "-t", "-w", "16", "-l", "16", src, path("fallback_tiled.tif"))
run("tiffcp", "-p", "separate", src, path("fallback_planar.tif"))
run("tiffcp", "-t", "-w", "32", "-l", "32", "-c", "zip", "-p", "separate", "-B", src,
    path("fallback_tiled_planar_zip_be.tif"))
run("/usr/bin/convert", path("grey4_src.png"), "-depth", "2", "-type", "Grayscale",
    "-compress", "none", path("fallback_grey2.tif"))
run("tiffcp", "-c", "lzw", src, path("fallback_bottomleft.tif"))
# Neither reader takes floating-point samples.
tifffile.imwrite(path("float32.tif"), grey.astype(np.float32), photometric="minisblack")
run("tiffset", "-s", "274", "4", path("fallback_bottomleft.tif"))
# Larger than one band of the fallback (4 megapixels): one LZW strip of all
# rows, and strips of five rows.
by, bx = np.mgrid[0:2100, 0:2100]
large = np.zeros((2100, 2100, 3), dtype=np.uint8)
large[:, :, 0] = (bx // 10 % 256).astype(np.uint8)
large[:, :, 1] = (by // 10 % 256).astype(np.uint8)
large[:, :, 2] = ((bx + by) // 40 % 256).astype(np.uint8)
tifffile.imwrite(path("large_src.tif"), large, photometric="rgb")
run("tiffcp", "-c", "lzw:2", "-r", "2100", path("large_src.tif"), path("fallback_large_one_strip.tif"))
run("tiffcp", "-c", "lzw:2", "-r", "5", path("large_src.tif"), path("fallback_large_strips.tif"))
os.remove(path("large_src.tif"))
