#pragma once
// Helpers shared by the codec tests: a private temporary folder, the test
// pictures written by independent writers, reference decodings and pixel
// comparisons.

#include "imaging/core/Bitmap24.h"
#include "tests/common/CommandOutput.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace codec_test {

inline std::filesystem::path makeTempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string shellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Runs a shell command and returns its exit status.
inline int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command and returns what it printed on stdout.
inline std::string output(const std::string& command)
{
    return pixmira::test::CommandOutput(command);
}

// Outside readers the tests check files with; a test without one skips
// with the package to install (scripts/install-deps.sh installs them).
inline bool hasExiftool()
{
    return run("exiftool -ver >/dev/null 2>&1") == 0;
}
inline bool hasTifffileAndPillow()
{
    return run("/usr/bin/python3 -c 'import tifffile, PIL, numpy' >/dev/null 2>&1") == 0;
}

// One tag of a file as exiftool prints it ("1/60 s"), or with `numeric` as
// a plain number ("0.0166666666666667"); "" when the file has none.
inline std::string exiftoolValue(const std::filesystem::path& file, const std::string& tag, bool numeric = false)
{
    std::string v =
        output(std::string("exiftool ") + (numeric ? "-n " : "") + "-s3 -" + tag + " " + shellQuote(file.string()));
    while (!v.empty() && v.back() == '\n')
        v.pop_back();
    return v;
}

// The pictures of make_test_pictures.py, written when the tests are built.
inline std::filesystem::path testPictures()
{
    return CODEC_TEST_PICTURES;
}

// Pixels of a NAME.expected.bgr file.
inline pixmira::Bitmap24 readExpected(const std::filesystem::path& p)
{
    const auto bytes = readBytes(p);
    if (bytes.size() < 8)
        throw std::runtime_error("no expected pixels in " + p.string());
    const int w = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    const int h = bytes[4] | bytes[5] << 8 | bytes[6] << 16;
    pixmira::Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        std::copy_n(bytes.data() + 8 + std::size_t(y) * w * 3, std::size_t(w) * 3, b.row(y));
    return b;
}

// Pixels of a binary PPM (P6) as written by djpeg.
inline pixmira::Bitmap24 readPpm(const std::vector<uint8_t>& bytes)
{
    std::size_t i = 0;
    auto token = [&] {
        while (i < bytes.size() && (std::isspace(bytes[i]) || bytes[i] == '#')) {
            if (bytes[i] == '#')
                while (i < bytes.size() && bytes[i] != '\n')
                    ++i;
            else
                ++i;
        }
        std::string t;
        while (i < bytes.size() && !std::isspace(bytes[i]))
            t += static_cast<char>(bytes[i++]);
        return t;
    };
    const std::string magic = token();
    const bool grey = magic == "P5";
    const int w = std::stoi(token());
    const int h = std::stoi(token());
    token();
    ++i;
    pixmira::Bitmap24 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.row(y) + x * 3;
            if (grey) {
                p[0] = p[1] = p[2] = bytes.at(i++);
            } else {
                p[2] = bytes.at(i++);
                p[1] = bytes.at(i++);
                p[0] = bytes.at(i++);
            }
        }
    return b;
}

// Largest difference of one byte between two pictures of the same size.
inline int maxDifference(const pixmira::Bitmap24& a, const pixmira::Bitmap24& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x)
            worst = std::max(worst, std::abs(int(a.row(y)[x]) - int(b.row(y)[x])));
    return worst;
}

inline ::testing::AssertionResult samePicture(const pixmira::Bitmap24& actual, const pixmira::Bitmap24& expected,
                                              int tolerance = 0)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    const int d = maxDifference(actual, expected);
    if (d > tolerance)
        return ::testing::AssertionFailure() << "pixels differ by up to " << d << " (tolerance " << tolerance << ")";
    return ::testing::AssertionSuccess();
}

} // namespace codec_test
