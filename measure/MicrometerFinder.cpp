#include "measure/MicrometerFinder.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pixmira {

namespace {

// The coarse search runs on a picture reduced to about this width: enough to
// see divisions a few pixels apart at the lowest magnification, small enough
// to try every strip of rows quickly.
constexpr int kCoarseWidth = 1024;
// Angles outside this range are not voted for (a little beyond the promise,
// so that a scale at the limit still gets a clear peak).
constexpr double kAngleSearchDegrees = kMaxScaleAngleDegrees + 2.0;
constexpr double kAngleBinDegrees = 0.25;
// A strip of rows counts as periodic when the autocorrelation of its profile
// at the period reaches this value (1 = a perfect comb, noise stays far below).
constexpr double kMinPeriodicity = 0.4;
// Mean depth of the divisions in the strip that holds them, grey levels.
constexpr double kMinContrast = 6.0;
// Neighbouring ticks further from the fitted spacing than this (relative)
// break a run: a covered tick, a speck or the end of the scale.
constexpr double kRunTolerance = 0.2;
constexpr double kMaxResidual = 0.15; // of a division, any single tick
constexpr double kMaxSpread = 0.25;   // of a division, standard deviation of single spacings

constexpr double kDegree = std::numbers::pi / 180.0;

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    float at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

GreyImage ToGrey(ConstPixelView picture)
{
    GreyImage grey{picture.width, picture.height, {}};
    grey.values.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.row(y);
        float* out = grey.values.data() + static_cast<std::size_t>(y) * picture.width;
        for (int x = 0; x < picture.width; ++x)
            out[x] = (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3.0f;
    }
    return grey;
}

// Box average over factor x factor blocks; coarse pixel (i, j) is centred on
// full pixel (i * factor + (factor - 1) / 2, j * factor + (factor - 1) / 2).
GreyImage Reduce(const GreyImage& grey, int factor)
{
    if (factor == 1)
        return grey;
    GreyImage coarse{grey.width / factor, grey.height / factor, {}};
    coarse.values.assign(static_cast<std::size_t>(coarse.width) * coarse.height, 0.0f);
    const float norm = 1.0f / static_cast<float>(factor * factor);
    for (int y = 0; y < coarse.height * factor; ++y) {
        float* out = coarse.values.data() + static_cast<std::size_t>(y / factor) * coarse.width;
        const float* in = grey.values.data() + static_cast<std::size_t>(y) * grey.width;
        for (int x = 0; x < coarse.width * factor; ++x)
            out[x / factor] += in[x] * norm;
    }
    return coarse;
}

// The direction of the scale from the orientation of the strong gradients:
// the edges of the divisions all face along the scale, while cells and dirt
// face every way and only raise the floor of the histogram. `columns(y, from,
// to)` narrows the pixels of row y that vote; the peak is interpolated
// between bins.
template <typename Columns>
double EstimateAngle(const GreyImage& g, double centre, double range, double binDegrees, Columns columns)
{
    const int bins = static_cast<int>(std::lround(2 * range / binDegrees)) + 1;
    std::vector<double> votes(static_cast<std::size_t>(bins), 0.0);
    const double low = std::tan((centre - range) * kDegree), high = std::tan((centre + range) * kDegree);
    for (int y = 1; y + 1 < g.height; ++y) {
        int from = 1, to = g.width - 2;
        columns(y, from, to);
        for (int x = std::max(from, 1); x <= std::min(to, g.width - 2); ++x) {
            const double gx = (g.at(x + 1, y - 1) + 2.0 * g.at(x + 1, y) + g.at(x + 1, y + 1)) -
                              (g.at(x - 1, y - 1) + 2.0 * g.at(x - 1, y) + g.at(x - 1, y + 1));
            const double gy = (g.at(x - 1, y + 1) + 2.0 * g.at(x, y + 1) + g.at(x + 1, y + 1)) -
                              (g.at(x - 1, y - 1) + 2.0 * g.at(x, y - 1) + g.at(x + 1, y - 1));
            if (gx == 0)
                continue;
            const double slope = gy / gx;
            if (slope < low || slope > high)
                continue;
            const double position = (std::atan(slope) / kDegree - (centre - range)) / binDegrees;
            const int first = std::clamp(static_cast<int>(position), 0, bins - 1);
            const int second = std::min(first + 1, bins - 1);
            const double weight = gx * gx + gy * gy;
            const double share = position - first;
            votes[static_cast<std::size_t>(first)] += weight * (1 - share);
            votes[static_cast<std::size_t>(second)] += weight * share;
        }
    }
    std::vector<double> smoothed(static_cast<std::size_t>(bins), 0.0);
    for (int i = 0; i < bins; ++i)
        for (int k = -2; k <= 2; ++k)
            if (i + k >= 0 && i + k < bins)
                smoothed[static_cast<std::size_t>(i)] += (3 - std::abs(k)) * votes[static_cast<std::size_t>(i + k)];
    const int best = static_cast<int>(std::max_element(smoothed.begin(), smoothed.end()) - smoothed.begin());
    double shift = 0;
    if (best > 0 && best + 1 < bins) {
        const double before = smoothed[static_cast<std::size_t>(best - 1)];
        const double here = smoothed[static_cast<std::size_t>(best)];
        const double after = smoothed[static_cast<std::size_t>(best + 1)];
        const double curvature = before - 2 * here + after;
        if (curvature < 0)
            shift = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    return centre - range + (best + shift) * binDegrees;
}

// Coordinates along (u) and across (v) a scale at `angle` through `origin`.
struct Frame {
    double originX = 0, originY = 0;
    double c = 1, s = 0;

    Frame(double x, double y, double angleDegrees)
        : originX(x), originY(y), c(std::cos(angleDegrees * kDegree)), s(std::sin(angleDegrees * kDegree))
    {
    }
    double u(double x, double y) const { return (x - originX) * c + (y - originY) * s; }
    double v(double x, double y) const { return -(x - originX) * s + (y - originY) * c; }
    ScalePoint point(double u, double v) const { return {originX + u * c - v * s, originY + u * s + v * c}; }
};

// A profile along u: mean grey of the pixels whose centres fall into each
// one-pixel bin, the pixels shared between the two nearest bins.
struct Profile {
    double offset = 0; // u of bin 0
    std::vector<double> sum;
    std::vector<double> weight;

    int size() const { return static_cast<int>(sum.size()); }
    void add(double u, float value)
    {
        const double position = u - offset;
        const int low = static_cast<int>(std::floor(position));
        const double share = position - low;
        if (low < 0 || low + 1 >= size())
            return;
        sum[static_cast<std::size_t>(low)] += value * (1 - share);
        weight[static_cast<std::size_t>(low)] += 1 - share;
        sum[static_cast<std::size_t>(low) + 1] += value * share;
        weight[static_cast<std::size_t>(low) + 1] += share;
    }
};

// High-pass of a profile: each valid bin minus the mean of the valid bins in
// a window of `window` bins around it; bins with too little weight (the
// corners of a tilted band) are invalid and read 0.
struct Detrended {
    std::vector<double> values;
    std::vector<char> valid;
    int validCount = 0;
};

Detrended Detrend(const std::vector<double>& sum, const std::vector<double>& weight, int window)
{
    const std::size_t n = sum.size();
    const double full = n ? *std::max_element(weight.begin(), weight.end()) : 0;
    Detrended out;
    out.values.assign(n, 0.0);
    out.valid.assign(n, 0);
    std::vector<double> mean(n, 0.0);
    std::vector<double> prefix(n + 1, 0.0), count(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const bool ok = full > 0 && weight[i] >= 0.5 * full;
        out.valid[i] = ok;
        if (ok)
            mean[i] = sum[i] / weight[i];
        prefix[i + 1] = prefix[i] + (ok ? mean[i] : 0.0);
        count[i + 1] = count[i] + (ok ? 1.0 : 0.0);
    }
    const int half = window / 2;
    for (std::size_t i = 0; i < n; ++i) {
        if (!out.valid[i])
            continue;
        const std::size_t from = i > static_cast<std::size_t>(half) ? i - half : 0;
        const std::size_t to = std::min(n, i + half + 1);
        const double c = count[to] - count[from];
        out.values[i] = mean[i] - (prefix[to] - prefix[from]) / c;
        ++out.validCount;
    }
    return out;
}

struct Periodicity {
    double period = 0; // bins, interpolated
    double score = 0;  // normalised autocorrelation at the period
};

// The shortest strong period of a detrended profile: after the central lobe
// of the autocorrelation, the first local maximum that reaches 70 % of the
// highest one (the divisions repeat at 2, 3 ... periods as strongly).
Periodicity FindPeriod(const Detrended& d, int maxLag)
{
    // Only the span of valid bins takes part (invalid ones read 0 anyway).
    const auto firstValid = std::find(d.valid.begin(), d.valid.end(), 1);
    const auto lastValid = std::find(d.valid.rbegin(), d.valid.rend(), 1);
    if (firstValid == d.valid.end())
        return {};
    const std::vector<float> x(d.values.begin() + (firstValid - d.valid.begin()),
                               d.values.end() - (lastValid - d.valid.rbegin()));
    const int n = static_cast<int>(x.size());
    double energy = 0;
    for (float v : x)
        energy += double(v) * v;
    maxLag = std::min(maxLag, n - 2);
    // Below a tenth of a grey level the profile is rounding, not a picture.
    if (energy <= 0.01 * n || maxLag < 3)
        return {};
    std::vector<double> r(static_cast<std::size_t>(maxLag) + 2, 0.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag) {
        // Four partial sums so that the loop vectorises.
        float acc[4] = {0, 0, 0, 0};
        const int count = n - lag;
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k)
                acc[k] += x[static_cast<std::size_t>(i + k)] * x[static_cast<std::size_t>(i + k + lag)];
        for (; i < count; ++i)
            acc[0] += x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i + lag)];
        // The overlap shrinks with the lag; scale back to the full length.
        r[static_cast<std::size_t>(lag)] = (acc[0] + acc[1] + acc[2] + acc[3]) / energy * n / std::max(1, count);
    }
    int start = 1;
    while (start <= maxLag && r[static_cast<std::size_t>(start)] > 0)
        ++start;
    if (start > maxLag)
        return {};
    double highest = 0;
    for (int lag = start; lag <= maxLag; ++lag)
        highest = std::max(highest, r[static_cast<std::size_t>(lag)]);
    for (int lag = std::max(start, 2); lag <= maxLag; ++lag) {
        const double here = r[static_cast<std::size_t>(lag)];
        if (here < 0.7 * highest || here < r[static_cast<std::size_t>(lag - 1)] ||
            here < r[static_cast<std::size_t>(lag + 1)])
            continue;
        const double before = r[static_cast<std::size_t>(lag - 1)];
        const double after = r[static_cast<std::size_t>(lag + 1)];
        const double curvature = before - 2 * here + after;
        const double shift = curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
        return {lag + shift, here};
    }
    return {};
}

