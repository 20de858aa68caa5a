// Red-green-blue rows become blue-green-red rows of any length, and nothing
// past the row's last byte is written.
#include "imaging/core/RgbRows.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace pixmira;

TEST(RgbRows, EveryLengthIsReorderedWithoutWritingPastTheRow)
{
    std::mt19937 random(7);
    // Starting at 0 includes the empty row, which must write nothing, and the run of lengths
    // leaves remainders of many kinds for code that handles several pixels at a time.
    for (std::size_t count = 0; count <= 40; ++count) {
        std::vector<uint8_t> rgb(3 * count);
        for (uint8_t& v : rgb)
            v = static_cast<uint8_t>(random());
        // Sixteen guard bytes follow the row: 40 pixels fill 120 bytes, and bytes 120 to 135 must
        // still be 0xA5.
        std::vector<uint8_t> out(3 * count + 16, 0xA5);
        RgbToBgrRow(rgb.data(), count, out.data());
        for (std::size_t x = 0; x < count; ++x) {
            ASSERT_EQ(out[3 * x], rgb[3 * x + 2]) << count << " " << x;
            ASSERT_EQ(out[3 * x + 1], rgb[3 * x + 1]) << count << " " << x;
            ASSERT_EQ(out[3 * x + 2], rgb[3 * x]) << count << " " << x;
        }
        for (std::size_t i = 3 * count; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xA5) << count;
    }
}
