/*
 * Both entry points wrap their input, files or stack pages, in a FocusSliceSource whose callbacks
 * fetch one slice by index, then pass it to a shared helper that fuses the slices, settles the
 * pixel size and saves the height map. The callbacks refer to locals and parameters of the
 * function that built them, so a source must not be used after that function returns.
 */
#include "capture/FocusSeriesFusion.h"

#include "imaging/codec/PictureFile.h"
#include "imaging/codec/TIFFStackWriter.h"
#include "imaging/focus/TiffStackPages.h"

namespace pixmira {

namespace {

SeriesFusion fuseAndMap(const FocusSliceSource& source, PixelSize pixelSize, const std::filesystem::path& heightMapFile,
                        const FusionOptions& options)
{
    // Fusing comes before saving, so a series that cannot be fused writes no height map.
    SeriesFusion fusion{fuseFocusSeries(source, options), heightMapFile};
    // Without a recorded size from the caller, the one in the fusion result stays and goes into
    // the map.
    if (pixelSize.recorded())
        fusion.result.pixelSize = pixelSize;
    TiffStackOptions mapOptions;
    mapOptions.pixelSize = fusion.result.pixelSize;
    SaveGrey16TIFF(heightMapFile, fusion.result.height.data(), fusion.result.picture.width(),
                   fusion.result.picture.height(), mapOptions);
    return fusion;
}

} // namespace

SeriesFusion FuseSeriesFiles(const std::vector<std::filesystem::path>& files, PixelSize pixelSize,
                             const std::filesystem::path& heightMapFile, const FusionOptions& options)
{
    FocusSliceSource source;
    source.count = static_cast<int>(files.size());
    source.read = [&](int index) {
        FocusSlice slice;
        slice.picture = LoadPictureFile(files.at(static_cast<std::size_t>(index)));
        slice.pixelSize = pixelSize;
        return slice;
    };
    source.name = [&](int index) { return files.at(static_cast<std::size_t>(index)).filename().string(); };
    return fuseAndMap(source, pixelSize, heightMapFile, options);
}

SeriesFusion FuseSeriesStack(const std::filesystem::path& stack, PixelSize pixelSize,
                             const std::filesystem::path& heightMapFile, const FusionOptions& options)
{
    // Declared outside the try block because the callbacks below read from it. Only errors on
    // opening are turned into FusionError here, not those from reading a page later.
    std::unique_ptr<TiffStackPages> pages;
    try {
        pages = std::make_unique<TiffStackPages>(stack);
    } catch (const std::exception& error) {
        throw FusionError(error.what());
    }
    FocusSliceSource source;
    source.count = pages->pages();
    source.read = [&](int index) {
        FocusSlice slice;
        slice.picture = pages->page(index);
        slice.pixelSize = pixelSize;
        return slice;
    };
    // Names count pages from 1, so index 0 is "page 1".
    source.name = [&](int index) { return stack.filename().string() + ", page " + std::to_string(index + 1); };
    return fuseAndMap(source, pixelSize, heightMapFile, options);
}

} // namespace pixmira
