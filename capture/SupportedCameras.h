#pragma once
// The list of camera models the program supports, registered for the camera
// library at every start (the library accepts a camera whose SCSI product
// identification contains one of these names).

#include <string_view>

namespace pixmira {

// The supported models, separated by commas without spaces.
inline constexpr std::string_view kSupportedCameraModels = "VX-A,VX-B,VX-C,VX-D,VX-E,VX-F,VX-G,VX-H";

// Writes the list as value "Type_S" of [Software\Kestrel\Wren\SupportedCamera]
// in the user's camera settings file ($XDG_CONFIG_HOME/kestrel/wren.ini),
// creating the file and its folder when needed and keeping whatever else the
// file holds. The file is replaced atomically, and only when its content
// changes: a file that already holds the list is left as it is. A file that
// cannot be written is left alone without a message; the result says whether
// the file holds the list.
bool RegisterSupportedCameras();

} // namespace pixmira