// The strip of rows (across the scale) in the coarse picture where the
// divisions stand most regularly.
struct Band {
    double angle = 0;
    double vLow = 0, vHigh = 0; // coarse pixels across the scale, about the picture centre
    double period = 0;          // coarse pixels
    double score = 0;
    double contrast = 0; // grey levels
};

// Depth of the dips of a detrended strip profile at its period: the 80th
// percentile, as a cover or the picture's parts beyond the scale add many
// shallow dips of their own.
double DipDepth(const Detrended& d, double period)
{
    const int n = static_cast<int>(d.values.size());
    const int reach = std::max(1, static_cast<int>(period / 2));
    std::vector<double> depths;
    for (int i = 0; i < n; ++i) {
        if (!d.valid[static_cast<std::size_t>(i)])
            continue;
        double low = d.values[static_cast<std::size_t>(i)], high = low;
        bool minimum = true;
        for (int j = std::max(0, i - reach); j <= std::min(n - 1, i + reach) && minimum; ++j) {
            if (!d.valid[static_cast<std::size_t>(j)])
                continue;
            const double x = d.values[static_cast<std::size_t>(j)];
            if (x < low)
                minimum = false;
            high = std::max(high, x);
        }
        if (minimum && high > low)
            depths.push_back(high - low);
    }
    if (depths.empty())
        return 0;
    const auto at = depths.begin() + static_cast<std::ptrdiff_t>(depths.size() * 4 / 5);
    std::nth_element(depths.begin(), at, depths.end());
    return *at;
}

