/*
 * Builds the synthetic test picture, moves pictures to and from PPM files, measures how far two
 * pictures differ and provides a scratch folder. Bitmaps hold blue, green, red while PPM holds
 * red, green, blue, so writePpm and readPpm both swap the channels and a round trip gives back the
 * same bytes. File errors are thrown as std::runtime_error.
 */
#include "OpsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace pixmira::test {

// Paints each pixel in layers, and the order matters: the disc, the bar and the text band replace
// what lies below them, while the brightening and the stripes add to it. The standard fixes the
// output of mt19937 but not that of normal_distribution, so a seed repeats the picture only with
// the same standard library.
Bitmap24 photoLikePicture(int width, int height, uint32_t seed)
{
    Bitmap24 picture(width, height);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 4.0);
    const double cx = width * 0.62, cy = height * 0.41, radius = std::min(width, height) * 0.22;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            // Sky-like gradient and a soft vignette.
            double b = 180 - 90 * v + 30 * std::sin(6.0 * u);
            double g = 120 + 60 * u - 40 * v;
            double r = 70 + 120 * v * u;
            // A shaded disc with a hard rim.
            const double d = std::hypot(x - cx, y - cy);
            if (d < radius) {
                const double shade = 0.55 + 0.45 * std::cos(d / radius * 1.4);
                b = 40 * shade;
                g = 150 * shade;
                r = 230 * shade;
            }
            // A dark diagonal bar and a bright tilted edge.
            if (std::abs((x - 0.3 * width) - 0.7 * (y - 0.5 * height)) < width * 0.02)
                b = g = r = 25;
            if (y > height * 0.75 && x > 0.2 * y)
                b += 60, g += 60, r += 60;
            // Fine stripes (a fabric-like texture) in one corner.
            if (x < width / 4 && y > height * 0.6)
                g += 40 * std::sin(x * 1.3) * std::sin(y * 0.9);
            // Text-like strokes: short dark bars on a light band.
            if (y > height * 0.08 && y < height * 0.14 && x > width * 0.1 && x < width * 0.55) {
                b = g = r = 235;
                const int cell = std::max(3, width / 60);
                const int cx2 = (x / cell) % 5, row = (y * 5 / std::max(1, height)) % 3;
                if ((cx2 == 0 || (cx2 == 2 && row != 1) || ((x + y) % cell == 0)) && (x / cell) % 7 != 6)
                    b = g = r = 20;
            }
            // One noise value is shared by the three channels, so the noise changes brightness
            // and, apart from clamping, not colour.
            const double n = noise(random);
            // The layers can leave the byte range, so values are limited before they are rounded
            // and narrowed.
            auto clamp = [](double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); };
            uint8_t* p = picture.row(y) + 3 * x;
            p[0] = clamp(b + n);
            p[1] = clamp(g + n);
            p[2] = clamp(r + n);
        }
    }
    return picture;
}

void writePpm(const std::string& path, const Bitmap24& picture)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width() << ' ' << picture.height() << "\n255\n";
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const uint8_t* p = picture.row(y) + 3 * x;
            const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
            out.write(rgb, 3);
        }
    // Stream errors persist, so one check after the loop also covers a failed open.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bitmap24 readPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general would swallow pixel bytes with values such as 10 or 32.
    in.get();
    if (!in || magic != "P6" || maxValue != 255)
        throw std::runtime_error("not a binary PPM: " + path);
    Bitmap24 picture(width, height);
    std::vector<char> line(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        in.read(line.data(), static_cast<std::streamsize>(line.size()));
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(line[3 * x + 2]);
            p[1] = static_cast<uint8_t>(line[3 * x + 1]);
            p[2] = static_cast<uint8_t>(line[3 * x]);
        }
    }
    // A short read sets the fail state and later reads leave it set, so one check covers all the
    // rows.
    if (!in)
        throw std::runtime_error("truncated PPM: " + path);
    return picture;
}

double psnr(const Bitmap24& a, const Bitmap24& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        throw std::invalid_argument("psnr: sizes differ");
    double squared = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x) {
            const double d = static_cast<double>(a.row(y)[x]) - b.row(y)[x];
            squared += d * d;
        }
    const double mse = squared / (static_cast<double>(a.width()) * a.height() * 3);
    // Identical pictures would divide by zero, so they get 99, which still passes a minimum check.
    // A mean squared error of 1 gives about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::string testFolder(const std::string& name)
{
    const auto base =
        std::filesystem::temp_directory_path() / ("pixmira-ops-" + name + "-" + std::to_string(::getpid()));
    // The process id keeps test runs that happen at the same time apart. A second call with the
    // same name in one process empties the folder again.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    return base.string();
}

} // namespace pixmira::test
