/*
 * The extension of FileName selects the parser for ReadExifFromStream, so the name must be set
 * before EXIF data is read.
 */
#include "PictureOptions.h"

#include "imaging/codec/PictureFile.h"

#include <cstdio>

namespace pixmira {

void TPictureOptions::SetFileName(const std::string& name)
{
    FileName = name;
    // Runs after the assignment, so a handler reading FileName sees the new name.
    if (OnFileNameChange)
        OnFileNameChange(name);
}

std::string TPictureOptions::SizeText(const std::string& decimalSeparator) const
{
    const double kb = static_cast<double>(FileSize) / 1024.0;
    const double mb = kb / 1024.0;
    char text[64];
    // Exactly 1048576 bytes still reads "1024.00 KB"; 1572864 reads "1.50 MB".
    if (mb > 1)
        std::snprintf(text, sizeof text, "%.2f MB", mb);
    else
        std::snprintf(text, sizeof text, "%.2f KB", kb);
    std::string result = text;
    // No dot is found when the C locale already prints another decimal separator, which then
    // stays.
    if (const auto dot = result.find('.'); dot != std::string::npos)
        result.replace(dot, 1, decimalSeparator);
    return result;
}

int TPictureOptions::FileKind() const
{
    return FileKindOf(FileName);
}

void TPictureOptions::ReadExifFromStream(std::span<const uint8_t> bytes)
{
    ExifData.clear();
    switch (FileKind()) {
    case 0:
        ExifData.readBuffer(bytes, PictureFormat::Jpeg);
        break;
    case 1:
        ExifData.readBuffer(bytes, PictureFormat::Tiff);
        break;
    default:
        break;
    }
}

} // namespace pixmira
