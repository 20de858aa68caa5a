#pragma once
// Numbers as the program shows and stores them: printf-style fixed and
// general formats with the system's decimal separator, and a lenient reader
// that accepts either "." or "," so that files written on a system with a
// decimal comma read back on one with a decimal point and the other way round.

#include <optional>
#include <string>
#include <string_view>

namespace pixmira {

// The system's decimal separator ('.' or ','), the one config.xml is written
// with.
char DecimalSeparator();
// Replaces it for the whole program (tests); 0 returns to the system's.
void SetDecimalSeparatorOverride(char separator);

// printf("%<width>.<decimals>f") with the system's decimal separator: the
// number is padded on the left with spaces to `width` characters.
std::string FormatFixed(double value, int width, int decimals);

// printf("%.15g") with the system's decimal separator: the shortest general
// form with up to 15 significant digits ("0,5", "1234.5678", "1e-20").
std::string FormatGeneral(double value);

// Reads a decimal number: surrounding white space is ignored and the first
// "." or "," is taken as the decimal separator. Returns nothing for text that
// is not entirely a finite number.
std::optional<double> ParseNumber(std::string_view text);

// ParseNumber with a fall-back for text that is no number.
double ParseNumberOr(std::string_view text, double fallback);

} // namespace pixmira
