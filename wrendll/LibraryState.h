#pragma once
// The library's one CameraControl, for the C interface beside the exports.

#include "wrendll/CameraControl.h"

namespace pixmira::wren {

// Null when the system cannot carry the camera protocol.
CameraControl* libraryControl();
// Raises WREN_ERR_NO_CAMERA when there is none.
CameraControl& libraryControlOrRaise();

} // namespace pixmira::wren