Band FindBand(const GreyImage& g, double angle)
{
    const Frame frame((g.width - 1) / 2.0, (g.height - 1) / 2.0, angle);
    const double radius = std::hypot(g.width, g.height) / 2.0 + 2;
    const int uBins = static_cast<int>(2 * radius) + 2;
    constexpr int kRowsPerBin = 2;
    const int vBins = static_cast<int>(2 * radius / kRowsPerBin) + 2;
    std::vector<double> sum(static_cast<std::size_t>(uBins) * vBins, 0.0);
    std::vector<double> weight(sum.size(), 0.0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const double position = frame.u(x, y) + radius;
            const int vBin = static_cast<int>((frame.v(x, y) + radius) / kRowsPerBin);
            const int low = static_cast<int>(position);
            const double share = position - low;
            const std::size_t at = static_cast<std::size_t>(vBin) * uBins + low;
            const float value = g.at(x, y);
            sum[at] += value * (1 - share);
            weight[at] += 1 - share;
            sum[at + 1] += value * share;
            weight[at + 1] += share;
        }

    Band best;
    std::vector<double> stripSum(static_cast<std::size_t>(uBins)), stripWeight(static_cast<std::size_t>(uBins));
    const int window = std::max(9, g.width / 6) | 1;
    for (int height : {4, 8, 16, 32}) {
        for (int first = 0; first + height <= vBins; first += std::max(1, height / 2)) {
            std::fill(stripSum.begin(), stripSum.end(), 0.0);
            std::fill(stripWeight.begin(), stripWeight.end(), 0.0);
            double total = 0;
            for (int b = first; b < first + height; ++b)
                for (int u = 0; u < uBins; ++u) {
                    const std::size_t at = static_cast<std::size_t>(b) * uBins + u;
                    stripSum[static_cast<std::size_t>(u)] += sum[at];
                    stripWeight[static_cast<std::size_t>(u)] += weight[at];
                    total += weight[at];
                }
            if (total < 0.5 * g.width * height * kRowsPerBin)
                continue; // mostly outside the picture
            const Detrended d = Detrend(stripSum, stripWeight, window);
            const Periodicity p = FindPeriod(d, d.validCount / kMinScaleDivisions);
            if (p.score < kMinPeriodicity)
                continue;
            // Prefer the finest period among the strong strips: above the
            // short divisions only every fifth or tenth one reaches.
            const bool stronger = p.score > best.score / 0.85;
            const bool finer = p.score >= 0.85 * best.score && p.period < 0.8 * best.period;
            if (best.score == 0 || stronger || finer) {
                best.angle = angle;
                best.vLow = first * kRowsPerBin - radius;
                best.vHigh = (first + height) * kRowsPerBin - radius;
                best.period = p.period;
                best.score = p.score;
                best.contrast = DipDepth(d, p.period);
            }
        }
    }
    return best;
}

