#pragma once
// The pages of a multi-page TIFF (a z-stack as TIFFStackWriter writes it or
// ImageJ saves it) read one at a time as the slices of a focus series: the
// file stays open and only the page asked for is decoded, so a stack of any
// length needs one page in memory.

#include "imaging/core/Bitmap24.h"

#include <filesystem>
#include <memory>

namespace pixmira {

class TiffStackPages {
public:
    // Opens the file and counts its pages. Throws EGraphicFormat naming the
    // file when it is no TIFF or cannot be read.
    explicit TiffStackPages(const std::filesystem::path& file);
    ~TiffStackPages();
    TiffStackPages(const TiffStackPages&) = delete;
    TiffStackPages& operator=(const TiffStackPages&) = delete;

    int pages() const;
    // Page `index` (from 0) as a 24-bit picture, through libtiff's RGBA
    // interface. Throws EGraphicFormat naming the file and page.
    Bitmap24 page(int index);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace pixmira
