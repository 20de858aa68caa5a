// The pictures the simulated camera takes: JPEG with EXIF, TIFF that other
// readers open, and a stage micrometer whose divisions sit where the declared
// scale puts them.

#include "TestHost.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>

using namespace camsim_test;
using pixmira::wren::sim::CameraConfig;
using pixmira::wren::sim::SimulatedCamera;

namespace {

// An empty rgb is how the decoders report failure. The width and height may be filled in even
// then, so test rgb before reading pixels.
struct Picture {
    int width = 0, height = 0;
    Bytes rgb; // 3 bytes per pixel, rows packed
    // No bounds check, so the caller keeps x and y inside the picture. With width 640, pixel (5,
    // 2) starts at byte (2 * 640 + 5) * 3 = 3855.
    const uint8_t* px(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

Picture decodeJpeg(const Bytes& file)
{
    Picture p;
    tjhandle tj = tjInitDecompress();
    int sub = 0, space = 0;
    // The header is read first because the pixel buffer can only be sized once width and height
    // are known.
    if (tjDecompressHeader3(tj, file.data(), file.size(), &p.width, &p.height, &sub, &space) == 0) {
        p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
        // The pitch of 0 asks for rows without padding, which px() relies on. A stream that
        // decodes with an error leaves rgb empty rather than half filled.
        if (tjDecompress2(tj, file.data(), file.size(), p.rgb.data(), p.width, 0, p.height, TJPF_RGB, 0) != 0)
            p.rgb.clear();
    }
    tjDestroy(tj);
    return p;
}

// Gives in-memory bytes a path, for libtiff and the command line tools. The file exists as long as
// the object does, so the object must outlive every use of the path.
struct TempFile {
    std::string path;
    explicit TempFile(const Bytes& bytes, const char* suffix)
    {
        // A writable array, because mkstemp puts the chosen characters in place of the X's. Only
        // the unique name is kept; the file that is written carries the suffix as well.
        char tmpl[] = "/tmp/camsim-pic-XXXXXX";
        const int fd = ::mkstemp(tmpl);
        ::close(fd);
        ::unlink(tmpl);
        path = std::string(tmpl) + suffix;
        // The stream is a temporary, closed at the end of this statement, so the bytes have left
        // its buffer before a reader opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { ::unlink(path.c_str()); }
};

// Decodes a TIFF with libtiff, an independent reader.
Picture decodeTiff(const Bytes& file)
{
    // Declared before the TIFF handle, so the file is still there until after TIFFClose.
    TempFile f(file, ".tif");
    Picture p;
    TIFF* tif = TIFFOpen(f.path.c_str(), "r");
    if (!tif)
        return p;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    p.width = static_cast<int>(w);
    p.height = static_cast<int>(h);
    // Room for three 8-bit samples per pixel, interleaved. Each scanline is written straight into
    // its own row, w * 3 bytes after the one before.
    p.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        if (TIFFReadScanline(tif, &p.rgb[static_cast<std::size_t>(y) * w * 3], y, 0) < 0) {
            p.rgb.clear();
            break;
        }
    TIFFClose(tif);
    return p;
}

// Returns the command's standard output only and ignores its exit status. Callers that also want
// the error output add 2>&1. If the pipe cannot be opened the result is empty, so a search for
// expected text fails.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

// Returns the EXIF data by value, because the image that holds it goes away with this function.
Exiv2::ExifData readExif(const Bytes& file)
{
    auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
    image->readMetadata();
    return image->exifData();
}

// A missing tag gives a visible marker, so a failed comparison tells an absent tag from one with
// an empty value.
std::string exifText(const Exiv2::ExifData& exif, const char* key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string("<missing>") : it->toString();
}

// Data registers take 32-bit little-endian integers. The cast to unsigned keeps the bit pattern of
// negative values: 71 becomes 47 00 00 00 and -7 becomes F9 FF FF FF.
Bytes le32s(std::initializer_list<int32_t> values)
{
    Bytes b;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return b;
}

// The transport is built from the camera and the host from the transport. Members are initialised
// in the order of declaration, so the three must keep that order.
struct Rig {
    explicit Rig(const std::string& model) : camera(config(model)), transport(camera), host(transport) {}
    static CameraConfig config(const std::string& model)
    {
        CameraConfig c;
        c.model = model;
        return c;
    }
    // Sets the resolution (register 1) and the zoom (data register 71), takes a picture and reads
    // it back through data register 14. The zoom is in tenths, hence the divisor 10: a zoom of 101
    // is 10.1. The expectations do not stop the function, so a refused setting is reported but the
    // picture is still taken.
    Bytes shoot(int resolution, int zoom)
    {
        EXPECT_EQ(host.setIntOnce(1, resolution), 0x06);
        EXPECT_EQ(host.setData(71, le32s({zoom, 10})), std::vector<uint8_t>{0x06});
        EXPECT_TRUE(host.capture());
        return host.getData(14).data;
    }
    SimulatedCamera camera;
    InProcessTransport transport;
    Host host;
};

// The value after "key=" in the scale note of the user comment.
double noteValue(const std::string& comment, const std::string& key)
{
    // A missing key gives NAN, which fails each comparison made with it. Parsing stops at the
    // first character that is not part of the number, so text may follow the value.
    const auto at = comment.find(key + "=");
    return at == std::string::npos ? NAN : std::stod(comment.substr(at + key.size() + 1));
}

// Centres of the dark marks along one row, weighted by their darkness.
std::vector<double> darkCentres(const Picture& p, int y)
{
    std::vector<double> lum(p.width);
    for (int x = 0; x < p.width; ++x) {
        const uint8_t* c = p.px(x, y);
        lum[x] = (c[0] + c[1] + c[2]) / 3.0;
    }
    // The background level is the median of the row, which holds as long as the marks cover less
    // than half of it. A copy is partly sorted, since lum must keep its pixel order.
    std::vector<double> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double background = sorted[sorted.size() / 2];
    std::vector<double> centres;
    double sum = 0, weighted = 0;
    // Runs one step past the last pixel with a darkness of 0, so a mark that touches the right
    // edge is closed and recorded too.
    for (int x = 0; x <= p.width; ++x) {
        const double d = x < p.width ? background - lum[x] : 0;
        // A pixel belongs to a mark when it is more than 20 % darker than the background: with a
        // background of 200, below 160.
        if (d > background * 0.2) {
            sum += d;
            // Weighting finds the centre to a fraction of a pixel. Darkness 50, 100, 50 at x = 10,
            // 11, 12 gives 2200 / 200 = 11.0.
            weighted += d * x;
        } else if (sum > 0) {
            centres.push_back(weighted / sum);
            sum = weighted = 0;
        }
    }
    return centres;
}

} // namespace

TEST(CamsimPicture, MicrometerDivisionsSitWhereTheScaleSays)
{
    struct Case {
        const char* model;
        int resolution;
        int zoom;
    } cases[] = {
        {"VX-E", 38, 71},  // TIFF 2272 x 1704, wide
        {"VX-E", 14, 213}, // JPEG, full zoom
        {"VX-A", 4, 71},   // JPEG 640 x 480: divisions five pixels apart
        {"VX-G", 39, 57},  // TIFF, the widest field of all
        {"VX-H", 48, 356}, // TIFF 3264 x 2448, the narrowest field
        {"VX-B", 10, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " resolution " + std::to_string(c.resolution) + " zoom " +
                     std::to_string(c.zoom));
        Rig rig(c.model);
        const Bytes file = rig.shoot(c.resolution, c.zoom);
        // "II" opens a little-endian TIFF; other files go to the JPEG decoder, and the check on
        // rgb catches what it cannot read.
        const bool tiff = file.size() > 4 && file[0] == 'I' && file[1] == 'I';
        const Picture p = tiff ? decodeTiff(file) : decodeJpeg(file);
        ASSERT_FALSE(p.rgb.empty());

        // The declared scale: in the picture's own note, and by the formula.
        const std::string comment = exifText(readExif(file), "Exif.Photo.UserComment");
        const double um = noteValue(comment, "um_per_pixel");
        // 85200 / zoom is the width of the field in micrometres. Zoom 71 gives 1200 um, which is
        // 0.528 um per pixel over 2272 pixels and 1.875 over 640.
        EXPECT_NEAR(um, 85200.0 / c.zoom / p.width, 1e-6 * um) << comment;
        const double x500 = noteValue(comment, "mark500_x");
        // Rows count downward, so the row sampled above the baseline is found by subtraction. For
        // 640 x 480 at 1.875 um per pixel that is 239.5 - 4.27, rounded to row 235.
        const double baseline = noteValue(comment, "baseline_y");
        // The centre lies between the two middle pixels when the width is even: 1135.5 for pixels
        // 0 to 2271.
        EXPECT_DOUBLE_EQ(x500, (p.width - 1) / 2.0);
        EXPECT_DOUBLE_EQ(baseline, (p.height - 1) / 2.0);

        // A row crossing every division 8 um above the baseline.
        const std::vector<double> found = darkCentres(p, static_cast<int>(std::lround(baseline - 8.0 / um)));
        int checked = 0;
        for (int k = 0; k <= 100; ++k) {
            // Divisions are 10 um apart and k = 50 is the 500 um mark at the centre. At 1.875 um
            // per pixel, k = 51 is expected at 319.5 + 5.33 = 324.83.
            const double x = x500 + (10.0 * k - 500.0) / um;
            // A mark cut by the edge would have a shifted centre, so the outer pixels are left
            // out. The count of found marks further down uses the same limits and must change with
            // these.
            if (x < 3 || x > p.width - 4)
                continue;
            double nearest = 1e9;
            for (double f : found)
                nearest = std::min(nearest, std::abs(f - x));
            EXPECT_LT(nearest, 1.0) << "division " << k << " expected at " << x;
            ++checked;
        }
        // Keeps the loop from passing with hardly a division in view. The narrowest field, zoom
        // 356, is about 239 um wide and still shows 23 of them.
        EXPECT_GE(checked, 3);
        // And nothing else is dark on that row.
        const auto inside =
            std::count_if(found.begin(), found.end(), [&](double f) { return f >= 3 && f <= p.width - 4; });
        EXPECT_EQ(inside, checked) << ::testing::PrintToString(found);
    }
}

TEST(CamsimPicture, JpegCarriesTheCameraSettingsInExif)
{
    Rig rig("VX-E");
    Host& h = rig.host;
    ASSERT_EQ(h.setIntOnce(2, 1700000000), 0x06);                                       // 2023-11-14 22:13:20
    ASSERT_EQ(h.setIntOnce(85, 2), 0x06);                                               // ISO 200
    ASSERT_EQ(h.setIntOnce(20, 1), 0x06);                                               // daylight
    ASSERT_EQ(h.setIntOnce(70, 3), 0x06);                                               // spot
    ASSERT_EQ(h.setData(102, le32s({1, 40, 10, 8000, 0})), std::vector<uint8_t>{0x06}); // manual f/4 1/125
    const Bytes file = rig.shoot(13, 101);
    ASSERT_GT(file.size(), 1000u);
    // Bytes 0 and 1 are the start-of-image marker; FF E1 is the APP1 segment that holds EXIF.
    EXPECT_EQ(file[2], 0xFF);
    EXPECT_EQ(file[3], 0xE1); // EXIF first, as cameras write it

    const Picture p = decodeJpeg(file);
    EXPECT_EQ(p.width, 2272);
    EXPECT_EQ(p.height, 1704);
    const auto exif = readExif(file);
    EXPECT_EQ(exifText(exif, "Exif.Image.Make"), "KESTREL");
    EXPECT_EQ(exifText(exif, "Exif.Image.Model"), "VX-E");
    // 8000 in the exposure record is in microseconds: 1,000,000 / 8000 = 125.
    EXPECT_EQ(exifText(exif, "Exif.Photo.ExposureTime"), "1/125");
    EXPECT_EQ(exifText(exif, "Exif.Photo.FNumber"), "40/10");
    EXPECT_EQ(exifText(exif, "Exif.Photo.ISOSpeedRatings"), "200");
    EXPECT_EQ(exifText(exif, "Exif.Photo.ExposureProgram"), "1");
    // In EXIF, white balance 1 means manual and light source 1 means daylight, so the one preset
    // set above shows in two tags.
    EXPECT_EQ(exifText(exif, "Exif.Photo.WhiteBalance"), "1");
    EXPECT_EQ(exifText(exif, "Exif.Photo.LightSource"), "1");
    EXPECT_EQ(exifText(exif, "Exif.Photo.MeteringMode"), "3");
    EXPECT_EQ(exifText(exif, "Exif.Photo.FocalLength"), "101/10");
    // Compared only to the minute. The clock was set to 22:13:20, which leaves 40 seconds before
    // the text would differ.
    EXPECT_EQ(exifText(exif, "Exif.Photo.DateTimeOriginal").substr(0, 16), "2023:11:14 22:13");
    EXPECT_EQ(exifText(exif, "Exif.Photo.PixelXDimension"), "2272");

    // The picture tag record says the same.
    const Bytes tag = h.getData(74).data;
    // The exposure time is at offset 0, the aperture times ten at 4, the ISO value at 8 and the
    // date at 20, as text that ends with a zero byte.
    ASSERT_EQ(tag.size(), 76u);
    EXPECT_EQ(le32(tag, 0), 8000u);
    EXPECT_EQ(le32(tag, 4), 40u);
    EXPECT_EQ(le32(tag, 8), 200u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag[20])).substr(0, 16), "2023:11:14 22:13");
    // Another reader agrees on the exposure.
    TempFile f(file, ".jpg");
    const std::string tool = run("/usr/bin/exiftool -s -ExposureTime -FNumber -ISO '" + f.path + "'");
    EXPECT_NE(tool.find("1/125"), std::string::npos) << tool;
    EXPECT_NE(tool.find("4.0"), std::string::npos) << tool;
    EXPECT_NE(run("/usr/bin/exiftool -validate -warning -a '" + f.path + "'").find(": OK"), std::string::npos);
}

TEST(CamsimPicture, TiffOpensInOtherReaders)
{
    Rig rig("VX-B");
    ASSERT_EQ(rig.host.setIntOnce(2, 1700000000), 0x06);
    const Bytes file = rig.shoot(37, 71);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(rig.host.getData(79).data.data())), "WREN0001.TIF");
    // Uncompressed pixels alone take 2048 * 1536 * 3 = 9,437,184 bytes; the headers and tags come
    // on top.
    ASSERT_GT(file.size(), 2048u * 1536 * 3);
    TempFile f(file, ".tif");
    // Errors and warnings of libtiff go to standard error. Without 2>&1 the searches for "Warning"
    // and "Error" below could find nothing and would prove nothing.
    const std::string info = run("/usr/bin/tiffinfo '" + f.path + "' 2>&1");
    EXPECT_NE(info.find("Image Width: 2048 Image Length: 1536"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: RGB color"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    const std::string check = run("/usr/bin/exiftool -validate -warning -a '" + f.path + "'");
    EXPECT_NE(check.find(": OK"), std::string::npos) << check;

    const auto exif = readExif(file);
    EXPECT_EQ(exifText(exif, "Exif.Image.Model"), "VX-B");
    EXPECT_EQ(exifText(exif, "Exif.Photo.DateTimeOriginal").substr(0, 16), "2023:11:14 22:13");
    // No exposure was set in this test, so this is the one a new camera starts with.
    EXPECT_EQ(exifText(exif, "Exif.Photo.ExposureTime"), "1/60");
    EXPECT_NE(exifText(exif, "Exif.Photo.UserComment").find("um_per_pixel="), std::string::npos);

    // The same pixels as a JPEG of the same shot would show: a sound picture.
    const Picture p = decodeTiff(file);
    ASSERT_EQ(p.width, 2048);
    // A bright corner shows that pixel data was really written; an all-black picture would pass
    // the size checks above.
    const uint8_t* corner = p.px(5, 5);
    EXPECT_GT(corner[0], 150);
}

TEST(CamsimPicture, ExposureAndWhiteBalanceShowInThePicture)
{
    auto background = [](const Picture& p) {
        // Mean of a patch between the scale labels and the cells' edge.
        std::array<double, 3> m{};
        // Counts pixels, not samples: 10 rows of 40 columns make 400, the divisor for each of the
        // three channels.
        int n = 0;
        for (int y = 2; y < 12; ++y)
            for (int x = p.width / 2 - 20; x < p.width / 2 + 20; ++x, ++n)
                for (int c = 0; c < 3; ++c)
                    m[c] += p.px(x, y)[c];
        for (auto& v : m)
            v /= n;
        return m;
    };
    Rig rig("VX-E");
    const auto automatic = background(decodeJpeg(rig.shoot(5, 71)));
    // 4000 us is about a quarter of the 16667 us used for the last shot, at the same f/2.8; each
    // halving is one stop.
    ASSERT_EQ(rig.host.setData(102, le32s({1, 28, 10, 4000, 0})), std::vector<uint8_t>{0x06}); // two stops under
    const auto dark = background(decodeJpeg(rig.shoot(5, 71)));
    // Brings the exposure time back up before the last shot, so the colour is not judged on the
    // dark picture.
    ASSERT_EQ(rig.host.setData(102, le32s({2, 28, 10, 16667, 0})), std::vector<uint8_t>{0x06});
    ASSERT_EQ(rig.host.setIntOnce(20, 1), 0x06); // daylight preset under the lamp
    const auto warm = background(decodeJpeg(rig.shoot(5, 71)));

    EXPECT_GT(automatic[1], 180);
    EXPECT_LT(dark[1], automatic[1] * 0.7);
    EXPECT_NEAR(automatic[0] / automatic[2], 1.0, 0.1);
    // A ratio of red to blue does not depend on how bright the patch is, unlike the two values
    // themselves.
    EXPECT_GT(warm[0] / warm[2], 1.25); // red over blue
}

TEST(CamsimPicture, PreviewIsSmallAndLeavesTheCardAlone)
{
    Rig rig("VX-F");
    // Action 5 fills the same registers as a real capture: 12 holds the size and 14 the bytes.
    // Register 10, the picture count, must stay at 0.
    EXPECT_EQ(rig.host.action(5, 0).completion, 0x05);
    const auto size = rig.host.getInt(12);
    const Bytes preview = rig.host.getData(14).data;
    // A failed read of the size becomes -1, which no size can equal, so it fails here too.
    ASSERT_EQ(static_cast<int>(preview.size()), size.value_or(-1));
    const Picture p = decodeJpeg(preview);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(rig.host.getInt(10), 0);
}
