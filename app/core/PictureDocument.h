#pragma once
// The picture document of the main window: one 24-bit picture with its record,
// the modification counter, the saved and original-file flags, the exact
// bytes of the last camera download, and a single level of undo.
//
// Every editing command records undo first (SaveUndo) and then changes the
// picture. Mirror, flip and the quarter turns are undone by their inverse
// command; every other change by restoring a snapshot of the whole picture.
// No widgets here: the main window asks, shows and refreshes.

#include "app/core/PictureOptions.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/codec/TIFFWriter.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/core/DecodeProgress.h"
#include "imaging/core/Progress.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixmira {

enum class UndoKind {
    Mirror = 0,
    Flip = 1,
    RotateCounterClockwise = 2,
    RotateClockwise = 3,
    Resize = 4,
    Measurement = 5,
    Pixels = 6, // crop, colours, effects, paste, drawings, text, scale bar
    None = 7,
};

// A rectangle of picture pixels: [left, right) x [top, bottom).
struct PictureRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

using ByteStream = std::vector<uint8_t>;

// What a document takes from a picture file: read and decoded apart from
// any document, so that it may be done on another thread.
struct PictureFileContents {
    std::filesystem::path path;
    Bitmap24 picture;
    TExifData exif;
    std::int64_t fileSize = 0;
    std::optional<SampleValueRange> valueRange; // of a TIFF of wide samples
};

class PictureDocument {
public:
    PictureDocument();

    Bitmap24& picture() { return picture_; }
    const Bitmap24& picture() const { return picture_; }
    bool empty() const { return picture_.empty(); }

    TPictureOptions Options;
    int ModificationCounter = 0;
    bool Saved = false;
    bool ClosingAfterSave = false;
    bool HasOriginalFile = false;
    // The exact bytes of the last picture downloaded from the camera, shared
    // with the camera panel; null or empty when there are none.
    std::shared_ptr<ByteStream> CapturedStream;
    // The pixel size (micrometres) that the loaded file records for the
    // picture as loaded; 0 when it records none, and for captured and pasted
    // pictures.
    double FilePixelSize = 0.0;
    // Scale comes from FilePixelSize rather than from the calibration. A file
    // that records a pixel size is measured with it when it is opened; the
    // choice stays when the same file is loaded again (restoring it).
    bool ScaleFromFile = false;
    // Height over width of one pixel. Options.Scale is the width, which is
    // what measuring uses; a calibration's pixels are square (1). A resize
    // by different factors across and down, or a file that records pixels
    // of two sizes, makes it differ, and saving records both sizes. A
    // quarter turn exchanges them: Scale then takes the former height.
    double PixelAspect = 1.0;
    // The pixel size that saving records: {Scale, Scale x PixelAspect}.
    PixelSize SavedPixelSize() const { return {Options.Scale, Options.Scale * PixelAspect}; }
    // The effect of resampling from the picture's size to newWidth x
    // newHeight on Scale (by the width, as before) and PixelAspect.
    void ResizeScale(int newWidth, int newHeight);

    // Called by SaveUndo before anything else changes: the window switches
    // the select tool off and clears the selection there.
    std::function<void()> BeforeEdit;
    // Called when undo removes a burned-in measurement: the last measured
    // value is deleted from the results.
    std::function<void()> OnUndoMeasurement;
    // The pixel size in micrometres for a picture of this width under the
    // current calibration at its active magnification; 0 without one.
    std::function<double(int width)> ScaleForWidth;

    UndoKind undoKind() const { return undoKind_; }
    bool canUndo() const { return undoKind_ != UndoKind::None; }

    // Records the undo step of an editing command just before it changes the
    // picture: Modified, the counter, the saved flag, the undo kind and, for
    // the snapshot kinds, a copy of the picture and of Scale.
    void SaveUndo(UndoKind kind);
    // Reverts the last recorded change; nothing when there is none.
    void Undo(const Progress& progress = {});

