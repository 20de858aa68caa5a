#pragma once
// The CaptureDevice section of config.xml: the live-image values of the
// options and the capture configuration, directly below the root:
//
//   <CaptureDevice>
//     <Config WantBitmaps='0' ... VCapSource='Wren Analog Video' ...>
//       <LiveImage Width='320' Height='240' TVFormat='16' CompositeInput='2'
//                  Brightness='128' Contrast='128' Saturation='128' Hue='0' BorderZoom='10'
//                  ScaleBar='True' Grid='True' Crosshair='False' MeasuringLine='False'
//                  GridSpacing='0'/>
//     </Config>
//   </CaptureDevice>
//
// Every pair of the configuration's text form is one attribute of Config,
// named by the pair's name.
//
// The input is written as "CompositeInput" but read as "Input". So that the
// input chosen by the user survives a restart, reading falls back to
// "CompositeInput" when "Input" is missing (files written by this program),
// and only then to composite (2).

#include "config/Options.h"
#include "video/GraphConfig.h"

#include <filesystem>

namespace pixmira {

// Reads the section. Missing values give the read defaults (320, 240, 16, 2,
// -1 for the picture values and the border zoom, every overlay off and the
// grid spacing automatic, so files written before the overlays were
// remembered load as they did); a grid spacing that is not a positive
// number up to kMaxGridSpacingUm reads as automatic (0); a border zoom above
// kMaxBorderZoom reads as kMaxBorderZoom, a negative one as -1; a missing or malformed
// file gives the defaults and a configuration decoded from no pairs. Writes
// nothing.
void ReadCaptureDeviceSection(const std::filesystem::path& file, TLiveImageProperties& liveImage, TGraphConfig& config);

// Writes the section into the file (created when missing), keeping its other
// branches; the Config element is written afresh, so no attribute of an
// earlier configuration stays behind. The file changes in one step. Throws FileError when it cannot be
// written.
void WriteCaptureDeviceSection(const std::filesystem::path& file, const TLiveImageProperties& liveImage,
                               const TGraphConfig& config);

} // namespace pixmira
