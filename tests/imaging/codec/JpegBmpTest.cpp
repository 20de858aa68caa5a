// JPEG against djpeg and cjpeg, bitmap files against Pillow, format detection
// and loading by extension.
#include "TestSupport.h"
#include "imaging/codec/BmpCodec.h"
#include "imaging/codec/ExifData.h"
#include "imaging/codec/JpegCodec.h"
#include "imaging/codec/PictureFile.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace pixmira;
using namespace codec_test;

namespace {

// Runs the JPEG and bitmap codecs on real files and judges them by pixel comparison with other
// programs' output and by the errors they raise. Damaged input is made in memory by cutting or
// patching copies of good files, so the offsets used below are positions in JPEG segments and BMP
// headers. DecodeJpeg is called both with a whole buffer and with a block reader, and the two
// forms must agree in pixels and in messages. With a DecodeProgress, a second thread also copies
// rows while the first one decodes. The last tests cover how a file's format is chosen and which
// of its bytes are read for metadata.
Bitmap24 djpeg(const std::filesystem::path& file)
{
    // The string carries binary data, zeros included, so it is copied by its iterators and never
    // treated as C text. For a greyscale JPEG djpeg writes PGM instead of PPM.
    const std::string ppm = output("djpeg -pnm " + shellQuote(file.string()));
    return readPpm(std::vector<uint8_t>(ppm.begin(), ppm.end()));
}

// Only PictureError is turned into text; an exception of another type leaves the helper and fails
// the test.
std::string decodeError(const std::vector<uint8_t>& bytes)
{
    try {
        DecodeJpeg(bytes);
    } catch (const PictureError& e) {
        return e.what();
    }
    return "no error";
}

// Peak signal-to-noise ratio in decibels over all three channels, higher meaning closer. If every
// channel is off by 1, the mean square error is 1 and the result is 10 * log10(65025), about 48.1.
// Both pictures must have the same size, because b is read by a's dimensions.
double psnr(const Bitmap24& a, const Bitmap24& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x) {
            const double d = double(a.row(y)[x]) - double(b.row(y)[x]);
            sum += d * d;
        }
    const double mse = sum / (double(a.width()) * a.height() * 3);
    // Equal pictures would divide by zero, so they get 99, well above the thresholds used here.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

TEST(Jpeg, DecodesAsDjpegDoes)
{
    for (const char* name : {"photo.jpg", "photo_progressive.jpg", "photo_grey.jpg"}) {
        const auto file = testPictures() / name;
        EXPECT_TRUE(samePicture(DecodeJpeg(readBytes(file)), djpeg(file))) << name;
    }
}

TEST(Jpeg, EncodedFilesOpenElsewhereAndKeepThePicture)
{
    const Bitmap24 src = DecodeJpeg(readBytes(testPictures() / "photo.jpg"));
    const auto dir = makeTempFolder("codec-jpeg");
    int previousSize = 0;
    for (int quality : {10, 50, 95, 100}) {
        const auto jpeg = EncodeJpeg(src.view(), quality);
        // Each higher quality must give a strictly larger file, which shows that the setting
        // reaches the encoder.
        EXPECT_GT(int(jpeg.size()), previousSize) << "quality " << quality;
        previousSize = int(jpeg.size());
        writeBytes(dir / "out.jpg", jpeg);
        const Bitmap24 back = djpeg(dir / "out.jpg");
        EXPECT_TRUE(samePicture(back, DecodeJpeg(jpeg)));
        // 38 dB allows a mean square error of about 10 per channel, 25 dB one of about 206; the
        // looser bound serves qualities 10 and 50.
        EXPECT_GT(psnr(back, src), quality >= 95 ? 38.0 : 25.0) << "quality " << quality;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadJpegSize(jpeg, w, h));
        EXPECT_EQ(w, 161);
        EXPECT_EQ(h, 120);
    }
    // The same rows through cjpeg at the same quality give the same file
    // (after the JFIF header, where cjpeg keeps the bitmap's resolution).
    const auto jpeg = EncodeJpeg(src.view(), 75);
    writeBytes(dir / "in.bmp", EncodeBmp(src.view()));
    ASSERT_EQ(run("cjpeg -quality 75 -outfile " + shellQuote((dir / "c.jpg").string()) + " " +
                  shellQuote((dir / "in.bmp").string())),
              0);
    const auto theirs = readBytes(dir / "c.jpg");
    // The sizes must match before the comparison below, which reads as many bytes from theirs as
    // jpeg has.
    ASSERT_EQ(jpeg.size(), theirs.size());
    // The 20 bytes skipped are the start marker (2) and the whole JFIF segment: its marker (2) and
    // its 16 bytes of length and content.
    EXPECT_TRUE(std::equal(jpeg.begin() + 20, jpeg.end(), theirs.begin() + 20));
    std::filesystem::remove_all(dir);
}

