// Feeds arbitrary bytes to libtiff through the fallback behind the TIFF
// reader: it must either read a picture or throw EGraphicFormat, never read
// outside the bytes, crash or allocate beyond the decoding limits.
#include "imaging/codec/TIFFFallback.h"
#include "imaging/codec/TIFFFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const pixmira::Bitmap24 b = pixmira::ReadTIFFWithLibtiff({data, size});
        // Touch the last row so that a picture smaller than announced shows.
        if (!b.empty()) {
            volatile uint8_t sink = b.row(b.height() - 1)[b.width() * 3 - 1];
            (void)sink;
        }
    } catch (const pixmira::EGraphicFormat&) {
    }
    return 0;
}
