/*
 * Draws a synthetic microscope picture: a bright background, blood cells and a chrome scale, all
 * placed in stage micrometres. renderSpecimen sets up the geometry and draws bands of rows in
 * parallel; in each band the background, cells and ink go on in that order, then a lookup table
 * applies exposure and white balance. With a relief, the finished picture is blurred and gets its
 * noise last. The cell and scale lists are built once from fixed numbers and only read afterwards,
 * so the bands share them without locks.
 */
#include "wrendll/sim/SlideRenderer.h"

#include "imaging/core/ParallelRows.h"
#include "wrendll/sim/Defocus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pixmira::wren::sim {

double fieldWidthMicrometres(int zoom)
{
    // The field narrows in proportion as the zoom code rises. Codes below 1 count as 1, so the
    // division is defined.
    return kFieldConstant / std::max(zoom, 1);
}

double micrometresPerPixel(int zoom, int pictureWidth)
{
    return fieldWidthMicrometres(zoom) / std::max(pictureWidth, 1);
}

// Whole coordinates are pixel centres, so the middle of a picture 4 pixels wide is 1.5, between
// pixels 1 and 2.
SpecimenGeometry specimenGeometry(int zoom, int width, int height)
{
    SpecimenGeometry g;
    g.umPerPixel = micrometresPerPixel(zoom, width);
    g.centreX = (width - 1) / 2.0;
    g.centreY = (height - 1) / 2.0;
    return g;
}

namespace {

// ---------------------------------------------------------------- scale ---

// An axis-aligned patch of chrome on the slide, in stage micrometres.
struct InkRect {
    double x0, y0, x1, y1;
};

struct Glyph {
    char c;
    const char* rows[7];
};

// 5 x 7 glyphs of the scale's engraving; 'u' is drawn as a micro sign.
constexpr Glyph kGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"}},
    {'u', {".....", "#...#", "#...#", "#...#", "#..##", "##.#.", "#...."}},
};

// Returns null for a character without a glyph, such as the space; engrave then draws nothing but
// still advances.
const Glyph* findGlyph(char c)
{
    for (const auto& g : kGlyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}

// Text as chrome cells; (left, top) in micrometres, `cell` the size of one
// dot of the 5 x 7 grid. Characters advance by six cells.
void engrave(std::vector<InkRect>& out, std::string_view text, double left, double top, double cell)
{
    double x = left;
    for (char c : text) {
        if (const Glyph* g = findGlyph(c)) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[row][col] == '#')
                        out.push_back({x + col * cell, top + row * cell, x + (col + 1) * cell, top + (row + 1) * cell});
        }
        x += 6 * cell;
    }
}

constexpr double kTickHalfWidth = 0.75;
constexpr double kLabelCell = 3.0;
constexpr double kCaptionCell = 2.5;

std::vector<InkRect> buildMicrometer()
{
    std::vector<InkRect> ink;
    const double end = kDivisions * kDivisionUm;
    ink.push_back({-kTickHalfWidth, -1.0, end + kTickHalfWidth, 1.0}); // baseline
    for (int k = 0; k <= kDivisions; ++k) {
        const double x = k * kDivisionUm;
        const double length = (k % 10 == 0) ? 36.0 : (k % 5 == 0) ? 24.0 : 15.0;
        // Ticks stop at -1, where the baseline starts, so the two touch without overlapping.
        // addInk sums coverages and counts on that.
        ink.push_back({x - kTickHalfWidth, -length, x + kTickHalfWidth, -1.0});
        if (k % 10 == 0) {
            const std::string label = std::to_string(k * 10);
            // The blank column after the last character is left out: three digits take 3 * 18 - 3
            // = 51 um, so the label starts 25.5 um left of its tick.
            const double width = label.size() * 6 * kLabelCell - kLabelCell;
            engrave(ink, label, x - width / 2, -41.0 - 7 * kLabelCell, kLabelCell);
        }
    }
    // The caption spans 8 to 25.5 um and the labels -62 to -41 um, both inside the band from
    // kBandTop to kBandBottom that buildCells keeps free. Larger or shifted text may need a wider
    // band.
    engrave(ink, "1 DIV = 10 um", 0.0, 8.0, kCaptionCell);
    return ink;
}

