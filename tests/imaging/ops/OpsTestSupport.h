#pragma once
// Pictures and helpers shared by the image operation tests.

#include "imaging/core/Bitmap24.h"

#include <cstdint>
#include <random>
#include <string>

namespace pixmira::test {

// Random bytes, reproducible from the seed.
inline Bitmap24 noisePicture(int width, int height, uint32_t seed)
{
    Bitmap24 picture(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            picture.row(y)[x] = static_cast<uint8_t>(random() & 0xFF);
    return picture;
}

inline Bitmap24 flatPicture(int width, int height, uint8_t blue, uint8_t green, uint8_t red)
{
    Bitmap24 picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            picture.row(y)[3 * x] = blue;
            picture.row(y)[3 * x + 1] = green;
            picture.row(y)[3 * x + 2] = red;
        }
    return picture;
}

// A picture that looks like a photograph: smooth gradients and shading, hard
// edges at several angles, fine periodic detail, dark thin strokes like text,
// and a little noise.
Bitmap24 photoLikePicture(int width, int height, uint32_t seed = 7);

// Binary PPM (P6) files, the simplest format Pillow reads and writes. Rows in
// red, green, blue order on disk.
void writePpm(const std::string& path, const Bitmap24& picture);
Bitmap24 readPpm(const std::string& path);

// Peak signal-to-noise ratio over all channels, in dB.
double psnr(const Bitmap24& a, const Bitmap24& b);

// A fresh folder for one test's files.
std::string testFolder(const std::string& name);

} // namespace pixmira::test