    // The editing commands of the picture. Each records its own undo step.
    void Flip(const Progress& progress = {});
    void Mirror(const Progress& progress = {});
    void RotateCounterClockwise(const Progress& progress = {});
    void RotateClockwise(const Progress& progress = {});
    // Copies the area (already clipped by the caller) into a new picture;
    // false, and nothing recorded, when it is empty.
    bool Crop(PictureRect area);
    // Replaces the picture by `result` of a snapshot-kind command that has
    // already called SaveUndo (colour adjustment, effects, resize).
    void ReplacePicture(Bitmap24 result);

    // A copy of an area of the picture (clipped to the picture); empty when
    // the area is empty.
    Bitmap24 CopyArea(PictureRect area) const;

    // Makes a file the document. Throws PictureError (the document unchanged)
    // when the file cannot be read or decoded.
    void LoadPictureFile(const std::filesystem::path& path);
    // The two halves of LoadPictureFile: reading the file, which touches no
    // document and throws PictureError (telling `progress` the rows as they
    // are decoded), and making what was read the document.
    static PictureFileContents ReadPictureFile(const std::filesystem::path& path, DecodeProgress* progress = nullptr);
    void AcceptPictureFile(PictureFileContents contents);
    // Sets Scale from the source ScaleFromFile chooses: the file's pixel size
    // or the calibration's for the picture's width.
    void ApplyScaleSource();
    // A picture downloaded from the camera becomes the document: not
    // modified, counter 0, no undo, EXIF from the downloaded bytes.
    void AcceptCapturedPicture(Bitmap24 picture, const std::string& cameraFileName,
                               std::shared_ptr<ByteStream> capturedStream);
    // The captured bytes decoded again, as JPEG or else as TIFF; empty when
    // there are none. Throws PictureError when they cannot be decoded.
    Bitmap24 DecodeCapturedStream() const;
    // The clipboard's picture replaces the document (one undo step).
    void PasteClipboard(Bitmap24 picture);
    // A file's picture joins the document to the right of it or below it
    // (one undo step); uncovered area is black.
    void PasteFromFile(const Bitmap24& filePicture, bool toTheRight);

    // Saving. The save dialog offers the copy of the camera's TIFF only when
    // the document is an unmodified TIFF picture.
    bool SaveOffersTiff() const;
    // True when saving to `target` copies the captured bytes unchanged: the
    // picture is not modified, its bytes are at hand and the target is of
    // the document's own kind, which is also the kind of those bytes (a
    // camera JPEG saved once as a .tif is never copied into a .tif).
    bool SaveCopiesOriginal(const std::filesystem::path& target) const;
    // Writes the captured bytes to `target` atomically ("as captured"); a
    // calibrated JPEG gains its pixel size in its EXIF resolution, its
    // compressed data unchanged. Throws FileError; the name changes in
    // either case and Saved is set only on success. Returns "" or why the
    // pixel size could not be recorded (the camera's bytes are then saved
    // unchanged).
    std::string SaveCopy(const std::filesystem::path& target);
    // Writes a re-encoded JPEG (with the document's EXIF block, and Scale as
    // its resolution when the picture is calibrated). Returns "" on success
    // or the message of the failure.
    std::string SaveJpeg(const std::filesystem::path& target, const std::vector<uint8_t>& jpeg);
    // Writes the picture as a lossless TIFF recording Scale when the picture
    // is calibrated. Throws FileError or PictureError, the target and the
    // document then unchanged; on success Saved is set and the document
    // takes the target's name.
    void SaveTiff(const std::filesystem::path& target, TiffCompression compression = TiffCompression::None);

private:
    void recordPictureSize();
    void runInverse(UndoKind kind, const Progress& progress);
    void turnPixelSize();

    Bitmap24 picture_;
    UndoKind undoKind_ = UndoKind::None;
    Bitmap24 undoSnapshot_;
    double savedScale_ = 0.0;
    double savedAspect_ = 1.0;
    double filePixelAspect_ = 1.0;
};

} // namespace pixmira
