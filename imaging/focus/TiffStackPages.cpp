/*
 * Decodes single pages of a TIFF through one libtiff handle that stays open from construction to
 * destruction. Handle, page count and error text share one heap-allocated State; libtiff's error
 * handler writes into it, so a message raised inside a library call ends up in the exception
 * thrown after it. Each page request moves the handle's current directory, so calls on one object
 * must not overlap.
 */
#include "TiffStackPages.h"

#include "imaging/codec/TIFFFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <tiffio.h>
#include <vector>

namespace pixmira {

namespace {

// libtiff's messages for one file: the first error is the one that says why.
int keepFirstError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    std::string& error = *static_cast<std::string*>(user);
    if (error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        error = text;
    }
    // Nonzero marks the message as handled, so libtiff does not pass it on to its global handler.
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

} // namespace

struct TiffStackPages::State {
    std::string name;
    std::string error;
    TIFF* tif = nullptr;
    int pages = 0;

    [[noreturn]] void fail(const std::string& what) const
    {
        throw EGraphicFormat(name + ": " + what + (error.empty() ? "" : " (" + error + ")"));
    }
};

TiffStackPages::TiffStackPages(const std::filesystem::path& file) : state_(std::make_unique<State>())
{
    state_->name = file.string();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        state_->fail("out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, &state_->error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    state_->tif = TIFFOpenExt(state_->name.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!state_->tif)
        state_->fail("cannot read it as a TIFF file");
    const tdir_t count = TIFFNumberOfDirectories(state_->tif);
    // The cap keeps the count within int; page() refuses any index past it.
    state_->pages = static_cast<int>(std::min<tdir_t>(count, 1 << 20));
}

TiffStackPages::~TiffStackPages()
{
    if (state_ && state_->tif)
        TIFFClose(state_->tif);
}

int TiffStackPages::pages() const
{
    return state_->pages;
}

Bitmap24 TiffStackPages::page(int index)
{
    State& s = *state_;
    const std::string which = "page " + std::to_string(index + 1) + " of " + std::to_string(s.pages);
    // Drops an earlier page's message, which keepFirstError would otherwise preserve and fail()
    // would report for this one.
    s.error.clear();
    if (index < 0 || index >= s.pages || !TIFFSetDirectory(s.tif, static_cast<tdir_t>(index)))
        s.fail("cannot read " + which);
    // TIFFGetField leaves these untouched when the tag is absent, so a missing size stays 0 and is
    // rejected.
    uint32_t width = 0, height = 0;
    TIFFGetField(s.tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(s.tif, TIFFTAG_IMAGELENGTH, &height);
    // Multiplied in 64 bits: 70000 x 70000 is 4900000000, which would wrap in 32.
    if (width == 0 || height == 0 || int64_t(width) * height > Bitmap24::kMaxPixels)
        s.fail(which + " is " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    std::vector<uint32_t> abgr(static_cast<std::size_t>(width) * height);
    // libtiff's default puts the bottom row first; top-left order lets rows be copied straight
    // down.
    if (!TIFFReadRGBAImageOriented(s.tif, width, height, abgr.data(), ORIENTATION_TOPLEFT, 0))
        s.fail("cannot decode " + which);
    Bitmap24 picture(static_cast<int>(width), static_cast<int>(height));
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* in = abgr.data() + static_cast<std::size_t>(y) * width;
        uint8_t* out = picture.row(static_cast<int>(y));
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            // Blue goes first and alpha is dropped: opaque red 0xFF0000FF becomes 0, 0, 255.
            out[0] = static_cast<uint8_t>(TIFFGetB(in[x]));
            out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
            out[2] = static_cast<uint8_t>(TIFFGetR(in[x]));
        }
    }
    return picture;
}

} // namespace pixmira
