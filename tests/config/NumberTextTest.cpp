// Numbers as text: the fixed and general formats with the system's decimal
// separator, and the one reader every file and window uses.
#include "config/NumberText.h"

#include <gtest/gtest.h>
#include <optional>

namespace pixmira {
namespace {

class SeparatorScope {
public:
    explicit SeparatorScope(char separator) { setDecimalSeparatorOverride(separator); }
    ~SeparatorScope() { setDecimalSeparatorOverride(0); }
};

} // namespace

TEST(NumberText, FormatsWithTheSystemSeparatorAndReadsEither)
{
    {
        SeparatorScope comma(',');
        EXPECT_EQ(formatFixed(1234.5678, 5, 3), "1234,568");
        EXPECT_EQ(formatFixed(0.02, 5, 3), "0,020");
        EXPECT_EQ(formatFixed(8.16, 5, 1), "  8,2");
        EXPECT_EQ(formatGeneral(0.5), "0,5");
    }
    EXPECT_EQ(formatFixed(20, 5, 1), " 20.0");
    EXPECT_EQ(formatGeneral(0.1 + 0.2), "0.3");
    EXPECT_EQ(formatGeneral(1.0 / 3), "0.333333333333333");

    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"2.5", 2.5},
                 {"2,5", 2.5},
                 {"  20.0 ", 20.0},
                 {"-3", -3},
                 {"+4,25", 4.25},
                 {"1e3", 1000},
                 {"+-5", std::nullopt},
                 {"--5", std::nullopt},
                 {"1,5e-3", 0.0015},
                 {"", std::nullopt},
                 {"abc", std::nullopt},
                 {"1.2.3", std::nullopt},
                 {"12 mm", std::nullopt},
                 {"nan", std::nullopt},
                 {"inf", std::nullopt}};
    // Either separator reads the same on systems with either separator.
    for (const char separator : {'.', ','}) {
        SeparatorScope system(separator);
        for (const auto& k : cases)
            EXPECT_EQ(parseNumber(k.text), k.value) << '"' << k.text << "\" on a system with '" << separator << "'";
    }
}

} // namespace pixmira
