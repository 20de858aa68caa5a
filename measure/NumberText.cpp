/*
 * Turns doubles into text and back without depending on the C library's locale. Formatting lets
 * to_chars write a point and then swaps in the program-wide separator, which the config code
 * holds. Reading reverses this: it trims white space, turns the first separator into a point and
 * leaves the rest to from_chars, so a finite number's padded text reads back with either a point
 * or a comma.
 */
#include "NumberText.h"

#include "config/NumberText.h"

#include <charconv>
#include <cmath>

namespace pixmira {

namespace {

std::string withSeparator(std::string text)
{
    const char separator = DecimalSeparator();
    if (separator != '.') {
        const auto dot = text.find('.');
        if (dot != std::string::npos)
            text[dot] = separator;
    }
    return text;
}

} // namespace

void SetDecimalSeparatorOverride(char separator)
{
    setDecimalSeparatorOverride(separator);
}

char DecimalSeparator()
{
    // One separator for the whole program: the one config.xml is written with.
    return systemDecimalSeparator();
}

std::string FormatFixed(double value, int width, int decimals)
{
    // to_chars is independent of the C library's locale, which Qt sets from
    // the environment; the separator is put in afterwards.
    char buffer[400];
    // The largest double has 309 digits before the point, which leaves room for about 88 decimals
    // after a sign; a result that does not fit becomes "0". The width is only a minimum, so 20.0
    // with width 6 and 1 decimal gives "  20.0", while longer numbers are not cut.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return withSeparator(std::move(text));
}

std::string FormatGeneral(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return withSeparator(result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0"));
}

std::optional<double> ParseNumber(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;

    // Only the first separator is changed: "1,234" reads as 1.234, while "1,234.5" becomes
    // "1.234.5" and is refused below.
    std::string normalised(text);
    const auto separator = normalised.find_first_of(".,");
    if (separator != std::string::npos)
        normalised[separator] = '.';
    // from_chars does not take a leading "+", which typed numbers may carry.
    std::string_view digits = normalised;
    if (digits.front() == '+')
        digits.remove_prefix(1);

    double value = 0;
    // from_chars stops at the first character it cannot use, so the end check refuses trailing
    // text such as "12 mm". It also accepts "inf" and "nan", which isfinite turns away.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double ParseNumberOr(std::string_view text, double fallback)
{
    return ParseNumber(text).value_or(fallback);
}

} // namespace pixmira
