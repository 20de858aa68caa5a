// The steps between a 12-megapixel JPEG on disk and the picture on the
// screen: reading and decoding the file, reading its EXIF data, and the
// smooth scaling of the fitted view.
#include "app/core/DisplayScaling.h"
#include "app/core/PictureDocument.h"
#include "common/AtomicFile.h"
#include "imaging/codec/JpegCodec.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <filesystem>

using namespace pixmira;

namespace {

// The path is a function-local static, so the picture is made and encoded once per run, on the
// first call, and every benchmark shares the same file.
const std::filesystem::path& bigJpeg()
{
    static const std::filesystem::path path = [] {
        Bitmap24 picture(4000, 3000);
        for (int y = 0; y < picture.height(); ++y) {
            uint8_t* row = picture.row(y);
            for (int x = 0; x < picture.width(); ++x) {
                // The casts wrap at 256, giving each channel its own pattern: x = 100, y = 5 gives
                // 193, 15 and 97. A plain area would be unusually cheap to encode and decode.
                row[3 * x] = static_cast<uint8_t>(x * 7 + y);
                row[3 * x + 1] = static_cast<uint8_t>(y * 3);
                row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            }
        }
        const auto file = std::filesystem::temp_directory_path() / "pixmira-open-bench.jpg";
        writeFileAtomically(file, EncodeJpeg(picture.view(), 92));
        return file;
    }();
    return path;
}

void BM_LoadDocument(benchmark::State& state)
{
    // One document serves all iterations, so each load replaces the picture of the one before.
    PictureDocument document;
    for (auto _ : state) {
        document.LoadPictureFile(bigJpeg());
        benchmark::DoNotOptimize(document.picture().data());
    }
}
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state)
{
    // Read before the loop, so that only the decoding is timed, including the making and freeing
    // of each bitmap.
    const std::string bytes = readWholeFile(bigJpeg());
    for (auto _ : state) {
        Bitmap24 picture = DecodeJpeg({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_FitToView(benchmark::State& state)
{
    PictureDocument document;
    document.LoadPictureFile(bigJpeg());
    const Bitmap24& picture = document.picture();
    // Wraps the document's pixels without copying them, so the document must outlive the image.
    // The stride is passed because rows may be longer than 3 * width bytes.
    const QImage image(picture.data(), picture.width(), picture.height(), picture.stride(), QImage::Format_BGR888);
    for (auto _ : state) {
        // Both 4000 x 3000 and 1900 x 1425 are 4:3, so ignoring the aspect ratio distorts nothing.
        QImage shown = image.scaled(1900, 1425, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(shown.bits());
    }
}
BENCHMARK(BM_FitToView)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaleForDisplay(benchmark::State& state)
{
    PictureDocument document;
    document.LoadPictureFile(bigJpeg());
    for (auto _ : state) {
        // Same target size as BM_FitToView, which makes the two times comparable.
        QImage shown = ScaleForDisplay(document.picture().view(), 1900, 1425);
        benchmark::DoNotOptimize(shown.bits());
    }
}
BENCHMARK(BM_ScaleForDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();

// A free-hand stroke segment redraws only the screen rows it covers.
void BM_RescaleStrokeRows(benchmark::State& state)
{
    PictureDocument document;
    document.LoadPictureFile(bigJpeg());
    // The full view is made once, outside the timing; the loop then redoes only a band of about 20
    // of its 1425 rows in place.
    QImage shown = ScaleForDisplay(document.picture().view(), 1900, 1425);
    for (auto _ : state) {
        ScaleRowsForDisplay(document.picture().view(), shown, 700, 720);
        benchmark::DoNotOptimize(shown.bits());
    }
}
BENCHMARK(BM_RescaleStrokeRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
