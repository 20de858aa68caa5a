// The multi-page TIFF stack: read back page by page with libtiff and with the
// program's own reader, its ImageJ description as ImageJ and tifffile read
// it, and no file left half-written when the disk is full.
#include "imaging/codec/TIFFStackWriter.h"

#include "FocusTestSupport.h"
#include "common/AtomicFile.h"
#include "imaging/codec/PictureError.h"
#include "imaging/codec/PictureFile.h"
#include "tests/common/CommandOutput.h"
#include "tests/common/FileSizeLimit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tiffio.h>
#include <vector>

namespace pixmira {
namespace {

namespace fs = std::filesystem;

struct LibtiffPage {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0;
    std::string description, pageName;
    float xResolution = 0;
    std::vector<uint8_t> bytes; // the rows as stored, native byte order
};

std::vector<LibtiffPage> readPages(const fs::path& file)
{
    std::vector<LibtiffPage> pages;
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (!tif)
        return pages;
    do {
        LibtiffPage page;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &page.bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
        char* text = nullptr;
        if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text)
            page.description = text;
        text = nullptr;
        if (TIFFGetField(tif, TIFFTAG_PAGENAME, &text) && text)
            page.pageName = text;
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.xResolution);
        const tmsize_t line = TIFFScanlineSize(tif);
        page.bytes.resize(static_cast<std::size_t>(line) * page.height);
        for (uint32_t y = 0; y < page.height; ++y)
            TIFFReadScanline(tif, page.bytes.data() + static_cast<std::size_t>(line) * y, y, 0);
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

std::vector<uint8_t> rgbBytes(const Bitmap24& picture)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            rgb.insert(rgb.end(), {picture.row(y)[3 * x + 2], picture.row(y)[3 * x + 1], picture.row(y)[3 * x]});
    return rgb;
}

class TiffStack : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tiff-stack-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::size_t filesInFolder() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    fs::path dir;
};

TEST_F(TiffStack, PagesReadBackWithTheirNamesAndTheImageJDescription)
{
    const std::vector<Bitmap24> slices{test::texturedPicture(31, 17, 1), test::texturedPicture(31, 17, 2),
                                       test::texturedPicture(31, 17, 3)};
    const fs::path file = dir / "series.tif";
    TiffStackOptions options;
    options.pageCount = 3;
    options.pixelSize = PixelSize::Square(0.5);
    options.spacing = 2.5;
    TIFFStackWriter writer(file, options);
    for (std::size_t k = 0; k < slices.size(); ++k)
        writer.addPage(slices[k].view(), "focus position " + std::to_string(100 + 10 * k));
    EXPECT_FALSE(fs::exists(file)) << "visible before it is complete";
    writer.finish();

    const std::vector<LibtiffPage> pages = readPages(file);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].description, "ImageJ=1.11a\nimages=3\nslices=3\nunit=micron\nspacing=2.5\nloop=false\n");
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(pages[k].width, 31u);
        EXPECT_EQ(pages[k].bits, 8);
        EXPECT_EQ(pages[k].samples, 3);
        EXPECT_FLOAT_EQ(pages[k].xResolution, 2.0f); // pixels per micrometre
        EXPECT_EQ(pages[k].pageName, "focus position " + std::to_string(100 + 10 * k));
        EXPECT_EQ(pages[k].bytes, rgbBytes(slices[k])) << "page " << k;
    }
    // The program's own reader takes the first page with its pixel size.
    EXPECT_TRUE(LoadPictureFile(file) == slices[0]);
    const std::string bytes = readWholeFile(file);
    EXPECT_EQ(RecordedPixelSizes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
              PixelSize::Square(0.5));
}

TEST_F(TiffStack, TifffileSeesAZStack)
{
    if (test::CommandOutput("/usr/bin/python3 -c 'import tifffile' 2>&1 && echo yes").find("yes") == std::string::npos)
        GTEST_SKIP() << "/usr/bin/python3 lacks tifffile (python3-tifffile)";
    const fs::path file = dir / "fiji.tif";
    TiffStackOptions options;
    options.pageCount = 4;
    options.pixelSize = PixelSize::Square(0.25);
    options.spacing = 1.5;
    TIFFStackWriter writer(file, options);
    for (uint32_t k = 0; k < 4; ++k)
        writer.addPage(test::texturedPicture(20, 12, k).view());
    writer.finish();
    const std::string result =
        test::CommandOutput("/usr/bin/python3 -c 'import sys, tifffile\n"
                            "with tifffile.TiffFile(sys.argv[1]) as t:\n"
                            "    m = t.imagej_metadata\n"
                            "    print(m[\"images\"], m[\"slices\"], m[\"unit\"], m[\"spacing\"])\n"
                            "    print(t.series[0].shape)\n"
                            "    print(t.pages[0].tags[\"XResolution\"].value)' '" +
                            file.string() + "' 2>&1");
    EXPECT_EQ(result, "4 4 micron 1.5\n(4, 12, 20, 3)\n(4, 1)\n");
}

