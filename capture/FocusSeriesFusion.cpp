#include "capture/FocusSeriesFusion.h"

#include "imaging/codec/PictureFile.h"
#include "imaging/codec/TIFFStackWriter.h"

namespace pixmira {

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
    SeriesFusion fusion{fuseFocusSeries(source, options), heightMapFile};
    if (pixelSize.recorded())
        fusion.result.pixelSize = pixelSize;
    TiffStackOptions mapOptions;
    mapOptions.pixelSize = fusion.result.pixelSize;
    SaveGrey16TIFF(heightMapFile, fusion.result.height.data(), fusion.result.picture.width(),
                   fusion.result.picture.height(), mapOptions);
    return fusion;
}

} // namespace pixmira
