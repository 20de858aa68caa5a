#pragma once
// Faults the simulated camera can be told to show: answers replaced by a
// refusal, a negative acknowledgement or a cancellation, wrong checksums,
// a connection that goes away in the middle of a transfer, slow answers.
// Counters are per camera: "the first N tries" counts over every connection.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixmira::wren::sim {

// How the host touches a register or an action.
enum class Access { SetInt, GetInt, SetData, GetData, Action };

// Which accesses a response fault applies to.
enum class FaultTarget {
    Set,       // writes of a register (integer or data)
    Get,       // reads of a register
    Register,  // reads and writes
    Action,    // the acknowledgement of an action
    DataWrite, // data-register writes only (cancellation)
};

struct ResponseFault {
    uint8_t code; // 0x11, 0x15 or 0x18
    FaultTarget target;
    int number;    // register or action number
    int remaining; // tries still to spoil; -1: every try
};

struct ChecksumFault {
    int reg;
    int remaining; // -1: every answer
};

// An integer register that reads as a chosen value (a camera that reports
// nonsense, or an empty picture or a full card on demand).
struct ValueFault {
    int reg;
    int32_t value;
    int remaining; // -1: every read
};

struct DropFault {
    int64_t after = -1; // bytes or packets of a transfer; -1: off
    int remaining = 1;  // transfers still to cut; -1: every transfer
};

class FaultPlan {
public:
    std::vector<ResponseFault> responses;
    std::vector<ChecksumFault> checksums;
    std::vector<ValueFault> values;
    bool allOnesChecksum = false; // data packets carry 0xFFFF instead of their sum
    DropFault dropAfterBytes;
    DropFault dropAfterPackets;
    int delayMs = 0;
    // INQUIRY goes unanswered this long, then the connection closes: a device
    // that hangs until it is reset. 0: off.
    int silentInquiryMs = 0;

    // The answer code that replaces this try, or nullopt. Counts the try.
    std::optional<uint8_t> takeResponseFault(Access access, int number);
    // True when this answer for the register must carry a wrong checksum. Counts it.
    bool takeChecksumFault(int reg);
    // The value this read of an integer register reports instead, or nullopt. Counts it.
    std::optional<int32_t> takeValueFault(int reg);
    // Whether a transfer is to be cut; each counts one use.
    bool takeDrop(DropFault& fault);
};

// Parses "KIND:NUMBER[:COUNT]" (KIND set, get, reg or action) for --refuse
// and --nak; COUNT is a number of tries or "always" (the default).
std::optional<ResponseFault> parseResponseFault(std::string_view text, uint8_t code, std::string& error);
// Parses "REGISTER[:COUNT]" for --cancel-write and --bad-checksum.
std::optional<std::pair<int, int>> parseRegisterCount(std::string_view text, std::string& error);
// Parses "REGISTER:VALUE[:COUNT]" for --answer.
std::optional<ValueFault> parseValueFault(std::string_view text, std::string& error);
// Parses "N[:TIMES]" for the drop options; TIMES defaults to 1.
std::optional<DropFault> parseDrop(std::string_view text, std::string& error);

} // namespace pixmira::wren::sim
