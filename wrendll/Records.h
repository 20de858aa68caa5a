#pragma once
// Building and reading the fixed records of the separate-value exports: signed
// 32-bit little-endian fields at fixed byte offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pixmira::wren {

constexpr size_t kCaptureRecordSize = 32;
constexpr size_t kCameraRecordSize = 32;
constexpr size_t kPictureRecordSize = 32;
constexpr size_t kPicTagRecordSize = 76;
constexpr size_t kMemoryRecordSize = 88;
constexpr size_t kFolderRecordSize = 16;
constexpr size_t kExposureRecordSize = 20;
constexpr size_t kCustomRecordSize = 64;

constexpr std::array<size_t, 13> kCustomValueOffsets = {0, 4, 8, 16, 24, 28, 36, 40, 44, 48, 52, 56, 60};
// Offsets the custom record always carries 10 at.
constexpr std::array<size_t, 3> kCustomConstantOffsets = {12, 20, 32};

int32_t fieldAt(std::span<const uint8_t> record, size_t offset);
int16_t field16At(std::span<const uint8_t> record, size_t offset);
void setFieldAt(std::span<uint8_t> record, size_t offset, int32_t value);

// Capture record: the four values at 0, 4, 8, 12, zero elsewhere.
std::array<uint8_t, kCaptureRecordSize> packCaptureRecord(int32_t v0, int32_t v4, int32_t v8, int32_t v12);
// Exposure record: mode, aperture, 10, shutter, 0.
std::array<uint8_t, kExposureRecordSize> packExposureRecord(int32_t mode, int32_t aperture, int32_t shutter);
// Custom record: the thirteen values at kCustomValueOffsets, 10 at the others.
std::array<uint8_t, kCustomRecordSize> packCustomRecord(std::span<const int32_t, 13> values);
// The paired registers: the value followed by 10.
std::array<uint8_t, 8> packPairedValue(int32_t value);

} // namespace pixmira::wren