TEST(Jpeg, DamagedFilesFailWithLibjpegsMessage)
{
    const auto good = readBytes(testPictures() / "photo.jpg");
    EXPECT_EQ(decodeError({good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)}),
              "JPEG: Premature end of JPEG file");
    // A progressive file cut short still decodes at the detail of its
    // complete scans.
    const auto progressive = readBytes(testPictures() / "photo_progressive.jpg");
    EXPECT_EQ(
        DecodeJpeg({progressive.begin(), progressive.begin() + std::ptrdiff_t(progressive.size() * 3 / 4)}).width(),
        161);
    // The message quotes the first two bytes, here 'n' = 0x6e and 'o' = 0x6f.
    EXPECT_EQ(decodeError({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}),
              "JPEG: Not a JPEG file: starts with 0x6e 0x6f");
    EXPECT_EQ(decodeError({}), "JPEG: Empty input");
    // A frame header announcing 30000 x 30000 pixels is refused before decoding.
    auto huge = good;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadJpegSize(good, w, h));
    // Finds the baseline frame header by its marker FF C0. Height lies at offsets 5 and 6 from the
    // marker and width at 7 and 8, high byte first; the loop bound keeps offset 8 inside the file.
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // 0x7530 is 30000, written to both height and width.
            huge[i + 5] = huge[i + 7] = 0x75;
            huge[i + 6] = huge[i + 8] = 0x30;
            break;
        }
    // This small file also announces far more pixels than its bytes allow, yet the message is the
    // one for absolute size, so that check comes first.
    EXPECT_EQ(decodeError(huge), "JPEG: Picture too large");
    // 6000 x 4000 pixels announced by a file of 4 kB: no file that small
    // holds them, so nothing is allocated for the filler.
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // 0x0FA0 is 4000 for the height and 0x1770 is 6000 for the width. That makes 24
            // million pixels, so this case depends on the limit relative to the file's size.
            huge[i + 5] = 0x0F, huge[i + 6] = 0xA0;
            huge[i + 7] = 0x17, huge[i + 8] = 0x70;
            break;
        }
    EXPECT_EQ(decodeError(huge), "JPEG: Premature end of JPEG file");
}

TEST(Jpeg, WarningsOfADecodableFileDoNotStopIt)
{
    // Stray bytes before the end-of-image marker: libjpeg warns and decodes.
    auto bytes = readBytes(testPictures() / "photo.jpg");
    // The insertion below is only right if the file ends exactly with FF D9, with nothing after
    // it.
    ASSERT_EQ(bytes[bytes.size() - 2], 0xFF);
    bytes.insert(bytes.end() - 2, {0x12, 0x34, 0x56});
    EXPECT_TRUE(samePicture(DecodeJpeg(bytes), DecodeJpeg(readBytes(testPictures() / "photo.jpg"))));
    // A missing end-of-image marker is only a warning too.
    auto noEnd = readBytes(testPictures() / "photo.jpg");
    // Unlike the file cut in half above, this one still has the data of all its rows; only the two
    // marker bytes are gone.
    noEnd.resize(noEnd.size() - 2);
    EXPECT_EQ(DecodeJpeg(noEnd).width(), 161);
}