const std::vector<InkRect>& micrometer()
{
    static const std::vector<InkRect> ink = buildMicrometer();
    return ink;
}

// ---------------------------------------------------------------- cells ---

enum class CellKind { Erythrocyte, Leukocyte };

struct Cell {
    CellKind kind;
    double cx, cy; // centre, um
    double a, b;   // half axes, um
    double cosT, sinT;
    double nx, ny, nr; // nucleus centre and radius in units of the half axes
    float tone;        // per-cell colour variation
    double reach;      // bounding radius, um
};

// A small deterministic generator, so that every run shows the same slide.
struct SplitMix {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits times 2^-53 give a fraction below 1 that a double holds exactly.
    double uniform(double lo, double hi) { return lo + (hi - lo) * (next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Cells keep clear of the band that holds the scale and its engraving.
constexpr double kBandTop = -80.0;
constexpr double kBandBottom = 40.0;

std::vector<Cell> buildCells()
{
    SplitMix rng{20240611};
    std::vector<Cell> cells;
    auto place = [&](CellKind kind, int count, double rMin, double rMax) {
        for (int i = 0; i < count; ++i) {
            // A cell takes all its random numbers before the band test can drop it, so changing
            // the band leaves the remaining cells as they were. Adding or reordering draws changes
            // the whole slide.
            Cell c{};
            c.kind = kind;
            c.cx = rng.uniform(-1100, 2100);
            c.cy = rng.uniform(-820, 820);
            const double r = rng.uniform(rMin, rMax);
            c.a = r * rng.uniform(1.0, 1.15);
            c.b = r * rng.uniform(0.85, 1.0);
            const double t = rng.uniform(0, 3.14159265358979);
            c.cosT = std::cos(t);
            c.sinT = std::sin(t);
            c.nx = rng.uniform(-0.2, 0.2);
            c.ny = rng.uniform(-0.2, 0.2);
            c.nr = rng.uniform(0.4, 0.55);
            c.tone = static_cast<float>(rng.uniform(-1, 1));
            // The extra 0.5 um leaves room for the soft edge. The band test, the sort and the
            // bounding box in drawCell all rely on this radius.
            c.reach = std::max(c.a, c.b) + 0.5;
            // Cells that touch the band are dropped, not moved, so fewer than `count` may remain.
            if (c.cy + c.reach > kBandTop && c.cy - c.reach < kBandBottom)
                continue;
            cells.push_back(c);
        }
    };
    place(CellKind::Erythrocyte, 6000, 3.5, 4.2);
    place(CellKind::Leukocyte, 90, 8.0, 13.0);
    // Ordered by top edge, because renderSpecimen stops at the first cell that starts below its
    // band. The order also decides which of two overlapping cells is painted on top.
    std::sort(cells.begin(), cells.end(), [](const Cell& p, const Cell& q) { return p.cy - p.reach < q.cy - q.reach; });
    return cells;
}

const std::vector<Cell>& cells()
{
    static const std::vector<Cell> all = buildCells();
    return all;
}

// -------------------------------------------------------------- drawing ---

inline uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed)
{
    // The mixing relies on unsigned arithmetic wrapping modulo 2^32. No state is kept, so threads
    // can ask for pixels in any order and get the same noise.
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

inline double clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

inline void blend(uint8_t* px, double b, double g, double r, double alpha)
{
    px[0] = static_cast<uint8_t>(px[0] + (b - px[0]) * alpha + 0.5);
    px[1] = static_cast<uint8_t>(px[1] + (g - px[1]) * alpha + 0.5);
    px[2] = static_cast<uint8_t>(px[2] + (r - px[2]) * alpha + 0.5);
}

// A horizontal slice of the picture. y1 is exclusive, and the drawing functions clip to these
// rows, so parallel bands never write to the same pixel.
struct Band {
    pixmira::Bitmap24& out;
    const SpecimenGeometry& geo;
    int y0, y1; // rows of this band
};

void drawBackground(const Band& band, const ShotConditions& shot)
{
    const int w = band.out.width();
    const double hx = band.out.width() / 2.0, hy = band.out.height() / 2.0;
    const int amplitude = static_cast<int>(std::lround(shot.noise * 16)); // in 1/16 grey levels
    for (int y = band.y0; y < band.y1; ++y) {
        uint8_t* row = band.out.row(y);
        const double dy = (y - band.geo.centreY) / hy;
        for (int x = 0; x < w; ++x) {
            const double dx = (x - band.geo.centreX) / hx;
            // Darkens towards the corners, where dx and dy are both close to 1 and v falls to
            // about 0.9, taking blue from 226 to about 203.
            const double v = 1.0 - 0.05 * (dx * dx + dy * dy);
            // A noise of 2 gives an amplitude of 32; the hash byte minus 128 runs from -128 to
            // 127, so n runs from -32 to 31, about two grey levels either way. One n serves all
            // three channels, which keeps the noise grey.
            const int n = amplitude ? (static_cast<int>(hash3(x, y, shot.seed) & 0xFF) - 128) * amplitude / 128 : 0;
            const int b = static_cast<int>(226 * v * 16 + n) >> 4;
            const int g = static_cast<int>(230 * v * 16 + n) >> 4;
            const int r = static_cast<int>(234 * v * 16 + n) >> 4;
            row[3 * x + 0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
        }
    }
}

void drawCell(const Band& band, const Cell& c, uint32_t seed)
{
    const auto& geo = band.geo;
    const double um = geo.umPerPixel;
    const int w = band.out.width();
    // The bounding box is clipped to the picture and the band. A cell across a band border is
    // drawn in part by each band, from the same formulas, so the parts join.
    const int x0 = std::max(0, static_cast<int>(std::floor(geo.pixelX(c.cx - c.reach))));
    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(geo.pixelX(c.cx + c.reach))));
    const int y0 = std::max(band.y0, static_cast<int>(std::floor(geo.pixelY(c.cy - c.reach))));
    const int y1 = std::min(band.y1 - 1, static_cast<int>(std::ceil(geo.pixelY(c.cy + c.reach))));
    if (x0 > x1 || y0 > y1)
        return;
    // One pixel expressed in units of the half axes: the width of the soft edge.
    const double edge = um / std::min(c.a, c.b);
    // Distances in the nucleus are divided by c.nr as well, so one pixel is a larger share of
    // them.
    const double nucleusEdge = edge / c.nr;
    for (int y = y0; y <= y1; ++y) {
        uint8_t* row = band.out.row(y);
        const double dy = (y - geo.centreY) * um - c.cy;
        for (int x = x0; x <= x1; ++x) {
            const double dx = kScaleCentreUm + (x - geo.centreX) * um - c.cx;
            // Rotates the offset into the cell's own axes and divides by the half axes, which
            // makes the outline the circle r = 1.
            const double u = (dx * c.cosT + dy * c.sinT) / c.a;
            const double v = (-dx * c.sinT + dy * c.cosT) / c.b;
            const double r = std::sqrt(u * u + v * v);
            // Half covered at r = 1, with a ramp one pixel wide along the shorter axis. At 0.5 um
            // per pixel and a half axis of 4 um, edge is 0.125, so alpha falls from 1 at r =
            // 0.9375 to 0 at 1.0625.
            const double alpha = clamp01((1.0 - r) / edge + 0.5);
            if (alpha <= 0)
                continue;
            uint8_t* px = row + 3 * x;
            if (c.kind == CellKind::Erythrocyte) {
                // Biconcave disc: dense rim, pale centre.
                const double rim = 0.55 + 0.45 * clamp01((r - 0.25) / 0.55);
                const double t = c.tone * 10;
                // The opacity runs from 0.75 * 0.55 = 0.41 in the centre to 0.75 from r = 0.8
                // outwards, so whatever lies beneath shows through.
                blend(px, 150 + t, 138 + t, 222 + t * 0.5, alpha * 0.75 * rim);
            } else {
                // Zero up to r = 0.82 and 1 at the outline, darkening the outer ring.
                const double membrane = clamp01((r - 0.82) / 0.18);
                const double t = c.tone * 12;
                blend(px, 214 + t - 40 * membrane, 178 + t - 45 * membrane, 222 + t - 30 * membrane, alpha * 0.85);
                // The centre is at most 0.283 from the middle and the radius at most 0.55, so the
                // nucleus ends by r = 0.84 and stays within the cell.
                const double nu = u - c.nx, nv = v - c.ny;
                const double nr = std::sqrt(nu * nu + nv * nv) / c.nr;
                const double nalpha = clamp01((1.0 - nr) / nucleusEdge + 0.5);
                if (nalpha > 0) {
                    // Chromatin texture: a coarse hash in stage space, so it
                    // does not change with the sampling.
                    const uint32_t h = hash3(static_cast<uint32_t>((dx + 100) * 0.8),
                                             static_cast<uint32_t>((dy + 100) * 0.8), seed ^ 0x5bd1e995u);
                    // Texture patches are 1 / 0.8 = 1.25 um wide. The 100 added to dx and dy keeps
                    // them positive for the unsigned cast, as cells reach less than 16 um from
                    // their centre.
                    const double grain = 0.85 + 0.15 * ((h & 0xFF) / 255.0);
                    blend(px, 150 * grain, 62 * grain, 112 * grain, nalpha * 0.9);
                }
            }
        }
    }
}

// Adds the coverage of one chrome patch to the band's ink buffer. The
// patches do not overlap, so their coverages add up to that of the union,
// and shared edges leave no seam.
void addInk(const Band& band, const InkRect& rect, std::vector<float>& ink)
{
    const auto& geo = band.geo;
    double px0 = geo.pixelX(rect.x0), px1 = geo.pixelX(rect.x1);
    double py0 = geo.pixelY(rect.y0), py1 = geo.pixelY(rect.y1);
    // Marks narrower than a pixel are widened about their centre, so they stay
    // visible without moving.
    if (px1 - px0 < 1.0) {
        const double m = (px0 + px1) / 2;
        px0 = m - 0.5;
        px1 = m + 0.5;
    }
    if (py1 - py0 < 1.0) {
        const double m = (py0 + py1) / 2;
        py0 = m - 0.5;
        py1 = m + 0.5;
    }
    const int w = band.out.width();
    // Pixel x covers x - 0.5 to x + 0.5. A patch from 10.2 to 12.0 touches pixels 10 to 12 with
    // coverages 0.3, 1 and 0.5, which add up to its width of 1.8.
    const int xs = std::max(0, static_cast<int>(std::floor(px0 + 0.5)));
    const int xe = std::min(w - 1, static_cast<int>(std::ceil(px1 - 0.5)));
    const int ys = std::max(band.y0, static_cast<int>(std::floor(py0 + 0.5)));
    const int ye = std::min(band.y1 - 1, static_cast<int>(std::ceil(py1 - 0.5)));
    for (int y = ys; y <= ye; ++y) {
        const double cy = std::min(py1, y + 0.5) - std::max(py0, y - 0.5);
        if (cy <= 0)
            continue;
        // The buffer's first row is the band's y0, not row 0 of the picture.
        float* row = &ink[static_cast<std::size_t>(y - band.y0) * w];
        for (int x = xs; x <= xe; ++x) {
            const double cx = std::min(px1, x + 0.5) - std::max(px0, x - 0.5);
            if (cx > 0)
                row[x] += static_cast<float>(cx * cy);
        }
    }
}

void drawInk(const Band& band, const std::vector<InkRect>& rects)
{
    const auto& geo = band.geo;
    // Only bands that the scale crosses have any ink.
    const double top = (band.y0 - 1 - geo.centreY) * geo.umPerPixel;
    // The extra row on each side catches patches that reach into the band only through a partly
    // covered pixel or through addInk's widening.
    const double bottom = (band.y1 + 1 - geo.centreY) * geo.umPerPixel;
    const int w = band.out.width();
    std::vector<float> ink;
    for (const InkRect& r : rects) {
        if (r.y1 < top || r.y0 > bottom)
            continue;
        // Allocated at the first patch that meets the band, so an empty buffer afterwards means
        // there is nothing to paint.
        if (ink.empty())
            ink.assign(static_cast<std::size_t>(band.y1 - band.y0) * w, 0.0f);
        addInk(band, r, ink);
    }
    if (ink.empty())
        return;
    for (int y = band.y0; y < band.y1; ++y) {
        uint8_t* row = band.out.row(y);
        // Ink is blended once from the summed coverage; blending patch by patch would leave light
        // seams along shared edges. Widened marks can overlap, so the sum is capped at 1.
        const float* cover = &ink[static_cast<std::size_t>(y - band.y0) * w];
        for (int x = 0; x < w; ++x)
            if (cover[x] > 0)
                blend(row + 3 * x, 40, 38, 36, 0.92 * std::min(1.0f, cover[x]));
    }
}

// Sensor noise on a picture that was rendered without it: it arises after
// the optics, so a blurred picture still carries it sharp.
void addSensorNoise(pixmira::Bitmap24& out, const ShotConditions& shot)
{
    // In sixteenths of a grey level, as in drawBackground; noise that rounds to 0 leaves the
    // picture untouched.
    const int amplitude = static_cast<int>(std::lround(shot.noise * 16));
    if (!amplitude)
        return;
    pixmira::parallelRows(out.height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* row = out.row(y);
            for (int x = 0; x < out.width(); ++x) {
                const int n = (static_cast<int>(hash3(x, y, shot.seed) & 0xFF) - 128) * amplitude / 128;
                // Adding 8 before the shift rounds to the nearest level: 200 with n = -20 gives
                // 3188 >> 4 = 199. The clamp stops bright pixels from wrapping to dark.
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = static_cast<uint8_t>(std::clamp((row[3 * x + c] * 16 + n + 8) >> 4, 0, 255));
            }
        }
    });
}

} // namespace

