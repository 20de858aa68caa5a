// Feeds arbitrary bytes to the EXIF loader as the program uses it on a
// picture it opens: the format by the first bytes (JPEG or TIFF), the tags
// listed as the information window lists them, and the record written in
// front of a new JPEG as a save of the edited picture does. Every failure
// must come back as a message or a PictureError, never as a crash.
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The picture a save would encode; small, so that writing it costs little.
const std::vector<uint8_t>& savedJpeg()
{
    static const std::vector<uint8_t> jpeg = [] {
        pixmira::Bitmap24 picture(8, 8);
        return pixmira::EncodeJpeg(picture.view(), 75);
    }();
    return jpeg;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    pixmira::TExifData exif;
    exif.readBuffer(bytes, pixmira::formatOfBytes(bytes));
    std::size_t listed = 0;
    for (const pixmira::ExifTag& tag : exif.tags())
        listed += tag.name.size() + tag.value.size();
    volatile std::size_t sink = listed;
    (void)sink;
    if (exif.HasExif()) {
        try {
            exif.composeJpegWithExif(savedJpeg());
        } catch (const std::exception&) {
            // The save then writes the plain JPEG, as writeJpegWithExif does.
        }
    }
    return 0;
}
