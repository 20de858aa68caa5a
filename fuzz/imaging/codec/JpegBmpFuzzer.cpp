// Feeds arbitrary bytes to the JPEG and bitmap readers, chosen by the first
// byte's low bit: each must read a picture or throw PictureError.
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/JpegCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    try {
        if (data[0] & 1)
            pixmira::DecodeBmp(bytes);
        else
            pixmira::DecodeJpeg(bytes);
    } catch (const pixmira::PictureError&) {
    }
    return 0;
}