// A file is decoded as it is read, in blocks of any size; a failed read
// ends the decoding with the reader's own message.
TEST(Jpeg, DecodesFromBlocksAsFromMemory)
{
    // Makes a reader with its own position and turn counter, so each call of blockReader starts at
    // the first byte. The bytes are held by reference and must outlive the reader; a temporary
    // vector will do only within the one full expression that also decodes it.
    const auto blockReader = [](const std::vector<uint8_t>& bytes, std::size_t failAt = SIZE_MAX) {
        return [&bytes, failAt, at = std::size_t(0), turn = 0](uint8_t* buffer, std::size_t capacity) mutable {
            // The position is checked before a block is copied, so the block that crosses failAt
            // is still delivered and the next call throws. With failAt 0 the very first call
            // throws.
            if (at >= failAt)
                throw std::runtime_error("Cannot read /media/card/a.jpg: Input/output error");
            const std::size_t sizes[] = {1, 7, 4096, capacity};
            // Block sizes go round 1, 7, 4096 and the full capacity, which splits markers and
            // segments at odd places. Each is clipped to the buffer and to the bytes left, so at
            // the end the reader returns 0.
            const std::size_t n = std::min({sizes[turn++ % 4], capacity, bytes.size() - at});
            std::copy_n(bytes.begin() + std::ptrdiff_t(at), n, buffer);
            at += n;
            return n;
        };
    };
    for (const char* name : {"photo.jpg", "photo_progressive.jpg", "photo_grey.jpg", "photo_exif.jpg"}) {
        const auto bytes = readBytes(testPictures() / name);
        EXPECT_TRUE(samePicture(DecodeJpeg(blockReader(bytes), bytes.size()), DecodeJpeg(bytes))) << name;
    }
    const auto bytes = readBytes(testPictures() / "photo.jpg");
    // Only PictureError is caught here, while the block reader throws std::runtime_error. The
    // expected texts therefore also prove that DecodeJpeg converts the reader's exception and
    // keeps its wording.
    const auto message = [&](const JpegBlockReader& read, std::uint64_t size) -> std::string {
        try {
            DecodeJpeg(read, size);
        } catch (const PictureError& e) {
            return e.what();
        }
        return "no error";
    };
    const std::vector<uint8_t> half(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
    // The size announced is that of the whole file, but the blocks run out halfway.
    EXPECT_EQ(message(blockReader(half), bytes.size()), "JPEG: Premature end of JPEG file");
    EXPECT_EQ(message(blockReader(bytes, bytes.size() / 2), bytes.size()),
              "Cannot read /media/card/a.jpg: Input/output error");
    EXPECT_EQ(message(blockReader(bytes, 0), bytes.size()), "Cannot read /media/card/a.jpg: Input/output error");
    EXPECT_EQ(message(blockReader({}), 0), "JPEG: Empty input");
}

// Another thread may read the rows as they are decoded, until the decoding
// ends: what it copies meanwhile is the decoded picture, and a decoding that
// fails ends the progress before its picture goes.
TEST(Jpeg, RowsAreReadableWhileTheDecodingRuns)
{
    // Decodes on the calling thread while a second thread copies rows into copy and counts them in
    // rowsSeen. Both belong to that thread until the join, so the caller may look at them only
    // after this returns.
    const auto copyWhileDecoding = [](const std::vector<uint8_t>& bytes, Bitmap24& copy, int& rowsSeen) {
        DecodeProgress progress;
        // The thread starts before the decoding, so it must first wait for rows. The deadline
        // keeps a decoder that never ends its progress from hanging the test.
        std::thread reader([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (progress.readNewRows(rowsSeen, deadline, [&](ConstPixelView picture, int first, int end) {
                // The picture's size is not known before the first rows arrive, so the copy gets
                // its memory here.
                if (copy.empty())
                    copy.resize(picture.width, picture.height);
                for (int y = first; y < end; ++y)
                    std::copy_n(picture.row(y), picture.width * 3, copy.view().row(y));
            })) {
            }
        });
        std::size_t at = 0;
        const JpegBlockReader read = [&](uint8_t* buffer, std::size_t capacity) {
            // Blocks of at most 97 bytes spread the decoding over many reads and give the other
            // thread chances to run in between.
            const std::size_t n = std::min<std::size_t>({capacity, 97, bytes.size() - at});
            std::copy_n(bytes.begin() + std::ptrdiff_t(at), n, buffer);
            at += n;
            return n;
        };
        std::string error;
        Bitmap24 decoded;
        // The error is caught here so that the join below is reached: destroying a std::thread
        // that is still joinable ends the whole program.
        try {
            decoded = DecodeJpeg(read, bytes.size(), &progress);
        } catch (const PictureError& e) {
            error = e.what();
        }
        // The join also makes the other thread's writes to copy and rowsSeen visible to this one.
        reader.join();
        EXPECT_TRUE(progress.ended());
        return std::make_pair(std::move(decoded), error);
    };
    for (const char* name : {"photo.jpg", "photo_progressive.jpg", "photo_grey.jpg"}) {
        const auto bytes = readBytes(testPictures() / name);
        Bitmap24 copy;
        int rowsSeen = 0;
        const auto [decoded, error] = copyWhileDecoding(bytes, copy, rowsSeen);
        EXPECT_EQ(error, "") << name;
        // The rows finished after the reader's last look come with the result.
        ASSERT_LE(rowsSeen, decoded.height()) << name;
        if (copy.empty())
            copy.resize(decoded.width(), decoded.height());
        // Only rows from rowsSeen on are taken from the result. If the thread saw 50 of 120 rows,
        // rows 50 to 119 are filled in here, and rows 0 to 49 stay as copied. A row handed out
        // before its pixels were final would thus fail the comparison.
        for (int y = rowsSeen; y < decoded.height(); ++y)
            std::copy_n(decoded.row(y), decoded.width() * 3, copy.view().row(y));
        EXPECT_TRUE(samePicture(copy, decoded)) << name;
    }
    const auto bytes = readBytes(testPictures() / "photo.jpg");
    Bitmap24 copy;
    int rowsSeen = 0;
    const auto [decoded, error] =
        copyWhileDecoding({bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)}, copy, rowsSeen);
    EXPECT_EQ(error, "JPEG: Premature end of JPEG file");
    int width = 0, height = 0;
    ASSERT_TRUE(ReadJpegSize(bytes, width, height));
    // A failed decoding must not have announced the whole picture: with half the data, some rows
    // can never be finished.
    EXPECT_LT(rowsSeen, height);
}

