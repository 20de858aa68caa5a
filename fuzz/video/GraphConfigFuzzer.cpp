// Fuzzes the capture configuration's text reader: arbitrary bytes are read as
// a configuration text; what it gives is written as text and read again,
// which must give the same configuration, and writing that once more the
// same text. The comma text alone must give its items back through a write
// and a read.
#include "video/CommaText.h"
#include "video/GraphConfig.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> items = pixmira::FromCommaText(text);
    check(pixmira::FromCommaText(pixmira::ToCommaText(items)) == items);

    pixmira::TGraphConfig config;
    config.FromText(text);
    check(config.DVResolution <= 4 && config.PixelFormat <= 8);
    check(!config.CaptureFileName.empty() && !config.TempCaptureFileName.empty());

    const std::string written = config.ToText();
    pixmira::TGraphConfig again;
    again.FromText(written);
    check(again == config);
    check(again.ToText() == written);
    return 0;
}
