// Feeds arbitrary bytes to the TIFF reader: it must either read a picture or
// throw EGraphicFormat, never read outside the bytes or crash.
#include "imaging/codec/TIFFFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        pixmira::TTIFFFile file;
        file.read({data, size});
        const pixmira::Bitmap24& b = file.bitmap();
        // Touch the last row so that a picture smaller than announced shows.
        if (!b.empty()) {
            volatile uint8_t sink = b.row(b.height() - 1)[b.width() * 3 - 1];
            (void)sink;
        }
    } catch (const pixmira::EGraphicFormat&) {
    }
    return 0;
}
