#pragma once
// The eight simulated camera models: what each one accepts in its registers
// (resolution codes with their picture sizes, zoom range, white balance
// codes, apertures, shutter times) and what it reports about itself.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pixmira::wren::sim {

enum class PictureFormat { Jpeg, Tiff };

// One resolution code: the picture it produces.
struct ResolutionMode {
    int code;
    int width;
    int height;
    PictureFormat format;
    int jpegQuality; // 0 for TIFF
    const char* label;
};

struct ModelInfo {
    std::string name;  // the SCSI product identification, "VX-A" ... "VX-H"
    int productNumber; // 1 for VX-A ... 8 for VX-H
    std::vector<ResolutionMode> resolutions;
    int defaultResolution;
    int zoomMin;
    int zoomMax;
    std::vector<int> whiteBalanceCodes;
    std::vector<int> apertureCodes; // f-number times ten, widest first
    int fastestShutterRow;          // index into shutterTimes()

    const ResolutionMode* resolution(int code) const;
    const ResolutionMode& largest() const;
    bool acceptsWhiteBalance(int code) const;
    bool acceptsAperture(int code) const;
    bool acceptsShutter(int microseconds) const;
};

// The model of this name, or nullptr.
const ModelInfo* findModel(std::string_view name);
// "VX-A" ... "VX-H".
std::vector<std::string> modelNames();

// Exposure times in microseconds, slowest (16 s) first; 49 rows.
std::span<const int> shutterTimes();

} // namespace pixmira::wren::sim
