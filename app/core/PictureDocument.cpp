/*
 * Keeps the open picture together with its scale, file name, EXIF data and a single step of undo.
 * A picture comes in from a file, the camera or the clipboard, and each of these sets the name,
 * scale and file state anew. Edits call SaveUndo before they change picture_; ReplacePicture does
 * not, so its caller has to. ModificationCounter counts edits up and undos down. Back at 0 the
 * picture counts as unmodified, and SaveCopiesOriginal may then allow SaveCopy to save the
 * camera's own bytes.
 */
#include "PictureDocument.h"

#include "common/AtomicFile.h"
#include "imaging/codec/PictureFile.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFFallback.h"
#include "imaging/geometry/FlipRotate.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace pixmira {

namespace {

// Copies `source` into `target` at (x, y); both already large enough.
void blit(PixelView target, ConstPixelView source, int x, int y)
{
    const std::size_t rowBytes = static_cast<std::size_t>(source.width) * kBytesPerPixel;
    for (int row = 0; row < source.height; ++row)
        std::memcpy(target.pixel(x, y + row), source.row(row), rowBytes);
}

// The document kind (0 JPEG, 1 TIFF, -1 other) of picture bytes.
int kindOfBytes(const ByteStream& bytes)
{
    switch (formatOfBytes(bytes)) {
    case PictureFormat::Jpeg:
        return 0;
    case PictureFormat::Tiff:
        return 1;
    default:
        return -1;
    }
}

std::uintmax_t fileSizeOf(const std::filesystem::path& path)
{
    // The error code form does not throw, so a picture already decoded is not lost because its
    // size cannot be read; the size is then 0.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

} // namespace

PictureDocument::PictureDocument() = default;

void PictureDocument::recordPictureSize()
{
    Options.Width = picture_.width();
    Options.Height = picture_.height();
}

void PictureDocument::SaveUndo(UndoKind kind)
{
    Options.Modified = true;
    ++ModificationCounter;
    if (BeforeEdit)
        BeforeEdit();
    Saved = false;
    undoKind_ = kind;
    // Only these kinds copy the picture, so this must run before picture_ changes. Turns and
    // reflections take no copy, as Undo runs the opposite command.
    if (kind == UndoKind::Resize || kind == UndoKind::Measurement || kind == UndoKind::Pixels) {
        undoSnapshot_ = picture_; // reuses the snapshot's buffer when it is large enough
        savedScale_ = Options.Scale;
        savedAspect_ = PixelAspect;
    }
}

void PictureDocument::runInverse(UndoKind kind, const Progress& progress)
{
    switch (kind) {
    case UndoKind::Mirror:
        Mirror(progress);
        break;
    case UndoKind::Flip:
        Flip(progress);
        break;
    case UndoKind::RotateCounterClockwise:
        RotateClockwise(progress);
        break;
    case UndoKind::RotateClockwise:
        RotateCounterClockwise(progress);
        break;
    default:
        break;
    }
}

void PictureDocument::Undo(const Progress& progress)
{
    // Copied, as the inverse command changes undoKind_ on its way through SaveUndo.
    const UndoKind kind = undoKind_;
    if (kind == UndoKind::None)
        return;
    const int counterBefore = ModificationCounter;
    // From a counter of 1 this gives -1, and the inverse command's SaveUndo brings it to 0.
    ModificationCounter -= 2;
    // Relies on the order of the enum: kinds up to RotateClockwise have an inverse command, later
    // ones a snapshot.
    if (kind <= UndoKind::RotateClockwise) {
        // The inverse command records undo itself (+1): net -1.
        runInverse(kind, progress);
    } else {
        ModificationCounter = counterBefore - 1;
        picture_ = undoSnapshot_;
        // Called with the picture already back but before the scale is, so a scale set by the
        // callback is overwritten below.
        if (kind == UndoKind::Measurement && OnUndoMeasurement)
            OnUndoMeasurement();
        Options.Scale = savedScale_;
        PixelAspect = savedAspect_;
        recordPictureSize();
    }
    undoKind_ = UndoKind::None;
    // SaveUndo in the inverse command has set Modified again, so it is cleared here. After two
    // edits and one undo the counter of a captured picture is 1 and it stays modified.
    if (ModificationCounter == 0)
        Options.Modified = false;
}

void PictureDocument::Flip(const Progress& progress)
{
    SaveUndo(UndoKind::Flip);
    picture_ = FlipReverse(true, false, picture_.view(), progress);
}

void PictureDocument::Mirror(const Progress& progress)
{
    SaveUndo(UndoKind::Mirror);
    picture_ = FlipReverse(false, true, picture_.view(), progress);
}

void PictureDocument::turnPixelSize()
{
    // Square pixels, the usual case, keep Scale as it is.
    if (PixelAspect == 1.0)
        return;
    // A quarter turn exchanges the pixel's width and height: 0.5 across and 1.0 down, an aspect of
    // 2, becomes a Scale of 1.0 and an aspect of 0.5. A Scale of 0, none known, stays 0.
    const PixelSize turned = QuarterTurnedPixelSize(SavedPixelSize());
    if (Options.Scale > 0)
        Options.Scale = turned.x;
    PixelAspect = 1.0 / PixelAspect;
}

void PictureDocument::ResizeScale(int newWidth, int newHeight)
{
    if (picture_.empty() || newWidth <= 0 || newHeight <= 0)
        return;
    // The picture keeps its real extent: 4000 pixels of 0.5 shrunk to 2000 become pixels of 1.0.
    // Halving only the width also halves the aspect. The old size is read from picture_, so this
    // has to run before ReplacePicture.
    Options.Scale = Options.Scale * picture_.width() / newWidth;
    PixelAspect = PixelAspect * picture_.height() * newWidth / (double(newHeight) * picture_.width());
}

void PictureDocument::RotateCounterClockwise(const Progress& progress)
{
    SaveUndo(UndoKind::RotateCounterClockwise);
    picture_ = Rotate90(90, picture_.view(), progress);
    turnPixelSize();
    recordPictureSize();
}

void PictureDocument::RotateClockwise(const Progress& progress)
{
    SaveUndo(UndoKind::RotateClockwise);
    picture_ = Rotate90(270, picture_.view(), progress);
    turnPixelSize();
    recordPictureSize();
}

Bitmap24 PictureDocument::CopyArea(PictureRect area) const
{
    // An area partly outside is cut to the picture; one wholly outside, or with its sides
    // reversed, gives an empty result.
    area.left = std::clamp(area.left, 0, picture_.width());
    area.right = std::clamp(area.right, 0, picture_.width());
    area.top = std::clamp(area.top, 0, picture_.height());
    area.bottom = std::clamp(area.bottom, 0, picture_.height());
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    ConstPixelView source = picture_.view();
    source.data = source.pixel(area.left, area.top);
    source.width = area.width();
    source.height = area.height();
    return Bitmap24::copyOf(source);
}

bool PictureDocument::Crop(PictureRect area)
{
    // Copied before SaveUndo, so an empty area leaves the undo step and the counter alone.
    Bitmap24 cropped = CopyArea(area);
    if (cropped.empty())
        return false;
    SaveUndo(UndoKind::Pixels);
    picture_ = std::move(cropped);
    recordPictureSize();
    Options.FileSize = 0;
    return true;
}

void PictureDocument::ReplacePicture(Bitmap24 result)
{
    picture_ = std::move(result);
    recordPictureSize();
}

void PictureDocument::LoadPictureFile(const std::filesystem::path& path)
{
    AcceptPictureFile(ReadPictureFile(path)); // throws; nothing changed yet
}

PictureFileContents PictureDocument::ReadPictureFile(const std::filesystem::path& path, DecodeProgress* progress)
{
    // No member is read or changed here, so an exception leaves the open picture as it was;
    // AcceptPictureFile does the taking over.
    PictureFileContents contents;
    contents.path = path;
    if (formatOfExtension(path) == PictureFormat::Tiff) {
        // Read here rather than by the file loader for the range of values
        // that a TIFF of wide samples is shown through.
        const EndsDecodeProgress progressEnd(progress);
        const std::string bytes = ReadPictureFileBytes(path);
        TIFFPicture tiff = ReadTIFFPicture(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        contents.picture = std::move(tiff.picture);
        contents.valueRange = tiff.valueRange;
    } else {
        // The qualified name picks the free function; the plain one would find this class's own
        // member.
        contents.picture = pixmira::LoadPictureFile(path, progress);
    }
    contents.fileSize = static_cast<std::int64_t>(fileSizeOf(path));
    contents.exif.readFile(path);
    return contents;
}

void PictureDocument::AcceptPictureFile(PictureFileContents contents)
{
    const std::filesystem::path& path = contents.path;
    const bool sameFile = HasOriginalFile && Options.OriginalFileName == path.string();
    Options.Modified = true;
    // An edit and its undo go to 101 and back to 100, so Undo does not clear Modified.
    // CapturedStream is not cleared here, and it is Modified that stops SaveCopiesOriginal from
    // offering its bytes for this file.
    ModificationCounter = 100;
    picture_ = std::move(contents.picture);
    Options.OriginalFileName = path.string();
    Options.SetFileName(path.filename().string());
    recordPictureSize();
    Options.FileSize = contents.fileSize;
    Options.Scale = ScaleForWidth ? ScaleForWidth(picture_.width()) : 0.0;
    Options.ExifData = std::move(contents.exif);
    Options.ValueRange = contents.valueRange;
    const PixelSize recorded = RecordedPixelSizes(Options.ExifData);
    FilePixelSize = recorded.x;
    filePixelAspect_ = recorded.recorded() ? recorded.y / recorded.x : 1.0;
    // A newly opened file uses its recorded pixel size when it has one. Opening the same file
    // again keeps the choice made before, so a ScaleFromFile that was turned off stays off.
    ScaleFromFile = FilePixelSize > 0 && (ScaleFromFile || !sameFile);
    PixelAspect = 1.0;
    if (ScaleFromFile) {
        Options.Scale = FilePixelSize;
        PixelAspect = filePixelAspect_;
    }
    HasOriginalFile = true;
    Saved = false;
    undoKind_ = UndoKind::None;
}

void PictureDocument::ApplyScaleSource()
{
    PixelAspect = 1.0;
    if (ScaleFromFile && FilePixelSize > 0) {
        Options.Scale = FilePixelSize;
        PixelAspect = filePixelAspect_;
    } else {
        Options.Scale = ScaleForWidth ? ScaleForWidth(picture_.width()) : 0.0;
    }
}

void PictureDocument::AcceptCapturedPicture(Bitmap24 picture, const std::string& cameraFileName,
                                            std::shared_ptr<ByteStream> capturedStream)
{
    Options.Modified = false;
    ModificationCounter = 0;
    Saved = false;
    picture_ = std::move(picture);
    Options.ValueRange.reset();
    CapturedStream = std::move(capturedStream);
    Options.SetFileName(cameraFileName);
    // The member is used because the parameter has been moved from.
    Options.FileSize = CapturedStream ? static_cast<std::int64_t>(CapturedStream->size()) : 0;
    recordPictureSize();
    Options.Scale = ScaleForWidth ? ScaleForWidth(picture_.width()) : 0.0;
    PixelAspect = 1.0;
    FilePixelSize = 0.0;
    ScaleFromFile = false;
    if (CapturedStream)
        Options.ReadExifFromStream(*CapturedStream);
    else
        Options.ExifData.clear();
    HasOriginalFile = false;
    undoSnapshot_ = Bitmap24();
    undoKind_ = UndoKind::None;
}

Bitmap24 PictureDocument::DecodeCapturedStream() const
{
    if (!CapturedStream || CapturedStream->empty())
        return {};
    try {
        return DecodePicture(*CapturedStream, PictureFormat::Jpeg);
    } catch (const PictureError&) {
        // An exception from this second attempt goes on to the caller.
        return DecodePicture(*CapturedStream, PictureFormat::Tiff);
    }
}

void PictureDocument::PasteClipboard(Bitmap24 picture)
{
    SaveUndo(UndoKind::Pixels);
    picture_ = std::move(picture);
    Options.SetFileName("noname");
    Options.ExifData.clear();
    Options.ValueRange.reset();
    recordPictureSize();
    Options.FileSize = 0;
    Options.Scale = 0;
    PixelAspect = 1.0;
    FilePixelSize = 0.0;
    ScaleFromFile = false;
    // Emptied in place, so other holders of this stream see it empty too; SaveCopiesOriginal tests
    // for that.
    if (CapturedStream)
        CapturedStream->clear();
    HasOriginalFile = false;
}

void PictureDocument::PasteFromFile(const Bitmap24& filePicture, bool toTheRight)
{
    SaveUndo(UndoKind::Pixels);
    const int oldWidth = picture_.width();
    const int oldHeight = picture_.height();
    int width = oldWidth;
    int height = oldHeight;
    if (toTheRight) {
        width = oldWidth + filePicture.width();
        height = std::max(oldHeight, filePicture.height());
    } else {
        height = oldHeight + filePicture.height();
        width = std::max(oldWidth, filePicture.width());
    }
    // 800 x 600 with 400 x 700 to the right gives 1200 x 700, the second picture at (800, 0);
    // below, it gives 800 x 1300 with the second at (0, 600). What neither covers stays black.
    Bitmap24 combined(width, height); // black
    blit(combined.view(), picture_.view(), 0, 0);
    if (toTheRight)
        blit(combined.view(), filePicture.view(), width - filePicture.width(), 0);
    else
        blit(combined.view(), filePicture.view(), 0, height - filePicture.height());
    picture_ = std::move(combined);
    Options.SetFileName("noname");
    Options.ExifData.clear();
    Options.ValueRange.reset();
    recordPictureSize();
    Options.FileSize = 0;
}

bool PictureDocument::SaveOffersTiff() const
{
    return Options.FileKind() == 1 && !Options.Modified && !(CapturedStream && kindOfBytes(*CapturedStream) == 0);
}

bool PictureDocument::SaveCopiesOriginal(const std::filesystem::path& target) const
{
    // The target's name and the stream's content must both agree with the document's kind, so a
    // JPEG capture is not copied under a TIFF name. SaveCopy dereferences CapturedStream unchecked
    // and relies on this test.
    return !Options.Modified && CapturedStream && !CapturedStream->empty() &&
           FileKindOf(target.filename().string()) == Options.FileKind() &&
           kindOfBytes(*CapturedStream) == Options.FileKind();
}

std::string PictureDocument::SaveCopy(const std::filesystem::path& target)
{
    // A calibrated camera JPEG records its pixel size in its own EXIF block;
    // the compressed picture stays the camera's, byte for byte. When the
    // block cannot be rewritten the camera's bytes are saved as they are and
    // the caller is told.
    std::vector<uint8_t> calibrated;
    std::string problem;
    const PixelSize size = SavedPixelSize();
    if (size.recorded() && kindOfBytes(*CapturedStream) == 0) {
        try {
            calibrated = RecordPixelSizeInJpeg(*CapturedStream, size.x, size.y);
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    try {
        writeFileAtomically(target, calibrated.empty() ? std::span<const uint8_t>(*CapturedStream)
                                                       : std::span<const uint8_t>(calibrated));
        Saved = true;
    } catch (...) {
        // The new name is taken even when the write fails, but Saved is not set.
        Options.SetFileName(target.filename().string());
        throw;
    }
    Options.SetFileName(target.filename().string());
    // Text here does not mean failure: the file is written, only the pixel size could not be
    // recorded.
    return problem;
}

std::string PictureDocument::SaveJpeg(const std::filesystem::path& target, const std::vector<uint8_t>& jpeg)
{
    std::string error =
        WriteJpegResult(target, jpeg, Options.ExifData, Options.FileName, SavedPixelSize().x, SavedPixelSize().y);
    // Unlike in SaveCopy, a text returned here means that Saved and the file name are unchanged.
    if (!error.empty())
        return error;
    Saved = true;
    Options.SetFileName(target.filename().string());
    return {};
}

void PictureDocument::SaveTiff(const std::filesystem::path& target, TiffCompression compression)
{
    // If this throws, Saved and the file name stay as they were.
    SaveTIFF(target, picture_.view(), {compression, SavedPixelSize().x, SavedPixelSize().y});
    Saved = true;
    Options.SetFileName(target.filename().string());
}

} // namespace pixmira
