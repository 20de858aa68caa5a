/*
 * Holds a picture's EXIF record as Exiv2 data, reads it from JPEG or TIFF bytes, lists its tags
 * and puts it into JPEGs. Reading empties the old record first and reports trouble as a text,
 * where an empty text means no error. Composing a JPEG throws PictureError instead, and the
 * functions that write files turn that back into a text. A pixel size travels as resolution tags,
 * so it must be set in the record before the JPEG is composed. Exiv2 works on memory files only;
 * disk access stays with the picture reader and writeFileAtomically.
 */
#include "ExifData.h"

#include "common/AtomicFile.h"
#include "imaging/codec/JpegCodec.h"

#include <algorithm>
#include <array>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <mutex>

namespace pixmira {

namespace {

// Exiv2 prints warnings about odd files to stderr; its errors are exceptions,
// which are turned into messages here.
void quietExiv2()
{
    // The log level is one setting for the whole process, so it is set once, even when several
    // threads create records.
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// Value texts longer than this (binary maker notes and the like) are cut.
constexpr std::size_t kMaxValueText = 256;

std::string exivMessage(const Exiv2::AnyError& e)
{
    return std::string("EXIF: ") + e.what();
}

// Opens an image with `open` and takes its EXIF data; every error of Exiv2
// ends here as a message and leaves the record empty.
std::string takeMetadata(Exiv2::ExifData& exif, const std::function<Exiv2::Image::AutoPtr()>& open)
{
    // Opening happens inside the try, so a failure to build the image is reported just like a
    // failure to parse it.
    try {
        Exiv2::Image::AutoPtr image = open();
        image->readMetadata();
        exif = image->exifData();
    } catch (const Exiv2::AnyError& e) {
        exif.clear();
        return exivMessage(e);
    } catch (const std::exception& e) {
        exif.clear();
        return std::string("EXIF: ") + e.what();
    }
    return {};
}

// The bytes Exiv2 wrote into its memory file.
std::vector<uint8_t> writtenBytes(Exiv2::BasicIo& out)
{
    // Opening the memory file puts its position back to the start; the read must cover all that
    // was written.
    if (out.open() != 0)
        throw PictureError("EXIF: Cannot read back the written JPEG");
    const long size = out.size();
    Exiv2::DataBuf buffer = out.read(size);
    out.close();
    // A short read is refused, since it would pass on a JPEG that is cut off.
    if (buffer.size_ != size)
        throw PictureError("EXIF: Cannot read back the written JPEG");
    return std::vector<uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
}

} // namespace

struct TExifData::Impl {
    Exiv2::ExifData exif;
};

TExifData::TExifData() : impl_(std::make_unique<Impl>())
{
    // Copies and moves need not repeat this, as their source goes back to an object made here.
    quietExiv2();
}
TExifData::TExifData(const TExifData& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
TExifData& TExifData::operator=(const TExifData& other)
{
    if (this != &other)
        *impl_ = *other.impl_;
    return *this;
}
// The source is left with a null impl_. HasExif and both functions that build a JPEG take that as
// an empty record; clear and setPixelSize create a new one.
TExifData::TExifData(TExifData&& other) noexcept : impl_(std::move(other.impl_)) {}
TExifData& TExifData::operator=(TExifData&& other) noexcept
{
    impl_ = std::move(other.impl_);
    return *this;
}
// Defaulted here, where Impl is complete, because unique_ptr needs the whole type to delete it.
TExifData::~TExifData() = default;

void TExifData::clear()
{
    // The readers call clear first and then use impl_ unchecked, so a moved-from object must get
    // its record back here.
    if (!impl_)
        impl_ = std::make_unique<Impl>();
    impl_->exif.clear();
}

bool TExifData::HasExif() const
{
    return impl_ && !impl_->exif.empty();
}

std::string TExifData::readFile(const std::filesystem::path& path)
{
    clear();
    // The file is read as every picture file is (regular files only, size
    // bounded), then parsed from memory; of a JPEG only the segments before
    // its picture data are read.
    std::string bytes;
    try {
        bytes = ReadPictureMetadataBytes(path);
    } catch (const PictureError& e) {
        return std::string("EXIF: ") + e.what();
    }
    // The view borrows from `bytes`, which lives until readBuffer has returned.
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return readBuffer(view, formatOfBytes(view));
}

std::string TExifData::readBuffer(std::span<const uint8_t> bytes, PictureFormat format)
{
    clear();
    // Other formats are no error: the record stays empty and so does the message.
    if (format != PictureFormat::Jpeg && format != PictureFormat::Tiff)
        return {};
    return takeMetadata(impl_->exif, [&] {
        // The image takes over the memory file, which reads straight from the caller's bytes; the
        // image is gone before this function returns. The `false` below opens existing data
        // instead of creating a blank image.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(bytes.data(), static_cast<long>(bytes.size())));
        Exiv2::Image::AutoPtr image;
        if (format == PictureFormat::Jpeg)
            image.reset(new Exiv2::JpegImage(io, false));
        else
            image.reset(new Exiv2::TiffImage(io, false));
        return image;
    });
}

std::vector<ExifTag> TExifData::tags() const
{
    std::vector<ExifTag> result;
    if (!HasExif())
        return result;
    result.reserve(impl_->exif.count());
    for (const auto& datum : impl_->exif) {
        ExifTag tag;
        // Each tag has its own try, so one that cannot be printed falls back to its plain value
        // and the rest are still listed.
        try {
            tag.name = datum.tagName();
            // The whole record is passed along because some tags can only be put into words with
            // the help of others.
            tag.value = datum.print(&impl_->exif);
        } catch (const Exiv2::AnyError&) {
            tag.value = datum.toString();
        }
        // The dots come on top of the limit: a text of 300 bytes ends up with 259.
        if (tag.value.size() > kMaxValueText)
            tag.value = tag.value.substr(0, kMaxValueText) + "...";
        result.push_back(std::move(tag));
    }
    return result;
}

namespace {

// The first value of a RATIONAL tag; 0 when absent or with a zero denominator.
double rationalTag(const Exiv2::ExifData& exif, const char* key)
{
    auto datum = exif.findKey(Exiv2::ExifKey(key));
    if (datum == exif.end() || datum->count() == 0)
        return 0.0;
    const Exiv2::Value& value = datum->value();
    // Unsigned values are taken from their own type, because toRational gives signed 32-bit
    // numbers and would turn 3000000000 negative.
    if (value.typeId() == Exiv2::unsignedRational) {
        const auto& r = static_cast<const Exiv2::URationalValue&>(value).value_.front();
        return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
    }
    const Exiv2::Rational r = value.toRational(0);
    return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
}

} // namespace

ResolutionTags TExifData::resolutionTags() const
{
    ResolutionTags tags;
    if (!HasExif())
        return tags;
    const Exiv2::ExifData& exif = impl_->exif;
    try {
        tags.xResolution = rationalTag(exif, "Exif.Image.XResolution");
        tags.yResolution = rationalTag(exif, "Exif.Image.YResolution");
        auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        if (unit != exif.end() && unit->count() > 0)
            tags.unit = static_cast<int>(unit->toLong(0));
        auto description = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
        if (description != exif.end()) {
            tags.description = description->toString();
            // An ASCII value may carry its terminating zero.
            tags.description.erase(std::find(tags.description.begin(), tags.description.end(), '\0'),
                                   tags.description.end());
        }
    } catch (const Exiv2::AnyError&) {
        // An error discards the tags already read, so a caller gets no half-filled result.
        return {};
    }
    return tags;
}

void TExifData::setPixelSize(double umPerPixel, double umPerPixelDown)
{
    if (!impl_)
        impl_ = std::make_unique<Impl>();
    const TiffRational x = ExifResolutionFor(umPerPixel);
    // A size down of zero or less means square pixels, so the size across is used for both.
    const TiffRational y = ExifResolutionFor(umPerPixelDown > 0.0 ? umPerPixelDown : umPerPixel);
    // The index operator adds a missing tag and overwrites an existing one, so repeated calls
    // leave a single value.
    impl_->exif["Exif.Image.XResolution"] = Exiv2::URational(x.numerator, x.denominator);
    impl_->exif["Exif.Image.YResolution"] = Exiv2::URational(y.numerator, y.denominator);
    impl_->exif["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(kExifResolutionUnit);
}

std::vector<uint8_t> TExifData::composeJpegWithExif(std::span<const uint8_t> jpeg) const
{
    int width = 0, height = 0;
    // The size comes from the JPEG's own frame header and is needed for the dimension tags below.
    if (!ReadJpegSize(jpeg, width, height))
        throw PictureError("JPEG: No frame header found");
    // The JPEG's own JFIF, EXIF, Photoshop and comment segments give way to
    // the document's EXIF block.
    static constexpr std::array<uint8_t, 4> kLeftOut{0xE0, 0xE1, 0xED, 0xFE};
    const std::vector<uint8_t> plain = RemoveJpegSegments(jpeg, kLeftOut);
    try {
        // The record is copied because the dimension tags describe this JPEG alone and must not
        // change the document's record.
        Exiv2::ExifData exif = impl_ ? impl_->exif : Exiv2::ExifData(); // empty when moved from
        exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(width);
        exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(height);
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(plain.data(), static_cast<long>(plain.size())));
        Exiv2::JpegImage image(io, false);
        // The image's metadata is not read first, unlike in replaceExifInJpeg, so only the EXIF
        // set here is written.
        image.setExifData(exif);
        image.writeMetadata();
        return writtenBytes(image.io());
    } catch (const Exiv2::AnyError& e) {
        throw PictureError(exivMessage(e));
    }
}

std::vector<uint8_t> TExifData::replaceExifInJpeg(std::span<const uint8_t> jpeg) const
{
    try {
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(jpeg.data(), static_cast<long>(jpeg.size())));
        Exiv2::JpegImage image(io, false);
        // Read first, so that the XMP, IPTC and comment are written back.
        image.readMetadata();
        image.setExifData(impl_ ? impl_->exif : Exiv2::ExifData());
        image.writeMetadata();
        return writtenBytes(image.io());
    } catch (const Exiv2::AnyError& e) {
        throw PictureError(exivMessage(e));
    }
}

std::vector<uint8_t> RecordPixelSizeInJpeg(std::span<const uint8_t> jpeg, double umPerPixel, double umPerPixelDown)
{
    TExifData exif;
    const std::string problem = exif.readBuffer(jpeg, PictureFormat::Jpeg);
    // A record that cannot be read stops the work, as writing back an empty one would lose the
    // tags the JPEG had.
    if (!problem.empty())
        throw PictureError(problem);
    exif.setPixelSize(umPerPixel, umPerPixelDown);
    return exif.replaceExifInJpeg(jpeg);
}

std::string TExifData::writeJpegWithExif(const std::filesystem::path& target, std::span<const uint8_t> jpeg) const
{
    std::string problem;
    std::vector<uint8_t> withExif;
    // A failure to compose does not stop the save: the plain JPEG is written and the reason
    // returned. A message therefore does not mean that no file was written.
    try {
        withExif = composeJpegWithExif(jpeg);
    } catch (const std::exception& e) {
        problem = e.what();
    }
    try {
        if (problem.empty())
            writeFileAtomically(target, withExif);
        else
            writeFileAtomically(target, jpeg);
    } catch (const std::exception& e) {
        // A failed write takes precedence over an earlier problem with the EXIF.
        return e.what();
    }
    return problem;
}

std::string WriteJpegResult(const std::filesystem::path& target, std::span<const uint8_t> jpeg, TExifData& exif,
                            const std::string& documentName, double umPerPixel, double umPerPixelDown)
{
    // This empties the caller's own record, which stays empty after the save.
    if (exif.HasExif() && FileKindOf(documentName) == 1)
        exif.clear(); // a TIFF's directory does not belong in front of a JPEG
    if (umPerPixel > 0.0) {
        // The pixel size goes into a copy, so the file carries it but the caller's record does
        // not. This path writes an EXIF block even if the record was empty.
        TExifData calibrated = exif;
        calibrated.setPixelSize(umPerPixel, umPerPixelDown);
        return calibrated.writeJpegWithExif(target, jpeg);
    }
    if (exif.HasExif())
        return exif.writeJpegWithExif(target, jpeg);
    // With neither a pixel size nor a record, the JPEG is written byte for byte as it came.
    try {
        writeFileAtomically(target, jpeg);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace pixmira
