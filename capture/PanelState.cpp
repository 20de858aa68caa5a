/*
 * Collects the addresses of the panel's controls in one list, so that buttons, lists, sliders and
 * labels can be handled alike through PanelControl.
 */
#include "capture/PanelState.h"

namespace pixmira {

// The pointers lead to members of this object and are valid only while it lives. ZoomMarker is not
// in the list, so a loop over the result leaves it alone.
std::vector<PanelControl*> TPanelState::Controls()
{
    return {&btnConnect,
            &btnLCD,
            &btnRefreshLCD,
            &btnErase,
            &btnSetup,
            &btnStandard,
            &btnMicroscope,
            &btnMakro,
            &btnUser,
            &bbCapture,
            &bbRefreshLCD,
            &bbFullscreen,
            &btnCapture,
            &btnFullscreen,
            &cbResolution,
            &cbSensitivity,
            &cbWB,
            &tbZoom,
            &tbFocus,
            &lblFocusMax,
            &cbFlash,
            &cbCameraMode,
            &cbExposureMetering,
            &cbExposureAdjustment,
            &lblExposureCorrection,
            &pShutter,
            &lblShutterSpeed,
            &tbShutter,
            &lblShutterText,
            &lblAperture,
            &cbAperture,
            &ToolBands,
            &CameraToolBar,
            &ProfileToolBar,
            &pcControl};
}

} // namespace pixmira