// The profile along a band of the full picture: pixels within `halfHeight`
// of the band's centre line.
Profile BandProfile(const GreyImage& g, const Frame& frame, double halfHeight)
{
    const double radius = std::hypot(g.width, g.height) + 2;
    Profile p;
    p.offset = -radius;
    p.sum.assign(static_cast<std::size_t>(2 * radius) + 2, 0.0);
    p.weight.assign(p.sum.size(), 0.0);
    for (int x = 0; x < g.width; ++x) {
        // Rows where the pixel's v lies within the band.
        const double dx = x - frame.originX;
        const double yLow = frame.originY + (dx * frame.s - halfHeight) / frame.c;
        const double yHigh = frame.originY + (dx * frame.s + halfHeight) / frame.c;
        const int from = std::max(0, static_cast<int>(std::ceil(yLow)));
        const int to = std::min(g.height - 1, static_cast<int>(std::floor(yHigh)));
        for (int y = from; y <= to; ++y)
            p.add(frame.u(x, y), g.at(x, y));
    }
    return p;
}

struct Tick {
    double u = 0;
    double depth = 0;
};

// Dark dips of the profile, one per division, placed at the centroid of
// their darkness.
std::vector<Tick> FindTicks(const Profile& p, double period)
{
    const Detrended d = Detrend(p.sum, p.weight, static_cast<int>(2 * period) | 1);
    const int n = static_cast<int>(d.values.size());
    const int reach = std::max(1, static_cast<int>(period / 2));
    const int core = std::max(1, static_cast<int>(std::lround(0.35 * period)));
    std::vector<Tick> ticks;
    for (int i = 0; i < n; ++i) {
        if (!d.valid[static_cast<std::size_t>(i)])
            continue;
        const double darkness = -d.values[static_cast<std::size_t>(i)];
        double background = darkness;
        bool peak = darkness > 0;
        bool inside = true;
        for (int j = i - reach; j <= i + reach && peak; ++j) {
            if (j < 0 || j >= n || !d.valid[static_cast<std::size_t>(j)]) {
                inside = false; // cut off by the picture's edge: not placed surely
                break;
            }
            const double other = -d.values[static_cast<std::size_t>(j)];
            if (other > darkness || (other == darkness && j < i))
                peak = false;
            background = std::min(background, other);
        }
        if (!peak || !inside)
            continue;
        double weightSum = 0, moment = 0;
        for (int j = i - core; j <= i + core; ++j) {
            const double w = std::max(0.0, -d.values[static_cast<std::size_t>(j)] - background);
            weightSum += w;
            moment += w * j;
        }
        if (weightSum > 0)
            ticks.push_back({p.offset + moment / weightSum, darkness - background});
    }
    return ticks;
}

