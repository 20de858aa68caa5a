#pragma once
// TExifData: the EXIF record of a picture document, read from a JPEG or TIFF
// file or from downloaded bytes, listed as tag names and value texts, and
// written in front of a newly encoded JPEG. Exiv2 does the parsing; every
// error it raises is caught here and returned as a message.

#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pixmira {

struct ExifTag {
    std::string name;  // the tag's name, e.g. "ExposureTime"
    std::string value; // its value as text, e.g. "1/60 s"
};

class TExifData {
public:
    TExifData();
    TExifData(const TExifData& other);
    TExifData& operator=(const TExifData& other);
    TExifData(TExifData&&) noexcept;
    TExifData& operator=(TExifData&&) noexcept;
    ~TExifData();

    // Parses the metadata of a JPEG or TIFF file (format by content; read
    // as ReadPictureFileBytes reads). On failure the record is empty and the
    // message is returned; "" on success, also for a file without EXIF data
    // and for a file of another format.
    std::string readFile(const std::filesystem::path& path);
    // Parses bytes as the given format: Jpeg or Tiff; any other format
    // leaves the record empty. Returns "" or the error message.
    std::string readBuffer(std::span<const uint8_t> bytes, PictureFormat format);
    void clear();

    // True when the record holds at least one EXIF tag.
    bool HasExif() const;
    // Every tag in the order Exiv2 holds them.
    std::vector<ExifTag> tags() const;

    // The first directory's XResolution, ResolutionUnit and
    // ImageDescription (Exif.Image.*), as far as they are present.
    ResolutionTags resolutionTags() const;
    // Records a pixel size of `umPerPixel` micrometres across (> 0) and
    // `umPerPixelDown` down (0: the same) as the EXIF resolution
    // (PixelSizeMetadata.h), replacing any resolution there is.
    void setPixelSize(double umPerPixel, double umPerPixelDown = 0.0);

    // The JPEG `jpeg` with this EXIF block in front of its data: the JPEG's
    // own APP0, APP1, APP13 and COM segments are left out, and the EXIF
    // image width and height (PixelXDimension, PixelYDimension) are set to
    // the JPEG's size. Throws PictureError with Exiv2's message.
    std::vector<uint8_t> composeJpegWithExif(std::span<const uint8_t> jpeg) const;

    // The JPEG `jpeg` (a camera's own file) with its EXIF block replaced by
    // this record, without recompressing: every other segment, the tables,
    // the frame and the compressed data stay byte for byte. Other metadata
    // the file holds (XMP, IPTC, comment) is kept. Throws PictureError with
    // Exiv2's message.
    std::vector<uint8_t> replaceExifInJpeg(std::span<const uint8_t> jpeg) const;

    // Writes composeJpegWithExif(jpeg) to `target` atomically. When the EXIF
    // block cannot be composed the plain JPEG is written and the reason is
    // returned; a failed write leaves an existing target unchanged and
    // returns its message. "" on success.
    std::string writeJpegWithExif(const std::filesystem::path& target, std::span<const uint8_t> jpeg) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The save of a re-encoded JPEG document: writes `jpeg` to `target`
// atomically; when the document has EXIF data it goes in front of the JPEG,
// except for a document named as a TIFF picture, whose EXIF data is dropped
// (`exif` is cleared) and the plain JPEG is kept. A `umPerPixel` above 0 is
// recorded as the EXIF resolution of the file written (in a block of its own
// when there is no other EXIF data), with `umPerPixelDown` (0: the same) as
// the one down the picture; `exif` itself does not change for it.
// Returns "" on success or the message of the failure (the file then holds
// at least the plain JPEG, or is unchanged when even that write failed).
std::string WriteJpegResult(const std::filesystem::path& target, std::span<const uint8_t> jpeg, TExifData& exif,
                            const std::string& documentName, double umPerPixel = 0.0, double umPerPixelDown = 0.0);

// A camera's JPEG saved as captured with the pixel size recorded: its own
// EXIF data with the resolution of `umPerPixel` across (> 0) and
// `umPerPixelDown` down (0: the same), through replaceExifInJpeg. Throws
// PictureError when the bytes are no JPEG Exiv2 can rewrite.
std::vector<uint8_t> RecordPixelSizeInJpeg(std::span<const uint8_t> jpeg, double umPerPixel,
                                           double umPerPixelDown = 0.0);

} // namespace pixmira
