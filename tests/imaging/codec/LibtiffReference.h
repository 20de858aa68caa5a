/*
 * Reads a TIFF through libtiff and gives the tests either its pixels as a Bitmap24 or its tag
 * values as a struct, to set against the program's own results. The two functions are independent:
 * each opens the file, takes what it needs and closes it again, and throws std::runtime_error when
 * libtiff cannot open it. Both switch off libtiff's warning handler, which is global to the
 * process and stays off afterwards.
 */
#pragma once
// libtiff as the reference of the TIFF tests: its decoding of a file and the
// tags it reads.

#include "imaging/core/Bitmap24.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tiffio.h>
#include <vector>

namespace codec_test {

// libtiff's decoding of a file (TIFFReadRGBAImageOriented, top row first).
inline pixmira::Bitmap24 decodeWithLibtiff(const std::filesystem::path& file)
{
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (!tif)
        throw std::runtime_error("libtiff cannot open " + file.string());
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0.
    std::vector<uint32_t> raster(std::size_t(w) * h);
    const int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
    // Closed before the result is checked, so that the throw below does not leak the handle.
    TIFFClose(tif);
    if (!ok)
        throw std::runtime_error("libtiff cannot decode " + file.string());
    pixmira::Bitmap24 b(static_cast<int>(w), static_cast<int>(h));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = raster[std::size_t(y) * w + x];
            uint8_t* p = b.row(int(y)) + x * 3;
            // Bitmap24 rows hold blue first; the alpha byte of libtiff's pixel is dropped.
            p[0] = uint8_t(TIFFGetB(v));
            p[1] = uint8_t(TIFFGetG(v));
            p[2] = uint8_t(TIFFGetR(v));
        }
    return b;
}

// The tags of a file's first directory that the writer sets, as libtiff
// reads them; resolution fields stay 0 when absent.
struct LibtiffTags {
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 0, samplesPerPixel = 0, compression = 0, photometric = 0, planar = 0, predictor = 0;
    float xResolution = 0, yResolution = 0;
    uint16_t resolutionUnit = 0;
    bool hasResolution = false;
    std::string description;
};

inline LibtiffTags readTagsWithLibtiff(const std::filesystem::path& file)
{
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (!tif)
        throw std::runtime_error("libtiff cannot open " + file.string());
    LibtiffTags t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    // The Defaulted calls fill in TIFF's default when the tag is absent, such as 1 bit per sample.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    // The predictor belongs to these codecs in libtiff; with other compressions the field stays 0.
    if (t.compression == COMPRESSION_ADOBE_DEFLATE || t.compression == COMPRESSION_LZW)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &t.predictor);
    t.hasResolution = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &t.xResolution) == 1;
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &t.yResolution);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &t.resolutionUnit);
    // libtiff owns this string, so it is copied before TIFFClose.
    const char* description = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description)
        t.description = description;
    TIFFClose(tif);
    return t;
}

} // namespace codec_test
