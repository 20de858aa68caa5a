#pragma once
// TPanelState: everything the camera panel's window shows, in one object.
// The panel's logic (TCameraPanel) is the only writer; the window reads it
// and shows it whenever Changed is emitted, and writes back only what the
// user chose (a list item, a slider position) through the logic's requests.
//
// Actions and buttons: an action (acCapture) holds the enabled and checked
// state that every button showing it carries (the panel's button, the
// full-screen bar's button, the menu or shortcut). A button holds only its
// own enabling by its Tag group; it is enabled when both are. So one write
// to an action reaches every mirror of it.
//
// Threads: the logic writes while a sequence runs; Changed is emitted on the
// window thread only, while no sequence writes (Publish, called by the host).

#include "capture/PanelControls.h"

#include <QObject>
#include <array>
#include <string>
#include <vector>

namespace pixmira {

// The profile actions by Tag: 0 Standard, 1 Microscope, 2 Makro, 3 User.
inline constexpr int kProfileCount = 4;

class TPanelState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- The connection and the video as the controls depend on them.
    bool Connected = false;
    bool NoVideo = true;

    // ---- Actions (what every button showing them carries).
    ButtonControl acConnect{{"acConnect", 0}};
    ButtonControl acLCD{{"acLCD", 0}}; // checked: the camera's live output is on
    ButtonControl acRefreshLCD{{"acRefreshLCD", 0}};
    ButtonControl acDeleteCard{{"acDeleteCard", 0}};
    ButtonControl acSetup{{"acSetup", 0}};
    std::array<ButtonControl, kProfileCount> ProfileActions{
        {{{"acStandard", 0}}, {{"acMicroscope", 1}}, {{"acMakro", 2}}, {{"acUser", 3}}}};
    ButtonControl acCapture{{"acCapture", 0}}; // also carried by acCapture2 (Ctrl+Enter)
    ButtonControl acFullscreen{{"acFullscreen", 0}};

    // ---- Buttons: their own enabling by Tag group.
    PanelControl btnConnect{"btnConnect", 0};
    PanelControl btnLCD{"btnLCD", kTagCamera};
    PanelControl btnRefreshLCD{"ToolButton2", kTagCamera};
    PanelControl btnErase{"btnErase", kTagCamera};
    PanelControl btnSetup{"btnSetup", 0};
    PanelControl btnStandard{"btnStandard", 20};
    PanelControl btnMicroscope{"btnMicroscope", 1};
    PanelControl btnMakro{"btnMakro", 2};
    PanelControl btnUser{"btnUser", 3};
    PanelControl btnCapture{"btnCapture", 0};
    PanelControl btnFullscreen{"btnFullscreen", 0};
    // The full-screen bar over the live video.
    PanelControl bbCapture{"bbCapture", 0};
    PanelControl bbRefreshLCD{"bbRefreshLCD", 0};
    PanelControl bbFullscreen{"bbFullscreen", 0};

    // ---- The camera page.
    ListControl cbResolution{{"cbResolution", kTagCamera}};
    ListControl cbSensitivity{{"cbSensitivity", kTagCamera}};
    ListControl cbWB{{"cbWB", kTagCamera}};
    SliderControl tbZoom{{"tbZoom", kTagCamera}};
    SliderControl tbFocus{{"tbFocus", kTagManualFocus}};
    LabelControl lblFocusMax{{"lblFocusMax", kTagManualFocus}};
    ListControl cbFlash{{"cbFlash", kTagCamera}};
    ListControl cbCameraMode{{"cbCameraMode", kTagCamera}};
    ListControl cbExposureMetering{{"cbExposureMetering", kTagCamera}};
    ListControl cbExposureAdjustment{{"cbExposureAdjustment", kTagCamera}};
    LabelControl lblExposureCorrection{{"Label10", 0}}; // "Korekce expozice"
    // The shutter panel pShutter and its children.
    PanelControl pShutter{"pShutter", 0};
    LabelControl lblShutterSpeed{{"Label25", 0}}; // "Expoziční čas"
    SliderControl tbShutter{{"tbShutter", kTagCamera}};
    LabelControl lblShutterText{{"Label33", 0}}; // the shutter row's text ("1/60")
    LabelControl lblAperture{{"Label27", 0}};    // "Clona"
    ListControl cbAperture{{"cbAperture", kTagCamera}};
    PanelControl ZoomMarker{"Shape1", 0}; // the marker over the zoom slider
    int ZoomMarkerAt = 0;                 // the zoom code it marks (optical to digital)
    // Containers that the global enabling switches with their children.
    PanelControl ToolBands{"CoolBar2", 0};
    PanelControl CameraToolBar{"ToolBar3", 0};
    PanelControl ProfileToolBar{"ToolBar1", 0};
    PanelControl pcControl{"pcControl", 0};

    std::string Caption;

    // Every control of the window that the group enabling reaches (the
    // actions are not controls of the window).
    std::vector<PanelControl*> Controls();

    // Emits Changed. Called on the window thread while no sequence writes.
    void Publish() { emit Changed(); }

signals:
    void Changed();
};

} // namespace pixmira
