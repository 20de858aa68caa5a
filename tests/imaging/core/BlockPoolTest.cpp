// Picture memory is reused: a picture made after another of its size gets
// the pages the first one had touched, never a block far larger than it
// needs, and under AddressSanitizer never a used block at all.
#include "imaging/core/BlockPool.h"

#include "imaging/core/Bitmap24.h"

#include <gtest/gtest.h>

using namespace pixmira;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

} // namespace

TEST(BlockPool, APictureOfTheSameSizeGetsTheMemoryOfTheLastOne)
{
    const uint8_t* first = nullptr;
    {
        Bitmap24 picture(4000, 3000);
        first = picture.data();
        picture.row(2999)[11999] = 7;
    }
    Bitmap24 next;
    next.resize(4000, 3000);
    EXPECT_EQ(next.data() == first, kPooled);
    // Moved pictures hand their block on; the moved-from one is empty and
    // takes a block of its own when it is given a size again.
    Bitmap24 moved(std::move(next));
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(next.data(), nullptr);
    next.resize(10, 10);
    ASSERT_NE(next.data(), nullptr);
    EXPECT_NE(next.data(), moved.data());
}

TEST(BlockPool, ASmallRequestDoesNotHoldABlockFarLargerThanItNeeds)
{
    const MemoryBlock large = takeBlock(150u << 20);
    ASSERT_GE(large.capacity, 150u << 20);
    giveBlock(large);
    const MemoryBlock small = takeBlock(1u << 20);
    EXPECT_NE(small.data, large.data);
    const MemoryBlock fitting = takeBlock(100u << 20);
    EXPECT_EQ(fitting.data == large.data, kPooled);
    giveBlock(small);
    giveBlock(fitting);
    giveBlock({}); // nothing happens
}