struct Fit {
    double intercept = 0, slope = 0, slopeError = 0, maxResidual = 0;
};

Fit FitLine(const std::vector<Tick>& ticks, std::size_t first, std::size_t count)
{
    double sk = 0, su = 0, skk = 0, sku = 0;
    for (std::size_t k = 0; k < count; ++k) {
        sk += k;
        su += ticks[first + k].u;
        skk += double(k) * k;
        sku += k * ticks[first + k].u;
    }
    const double n = static_cast<double>(count);
    Fit fit;
    fit.slope = (n * sku - sk * su) / (n * skk - sk * sk);
    fit.intercept = (su - fit.slope * sk) / n;
    double squares = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double residual = ticks[first + k].u - (fit.intercept + fit.slope * k);
        squares += residual * residual;
        fit.maxResidual = std::max(fit.maxResidual, std::abs(residual));
    }
    fit.slopeError = count > 2 ? std::sqrt(squares / (n - 2) / (skk - sk * sk / n)) : 0;
    return fit;
}

} // namespace

const char* MicrometerRefusalText(MicrometerRefusal refusal)
{
    switch (refusal) {
    case MicrometerRefusal::None:
        break;
    case MicrometerRefusal::NoRegularScale:
        return QT_TRANSLATE_NOOP("pixmira::MicrometerFinder", "No scale with regular divisions was found.");
    case MicrometerRefusal::TooFewDivisions:
        return QT_TRANSLATE_NOOP("pixmira::MicrometerFinder",
                                 "Fewer than 10 divisions of the scale are visible in one piece.");
    case MicrometerRefusal::LowContrast:
        return QT_TRANSLATE_NOOP("pixmira::MicrometerFinder",
                                 "The divisions of the scale are too faint to be measured surely.");
    case MicrometerRefusal::Irregular:
        return QT_TRANSLATE_NOOP("pixmira::MicrometerFinder",
                                 "The divisions of the scale are too irregular to be measured surely.");
    }
    return "";
}

