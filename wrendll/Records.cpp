/*
 * Packs and reads fixed-layout records through a few little-endian field helpers built on the
 * protocol's byte functions. Each pack function starts from a zeroed array and writes its fields
 * by offset, so bytes it does not set go out as zero.
 */
#include "wrendll/Records.h"

#include "wrendll/Protocol.h"
#include "wrendll/Registers.h"

namespace pixmira::wren {

// The caller must make sure that offset + 4 does not pass the end of the record; the offset is
// used as given.
int32_t fieldAt(std::span<const uint8_t> record, size_t offset)
{
    return static_cast<int32_t>(getLe32(record.data() + offset));
}

int16_t field16At(std::span<const uint8_t> record, size_t offset)
{
    return static_cast<int16_t>(getLe16(record.data() + offset));
}

void setFieldAt(std::span<uint8_t> record, size_t offset, int32_t value)
{
    putLe32(record.data() + offset, static_cast<uint32_t>(value));
}

std::array<uint8_t, kCaptureRecordSize> packCaptureRecord(int32_t v0, int32_t v4, int32_t v8, int32_t v12)
{
    std::array<uint8_t, kCaptureRecordSize> record{};
    setFieldAt(record, 0, v0);
    setFieldAt(record, 4, v4);
    setFieldAt(record, 8, v8);
    setFieldAt(record, 12, v12);
    return record;
}

std::array<uint8_t, kExposureRecordSize> packExposureRecord(int32_t mode, int32_t aperture, int32_t shutter)
{
    std::array<uint8_t, kExposureRecordSize> record{};
    setFieldAt(record, 0, mode);
    setFieldAt(record, 4, aperture);
    setFieldAt(record, 8, kPairedConstant);
    setFieldAt(record, 12, shutter);
    // Five fields fill the 20 bytes; the last, at 16, keeps its initial zero.
    return record;
}

std::array<uint8_t, kCustomRecordSize> packCustomRecord(std::span<const int32_t, 13> values)
{
    std::array<uint8_t, kCustomRecordSize> record{};
    // Thirteen values and three constants make 16 fields, exactly 64 bytes. Values skip the
    // constant slots: values[3] lands at offset 16 because 12 holds a constant.
    for (size_t i = 0; i < kCustomValueOffsets.size(); ++i)
        setFieldAt(record, kCustomValueOffsets[i], values[i]);
    for (size_t offset : kCustomConstantOffsets)
        setFieldAt(record, offset, kPairedConstant);
    return record;
}

std::array<uint8_t, 8> packPairedValue(int32_t value)
{
    std::array<uint8_t, 8> record{};
    setFieldAt(record, 0, value);
    setFieldAt(record, 4, kPairedConstant);
    return record;
}

} // namespace pixmira::wren
