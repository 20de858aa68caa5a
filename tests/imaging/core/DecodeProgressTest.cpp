// The rows of a picture being decoded are read on another thread only while
// the decoding runs: the decoder's end waits for a reader that is reading.
#include "imaging/core/DecodeProgress.h"

#include "imaging/core/Bitmap24.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace pixmira;

namespace {

auto after(std::chrono::milliseconds wait)
{
    return std::chrono::steady_clock::now() + wait;
}

} // namespace

TEST(DecodeProgress, TheEndWaitsForAReaderAndNothingIsReadAfterIt)
{
    Bitmap24 picture(8, 100);
    DecodeProgress progress;
    progress.begin(picture.view());
    progress.rowsFinished(16);

    std::atomic<bool> reading = false;
    std::atomic<bool> readerDone = false;
    int seen = 0;
    std::thread reader([&] {
        EXPECT_TRUE(
            progress.readNewRows(seen, after(std::chrono::seconds(20)), [&](ConstPixelView view, int first, int end) {
                EXPECT_EQ(view.data, picture.data());
                EXPECT_EQ(first, 0);
                EXPECT_EQ(end, 16);
                reading = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                readerDone = true;
            }));
        // Rows finished after the end are never handed out.
        EXPECT_FALSE(progress.readNewRows(seen, after(std::chrono::seconds(20)),
                                          [](ConstPixelView, int, int) { ADD_FAILURE() << "read after the end"; }));
    });
    while (!reading)
        std::this_thread::yield();
    progress.rowsFinished(32);
    progress.end();
    EXPECT_TRUE(readerDone); // the picture may go now
    progress.rowsFinished(48);
    reader.join();
    EXPECT_EQ(seen, 16);
    EXPECT_TRUE(progress.ended());
}

TEST(DecodeProgress, AReaderWaitsNoLongerThanItsDeadline)
{
    Bitmap24 picture(8, 100);
    DecodeProgress progress;
    int seen = 0;
    const auto never = [](ConstPixelView, int, int) { ADD_FAILURE() << "no rows were finished"; };
    // Nothing begun, then nothing new: both give up at the deadline.
    EXPECT_FALSE(progress.readNewRows(seen, after(std::chrono::milliseconds(5)), never));
    progress.begin(picture.view());
    progress.rowsFinished(10);
    EXPECT_TRUE(progress.readNewRows(seen, after(std::chrono::milliseconds(5)), [](ConstPixelView, int, int) {}));
    progress.rowsFinished(10);
    EXPECT_FALSE(progress.readNewRows(seen, after(std::chrono::milliseconds(5)), never));
    EXPECT_EQ(seen, 10);
    EXPECT_FALSE(progress.ended());
    progress.end();
    progress.end();
    EXPECT_TRUE(progress.ended());
}