void renderSpecimen(const ShotConditions& conditions, pixmira::Bitmap24& out)
{
    if (out.empty())
        return;
    SpecimenGeometry geo = specimenGeometry(conditions.zoom, out.width(), out.height());
    // A magnification of 1.005 makes a pixel cover less of the stage, so the picture grows about
    // its centre. This must precede the bands, as cells, ink and blur share this geometry.
    if (conditions.magnification != 1.0)
        geo.umPerPixel /= conditions.magnification;
    const bool depth = conditions.reliefUm > 0.0;
    ShotConditions shot = conditions;
    if (depth)
        shot.noise = 0; // added after the blur

    // Exposure and white balance act on light, so apply them through a
    // display gamma of 2.2: a factor f on the light is f^(1/2.2) on the values.
    const double brightness = std::pow(std::max(shot.exposure, 0.0), 1.0 / 2.2);
    // One table per byte of the pixel, in the blue, green, red order that blend uses, so gains are
    // indexed the same way. With a gain of 1, an exposure of 2 multiplies values by about 1.37,
    // taking 100 to 137. Negative exposure counts as 0 and gives black.
    uint8_t lut[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            lut[c][v] = static_cast<uint8_t>(std::clamp(std::lround(v * brightness * shot.gains[c]), 0L, 255L));

    // Fetched before the bands start, so the first call builds the lists here and the workers only
    // read them.
    const auto& allCells = cells();
    const auto& ink = micrometer();
    pixmira::parallelRows(out.height(), 64, [&](int begin, int end) {
        const Band band{out, geo, begin, end};
        drawBackground(band, shot);
        const double top = (begin - 1 - geo.centreY) * geo.umPerPixel;
        const double bottom = (end + 1 - geo.centreY) * geo.umPerPixel;
        for (const Cell& c : allCells) {
            if (c.cy - c.reach > bottom)
                break; // sorted by their top edge
            // Only top edges are sorted. Cells differ in size, so one that ends above the band may
            // be followed by one that reaches into it; hence skip, not stop.
            if (c.cy + c.reach < top)
                continue;
            drawCell(band, c, shot.seed);
        }
        drawInk(band, ink);
        // Comes after the ink so that exposure and white balance act on background, cells and
        // scale alike.
        for (int y = begin; y < end; ++y) {
            uint8_t* row = out.row(y);
            for (int x = 0; x < out.width(); ++x) {
                row[3 * x + 0] = lut[0][row[3 * x + 0]];
                row[3 * x + 1] = lut[1][row[3 * x + 1]];
                row[3 * x + 2] = lut[2][row[3 * x + 2]];
            }
        }
    });
    if (depth) {
        // Waits for the whole picture, because a blur mixes rows across band borders.
        applyDefocus(out, geo, shot.zoom, Relief(shot.reliefUm, shot.reliefSeed), shot.focalPlaneUm);
        // Takes `conditions`, not `shot`, whose noise was set to 0 above.
        addSensorNoise(out, conditions);
    }
}

} // namespace pixmira::wren::sim
