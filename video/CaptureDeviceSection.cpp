#include "video/CaptureDeviceSection.h"

#include "config/XMLConfigFile.h"
#include "video/CommaText.h"

#include <algorithm>
#include <cmath>

namespace pixmira {

namespace {

constexpr const char* kRoot = "XML";

} // namespace

void ReadCaptureDeviceSection(const std::filesystem::path& file, TLiveImageProperties& liveImage, TGraphConfig& config)
{
    TXMLConfigFile xml(file, kRoot);
    xml.AutoSave = false; // the elements are created in memory only
    xml.OpenKey("CaptureDevice", true);
    xml.OpenKey("Config", true);
    xml.OpenKey("LiveImage", true);
    liveImage.Width = xml.ReadInteger("Width", 320);
    liveImage.Height = xml.ReadInteger("Height", 240);
    liveImage.TVFormat = xml.ReadInteger("TVFormat", 16);
    liveImage.Input = xml.ReadInteger("Input", xml.ReadInteger("CompositeInput", 2));
    liveImage.Brightness = xml.ReadInteger("Brightness", -1);
    liveImage.Saturation = xml.ReadInteger("Saturation", -1);
    liveImage.Contrast = xml.ReadInteger("Contrast", -1);
    liveImage.Hue = xml.ReadInteger("Hue", -1);
    // The border zoom enlarges the video by up to 100 slider steps; a stored
    // value outside them (a damaged or hand-edited file) would overflow the
    // layout's arithmetic on the first show. Negative means "not set".
    const int borderZoom = xml.ReadInteger("BorderZoom", -1);
    liveImage.BorderZoom = borderZoom < 0 ? -1 : std::min(borderZoom, kMaxBorderZoom);
    liveImage.ScaleBar = xml.ReadBool("ScaleBar", false);
    liveImage.Grid = xml.ReadBool("Grid", false);
    liveImage.Crosshair = xml.ReadBool("Crosshair", false);
    liveImage.MeasuringLine = xml.ReadBool("MeasuringLine", false);
    const double spacing = xml.ReadFloat("GridSpacing", 0);
    liveImage.GridSpacingUm = std::isfinite(spacing) && spacing > 0 && spacing <= kMaxGridSpacingUm ? spacing : 0;
    xml.CloseKey();

    // The pairs go through the comma text as the stored configuration always
    // has: a value with blanks or quotes comes back as it was written.
    std::vector<std::string> pairs;
    const int count = xml.AttributeCount();
    for (int i = 0; i < count; ++i)
        pairs.push_back(xml.ReadAttributeName(i) + "=" + xml.ReadAttributeValue(i));
    config.FromText(ToCommaText(pairs));
}

void WriteCaptureDeviceSection(const std::filesystem::path& file, const TLiveImageProperties& liveImage,
                               const TGraphConfig& config)
{
    TXMLConfigFile xml(file, kRoot);
    // One replacement of the file for the whole section rather than a save
    // per attribute: the same file, and never half a section on disk.
    xml.BeginUpdate();
    xml.OpenKey("CaptureDevice", true);
    // The switches are written only when off: a switch turned on since the
    // last save must not keep its old "0", so the element starts afresh.
    xml.DeleteKey("Config");
    xml.OpenKey("Config", true);
    xml.OpenKey("LiveImage", true);
    xml.WriteValue("Width", liveImage.Width);
    xml.WriteValue("Height", liveImage.Height);
    xml.WriteValue("TVFormat", liveImage.TVFormat);
    xml.WriteValue("CompositeInput", liveImage.Input);
    xml.WriteValue("Brightness", liveImage.Brightness);
    xml.WriteValue("Contrast", liveImage.Contrast);
    xml.WriteValue("Saturation", liveImage.Saturation);
    xml.WriteValue("Hue", liveImage.Hue);
    xml.WriteValue("BorderZoom", liveImage.BorderZoom);
    xml.WriteValue("ScaleBar", liveImage.ScaleBar);
    xml.WriteValue("Grid", liveImage.Grid);
    xml.WriteValue("Crosshair", liveImage.Crosshair);
    xml.WriteValue("MeasuringLine", liveImage.MeasuringLine);
    xml.WriteValue("GridSpacing", liveImage.GridSpacingUm);
    xml.CloseKey();
    for (const std::string& item : config.ToStrings()) {
        const size_t equals = item.find('=');
        xml.WriteString(item.substr(0, equals), item.substr(equals + 1));
    }
    xml.CloseKey();
    xml.CloseKey();
    xml.EndUpdate();
}

} // namespace pixmira
