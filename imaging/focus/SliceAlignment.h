#pragma once
// Aligning the slices of a focus series. Moving the focus changes the
// magnification slightly (0.1 to 1 % over a series: "breathing") and the
// drive may shift the picture by a few pixels, so slice k shows the scene of
// the reference scaled about the picture's centre and shifted:
//
//   a point p of the reference appears in the slice at  c + scale (p - c) + shift
//
// with c the centre of the picture ((width - 1) / 2, (height - 1) / 2).
//
// The estimate is a Gauss-Newton (Lucas-Kanade) fit of scale, shift and a
// brightness offset, coarse to fine over a pyramid of the luma, on a working
// copy at most kAlignmentSide pixels on its long side. Both pictures are
// smoothed first: slices differ in which parts are sharp, and only the
// coarse structure they share says where they lie. Each level is fitted on
// a lattice of a few hundred thousand of the reference's points at most.
// The fit takes the gradients of the moving picture where it samples it:
// with the reference's gradients, taken once (inverse compositional), it
// would cost less per step, but the blur that differs between slices then
// biased each step's scale by a few 1e-6, and the steps add up along a
// series (1e-5 by the tenth slice).
//
// The working copy's resolution sets the precision: on 4000 x 3000 slices
// with 0.7 % breathing, a copy 640 pixels wide left the scale 4e-5 off
// (0.1 pixel at the corners, a tenth of a dB of the fused picture lost),
// one 2000 pixels wide within 4e-6.
#include "imaging/core/PixelView.h"

#include <memory>
#include <vector>

namespace pixmira {

struct SliceAlignment {
    double scale = 1.0;
    double dx = 0.0; // full-resolution pixels
    double dy = 0.0;
    friend bool operator==(const SliceAlignment&, const SliceAlignment&) = default;
};

inline constexpr int kAlignmentSide = 2048;

// The smoothed luma of a picture reduced by a whole factor so that its long
// side is at most `maxSide`, with the geometry that maps it back.
struct AlignmentPicture {
    std::vector<float> pixels; // NaN where nothing is known (outside a warped slice)
    int width = 0;
    int height = 0;
    int factor = 1;    // full-resolution pixels per working pixel
    int fullWidth = 0; // of the picture it was made from
    int fullHeight = 0;
    float at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

AlignmentPicture makeAlignmentPicture(ConstPixelView picture, int maxSide = kAlignmentSide);

// What an estimate needs of the reference: per pyramid level, its values on
// a lattice of every `step`-th pixel across and down. Smaller than the
// picture (a tenth on the finest level, 1.3 MB for 4000 x 3000 slices), so
// a series keeps only this of the previous slice.
struct AlignmentReference {
    struct Level {
        // Row by row, `columns` a row; NaN where the picture is flat or
        // unknown, which says nothing of where it lies.
        std::vector<float> values;
        int first = 1; // position of the first lattice point, across and down
        int step = 1;
        int columns = 0;
        int width = 0; // of the level
        int height = 0;
        int factor = 1;
    };
    std::vector<Level> levels; // finest first
    int fullWidth = 0;
    int fullHeight = 0;
};

AlignmentReference makeAlignmentReference(const AlignmentPicture& picture);

// How `moving` lies against `reference` (same full-resolution size), starting
// the search from `initial` (the previous slice's, say). Pixels of the
// reference that are NaN are left out.
SliceAlignment estimateAlignment(const AlignmentReference& reference, const AlignmentPicture& moving,
                                 const SliceAlignment& initial = {});
SliceAlignment estimateAlignment(const AlignmentPicture& reference, const AlignmentPicture& moving,
                                 const SliceAlignment& initial = {});

// `second` applied after `first`: how a picture lies against the reference
// when it lies as `second` against a picture that lies as `first` against
// the reference.
SliceAlignment composed(const SliceAlignment& first, const SliceAlignment& second);

// Places the slices of a series, given one after another, in the first
// one's frame. Each is fitted against the slice before, which it resembles
// most, and placed through that one's placement; the search starts from the
// step before, since breathing grows steadily with the focus. Keeps only
// the previous slice's lattice, and its working memory from slice to slice.
class SeriesAligner {
public:
    explicit SeriesAligner(int maxSide = kAlignmentSide);
    ~SeriesAligner();
    SeriesAligner(const SeriesAligner&) = delete;
    SeriesAligner& operator=(const SeriesAligner&) = delete;

    // How the next slice lies against the first (identity for the first).
    // Slices of another size than the first throw std::invalid_argument.
    SliceAlignment next(ConstPixelView slice);

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// `moving` resampled into the reference's frame (what the reference would
// show), NaN where it has no data: the reference for the next slice.
AlignmentPicture warpedIntoReference(const AlignmentPicture& moving, const SliceAlignment& alignment);

} // namespace pixmira
