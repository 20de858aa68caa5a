#pragma once
// The configuration dialogs of a capture device, built from what the device
// reports (the place of the capture drivers' own property pages):
//
//   Video Capture Filter (3): "Video Decoder" (TV standard) and "Device
//                             Controls" (every control of the device)
//   Video Crossbar (4):       "Crossbar" (the input)
//   Video Capture Pin (9):    "Stream Format" (pixel format, size, frame rate)
//   Video/Audio Compressor (12, 13): "Properties" of the encoder
//
// Controls change the device at once (and go back on Cancel); the other
// pages apply with OK or Apply.

#include "video/gst/CaptureGraph.h"
#include "video/gst/GstPtr.h"

#include <QDialog>
#include <QWidget>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QTabWidget;

namespace pixmira {

class TDevicePage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void Apply() {}
    virtual void Revert() {}
};

// "Video Decoder": the analogue TV standard.
class TStandardPage : public TDevicePage {
    Q_OBJECT
public:
    TStandardPage(TCaptureGraph& graph, QWidget* parent = nullptr);
    void Apply() override;
    QComboBox* cbStandard;

private:
    TCaptureGraph& graph_;
};

// "Device Controls": one row per control of the device.
class TControlsPage : public TDevicePage {
    Q_OBJECT
public:
    TControlsPage(TCaptureGraph& graph, QWidget* parent = nullptr);
    void Revert() override;
    // Every control back to its default.
    void RestoreDefaults();

signals:
    void DefaultsRestored();

private:
    TCaptureGraph& graph_;
    std::vector<TTuningControl> initial_;
};

// "Crossbar": which input feeds the decoder.
class TCrossbarPage : public TDevicePage {
    Q_OBJECT
public:
    TCrossbarPage(TCaptureGraph& graph, QWidget* parent = nullptr);
    void Apply() override;
    QComboBox* cbInput;

private:
    TCaptureGraph& graph_;
};

// "Stream Format": the capture mode and its frame rate.
class TFormatPage : public TDevicePage {
    Q_OBJECT
public:
    TFormatPage(TCaptureGraph& graph, QWidget* parent = nullptr);
    void Apply() override;
    QComboBox* cbPixelFormat;
    QComboBox* cbSize;
    QDoubleSpinBox* eFrameRate;

private:
    void fillSizes();
    void fillRate();
    TCaptureGraph& graph_;
};

// "Properties": the settings of an encoder.
class TCompressorPage : public TDevicePage {
    Q_OBJECT
public:
    TCompressorPage(TCaptureGraph& graph, bool video, QWidget* parent = nullptr);
    ~TCompressorPage() override;
    void Apply() override;

private:
    TCaptureGraph& graph_;
    TGstPtr<GstElement> encoder_; // an instance of the encoder to edit
};

class TfrmDeviceProperties : public QDialog {
    Q_OBJECT
public:
    TfrmDeviceProperties(TCaptureGraph& graph, TGraphDialog kind, QWidget* parent = nullptr);
    ~TfrmDeviceProperties() override;

    QTabWidget* Pages() const { return pages_; }
    void Apply();

    // OK applies every page; Cancel takes the live changes back.
    void reject() override;
    void accept() override;

private:
    QTabWidget* pages_;
    std::vector<TDevicePage*> list_;
};

} // namespace pixmira
