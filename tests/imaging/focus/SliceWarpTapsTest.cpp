#include "imaging/focus/SliceWarpTaps.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace pixmira {
namespace {

// Bicubic weights (a = -0.75, 12-bit) at `steps` fractions between two
// rows, and the extreme sets: all weight on one row, and the most negative
// side taps the cubic gives.
std::vector<std::array<int32_t, 4>> weightSets(int steps)
{
    std::vector<std::array<int32_t, 4>> sets;
    const double a = -0.75;
    for (int s = 0; s < steps; ++s) {
        const double t = double(s) / steps;
        const double w[4] = {a * t * t * t - 2 * a * t * t + a * t, (a + 2) * t * t * t - (a + 3) * t * t + 1,
                             -(a + 2) * t * t * t + (2 * a + 3) * t * t - a * t, -a * t * t * t + a * t * t};
        std::array<int32_t, 4> set{};
        int total = 0;
        for (std::size_t i = 0; i < 4; ++i)
            total += set[i] = static_cast<int32_t>(std::lround(w[i] * 4096));
        set[1] += 4096 - total;
        sets.push_back(set);
    }
    sets.push_back({0, 0, 0, 4096});
    sets.push_back({-768, 2432, 2432, -2000});
    return sets;
}

TEST(SliceWarpTaps, EveryPathGivesThePlainLoopsSumsAtEveryLength)
{
    if (!WarpTapsPathAvailable(WarpTapsPath::Avx2))
        GTEST_SKIP() << "this build or processor runs the plain loop only";
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<int> lengths;
    for (int n = 1; n <= 97; ++n)
        lengths.push_back(n);
    lengths.push_back(3 * 4000);
    for (int count : lengths) {
        std::array<std::vector<uint8_t>, 4> rows;
        for (auto& row : rows) {
            row.resize(static_cast<std::size_t>(count));
            for (auto& v : row)
                v = static_cast<uint8_t>(byte(random));
        }
        // Saturated stretches, where a sum is at its largest or smallest.
        for (int i = 0; i < count; i += 7) {
            rows[1][static_cast<std::size_t>(i)] = rows[2][static_cast<std::size_t>(i)] = 255;
            rows[0][static_cast<std::size_t>(i)] = rows[3][static_cast<std::size_t>(i)] = 0;
        }
        const uint8_t* rowPointers[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
        for (const auto& weight : weightSets(16)) {
            std::vector<int32_t> plain(static_cast<std::size_t>(count)), wide(static_cast<std::size_t>(count));
            VerticalWarpTaps(WarpTapsPath::Plain, rowPointers, weight.data(), count, plain.data());
            VerticalWarpTaps(WarpTapsPath::Avx2, rowPointers, weight.data(), count, wide.data());
            ASSERT_EQ(plain, wide) << "length " << count << ", weights " << weight[0] << " " << weight[1] << " "
                                   << weight[2] << " " << weight[3];
        }
    }
}

} // namespace
} // namespace pixmira
