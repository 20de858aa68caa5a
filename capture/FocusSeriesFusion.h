#pragma once
// A focus series kept as numbered files or as a TIFF stack, fused into one
// picture that is sharp everywhere, with its height map saved beside it as a
// 16-bit TIFF. The slices are read one at a time from their files or pages.

#include "imaging/focus/FocusFusion.h"

#include <filesystem>
#include <vector>

namespace pixmira {

struct SeriesFusion {
    FusionResult result;
    std::filesystem::path heightMapFile;
};

// Fuses `files` (nearest first) and writes the height map to
// `heightMapFile`. Throws FusionError for a slice that cannot be read or
// fused, FileError when the height map cannot be written. `pixelSize`, when
// recorded, is the fused picture's and the height map's calibration (the
// camera's files carry none).
SeriesFusion FuseSeriesFiles(const std::vector<std::filesystem::path>& files, PixelSize pixelSize,
                             const std::filesystem::path& heightMapFile, const FusionOptions& options = {});
// The same for the pages of a stack (StackSliceSink's file). Throws
// FusionError also for a stack that cannot be opened.
SeriesFusion FuseSeriesStack(const std::filesystem::path& stack, PixelSize pixelSize,
                             const std::filesystem::path& heightMapFile, const FusionOptions& options = {});

} // namespace pixmira
