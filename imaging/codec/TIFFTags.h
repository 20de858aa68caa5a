#pragma once
// Numbers of TIFF 6.0 shared by the TIFF reader and the TIFF writer: the
// tags they use, field types, compressions and photometric interpretations.

#include <cstdint>

namespace pixmira {

inline constexpr uint16_t kTagImageWidth = 256;
inline constexpr uint16_t kTagImageLength = 257;
inline constexpr uint16_t kTagBitsPerSample = 258;
inline constexpr uint16_t kTagCompression = 259;
inline constexpr uint16_t kTagPhotometric = 262;
inline constexpr uint16_t kTagImageDescription = 270;
inline constexpr uint16_t kTagStripOffsets = 273;
inline constexpr uint16_t kTagSamplesPerPixel = 277;
inline constexpr uint16_t kTagRowsPerStrip = 278;
inline constexpr uint16_t kTagStripByteCounts = 279;
inline constexpr uint16_t kTagXResolution = 282;
inline constexpr uint16_t kTagYResolution = 283;
inline constexpr uint16_t kTagPlanarConfiguration = 284;
inline constexpr uint16_t kTagResolutionUnit = 296;
inline constexpr uint16_t kTagPredictor = 317;
inline constexpr uint16_t kTagColorMap = 320;
inline constexpr uint16_t kTagTileOffsets = 324;
inline constexpr uint16_t kTagSampleFormat = 339;
inline constexpr uint16_t kTagYCbCrCoefficients = 529;
inline constexpr uint16_t kTagYCbCrSubSampling = 530;
inline constexpr uint16_t kTagReferenceBlackWhite = 532;

// Field types.
inline constexpr uint16_t kTypeByte = 1;
inline constexpr uint16_t kTypeAscii = 2;
inline constexpr uint16_t kTypeShort = 3;
inline constexpr uint16_t kTypeLong = 4;
inline constexpr uint16_t kTypeRational = 5;

inline constexpr uint32_t kCompressionNone = 1;
inline constexpr uint32_t kCompressionDeflate = 8; // "Adobe Deflate": a zlib stream per strip
inline constexpr uint32_t kCompressionPackBits = 32773;

inline constexpr uint32_t kPhotometricRgb = 2;
inline constexpr uint32_t kPlanarChunky = 1;
inline constexpr uint32_t kPredictorHorizontal = 2;

} // namespace pixmira
