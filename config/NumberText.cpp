#include "config/NumberText.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <langinfo.h>
#include <locale.h>
#include <system_error>

namespace pixmira {

namespace {

std::atomic<char> separatorOverride{0};

char localeDecimalSeparator()
{
    // newlocale("") resolves LC_ALL, LC_NUMERIC and LANG the way the C library
    // does, without touching the process-wide locale. A locale that is not
    // installed, or whose separator is neither "." nor ",", counts as ".":
    // the reader accepts only those two.
    static const char separator = [] {
        locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        if (locale == static_cast<locale_t>(nullptr))
            return '.';
        const char* radix = ::nl_langinfo_l(RADIXCHAR, locale);
        const char result = radix != nullptr && std::string_view(radix) == "," ? ',' : '.';
        ::freelocale(locale);
        return result;
    }();
    return separator;
}

// The first "." of a number written in the C locale becomes the system's
// separator.
std::string withSystemSeparator(std::string text)
{
    if (const char separator = systemDecimalSeparator(); separator != '.') {
        if (const size_t dot = text.find('.'); dot != std::string::npos)
            text[dot] = separator;
    }
    return text;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

char systemDecimalSeparator()
{
    const char forced = separatorOverride.load(std::memory_order_relaxed);
    return forced != 0 ? forced : localeDecimalSeparator();
}

void setDecimalSeparatorOverride(char separator)
{
    separatorOverride.store(separator, std::memory_order_relaxed);
}

std::string formatFloat(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    // "1.5e-07" is written as "1.5E-7".
    if (const size_t e = text.find('e'); e != std::string::npos) {
        std::string exponent = text.substr(e + 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
            exponent.erase(0, 1);
        const size_t digits = exponent.find_first_not_of('0');
        exponent = digits == std::string::npos ? "0" : exponent.substr(digits);
        text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
    }
    return withSystemSeparator(std::move(text));
}

std::string formatFixed(double value, int width, int decimals)
{
    // to_chars is independent of the C library's locale, which Qt sets from
    // the environment; the separator is put in afterwards.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return withSystemSeparator(std::move(text));
}

std::string formatGeneral(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return withSystemSeparator(result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0"));
}

// Decimal, or hexadecimal with "$" or "0x", optionally signed, leading blanks
// allowed, nothing after the digits; 32 bits.
bool parseInteger(std::string_view text, int& result)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    uint64_t magnitude = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, magnitude, base);
    if (error != std::errc() || end != last)
        return false;
    if (base == 16) {
        // Hexadecimal spells the 32 bits (as "$FFFFFFFF" is -1).
        if (magnitude > 0xFFFFFFFFull)
            return false;
        const auto bits = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        if (negative && bits == INT32_MIN)
            return false;
        result = negative ? -bits : bits;
        return true;
    }
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (magnitude > 0x80000000ull || value > INT32_MAX || value < INT32_MIN)
        return false;
    result = static_cast<int>(value);
    return true;
}

bool parseFloat(std::string_view text, double& result)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string number(text);
    // Files move between systems: the first separator of the other kind
    // becomes the system's, then the text is converted with the system's.
    const char separator = systemDecimalSeparator();
    const char other = separator == ',' ? '.' : ',';
    if (const size_t at = number.find(other); at != std::string::npos)
        number[at] = separator;
    if (number.find(other) != std::string::npos)
        return false;
    if (const size_t at = number.find(separator); at != std::string::npos)
        number[at] = '.';
    // from_chars takes no "+"; a second sign is no number.
    size_t start = 0;
    if (!number.empty() && number[0] == '+') {
        start = 1;
        if (number.size() > 1 && (number[1] == '+' || number[1] == '-'))
            return false;
    }
    double value = 0;
    const char* first = number.data() + start;
    const char* last = number.data() + number.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

std::optional<double> parseNumber(std::string_view text)
{
    double value = 0;
    if (!parseFloat(text, value))
        return std::nullopt;
    return value;
}

double parseNumberOr(std::string_view text, double fallback)
{
    return parseNumber(text).value_or(fallback);
}

} // namespace pixmira