TEST_F(TiffStack, ASeriesCutShortCountsThePagesItHas)
{
    const fs::path file = dir / "short.tif";
    TiffStackOptions options;
    options.pageCount = 5;
    {
        TIFFStackWriter writer(file, options);
        writer.addPage(test::texturedPicture(9, 9, 1).view());
        writer.addPage(test::texturedPicture(9, 9, 2).view());
        writer.finish();
    }
    const std::vector<LibtiffPage> pages = readPages(file);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].description, "ImageJ=1.11a\nimages=2\nslices=2\nloop=false\n");
    EXPECT_EQ(pages[1].bytes, rgbBytes(test::texturedPicture(9, 9, 2)));
}

TEST_F(TiffStack, SixteenBitGreyPageKeepsEveryValue)
{
    std::vector<uint16_t> samples(23 * 7);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(i * 409 % 65536);
    const fs::path file = dir / "height.tif";
    TiffStackOptions options;
    options.pixelSize = PixelSize{0.5, 0.25};
    options.extraDescription = "cf=0\nc0=0\nc1=0.01\nvunit=slice\n";
    SaveGrey16TIFF(file, samples.data(), 23, 7, options);
    const std::vector<LibtiffPage> pages = readPages(file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].bits, 16);
    EXPECT_EQ(pages[0].samples, 1);
    EXPECT_EQ(pages[0].description, "ImageJ=1.11a\nunit=micron\ncf=0\nc0=0\nc1=0.01\nvunit=slice\n");
    ASSERT_EQ(pages[0].bytes.size(), samples.size() * 2);
    EXPECT_EQ(0, std::memcmp(pages[0].bytes.data(), samples.data(), pages[0].bytes.size()));
    // The program's reader shows it through the high bytes.
    const Bitmap24 shown = LoadPictureFile(file);
    ASSERT_EQ(shown.width(), 23);
    EXPECT_EQ(shown.row(3)[3 * 5], samples[3 * 23 + 5] >> 8);
}

TEST_F(TiffStack, NothingHalfWrittenRemains)
{
    const fs::path file = dir / "kept.tif";
    writeFileAtomically(file, std::string("old stack"));
    const Bitmap24 page = test::texturedPicture(300, 200);
    struct Case {
        const char* name;
        std::function<void(TIFFStackWriter&)> steps;
        bool fileError;
    };
    const Case cases[] = {
        {"disk full",
         [&](TIFFStackWriter& w) {
             test::FileSizeLimit limit(150000);
             w.addPage(page.view());
             w.addPage(page.view());
             w.addPage(page.view());
             w.finish();
         },
         true},
        {"another size",
         [&](TIFFStackWriter& w) {
             w.addPage(page.view());
             w.addPage(test::texturedPicture(30, 20).view());
         },
         false},
        {"another kind",
         [&](TIFFStackWriter& w) {
             w.addPage(page.view());
             const std::vector<uint16_t> grey(300 * 200);
             w.addGreyPage(grey.data(), 300, 200);
         },
         false},
        {"no pages", [](TIFFStackWriter& w) { w.finish(); }, false},
        {"abandoned", [&](TIFFStackWriter& w) { w.addPage(page.view()); }, false},
    };
    for (const Case& c : cases) {
        try {
            TIFFStackWriter writer(file, {});
            c.steps(writer);
        } catch (const FileError& e) {
            EXPECT_TRUE(c.fileError) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << c.name << ": " << e.what();
        } catch (const EInvalidGraphic& e) {
            EXPECT_FALSE(c.fileError) << c.name << ": " << e.what();
        }
        EXPECT_EQ(readWholeFile(file), "old stack") << c.name;
        EXPECT_EQ(filesInFolder(), 1u) << c.name << ": a temporary file was left";
    }
    EXPECT_THROW(TIFFStackWriter(dir / "missing" / "x.tif", {}), FileError);
}

} // namespace
} // namespace pixmira
