#pragma once
// Reading picture files: the kind of a file name, the format of downloaded
// bytes by their signature, and decoding by either into a 24-bit picture.

#include "imaging/codec/PictureError.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/DecodeProgress.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pixmira {

enum class PictureFormat { Jpeg, Bmp, Tiff, Unknown };

// The document kind of a file name by its extension, compared without regard
// to case: 0 for ".jpg" and ".jpeg", 1 for ".tif" and ".tiff", -1 otherwise.
int FileKindOf(const std::string& name);

// The reader for a file name's extension (".jpg", ".jpeg", ".bmp", ".tif",
// ".tiff", any case); Unknown for every other extension.
PictureFormat formatOfExtension(const std::filesystem::path& name);

// The format of picture bytes by their first bytes: JPEG FF D8 FF, TIFF
// "II*\0" or "MM\0*", bitmap "BM"; Unknown otherwise.
PictureFormat formatOfBytes(std::span<const uint8_t> bytes);

// Decodes bytes of a known format. Throws PictureError (EGraphicFormat for
// TIFF) with a message for the user; never returns a partial picture. TIFF
// goes to the program's reader and, where it refuses the file, to libtiff
// (TIFFFallback.h).
Bitmap24 DecodePicture(std::span<const uint8_t> bytes, PictureFormat format);

// The largest picture file that is read (an uncompressed picture of
// Bitmap24::kMaxPixels pixels is 1.2 GB).
inline constexpr std::uint64_t kMaxPictureFileBytes = 1ull << 30;

// The bytes of a picture file: a regular file of at most
// kMaxPictureFileBytes (a FIFO or a device is refused before anything is
// read). Throws PictureError naming the file and the reason.
std::string ReadPictureFileBytes(const std::filesystem::path& path);

// The part of a picture file that holds its metadata: of a JPEG, the
// segments before its first scan followed by an end-of-image marker; of
// any other file, all of it. Throws PictureError as ReadPictureFileBytes.
std::string ReadPictureMetadataBytes(const std::filesystem::path& path);

// Reads a picture file with the reader its extension selects. Throws
// PictureError for another extension (naming the file), for a file that
// cannot be read and for one that cannot be decoded. A `progress` is told
// the rows of a JPEG as they are decoded, and is ended for every file
// before this returns or throws.
Bitmap24 LoadPictureFile(const std::filesystem::path& path, DecodeProgress* progress = nullptr);

} // namespace pixmira
