/*
 * Writes a stack of equally sized pages as an uncompressed TIFF with an ImageJ description,
 * building it in a temporary file beside the target. The constructor creates that file, the first
 * page opens libtiff on it and fixes size and kind for the rest, and finish() completes it,
 * flushes it to disk and renames it over the target. Until that rename the target is untouched. A
 * write error goes through State::fail, which deletes the temporary file and bars further use; a
 * writer destroyed before finish() succeeds drops its file as well.
 */
#include "TIFFStackWriter.h"

#include "common/AtomicFile.h"
#include "imaging/codec/PictureError.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace pixmira {

namespace {

// Above this many bytes of pixels the file is written as BigTIFF: a classic
// TIFF cannot address beyond 4 GB (a few hundred slices of 12 megapixels).
constexpr std::uint64_t kClassicTiffLimit = 3500ull << 20;

// The classic locale keeps the decimal point a '.' whatever locale the program runs in. Ten
// significant digits are kept, without trailing zeros: 0.5 stays "0.5".
std::string numberText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(10);
    out << value;
    return out.str();
}

// Keeps only the first message, so errors that follow from it, such as those raised while closing,
// do not hide the cause. Returning 1 tells libtiff the message is handled and its global handler
// is not needed.
int keepFirstError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* error = static_cast<std::string*>(user);
    if (error->empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        *error = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

enum class PageKind { Rgb8, Grey16 };

} // namespace

std::string ImageJStackDescription(int pages, const TiffStackOptions& options)
{
    std::string text = "ImageJ=1.11a\n";
    if (pages > 1) {
        text += "images=" + std::to_string(pages) + "\n";
        text += "slices=" + std::to_string(pages) + "\n";
    }
    if (options.pixelSize.recorded())
        text += "unit=micron\n";
    if (pages > 1 && options.spacing > 0.0)
        text += "spacing=" + numberText(options.spacing) + "\n";
    // Inserted as it is: without a line end of its own, its last line would run into "loop=false".
    text += options.extraDescription;
    if (pages > 1)
        text += "loop=false\n";
    return text;
}

// Everything the writer owns between calls. At most one of `tif` and `fd` is responsible for
// closing the descriptor, and a non-empty `temporary` means there is a file still to be removed.
struct TIFFStackWriter::State {
    std::filesystem::path target;
    std::filesystem::path temporary;
    TiffStackOptions options;
    int fd = -1; // the temporary file until libtiff owns it
    TIFF* tif = nullptr;
    // libtiff holds this string's address while the file is open, so the State must stay where it
    // is in memory.
    std::string error;
    bool failed = false;
    bool finished = false;
    // Pages completely written, not those merely started.
    int pages = 0;
    int width = 0;
    int height = 0;
    PageKind kind = PageKind::Rgb8;

    std::unique_ptr<TIFFOpenOptions, FreeOptions> openOptions()
    {
        std::unique_ptr<TIFFOpenOptions, FreeOptions> o(TIFFOpenOptionsAlloc());
        if (o) {
            TIFFOpenOptionsSetErrorHandlerExtR(o.get(), keepFirstError, &error);
            TIFFOpenOptionsSetWarningHandlerExtR(o.get(), ignoreWarning, nullptr);
        }
        return o;
    }

    // Removes the temporary file and throws the reason.
    [[noreturn]] void fail(const std::string& what, int errorNumber)
    {
        // The system's reason comes first, then libtiff's message, then `what`. The text is copied
        // before discard(), whose own calls may change errno.
        std::string reason = errorNumber != 0 ? std::strerror(errorNumber) : error;
        if (reason.empty())
            reason = what;
        discard();
        throw FileError("Cannot write " + target.string() + ": " + reason);
    }

    // May run twice, from fail() and again from the destructor: each handle and the name are
    // cleared once dealt with. TIFFClose also closes the descriptor, so `fd` is reset to avoid
    // closing it a second time.
    void discard()
    {
        failed = true;
        if (tif) {
            TIFFClose(tif);
            tif = nullptr;
            fd = -1;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
            temporary.clear();
        }
    }

    void checkUsable() const
    {
        if (failed || finished)
            throw FileError("Cannot write " + target.string() + ": the stack is " +
                            (finished ? "already complete" : "incomplete after an earlier error"));
    }

