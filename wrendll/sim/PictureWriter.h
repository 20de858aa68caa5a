#pragma once
// The camera's file writers: JPEG (libjpeg-turbo) with an EXIF block built by
// Exiv2, and a baseline TIFF (RGB, 8 bits per sample, uncompressed strips)
// written here, carrying the same metadata in its EXIF directory.

#include "imaging/core/PixelView.h"
#include "wrendll/sim/Bytes.h"

#include <cstdint>
#include <string>

namespace pixmira::wren::sim {

// What the camera records about one shot.
struct ShotMetadata {
    std::string make;
    std::string model;
    std::string software;
    std::string description;
    std::string userComment; // plain ASCII
    int64_t cameraTime = 0;  // the camera clock, seconds since 1970 in camera time
    int exposureMicroseconds = 16667;
    int apertureCode = 28; // f-number times ten
    int exposureProgram = 2;
    int iso = 100;
    int exposureBiasTenths = 0;
    int meteringMode = 5; // EXIF metering mode
    int lightSource = 0;  // EXIF light source
    bool whiteBalanceManual = false;
    int flash = 0x10; // EXIF flash value
    int focalLengthTenthsMm = 71;
};

// "YYYY:MM:DD HH:MM:SS" of a camera clock value.
std::string exifDateTime(int64_t cameraTime);

// A JPEG of the picture at the given quality (4:2:2), with an APP1 EXIF
// block in place of the encoder's JFIF header. Throws std::runtime_error.
Bytes encodeJpegWithExif(pixmira::ConstPixelView picture, int quality, const ShotMetadata& meta);
// A JPEG without metadata (the preview). Throws std::runtime_error.
Bytes encodeJpeg(pixmira::ConstPixelView picture, int quality);
// A baseline little-endian TIFF of the picture with IFD0 and an EXIF IFD.
Bytes encodeTiff(pixmira::ConstPixelView picture, const ShotMetadata& meta);

} // namespace pixmira::wren::sim
