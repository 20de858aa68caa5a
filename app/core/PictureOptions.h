#pragma once
// TPictureOptions: the record of the picture document — its name, the size
// of the file or download it came from, its pixel size, whether it was
// modified, its EXIF data, the file it was loaded from and the length of one
// pixel in micrometres.

#include "imaging/codec/ExifData.h"
#include "imaging/codec/TIFFSamples.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace pixmira {

class TPictureOptions {
public:
    std::string FileName;      // shown name: file name without folder, camera file name or "noname"
    std::int64_t FileSize = 0; // bytes of the source file or download; 0 once resized, cropped or pasted
    int Width = 0;
    int Height = 0;
    bool Modified = false;
    TExifData ExifData;
    std::string OriginalFileName; // full path of the loaded file, empty otherwise
    double Scale = 0.0;           // micrometres per picture pixel, 0 when not calibrated
    // For a TIFF picture of wide samples (16-bit, 32-bit, floating point...):
    // the values it was shown through, its lowest black and its highest
    // white. Nothing for other pictures, and once pasted over or captured.
    std::optional<SampleValueRange> ValueRange;

    // Called with the new name whenever SetFileName runs.
    std::function<void(const std::string&)> OnFileNameChange;

    void SetFileName(const std::string& name);

    // "%.2f MB" when the size is more than 1 MB, otherwise "%.2f KB", with
    // the given decimal separator.
    std::string SizeText(const std::string& decimalSeparator = ".") const;

    bool HasExif() const { return ExifData.HasExif(); }
    // 0 JPEG, 1 TIFF, -1 other, by the extension of FileName.
    int FileKind() const;

    // Parses downloaded bytes as the document's kind (JPEG or TIFF); other
    // kinds, and failures, leave the record empty.
    void ReadExifFromStream(std::span<const uint8_t> bytes);
};

} // namespace pixmira
