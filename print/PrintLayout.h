#pragma once
// Page arithmetic of printing a picture: device pixels per millimetre, the
// header lines above the picture and the rectangle the picture is drawn into.
// Everything is in device pixels of the printer (or PDF page) and plain C++,
// so the numbers can be checked without a printer.

namespace pixmira {

// How the picture is sized on the page.
enum class PrintMode {
    FitToPage,    // scaled to the printable area inside the margins
    OriginalSize, // one picture pixel per device pixel (scaled down when too large)
    CustomSize,   // PrintWidth x PrintHeight millimetres
};

// The print settings as the setup dialog edits them (millimetres).
struct PrintLayoutSettings {
    PrintMode mode = PrintMode::OriginalSize;
    bool imageName = false; // header line with the picture's file name
    bool dateTime = false;  // header line with the date and time of printing
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
    int printWidth = 0; // custom size
    int printHeight = 0;
    bool aspect = false; // "Constrain proportions" in the dialog

    bool operator==(const PrintLayoutSettings&) const = default;
};

// Printable page in device pixels with the device's resolution.
struct PageGeometry {
    int pageWidth = 0;
    int pageHeight = 0;
    int dpiX = 0;
    int dpiY = 0;
};

struct PrintRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PrintRect&) const = default;
};

// Rounds to the nearest integer, halves to even (the rounding of the
// program's geometry).
int roundHalfEven(double value);

// Device pixels taken for one millimetre: dots per inch / 25.4 rounded, so a
// 600 dpi printer counts 24 pixels per millimetre (not 23.6). Margins and the
// custom size are multiplied by this whole number.
int pixelsPerMm(int dotsPerInch);

// Vertical space one header line takes: its text height plus 5 device pixels.
int headerLineAdvance(int textHeight);

// Left edge of a header line centred on the page (integer halves, as printed).
int centredTextLeft(int pageWidth, int textWidth);

// Top of the first header line: the top margin in device pixels.
int headerTop(const PrintLayoutSettings& settings, const PageGeometry& page);

// The rectangle the picture is drawn into. `header` is the height the header
// lines took (0 without them); the picture starts below them.
//  - Custom size: the margins' corner, PrintWidth x PrintHeight mm, the
//    picture's proportions are not applied.
//  - Original size: the picture's own size when it fits the printable area
//    below the header; otherwise as fit to page.
//  - Fit to page: the full printable width when the picture is relatively
//    wider than the area (the area's ratio is taken before the header is
//    subtracted), otherwise the full height below the header.
// The result is empty when the margins or the header leave no room, or the
// picture or the custom size is empty.
PrintRect pictureRect(const PrintLayoutSettings& settings, const PageGeometry& page, int pictureWidth,
                      int pictureHeight, int header);

// `value` scaled by numerator / denominator and rounded (halves to even); 0
// when the denominator is not positive. The setup dialog keeps the custom
// width and height in the picture's proportion with it.
int proportionalSize(int value, int numerator, int denominator);

} // namespace pixmira
