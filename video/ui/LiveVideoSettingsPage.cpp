/*
 * Shows the capture device, TV standard and input, and passes each choice to the capture graph at
 * once. Refresh() is the way back: it reads the graph into the controls, and a device change, a
 * restore and a cancel all end with it. One USB device, recognised by the name selected in the
 * list, is driven by pressing buttons on its pages; other devices go through the TV standard and
 * the crossbar. Accept() stores the state reached, and Cancel() returns to the stored device.
 */
#include "video/ui/LiveVideoSettingsPage.h"

#include "common/ChildSignals.h"
#include "common/TextCase.h"
#include "video/CaptureCards.h"
#include "video/LiveVideo.h"
#include "video/gst/CaptureGraph.h"
#include "video/gst/CaptureHelpers.h"
#include "video/ui/frmGraphConfig.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pixmira {

TLiveVideoSettingsPage::TLiveVideoSettingsPage(TLiveVideo& liveVideo, TVideoCapture& capture, QWidget* parent)
    : QWidget(parent), live_(liveVideo), capture_(capture)
{
    setObjectName(QStringLiteral("tsLiveImage"));
    Label9 = new QLabel(this);
    cbDevices = new QComboBox(this);
    cbDevices->setObjectName(QStringLiteral("cbDevices"));
    cbDevices->setMinimumWidth(240);
    Label10 = new QLabel(this);
    cbTVFormats = new QComboBox(this);
    cbTVFormats->setObjectName(QStringLiteral("cbTVFormats"));
    rgInput = new QGroupBox(this);
    rgInput->setObjectName(QStringLiteral("rgInput"));
    rbComposite = new QRadioButton(rgInput);
    rbSVideo = new QRadioButton(rgInput);
    inputs_ = new QButtonGroup(this);
    inputs_->addButton(rbComposite, 0);
    inputs_->addButton(rbSVideo, 1);
    auto* inputLayout = new QVBoxLayout(rgInput);
    inputLayout->addWidget(rbComposite);
    inputLayout->addWidget(rbSVideo);
    btnAdvanced = new QPushButton(this);
    btnAdvanced->setObjectName(QStringLiteral("Button1"));
    TntLabel1 = new QLabel(this);
    btnRestore = new QPushButton(this);
    btnRestore->setObjectName(QStringLiteral("TntButton1"));

    auto* grid = new QGridLayout;
    grid->addWidget(Label9, 0, 0);
    grid->addWidget(cbDevices, 0, 1);
    grid->addWidget(Label10, 1, 0);
    grid->addWidget(cbTVFormats, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(rgInput);
    middle->addStretch();
    middle->addWidget(btnAdvanced, 0, Qt::AlignBottom);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(TntLabel1);
    bottom->addStretch();
    bottom->addWidget(btnRestore);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(middle);
    layout->addStretch();
    layout->addLayout(bottom);

    // activated and idClicked come only from the user's action, not from setCurrentIndex or
    // setChecked, so Refresh() can fill the controls without sending values back to the device.
    connect(cbDevices, &QComboBox::activated, this, &TLiveVideoSettingsPage::cbDevicesClick);
    connect(cbTVFormats, &QComboBox::activated, this, &TLiveVideoSettingsPage::cbTVFormatsClick);
    connect(inputs_, &QButtonGroup::idClicked, this, &TLiveVideoSettingsPage::rgInputClick);
    connect(btnRestore, &QPushButton::clicked, this, &TLiveVideoSettingsPage::RestoreClick);
    connect(btnAdvanced, &QPushButton::clicked, this, &TLiveVideoSettingsPage::AdvancedClick);
    retranslateUi();
    // The devices are listed when the page is first refreshed: asking the
    // system for them takes a while, and most sessions never open the page.
}

TLiveVideoSettingsPage::~TLiveVideoSettingsPage()
{
    // The children outlive this part of the object until the QWidget destructor deletes them; none
    // of their signals may reach the page by then.
    disconnectChildSignals(this);
}

QString TLiveVideoSettingsPage::Title()
{
    return tr("Live image");
}

void TLiveVideoSettingsPage::retranslateUi()
{
    Label9->setText(tr("Device"));
    Label10->setText(tr("TV format"));
    rgInput->setTitle(tr("Input"));
    rbComposite->setText(tr("Composite"));
    rbSVideo->setText(tr("S-Video"));
    btnAdvanced->setText(tr("Advanced..."));
    TntLabel1->setText(tr("Default device settings:"));
    btnRestore->setText(tr("Restore"));
}

void TLiveVideoSettingsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void TLiveVideoSettingsPage::showEvent(QShowEvent* event)
{
    Refresh();
    QWidget::showEvent(event);
}

TfrmGraphConfig* TLiveVideoSettingsPage::GraphConfigDialog()
{
    // A dialog already set in graphConfig_ is used as it is. Otherwise one is created at the first
    // call and kept, so Closed is connected only once; the window is its parent and deletes it.
    if (graphConfig_ != nullptr)
        return graphConfig_;
    if (ownGraphConfig_ == nullptr) {
        ownGraphConfig_ = new TfrmGraphConfig(window());
        connect(ownGraphConfig_, &TfrmGraphConfig::Closed, &live_, &TLiveVideo::GraphConfigClosed);
    }
    return ownGraphConfig_;
}

void TLiveVideoSettingsPage::FillDevices()
{
    // Set even if no device is found, so Refresh() does not repeat the slow search; after that
    // only RestoreClick lists again.
    devicesListed_ = true;
    const QSignalBlocker block(cbDevices);
    cbDevices->clear();
    for (const std::string& name : live_.LiveVideoDevices())
        cbDevices->addItem(QString::fromStdString(name));
}

bool TLiveVideoSettingsPage::usbDevice() const
{
    // Goes by the text selected in the list, not by the graph, so Refresh() has to select the
    // device before it asks.
    return UpperAscii(cbDevices->currentText().toStdString()) == "USB 2.0 CAPTURE";
}

void TLiveVideoSettingsPage::Refresh()
{
    if (!devicesListed_)
        FillDevices();
    // Tested after the list is filled, so devices are offered even while there is no video.
    // refreshing_ turns away a call that arrives during a refresh.
    if (live_.NoVideo() || refreshing_)
        return;
    refreshing_ = true;
    TCaptureGraph& graph = live_.Graph();
    {
        const QSignalBlocker blockDevices(cbDevices);
        // A name missing from the list gives index -1 and an empty selection, which usbDevice()
        // then answers with false.
        cbDevices->setCurrentIndex(cbDevices->findText(QString::fromStdString(live_.Graph().DeviceName())));
    }
    const bool usb = usbDevice();
    {
        const QSignalBlocker blockFormats(cbTVFormats);
        cbTVFormats->clear();
        if (usb) {
            // Left untranslated because cbTVFormatsClick passes the shown text on as the name of
            // the button to press.
            cbTVFormats->addItem(QStringLiteral("PAL"), 0);
            cbTVFormats->addItem(QStringLiteral("NTSC"), 1);
            cbTVFormats->setCurrentIndex(IsPageButtonChecked(graph, "PAL") ? 0 : 1);
        } else {
            const int32_t current = GetTVStandard(graph);
            for (const auto& [name, code] : ListTVStandards(graph)) {
                // The code travels as the item's data, and cbTVFormatsClick hands it back to
                // SetTVStandard; the text is only for show.
                cbTVFormats->addItem(QString::fromStdString(name).trimmed(), code);
                if (code == current)
                    cbTVFormats->setCurrentIndex(cbTVFormats->count() - 1);
            }
        }
    }
    const int input = GetCrossbarInput(graph);
    // An exclusive group refuses to uncheck its checked button, so it is made non-exclusive while
    // both are cleared. An input that is neither composite nor S-Video then shows no selection.
    inputs_->setExclusive(false);
    rbComposite->setChecked(false);
    rbSVideo->setChecked(false);
    inputs_->setExclusive(true);
    // With -1 the crossbar gives no input to show; the group is then usable only for the USB
    // device, whose page buttons tell which input is on.
    if (input == -1) {
        rgInput->setEnabled(usb);
        if (usb)
            (IsPageButtonChecked(graph, "Composite Video") ? rbComposite : rbSVideo)->setChecked(true);
    } else {
        rgInput->setEnabled(true);
        if (input == kConnectorComposite)
            rbComposite->setChecked(true);
        else if (input == kConnectorSVideo)
            rbSVideo->setChecked(true);
    }
    live_.ReadProcAmp(false);
    refreshing_ = false;
}

void TLiveVideoSettingsPage::cbDevicesClick()
{
    TCaptureGraph& graph = live_.Graph();
    const std::string chosen = cbDevices->currentText().toStdString();
    // Choosing the current device again leaves the graph alone, so its settings are not replaced
    // by the card's defaults.
    if (!chosen.empty() && chosen != graph.DeviceName()) {
        const auto audio = graph.ListAudioDevices();
        // The first audio device listed goes with the new video device, or an empty name if there
        // is none.
        graph.SetDevices(chosen, audio.empty() ? std::string() : audio.front(), true);
        ApplyCardDefaults(graph);
    }
    Refresh();
}

void TLiveVideoSettingsPage::cbTVFormatsClick()
{
    // With nothing selected currentData() is invalid, and toInt() would send 0 as if it were a
    // chosen standard.
    if (cbTVFormats->currentIndex() < 0)
        return;
    TCaptureGraph& graph = live_.Graph();
    if (usbDevice())
        ClickPageButton(graph, cbTVFormats->currentText().toStdString());
    else
        SetTVStandard(graph, cbTVFormats->currentData().toInt());
}

void TLiveVideoSettingsPage::rgInputClick()
{
    const bool composite = rbComposite->isChecked();
    TCaptureGraph& graph = live_.Graph();
    // The button names are fixed strings, since the captions of the radio buttons change with the
    // language.
    if (usbDevice())
        ClickPageButton(graph, composite ? "Composite Video" : "S-Video");
    else
        RouteCrossbarInput(graph, composite ? kConnectorComposite : kConnectorSVideo);
}

void TLiveVideoSettingsPage::RestoreClick()
{
    live_.InitLiveVideo();
    // Listing clears the selection, so Refresh() has to follow to select the graph's device again.
    FillDevices();
    Refresh();
}

void TLiveVideoSettingsPage::AdvancedClick()
{
    TfrmGraphConfig* dialog = GraphConfigDialog();
    dialog->SetCapture(&capture_);
    dialog->show();
    // show() does nothing for a dialog already open, so it is also raised and activated in case it
    // lies behind another window.
    dialog->raise();
    dialog->activateWindow();
}

void TLiveVideoSettingsPage::Accept()
{
    if (live_.NoVideo())
        return;
    live_.StoreLiveImageState();
    emit LayoutRequested();
}

void TLiveVideoSettingsPage::Cancel()
{
    if (live_.NoVideo())
        return;
    TCaptureGraph& graph = live_.Graph();
    const std::string& stored = live_.Options().CapSource;
    // The device is set again only if the selected one differs from the stored one.
    if (cbDevices->currentText().toStdString() != stored) {
        const auto audio = graph.ListAudioDevices();
        graph.SetDevices(stored, audio.empty() ? std::string() : audio.front(), true);
    }
    live_.ReadProcAmp(false);
    // Follows the change of device, so that the standard and input go to the restored one;
    // Refresh() comes last to show the result.
    live_.ApplyStandardAndInput();
    Refresh();
}

} // namespace pixmira
