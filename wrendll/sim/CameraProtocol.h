#pragma once
// Constants of the camera's side of the vendor protocol: the SCSI operation
// codes, the 64-byte block header, the packet forms and the response codes.
// Everything here is the simulator's own description of what the camera
// accepts and sends.

#include <cstddef>
#include <cstdint>

namespace pixmira::wren::sim {

namespace op {
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kBegin = 0xC0;       // 16 bytes to the camera
constexpr uint8_t kSendBlock = 0xC1;   // one block to the camera
constexpr uint8_t kReceive = 0xC2;     // the held response block from the camera
constexpr uint8_t kEnd = 0xC3;         // 14 status bytes from the camera
constexpr uint8_t kQueryLength = 0xC4; // 16 bytes: length of the held block at 12..15
} // namespace op

constexpr std::size_t kVendorCdbLength = 12;
constexpr std::size_t kInquiryCdbLength = 6;
constexpr std::size_t kInquiryLength = 36;
constexpr uint32_t kBeginLength = 16;
constexpr uint32_t kEndLength = 14;
constexpr uint32_t kQueryLength = 16;

constexpr std::size_t kHeaderSize = 64;
constexpr uint16_t kBlockType = 2;
constexpr uint16_t kBlockCode = 0x9FFF;
constexpr uint16_t kAckBlockCode = 0x09FF;
constexpr std::size_t kAckBlockSize = 65;

// The first two bytes of a command packet.
constexpr uint8_t kCommandLead0 = 0x1B;
constexpr uint8_t kCommandLead1 = 0x43;

namespace cmd {
constexpr uint8_t kSetInt = 0;
constexpr uint8_t kGetInt = 1;
constexpr uint8_t kAction = 2;
constexpr uint8_t kSetData = 5;
constexpr uint8_t kGetData = 6;
} // namespace cmd

namespace code {
constexpr uint8_t kMore = 0x02; // data packet, more follow
constexpr uint8_t kLast = 0x03; // data packet, the last one
constexpr uint8_t kCompleted = 0x05;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kRefused = 0x11;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCancelled = 0x18;
} // namespace code

// The host writes data registers in chunks of at most this many bytes.
constexpr std::size_t kHostChunk = 32767;
// The camera's packets must fit the host's pass-through data area
// (32,976 - 80 bytes), header and checksum included.
constexpr std::size_t kMaxResponseBlock = 32896;
constexpr std::size_t kMaxPacketData = kMaxResponseBlock - 70;
constexpr std::size_t kDefaultPacketData = 32768;

namespace action {
constexpr int kEraseLast = 0;
constexpr int kEraseAll = 1;
constexpr int kCapture = 2;
constexpr int kPreview = 5;
constexpr int kErasePicture = 7;
constexpr int kLcdMode = 8;
constexpr int kProtect = 9;
} // namespace action

} // namespace pixmira::wren::sim
