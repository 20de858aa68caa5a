// Feeds arbitrary camera answers to the five exchanges. The device below the
// transport answers every request that reads from the camera with the next
// fuzzer bytes (QueryLength takes its length from them); when the bytes run
// out the device vanishes, which ends every exchange.
//
// Input: byte 0 picks the exchange, byte 1 the register, bytes 2..3 a size
// (destination of a read, or length of a write), then the answer stream.
#include "wrendll/Exchanges.h"
#include "wrendll/include/WrenDLL.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace pixmira::wren;

namespace {

class FuzzedDevice : public ScsiDevice {
public:
    FuzzedDevice(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    ScsiOutcome execute(const ScsiRequest& request) override
    {
        if (position_ >= size_)
            return {ScsiOutcome::Kind::DeviceGone, 19, 0};
        if (request.direction != DataDirection::FromDevice)
            return {ScsiOutcome::Kind::Done, 0, request.length};
        if (request.length == 0)
            return {ScsiOutcome::Kind::Done, 0, 0};
        std::memset(request.data, 0, request.length);
        if (request.cdb[0] == kCmdQueryLength) {
            // A length mostly within what a camera sends, sometimes beyond.
            uint32_t length = take() | (take() << 8);
            if (take() & 0x80)
                length |= take() << 16;
            putLe32(request.data + 12, length);
            return {ScsiOutcome::Kind::Done, 0, request.length};
        }
        if (request.cdb[0] == kCmdEnd)
            return {ScsiOutcome::Kind::Done, 0, request.length};
        const size_t n = std::min<size_t>(request.length, size_ - position_);
        std::memcpy(request.data, data_ + position_, n);
        position_ += n;
        return {ScsiOutcome::Kind::Done, 0, static_cast<uint32_t>(n)};
    }

private:
    uint32_t take() { return position_ < size_ ? data_[position_++] : 0; }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

void progress(int32_t, const CameraRecord& record, void*)
{
    if (record.lastBlock < 0 || record.transferred < record.lastBlock)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t exchange = data[0] % 5;
    const uint8_t reg = data[1];
    const size_t amount = data[2] | (data[3] << 8) | ((data[0] & 0x80) ? 0x10000 : 0);

    CameraRecord camera;
    camera.device = std::make_unique<FuzzedDevice>(data + 4, size - 4);
    DeviceTransport transport;
    transport.progressSlot = {&progress, nullptr};
    try {
        switch (exchange) {
        case 0:
            GetIntRegister(transport, 0, camera, reg);
            break;
        case 1:
            SetIntRegister(transport, 0, camera, reg, static_cast<int32_t>(amount));
            break;
        case 2:
            RunAction(transport, 0, camera, reg, static_cast<uint8_t>(amount));
            break;
        case 3: {
            const std::vector<uint8_t> payload(amount, 0x5A);
            SetDataRegister(transport, 0, camera, reg, payload);
            break;
        }
        case 4: {
            // Exactly the room asked for, so that any write past it is caught.
            std::vector<uint8_t> destination(amount);
            const DataReadResult result = GetDataRegister(transport, 0, camera, reg, destination, true);
            if (result.received > destination.size())
                std::abort();
            break;
        }
        }
    } catch (int) {
    } catch (tagWREN_ERROR) {
    } catch (uint32_t) {
    }
    return 0;
}