MicrometerScale FindMicrometerScale(ConstPixelView picture)
{
    MicrometerScale result;
    if (picture.empty() || picture.width < 64 || picture.height < 32)
        return result;

    const GreyImage grey = ToGrey(picture);
    const int factor = std::max(1, (picture.width + kCoarseWidth - 1) / kCoarseWidth);
    const GreyImage coarse = Reduce(grey, factor);

    const Band band =
        FindBand(coarse, EstimateAngle(coarse, 0.0, kAngleSearchDegrees, kAngleBinDegrees, [](int, int&, int&) {}));
    if (band.score < kMinPeriodicity)
        return result;
    result.Contrast = band.contrast;
    if (band.contrast < kMinContrast) {
        result.Refusal = MicrometerRefusal::LowContrast;
        return result;
    }

    // The band in full-picture coordinates, centred on its middle line.
    const double centreX = (coarse.width - 1) / 2.0 * factor + (factor - 1) / 2.0;
    const double centreY = (coarse.height - 1) / 2.0 * factor + (factor - 1) / 2.0;
    const Frame coarseFrame(centreX, centreY, band.angle);
    const ScalePoint middle = coarseFrame.point(0, (band.vLow + band.vHigh) / 2 * factor);
    const double period = band.period * factor;
    // Wider than the strip: the finer angle turns the band's far ends.
    const double halfHeight = 0.75 * (band.vHigh - band.vLow) * factor + 2.0 * factor;

    // Refine the angle on the band alone at full resolution, where the
    // divisions outnumber everything else.
    const double bandMiddle = (band.vLow + band.vHigh) / 2 * factor;
    const double angle = EstimateAngle(grey, band.angle, 1.0, 0.05, [&](int y, int& from, int& to) {
        // v = -(x - originX) s + (y - originY) c lies within halfHeight of the middle.
        const double across = (y - coarseFrame.originY) * coarseFrame.c - bandMiddle;
        if (std::abs(coarseFrame.s) < 1e-9) {
            if (std::abs(across) > halfHeight)
                to = from - 1;
            return;
        }
        const double a = coarseFrame.originX + (across - halfHeight) / coarseFrame.s;
        const double b = coarseFrame.originX + (across + halfHeight) / coarseFrame.s;
        // Clamped before the conversion: nearly level, the band's edges lie
        // far outside the picture.
        const double low = std::clamp(std::ceil(std::min(a, b)), from - 1.0, to + 1.0);
        const double high = std::clamp(std::floor(std::max(a, b)), from - 1.0, to + 1.0);
        from = std::max(from, static_cast<int>(low));
        to = std::min(to, static_cast<int>(high));
    });
    if (std::abs(angle) > kMaxScaleAngleDegrees + 0.5) {
        result.Refusal = MicrometerRefusal::NoRegularScale;
        return result;
    }

    const Frame frame(middle.x, middle.y, angle);
    const std::vector<Tick> allTicks = FindTicks(BandProfile(grey, frame, halfHeight), period);

    // Dips much shallower than the divisions are cells and dirt beside the
    // scale; dropping them keeps them from extending a run past its ends.
    std::vector<double> depths;
    for (const Tick& t : allTicks)
        depths.push_back(t.depth);
    std::vector<Tick> ticks;
    if (!depths.empty()) {
        std::nth_element(depths.begin(), depths.begin() + depths.size() * 3 / 4, depths.end());
        const double reference = depths[depths.size() * 3 / 4];
        for (const Tick& t : allTicks)
            if (t.depth >= 0.4 * reference)
                ticks.push_back(t);
    }

    // The longest run of ticks that follow each other at one division.
    std::size_t bestFirst = 0, bestCount = 0;
    for (std::size_t first = 0; first < ticks.size();) {
        std::size_t count = 1;
        while (first + count < ticks.size() &&
               std::abs(ticks[first + count].u - ticks[first + count - 1].u - period) <= kRunTolerance * period)
            ++count;
        if (count > bestCount) {
            bestFirst = first;
            bestCount = count;
        }
        first += count;
    }
    if (bestCount < static_cast<std::size_t>(kMinScaleDivisions) + 1) {
        result.Refusal = MicrometerRefusal::TooFewDivisions;
        return result;
    }

    // A tick off the line (a speck between two divisions, the edge of a
    // cover) splits the run; the longer part is measured.
    Fit fit = FitLine(ticks, bestFirst, bestCount);
    bool split = false;
    while (fit.maxResidual > kMaxResidual * fit.slope &&
           bestCount >= static_cast<std::size_t>(kMinScaleDivisions) + 1) {
        std::size_t worst = 0;
        for (std::size_t k = 0; k < bestCount; ++k)
            if (std::abs(ticks[bestFirst + k].u - (fit.intercept + fit.slope * k)) >=
                std::abs(ticks[bestFirst + worst].u - (fit.intercept + fit.slope * worst)))
                worst = k;
        split = true;
        if (worst >= bestCount - 1 - worst) {
            bestCount = worst;
        } else {
            bestFirst += worst + 1;
            bestCount -= worst + 1;
        }
        if (bestCount < 3)
            break;
        fit = FitLine(ticks, bestFirst, bestCount);
    }
    if (bestCount < static_cast<std::size_t>(kMinScaleDivisions) + 1) {
        result.Refusal = split ? MicrometerRefusal::Irregular : MicrometerRefusal::TooFewDivisions;
        return result;
    }
    double spreadSquares = 0;
    for (std::size_t k = 1; k < bestCount; ++k) {
        const double spacing = ticks[bestFirst + k].u - ticks[bestFirst + k - 1].u;
        spreadSquares += (spacing - fit.slope) * (spacing - fit.slope);
    }
    result.PixelsPerDivision = fit.slope;
    result.AngleDegrees = angle;
    result.Divisions = static_cast<int>(bestCount) - 1;
    result.Start = frame.point(fit.intercept, 0);
    result.End = frame.point(fit.intercept + fit.slope * result.Divisions, 0);
    result.SpacingSpread = std::sqrt(spreadSquares / result.Divisions) / fit.slope;
    result.FitUncertainty = fit.slopeError / fit.slope;
    result.Refusal = fit.maxResidual > kMaxResidual * fit.slope || result.SpacingSpread > kMaxSpread
                         ? MicrometerRefusal::Irregular
                         : MicrometerRefusal::None;
    return result;
}

} // namespace pixmira
