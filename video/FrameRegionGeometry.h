#pragma once
// A region of the live frame that the user drags on the live video (where
// autofocus looks): from the widget's pixels to the frame's and back. The
// picture may fill the widget or sit letterboxed in it; a drag that starts or
// ends beside the picture is held to its edge. No widgets: the picker paints
// and takes the mouse with what these give.
//
// Regions are kept as fractions of the frame's width and height, so that one
// chosen on PAL frames still means the same part of the field on frames of
// another size.

#include <optional>

namespace pixmira {

struct TRectF {
    double X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const TRectF&, const TRectF&) = default;
};

// A part of the frame as fractions of its width and height (0..1).
struct TFrameFraction {
    double Left = 1.0 / 3, Top = 1.0 / 3, Width = 1.0 / 3, Height = 1.0 / 3; // the central third
    friend bool operator==(const TFrameFraction&, const TFrameFraction&) = default;
};

// Where a frame of frameWidth x frameHeight appears in a widget of
// widgetWidth x widgetHeight: over the whole widget when stretched, else as
// large as fits with its proportions, centred (bars beside or above it).
// Empty when either size is.
TRectF PictureInWidget(int widgetWidth, int widgetHeight, int frameWidth, int frameHeight, bool keepProportions);

// The frame pixel under a widget point, held inside the frame; nothing when
// the picture is empty.
struct TPointF {
    double X = 0, Y = 0;
};
std::optional<TPointF> WidgetToFrame(TPointF at, const TRectF& picture, int frameWidth, int frameHeight);

// A region is at least this many frame pixels wide and high: a smaller one
// holds too few pixels for a focus measure that does not jitter with noise.
inline constexpr double kMinRegionPixels = 16;

// The region between two frame points (either corner first), as fractions of
// the frame, grown about its centre to kMinRegionPixels where it is smaller
// and kept inside the frame. The central third when the frame is empty.
TFrameFraction RegionBetween(TPointF a, TPointF b, int frameWidth, int frameHeight);

// Where a region appears in the widget.
TRectF RegionInWidget(const TFrameFraction& region, const TRectF& picture);

} // namespace pixmira