TEST(Jpeg, EncoderRefusesWhatJpegCannotHold)
{
    EXPECT_THROW(EncodeJpeg(ConstPixelView{}, 90), EInvalidGraphic);
    // 65501 is one more than the 65500 pixels libjpeg accepts in either direction.
    Bitmap24 wide(65501, 1);
    EXPECT_THROW(EncodeJpeg(wide.view(), 90), EInvalidGraphic);
}

TEST(Jpeg, RemovesTheChosenSegments)
{
    const auto jpeg = EncodeJpeg(Bitmap24(8, 8).view(), 90);
    ASSERT_EQ(jpeg[2], 0xFF);
    ASSERT_EQ(jpeg[3], 0xE0); // JFIF
    const std::vector<uint8_t> app0{0xE0};
    const auto stripped = RemoveJpegSegments(jpeg, app0);
    // The JFIF segment takes 18 bytes: 2 for the marker and 16 for the length field and content.
    EXPECT_EQ(stripped.size(), jpeg.size() - 18);
    // With APP0 gone, the quantization table (DB) follows the start marker directly.
    EXPECT_EQ(stripped[3], 0xDB);
    EXPECT_TRUE(samePicture(DecodeJpeg(stripped), DecodeJpeg(jpeg)));
}

TEST(Bmp, ReadsLikePillow)
{
    for (const char* name : {"photo1.bmp", "photo4.bmp", "photo8.bmp", "photo24.bmp", "photo32.bmp",
                             "photo24_topdown.bmp", "photo_rle8.bmp"}) {
        const auto file = testPictures() / name;
        EXPECT_TRUE(samePicture(DecodeBmp(readBytes(file)), readExpected(file.string() + ".expected.bgr"))) << name;
    }
}