    void startPage(int pageWidth, int pageHeight, PageKind pageKind, const std::string& pageName)
    {
        checkUsable();
        if (pageWidth <= 0 || pageHeight <= 0)
            throw EInvalidGraphic("TIFF stack: a page has no pixels");
        // Checked before any field is set, so a refused page leaves the stack usable and the
        // caller may add a fitting one.
        if (pages > 0 && (pageWidth != width || pageHeight != height || pageKind != kind))
            throw EInvalidGraphic("TIFF stack: page " + std::to_string(pages + 1) + " is " + std::to_string(pageWidth) +
                                  " x " + std::to_string(pageHeight) + (pageKind != kind ? " of another kind" : "") +
                                  ", the first is " + std::to_string(width) + " x " + std::to_string(height));
        const int samples = pageKind == PageKind::Rgb8 ? 3 : 1;
        const int bits = pageKind == PageKind::Rgb8 ? 8 : 16;
        if (pages == 0) {
            width = pageWidth;
            height = pageHeight;
            kind = pageKind;
            const std::uint64_t pageBytes = std::uint64_t(pageWidth) * pageHeight * samples * (bits / 8);
            // The format is fixed at opening, so it rests on the announced page count. RGB pages
            // of 4000 x 3000 take 36,000,000 bytes each: 101 stay classic, 102 become BigTIFF.
            const bool big = pageBytes * std::uint64_t(std::max(1, options.pageCount)) > kClassicTiffLimit;
            auto o = openOptions();
            tif = TIFFFdOpenExt(fd, temporary.c_str(), big ? "w8" : "w", o.get());
            if (!tif)
                fail("cannot open the file", 0);
        }
        // Every page needs its full set of fields, as libtiff starts an empty directory after each
        // TIFFWriteDirectory.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(pageWidth));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(pageHeight));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, pageKind == PageKind::Rgb8 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // The default is worked out from the length of a row, so width, bits and samples must be
        // set before this.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        if (pages > 1 || options.pageCount > 1)
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (options.pixelSize.recorded()) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, TiffResolutionFor(options.pixelSize.x).value());
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, TiffResolutionFor(options.pixelSize.y).value());
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(kTiffResolutionUnit));
        }
        // Only the first page carries the description. It states the announced count, which
        // finish() corrects if another number was written.
        if (pages == 0) {
            const std::string description = ImageJStackDescription(std::max(1, options.pageCount), options);
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        }
        if (!pageName.empty())
            TIFFSetField(tif, TIFFTAG_PAGENAME, pageName.c_str());
    }

    void writeRow(int y, void* row)
    {
        // Cleared so that fail() does not report an old, unrelated error; if it stays 0, libtiff's
        // message is used.
        errno = 0;
        if (TIFFWriteScanline(tif, row, uint32_t(y), 0) < 0)
            fail("cannot write a row", errno);
    }

    void endPage()
    {
        errno = 0;
        if (!TIFFWriteDirectory(tif))
            fail("cannot write a page", errno);
        ++pages;
    }
};

TIFFStackWriter::TIFFStackWriter(const std::filesystem::path& target, TiffStackOptions options)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.options = std::move(options);
    s.target = target;
    // A link is followed: the file it points to is replaced.
    std::error_code ignored;
    if (std::filesystem::is_symlink(target, ignored)) {
        const auto resolved = std::filesystem::weakly_canonical(target, ignored);
        if (!resolved.empty())
            s.target = resolved;
    }
    // The temporary file must share the target's folder, because rename() cannot move a file
    // between file systems. A bare file name has no parent, hence ".".
    const auto folder = s.target.has_parent_path() ? s.target.parent_path() : std::filesystem::path(".");
    // Named as every temporary file of the programs, so that one left by a
    // killed writer is cleaned up (removeStaleTemporaries).
    std::string name = ".";
    name += s.target.filename().string();
    name += ".pixmira-";
    name += std::to_string(::getpid());
    name += "-XXXXXX";
    std::string pattern = (folder / name).string();
    // mkstemp replaces the X's in place, so afterwards `pattern` holds the real name. If it fails
    // there is no file to remove.
    s.fd = ::mkstemp(pattern.data());
    if (s.fd < 0)
        throw FileError("Cannot write " + target.string() + ": " + std::strerror(errno));
    s.temporary = pattern;
    // mkstemp creates the file for its owner only. The mask can be read only by setting it, so it
    // is put back at once; a mask of 027 turns 0644 into 0640.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(s.fd, 0644 & ~mask);
}

TIFFStackWriter::~TIFFStackWriter()
{
    if (!state_->finished)
        state_->discard();
}

