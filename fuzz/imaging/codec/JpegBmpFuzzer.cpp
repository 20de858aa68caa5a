// Feeds arbitrary bytes to the JPEG and bitmap readers, chosen by the first
// byte's low bit: each must read a picture or throw PictureError. A JPEG is
// read twice, from memory and in blocks of a size the first byte chooses,
// and both readings must end alike: the same picture or the same message.
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/JpegCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Outcome {
    pixmira::Bitmap24 picture;
    std::string error;
};

template <class Decode> Outcome outcomeOf(Decode decode)
{
    Outcome outcome;
    try {
        outcome.picture = decode();
    } catch (const pixmira::PictureError& e) {
        outcome.error = e.what();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    if (data[0] & 1) {
        try {
            pixmira::DecodeBmp(bytes);
        } catch (const pixmira::PictureError&) {
        }
        return 0;
    }
    const std::size_t block = 1 + (data[0] >> 1);
    std::size_t at = 0;
    const pixmira::JpegBlockReader read = [&](uint8_t* buffer, std::size_t capacity) {
        const std::size_t n = std::min({block, capacity, bytes.size() - at});
        std::copy_n(bytes.begin() + std::ptrdiff_t(at), n, buffer);
        at += n;
        return n;
    };
    const Outcome fromMemory = outcomeOf([&] { return pixmira::DecodeJpeg(bytes); });
    const Outcome inBlocks = outcomeOf([&] { return pixmira::DecodeJpeg(read, bytes.size()); });
    if (fromMemory.error != inBlocks.error || !(fromMemory.picture == inBlocks.picture))
        __builtin_trap();
    return 0;
}
