#pragma once
// A stack of pictures of one size (a focus series, say) as one multi-page
// TIFF that ImageJ and Fiji open as a z-stack: the first page carries the
// ImageJ description
//
//   ImageJ=1.11a
//   images=N
//   slices=N
//   unit=micron          (with a pixel size)
//   spacing=S            (micrometres between slices, when known)
//   loop=false
//
// every page the pixel size as its resolution (PixelSizeMetadata.h) and its
// own PageName (the focus position of a slice, say). Pages are 24-bit RGB or
// 16-bit greyscale (a height map), uncompressed, which every reader takes.
//
// Pages are written as they come, so a series of any length needs one page
// in memory. They go to a temporary file beside the target, which replaces
// the target only at finish(): a failed write (a full disk) or a writer
// destroyed without finish() removes the temporary file and leaves the
// target as it was. When fewer pages than announced were added (a series cut
// short), finish() corrects the counts in the description.

#include "imaging/codec/PixelSizeMetadata.h"
#include "imaging/core/PixelView.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pixmira {

struct TiffStackOptions {
    int pageCount = 0;    // announced; 0: counted at finish()
    PixelSize pixelSize;  // not recorded: no resolution tags
    double spacing = 0.0; // micrometres between slices; 0: not written
    // Further "key=value" lines for the description (ImageJ's calibration
    // of pixel values, for instance), each ending in a newline.
    std::string extraDescription;
};

class TIFFStackWriter {
public:
    // Creates the temporary file. Throws FileError when the folder cannot
    // be written.
    TIFFStackWriter(const std::filesystem::path& target, TiffStackOptions options);
    // Without finish(): removes the temporary file; the target stays as it was.
    ~TIFFStackWriter();
    TIFFStackWriter(const TIFFStackWriter&) = delete;
    TIFFStackWriter& operator=(const TIFFStackWriter&) = delete;

    // Appends a 24-bit page. Throws EInvalidGraphic for an empty picture or
    // one whose size or kind differs from the first page's, FileError when
    // the file cannot be written (the writer is then unusable and the
    // temporary file is gone).
    void addPage(ConstPixelView picture, const std::string& pageName = {});
    // Appends a 16-bit greyscale page of `width` x `height` samples, rows
    // top first, `width` samples apart.
    void addGreyPage(const uint16_t* samples, int width, int height, const std::string& pageName = {});

    // Completes the file and puts it in the target's place. Throws
    // EInvalidGraphic without pages, FileError when the file cannot be
    // completed (nothing of it remains then).
    void finish();

    int pages() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A single 16-bit greyscale picture (a height map) through the stack writer.
void SaveGrey16TIFF(const std::filesystem::path& target, const uint16_t* samples, int width, int height,
                    const TiffStackOptions& options);

// The ImageJ description of a stack: see the top of this file.
std::string ImageJStackDescription(int pages, const TiffStackOptions& options);

} // namespace pixmira
