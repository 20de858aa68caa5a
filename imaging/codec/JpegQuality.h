#pragma once
// The widget-free part of the JPEG quality dialog: compressing a picture at a
// quality into memory (with a second encoder when the first refuses the
// picture) and the text of the compressed size.

#include "imaging/codec/PictureError.h"
#include "imaging/core/Bitmap24.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pixmira {

// The JPEG qualities the program offers, in the quality dialog and in
// pixmira-tool alike, and the quality it starts from.
constexpr int kMinJpegQuality = 10;
constexpr int kMaxJpegQuality = 100;
constexpr int kDefaultJpegQuality = 95;

// The failure of the second encoder; its message is always
// "Error writing JPEG to file".
class EJpegWriteError : public PictureError {
public:
    EJpegWriteError();
};

// The second encoder (TurboJPEG): writes `bitmap` as a baseline JPEG file at
// `quality` (kMinJpegQuality to kMaxJpegQuality). Returns true; every failure, including an empty
// picture, throws EJpegWriteError. The file is written atomically.
bool WriteJpegFile(ConstPixelView bitmap, const std::filesystem::path& fileName, int quality);

// The compressed JPEG of `source` at `quality`, as the size computation of the
// quality dialog makes it: through EncodeJpeg; when that refuses the picture
// (EInvalidGraphic), through WriteJpegFile into "tmp.jpg" in `tempFolder`,
// whose bytes are read back and which is deleted in every case. Other errors
// propagate.
std::vector<uint8_t> CompressJpeg(ConstPixelView source, int quality, const std::filesystem::path& tempFolder);

// The size text of the dialog: bytes / 1024 as "%.2f kB", or as "%.2f MB"
// of that / 1024 when it is more than 1 MB (1048576 bytes still read
// "1024.00 kB"), with `decimalSeparator` in place of the point.
std::string JpegSizeText(std::uint64_t bytes, const std::string& decimalSeparator = ".");

} // namespace pixmira