int TIFFStackWriter::pages() const
{
    return state_->pages;
}

void TIFFStackWriter::addPage(ConstPixelView picture, const std::string& pageName)
{
    State& s = *state_;
    // A picture without data is passed as 0 x 0, which startPage refuses before any row is read or
    // the buffer is sized.
    s.startPage(picture.data ? picture.width : 0, picture.data ? picture.height : 0, PageKind::Rgb8, pageName);
    std::vector<uint8_t> rgb(static_cast<std::size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* bgr = picture.row(y);
        for (int x = 0; x < picture.width; ++x) {
            rgb[3 * static_cast<std::size_t>(x)] = bgr[3 * x + 2];
            rgb[3 * static_cast<std::size_t>(x) + 1] = bgr[3 * x + 1];
            rgb[3 * static_cast<std::size_t>(x) + 2] = bgr[3 * x];
        }
        s.writeRow(y, rgb.data());
    }
    s.endPage();
}

void TIFFStackWriter::addGreyPage(const uint16_t* samples, int width, int height, const std::string& pageName)
{
    State& s = *state_;
    s.startPage(samples ? width : 0, samples ? height : 0, PageKind::Grey16, pageName);
    // Allocated after startPage, which has refused negative widths that would become huge sizes
    // here. The source rows are expected to follow each other without padding.
    std::vector<uint16_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        // libtiff may swap the bytes of the buffer it is given.
        std::memcpy(row.data(), samples + static_cast<std::size_t>(y) * width, row.size() * 2);
        s.writeRow(y, row.data());
    }
    s.endPage();
}

void TIFFStackWriter::finish()
{
    State& s = *state_;
    s.checkUsable();
    if (s.pages == 0)
        throw EInvalidGraphic("TIFF stack: no pages");
    errno = 0;
    // Flushed separately because TIFFClose returns no result, so a failed last write would go
    // unnoticed.
    if (TIFFFlush(s.tif) != 1)
        s.fail("cannot complete the file", errno);
    TIFFClose(s.tif); // closes the file descriptor as well
    s.tif = nullptr;
    s.fd = -1;
    // With 10 pages announced and 7 written, the first page's description is rewritten to say
    // images=7. The file is reopened for this, and `s.tif` is set so that fail() can close it.
    if (s.pages != std::max(1, s.options.pageCount)) {
        // Fewer (or more) pages than the description announced: rewrite it.
        auto o = s.openOptions();
        s.tif = TIFFOpenExt(s.temporary.c_str(), "r+", o.get());
        if (!s.tif || !TIFFSetDirectory(s.tif, 0))
            s.fail("cannot reopen the file", 0);
        const std::string description = ImageJStackDescription(s.pages, s.options);
        TIFFSetField(s.tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        errno = 0;
        if (!TIFFRewriteDirectory(s.tif))
            s.fail("cannot rewrite the description", errno);
        TIFFClose(s.tif);
        s.tif = nullptr;
    }
    // libtiff has closed its descriptor, so a new one is opened for the flush. This must come
    // before the rename, or a crash could leave the target's name on incomplete data.
    const int fd = ::open(s.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Saved because close() may change errno.
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        s.fail("cannot flush the file", reason);
    }
    ::close(fd);
    if (::rename(s.temporary.c_str(), s.target.c_str()) != 0)
        s.fail("cannot rename the file", errno);
    // The temporary name no longer exists. Clearing it and setting `finished` keeps the destructor
    // from discarding anything and makes later calls throw.
    s.temporary.clear();
    s.finished = true;
    const auto folder = s.target.has_parent_path() ? s.target.parent_path() : std::filesystem::path(".");
    // Flushing the folder makes the rename itself last through a crash. Failure is ignored, since
    // the new file is already in place.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void SaveGrey16TIFF(const std::filesystem::path& target, const uint16_t* samples, int width, int height,
                    const TiffStackOptions& options)
{
    // Checked before the writer exists, so bad input creates no temporary file.
    if (!samples || width <= 0 || height <= 0)
        throw EInvalidGraphic("TIFF: the picture has no pixels");
    TiffStackOptions single = options;
    // One page is exactly what gets written, so finish() has no description to correct, whatever
    // count the caller's options held.
    single.pageCount = 1;
    TIFFStackWriter writer(target, single);
    writer.addGreyPage(samples, width, height);
    writer.finish();
}

} // namespace pixmira
