/*
 * Holds the budget of deliberate faults for the simulated camera and parses the option texts they
 * come from. A parser splits its text at colons, checks the numbers against a range and gives back
 * either a fault or nullopt with a message in error. The take functions then look for an entry
 * that fits and has tries left, and use one up. Lists are scanned front to back and spent entries
 * are passed over, so two entries for one register act one after the other. The counters are
 * changed without a lock, so callers have to serialise the calls.
 */
#include "wrendll/sim/FaultPlan.h"

#include <charconv>

namespace pixmira::wren::sim {

namespace {

bool matches(FaultTarget target, Access access)
{
    switch (target) {
    case FaultTarget::Set:
        return access == Access::SetInt || access == Access::SetData;
    case FaultTarget::Get:
        return access == Access::GetInt || access == Access::GetData;
    case FaultTarget::Register:
        // Whatever is not an action touches a register, so this target covers integer and data
        // registers, read or written.
        return access != Access::Action;
    case FaultTarget::Action:
        return access == Access::Action;
    case FaultTarget::DataWrite:
        return access == Access::SetData;
    }
    return false;
}

std::vector<std::string_view> split(std::string_view s)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = s.find(':', start);
        // The parts are views into the caller's text and live no longer than it does. Empty parts
        // are kept: "85:" gives "85" and an empty part, which then fails as a number.
        parts.push_back(s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            return parts;
        start = colon + 1;
    }
}

std::optional<int64_t> number(std::string_view s, int64_t lo, int64_t hi)
{
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole part has to be used up: "12x" stops at the x and is rejected. A value too large
    // for int64_t is reported through ec, before the range is compared.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// A count of tries: a positive number, or "always" (-1).
std::optional<int> count(std::string_view s)
{
    if (s == "always")
        return -1;
    if (auto v = number(s, 1, 1000000))
        return static_cast<int>(*v);
    return std::nullopt;
}

} // namespace

std::optional<uint8_t> FaultPlan::takeResponseFault(Access access, int number)
{
    for (auto& f : responses) {
        if (f.number != number || f.remaining == 0 || !matches(f.target, access))
            continue;
        // The endless value -1 must stay as it is, so only positive budgets are counted down. With
        // 2, two fitting tries get the code; the third finds 0 and moves on to later entries.
        if (f.remaining > 0)
            --f.remaining;
        return f.code;
    }
    return std::nullopt;
}

bool FaultPlan::takeChecksumFault(int reg)
{
    for (auto& f : checksums) {
        if (f.reg != reg || f.remaining == 0)
            continue;
        if (f.remaining > 0)
            --f.remaining;
        return true;
    }
    return false;
}

bool FaultPlan::takeDrop(DropFault& fault)
{
    // The position in the transfer is compared by the caller. Ask only when the limit is reached,
    // because a true answer spends one cut.
    if (fault.after < 0 || fault.remaining == 0)
        return false;
    if (fault.remaining > 0)
        --fault.remaining;
    return true;
}

std::optional<ResponseFault> parseResponseFault(std::string_view text, uint8_t code, std::string& error)
{
    const auto parts = split(text);
    if (parts.size() < 2 || parts.size() > 3) {
        error = "expected KIND:NUMBER[:COUNT], got '" + std::string(text) + "'";
        return std::nullopt;
    }
    ResponseFault f{code, FaultTarget::Register, 0, -1};
    if (parts[0] == "set")
        f.target = FaultTarget::Set;
    else if (parts[0] == "get")
        f.target = FaultTarget::Get;
    else if (parts[0] == "reg")
        f.target = FaultTarget::Register;
    else if (parts[0] == "action")
        f.target = FaultTarget::Action;
    else {
        error = "unknown kind '" + std::string(parts[0]) + "' (set, get, reg or action)";
        return std::nullopt;
    }
    const auto n = number(parts[1], 0, 255);
    if (!n) {
        error = "bad register or action number '" + std::string(parts[1]) + "' (0 to 255)";
        return std::nullopt;
    }
    f.number = static_cast<int>(*n);
    if (parts.size() == 3) {
        const auto c = count(parts[2]);
        if (!c) {
            error = "bad count '" + std::string(parts[2]) + "' (a positive number or 'always')";
            return std::nullopt;
        }
        f.remaining = *c;
    }
    return f;
}

std::optional<int32_t> FaultPlan::takeValueFault(int reg)
{
    for (auto& f : values) {
        if (f.reg != reg || f.remaining == 0)
            continue;
        if (f.remaining > 0)
            --f.remaining;
        return f.value;
    }
    return std::nullopt;
}

std::optional<ValueFault> parseValueFault(std::string_view text, std::string& error)
{
    const auto parts = split(text);
    // The number of parts is checked first, so parts[1] exists whenever reg holds a value.
    const auto reg = parts.size() >= 2 && parts.size() <= 3 ? number(parts[0], 0, 255) : std::nullopt;
    const auto value = reg ? number(parts[1], INT32_MIN, INT32_MAX) : std::nullopt;
    if (!reg || !value) {
        error = "expected REGISTER:VALUE[:COUNT], got '" + std::string(text) + "'";
        return std::nullopt;
    }
    int c = -1;
    if (parts.size() == 3) {
        const auto v = count(parts[2]);
        if (!v) {
            error = "bad count '" + std::string(parts[2]) + "' (a positive number or 'always')";
            return std::nullopt;
        }
        c = *v;
    }
    return ValueFault{static_cast<int>(*reg), static_cast<int32_t>(*value), c};
}

std::optional<std::pair<int, int>> parseRegisterCount(std::string_view text, std::string& error)
{
    const auto parts = split(text);
    // split returns at least one part even for an empty text, so parts[0] can be read without a
    // lower bound.
    const auto reg = parts.size() <= 2 ? number(parts[0], 0, 255) : std::nullopt;
    if (!reg) {
        error = "expected REGISTER[:COUNT], got '" + std::string(text) + "'";
        return std::nullopt;
    }
    int c = -1;
    if (parts.size() == 2) {
        const auto v = count(parts[1]);
        if (!v) {
            error = "bad count '" + std::string(parts[1]) + "' (a positive number or 'always')";
            return std::nullopt;
        }
        c = *v;
    }
    return std::pair{static_cast<int>(*reg), c};
}

std::optional<DropFault> parseDrop(std::string_view text, std::string& error)
{
    const auto parts = split(text);
    const auto after = parts.size() <= 2 ? number(parts[0], 0, int64_t(1) << 40) : std::nullopt;
    if (!after) {
        error = "expected N[:TIMES], got '" + std::string(text) + "'";
        return std::nullopt;
    }
    // An N of 0 is valid and means a cut at the very start, unlike the -1 that turns the fault
    // off.
    DropFault f{*after, 1};
    if (parts.size() == 2) {
        const auto v = count(parts[1]);
        if (!v) {
            error = "bad count '" + std::string(parts[1]) + "' (a positive number or 'always')";
            return std::nullopt;
        }
        f.remaining = *v;
    }
    return f;
}

} // namespace pixmira::wren::sim