TEST(Bmp, WrittenFilesOpenInOtherPrograms)
{
    const Bitmap24 src = DecodeJpeg(readBytes(testPictures() / "photo.jpg"));
    const auto dir = makeTempFolder("codec-bmp");
    writeBytes(dir / "out.bmp", EncodeBmp(src.view()));
    EXPECT_TRUE(samePicture(DecodeBmp(readBytes(dir / "out.bmp")), src));
    // The round trip above cannot show a mistake that encoder and decoder share, so ImageMagick
    // reads the file as well.
    ASSERT_EQ(run("/usr/bin/convert " + shellQuote((dir / "out.bmp").string()) + " " +
                  shellQuote((dir / "out.ppm").string())),
              0);
    EXPECT_TRUE(samePicture(readPpm(readBytes(dir / "out.ppm")), src));
    std::filesystem::remove_all(dir);
}

TEST(Bmp, DamagedFilesFail)
{
    const auto good = readBytes(testPictures() / "photo8.bmp");
    // The cuts fall at nothing at all, after the signature, inside the 54 bytes of headers, just
    // behind them, halfway, and 4 bytes before the end. Even the last one must fail: missing
    // pixels are not filled in.
    for (std::size_t n :
         {std::size_t(0), std::size_t(2), std::size_t(30), std::size_t(60), good.size() / 2, good.size() - 4}) {
        std::vector<uint8_t> part(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_THROW(DecodeBmp(part), PictureError) << n;
    }
    // A huge RLE picture in a few bytes is refused before allocating.
    auto rle = readBytes(testPictures() / "photo_rle8.bmp");
    // Width is stored at offset 18 and height at 22, four bytes each, low byte first. Setting only
    // byte 1 to 0x4E gives 0x4E00 = 19968.
    for (int i = 0; i < 4; ++i)
        rle[18 + i] = rle[22 + i] = i == 1 ? 0x4E : 0; // 19968 x 19968
    // With headers and a 256-colour palette taking 14 + 40 + 1024 = 1078 bytes, 122 are left for
    // some 399 million pixels.
    rle.resize(1200);
    EXPECT_THROW(DecodeBmp(rle), PictureError);
}

TEST(PictureFile, KindsAndSignatures)
{
    // 0 stands for JPEG, 1 for TIFF and -1 for anything else, bitmaps included, although
    // LoadPictureFile does read .bmp. The last extension of the file name counts, in any case; a
    // dot in a folder name or a bare "jpg" does not.
    const std::vector<std::pair<std::string, int>> kinds = {
        {"a.jpg", 0},  {"B.JPEG", 0}, {"dir.tif/x.Jpg", 0}, {"c.tif", 1}, {"d.TIFF", 1},
        {"e.bmp", -1}, {"f.png", -1}, {"jpg", -1},          {"", -1},     {"g.jpg.txt", -1}};
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(FileKindOf(name), kind) << name;

    using B = std::vector<uint8_t>;
    // A JPEG needs its third byte too, so FF D8 alone stays unknown. In a TIFF the number 42 must
    // be stored in the order that II or MM announces, which is why MM with 42 first is turned
    // down.
    EXPECT_EQ(formatOfBytes(B{0xFF, 0xD8, 0xFF, 0xE1}), PictureFormat::Jpeg);
    EXPECT_EQ(formatOfBytes(B{'I', 'I', 42, 0}), PictureFormat::Tiff);
    EXPECT_EQ(formatOfBytes(B{'M', 'M', 0, 42}), PictureFormat::Tiff);
    EXPECT_EQ(formatOfBytes(B{'B', 'M', 0}), PictureFormat::Bmp);
    EXPECT_EQ(formatOfBytes(B{'M', 'M', 42, 0}), PictureFormat::Unknown);
    EXPECT_EQ(formatOfBytes(B{0xFF, 0xD8}), PictureFormat::Unknown);
    EXPECT_EQ(formatOfBytes(B{}), PictureFormat::Unknown);
    for (const char* name : {"photo.jpg", "rgb8_be.tif", "rgb8_le.tif", "photo24.bmp"}) {
        const auto bytes = readBytes(testPictures() / name);
        EXPECT_EQ(formatOfBytes(bytes), formatOfExtension(name)) << name;
        EXPECT_GT(DecodePicture(bytes, formatOfBytes(bytes)).width(), 0);
    }
}

// Of a JPEG only the segments before the picture data are read for its
// metadata; they end at the first scan, or where the file or its marker
// structure ends.
TEST(PictureFile, MetadataBytesStopAtThePictureData)
{
    const auto dir = makeTempFolder("codec-metadata");
    const auto withExif = readBytes(testPictures() / "photo_exif.jpg");
    // Walks from segment to segment up to the first scan marker FF DA. The length field counts its
    // own two bytes but not the marker, so a length of 16 moves on by 18. There is no bounds
    // check: the test picture must be well formed.
    std::size_t scan = 2;
    while (!(withExif[scan] == 0xFF && withExif[scan + 1] == 0xDA))
        scan += 2 + (std::size_t(withExif[scan + 2]) << 8 | withExif[scan + 3]);
    const auto asBytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // The result is not a plain prefix of the file: an end marker FF D9 is added so that the
    // header alone forms a closed JPEG.
    const auto headerAndEnd = [&](std::size_t end) {
        std::vector<uint8_t> expected(withExif.begin(), withExif.begin() + std::ptrdiff_t(end));
        expected.insert(expected.end(), {0xFF, 0xD9});
        return expected;
    };
    EXPECT_EQ(asBytes(ReadPictureMetadataBytes(testPictures() / "photo_exif.jpg")), headerAndEnd(scan));

    // A fill byte before a marker, and a file cut inside its EXIF segment.
    auto filled = withExif;
    // JPEG allows extra FF bytes before a marker, so the walk must step over this one without
    // losing the EXIF segment.
    filled.insert(filled.begin() + 2, 0xFF);
    writeBytes(dir / "filled.jpg", filled);
    const auto filledHeader = asBytes(ReadPictureMetadataBytes(dir / "filled.jpg"));
    // The header of scan bytes, the one fill byte, which is kept, and the two bytes of the end
    // marker.
    EXPECT_EQ(filledHeader.size(), scan + 3);
    TExifData exif;
    EXPECT_EQ(exif.readBuffer(filledHeader, PictureFormat::Jpeg), "");
    EXPECT_TRUE(exif.HasExif());
    writeBytes(dir / "cut.jpg", std::vector<uint8_t>(withExif.begin(), withExif.begin() + 40));
    // The 40 bytes of the cut file plus the end marker; a segment that runs past the end of the
    // file is not an error here.
    EXPECT_EQ(asBytes(ReadPictureMetadataBytes(dir / "cut.jpg")).size(), 42u);

    // Other files are read whole.
    EXPECT_EQ(asBytes(ReadPictureMetadataBytes(testPictures() / "rgb8_exif.tif")),
              readBytes(testPictures() / "rgb8_exif.tif"));
    EXPECT_THROW(ReadPictureMetadataBytes(dir / "missing.jpg"), PictureError);
    std::filesystem::remove_all(dir);
}

TEST(PictureFile, LoadByExtension)
{
    EXPECT_EQ(LoadPictureFile(testPictures() / "photo.jpg").width(), 161);
    EXPECT_EQ(LoadPictureFile(testPictures() / "photo24.bmp").height(), 120);
    try {
        LoadPictureFile(testPictures() / "photo.png");
        ADD_FAILURE() << "a .png file was read";
    } catch (const PictureError& e) {
        // The message must name the file, so that the user can tell which one was refused.
        EXPECT_NE(std::string(e.what()).find("photo.png"), std::string::npos) << e.what();
    }
    EXPECT_THROW(LoadPictureFile(testPictures() / "missing.jpg"), PictureError);
    // A TIFF named .jpg is read as JPEG and fails as one.
    const auto dir = makeTempFolder("codec-load");
    std::filesystem::copy_file(testPictures() / "rgb8_le.tif", dir / "wrong.jpg");
    EXPECT_THROW(LoadPictureFile(dir / "wrong.jpg"), PictureError);
    std::filesystem::remove_all(dir);
}
