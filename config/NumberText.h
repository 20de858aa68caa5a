#pragma once
// Numbers as text, in the configuration files and on screen: the system's
// decimal separator for writing, and one lenient reader that accepts either
// separator, so that files written on a system with a decimal comma read back
// on one with a decimal point and the other way round.

#include <optional>
#include <string>
#include <string_view>

namespace pixmira {

// The system's decimal separator: '.' or ',' from the user's locale (LC_ALL,
// LC_NUMERIC, LANG); '.' when the locale is not installed or uses another
// separator. Floats are written with it and read back with either.
char systemDecimalSeparator();

// Replaces the separator taken from the locale (tests, and a program-wide
// choice); 0 returns to the locale's.
void setDecimalSeparatorOverride(char separator);

// The general format with up to 15 significant digits and the system's
// decimal separator: 0.5 -> "0.5" or "0,5", 1.5e-7 -> "1.5E-7".
std::string formatFloat(double value);

// printf("%<width>.<decimals>f") with the system's decimal separator: the
// number is padded on the left with spaces to `width` characters.
std::string formatFixed(double value, int width, int decimals);

// printf("%.15g") with the system's decimal separator: the shortest general
// form with up to 15 significant digits ("0,5", "1234.5678", "1e-20"), as
// the measuring windows show numbers.
std::string formatGeneral(double value);

// A 32-bit integer: optional leading blanks and sign, then decimal digits or
// hexadecimal ones after "$" or "0x" (which spell the 32 bits, so "$FFFFFFFF"
// is -1); nothing may follow. False leaves result unchanged.
bool parseInteger(std::string_view text, int& result);

// A finite float with "." or "," as the decimal separator (the first separator
// of the other kind than the system's is taken as the system's), optional
// exponent, blanks around it allowed. False leaves result unchanged.
bool parseFloat(std::string_view text, double& result);

// parseFloat as a value: nothing for text that is not entirely a finite number.
std::optional<double> parseNumber(std::string_view text);
// parseNumber with a fall-back for text that is no number.
double parseNumberOr(std::string_view text, double fallback);

} // namespace pixmira
