// Prints the decimal separator taken from the locale, 2.5 as written, and
// "2,5" and "2.5" as read, separated by blanks.
#include "config/NumberText.h"

#include <cstdio>

int main()
{
    double comma = 0;
    double dot = 0;
    pixmira::parseFloat("2,5", comma);
    pixmira::parseFloat("2.5", dot);
    std::printf("%c %s %g %g\n", pixmira::systemDecimalSeparator(), pixmira::formatFloat(2.5).c_str(), comma, dot);
    return 0;
}
