#pragma once
// TLiveVideoSettingsPage: the settings dialog's "Živý obraz" tab. It chooses
// the live-video device, its TV standard and input, opens the advanced
// settings, and sets the device up afresh ("Obnovit"). Everything applies at
// once; the dialog's Cancel returns to the device named by CapSource
// (Cancel()), its OK stores the state (Accept()).
//
// "The USB 2.0 device" below is the device whose name, upper-cased, is
// exactly "USB 2.0 CAPTURE": its standard and input are its property page's
// buttons. A second device of that name (listed with " (2)") is an ordinary
// device here.

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace pixmira {

class TLiveVideo;
class TVideoCapture;
class TfrmGraphConfig;

class TLiveVideoSettingsPage : public QWidget {
    Q_OBJECT

public:
    // `capture` is the control that shows the live video's graph: the
    // advanced settings open its device's dialogs.
    TLiveVideoSettingsPage(TLiveVideo& liveVideo, TVideoCapture& capture, QWidget* parent = nullptr);
    ~TLiveVideoSettingsPage() override;

    // The page's title ("Živý obraz" as designed).
    static QString Title();

    // The advanced settings dialog to open (the program's one); without it
    // the page makes one of its own.
    void SetGraphConfigDialog(TfrmGraphConfig* dialog) { graphConfig_ = dialog; }
    TfrmGraphConfig* GraphConfigDialog();

    // Fills the device list again (creation; after the set-up afresh).
    void FillDevices();
    // Shows the device's state (on show, after a device change, after "Obnovit").
    void Refresh();
    // The dialog's OK: the live-image state is stored; the panel should lay
    // its video out again (LayoutRequested).
    void Accept();
    // The dialog's Cancel.
    void Cancel();

    void cbDevicesClick();
    void cbTVFormatsClick();
    void rgInputClick();
    void RestoreClick();
    void AdvancedClick();

    QLabel* Label9;
    QComboBox* cbDevices;
    QLabel* Label10;
    QComboBox* cbTVFormats;
    QGroupBox* rgInput;
    QRadioButton* rbComposite;
    QRadioButton* rbSVideo;
    QPushButton* btnAdvanced;
    QLabel* TntLabel1;
    QPushButton* btnRestore;

signals:
    void LayoutRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool usbDevice() const;
    void retranslateUi();

    TLiveVideo& live_;
    TVideoCapture& capture_;
    QButtonGroup* inputs_;
    TfrmGraphConfig* graphConfig_ = nullptr;
    TfrmGraphConfig* ownGraphConfig_ = nullptr;
    bool refreshing_ = false;
    bool devicesListed_ = false;
};

} // namespace pixmira
