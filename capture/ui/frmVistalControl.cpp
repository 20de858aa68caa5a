/*
 * Runs the camera control window: it turns the user's clicks, lists, sliders and keys into named
 * requests, and shows the state they leave in the TCameraPanel. Camera work goes through request
 * and window work through RunWhenIdle, both into one sequencer, so the two kinds do not overlap.
 * When a sequence ends the panel publishes its state, and showControls copies it into the widgets
 * with their signals blocked. The window is also the host that the logic calls for messages and
 * progress. Starting live video, switching to full screen and closing wait in the same queue.
 */
#include "capture/ui/frmVistalControl.h"

#include "capture/AutofocusSequence.h"
#include "capture/WindowThreadHost.h"
#include "capture/ui/FocusSeriesRunner.h"
#include "capture/ui/frmProgress.h"
#include "capture/ui/frmSetup.h"
#include "common/ChildSignals.h"
#include "common/ui/AppMessages.h"
#include "common/ui/Icons.h"
#include "config/Options.h"
#include "video/LiveVideo.h"
#include "video/ui/FullscreenSwitch.h"
#include "video/ui/LiveImagePage.h"
#include "video/ui/LiveOverlays.h"
#include "video/ui/RegionPicker.h"
#include "video/ui/VideoCapture.h"
#include "video/ui/frmGraphConfig.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

namespace pixmira {

namespace {

// Lists whose texts the window translates (the logic keeps indices only).
const char* const kFlashTexts[] = {QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Auto"),
                                   QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Fill-in"),
                                   QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Off"),
                                   QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Red-eye reduction")};
// The place of a text in these lists is the ItemIndex the logic uses, so the order is fixed: index
// 2 of the focus modes has to stay Manual.
const char* const kFocusModeTexts[] = {QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Macro"),
                                       QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Auto"),
                                       QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Manual")};
const char* const kMeteringTexts[] = {QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Digital multi-zone"),
                                      QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Spot")};
// The logic's progress texts, for translation.
[[maybe_unused]] const char* const kProgressTexts[] = {
    QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Setting up profile"),
    QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Capturing image"),
    QT_TRANSLATE_NOOP("pixmira::TfrmVistalControl", "Opening")};

QLabel* caption(const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Refills the box only when the texts differ, in number or in wording, from what it holds, so a
// publish that changes just the choice leaves the items alone. The lambda runs only when the
// counts agree, which keeps its index valid in both lists. An ItemIndex of -1 shows the box with
// nothing chosen.
template <class Control> void setList(QComboBox* box, const Control& model, const QStringList& texts)
{
    if (box->count() != texts.size() || [&] {
            for (int i = 0; i < texts.size(); ++i)
                if (box->itemText(i) != texts[i])
                    return true;
            return false;
        }()) {
        box->clear();
        box->addItems(texts);
    }
    box->setCurrentIndex(model.ItemIndex);
}

QStringList texts(const std::vector<std::string>& items)
{
    QStringList result;
    for (const std::string& item : items)
        result << QString::fromStdString(item);
    return result;
}

// The range has to come before the value, because QSlider clamps a value to the range it has at
// that moment: with an old range of 0 to 50, a position of 80 set first would become 50.
void setSlider(QSlider* slider, const SliderControl& model)
{
    slider->setRange(model.Min, model.Max);
    slider->setValue(model.Position);
    slider->setToolTip(QString::fromStdString(model.Hint));
}

} // namespace

// The order of construction matters. Actions come first because the tool buttons take them; the
// video area creates Cap, which createLiveVideo needs; the camera page creates the controls that
// bindActions and showControls use; the panel needs the sequencer and the host; and the focus
// series needs the panel and the progress window. The settings dialog comes near the end because
// it reads the live video and Cap from this window.
TfrmVistalControl::TfrmVistalControl(TOptions& options, std::filesystem::path dataFolder, bool debugMode,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), dataFolder_(std::move(dataFolder))
{
    setObjectName(QStringLiteral("TfrmVistalControl"));
    setWindowTitle(tr("Digital camera control panel"));
    setWindowIcon(appIcon(QStringLiteral("camera")));
    // Closing the main window ends the program, whether this one is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 643);
    setMinimumHeight(560);

    createActions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createToolBars();
    layout->addWidget(ToolBands);
    createVideoArea();
    layout->addWidget(pnlVideo, 1);
    pcControl = new QTabWidget;
    pcControl->setObjectName(QStringLiteral("pcControl"));
    pcControl->setDocumentMode(true);
    createCameraPage();
    pcControl->addTab(tbCamera, QString());
    createLiveVideo(options);
    // The live-image page (picture controls, border zoom) is a tab of its
    // own, shown while there is live video.
    pcControl->addTab(tsAdjustLiveImage, QString());
    pcControl->setTabVisible(1, false);
    // The camera page sets the height: the live-image page's vertical
    // sliders fit into it, and the live video keeps the rest of the panel
    // (sized by the taller page, the video lost a fifth of its height).
    pcControl->setFixedHeight(
        std::max({123, tbCamera->sizeHint().height(), tsAdjustLiveImage->minimumSizeHint().height()}) +
        pcControl->tabBar()->sizeHint().height());
    layout->addWidget(pcControl);

    frmProgress = new TfrmProgress(this);
    // Esc in the progress window closes it; during autofocus it also cancels.
    connect(frmProgress, &QDialog::rejected, this, [this] {
        if (sequencer_->Current() == QLatin1String("autofocus"))
            autofocusFrames_.Cancel();
    });

    // The host refers to the sequencer, and the panel keeps using the host, so they are made in
    // this order and the destructor lets the panel go first.
    sequencer_ = std::make_unique<TPanelSequencer>();
    sequenceHost_ = std::make_unique<TWindowThreadHost>(*this, *sequencer_);
    panel_ = std::make_unique<TCameraPanel>(options, *sequenceHost_, dataFolder_ / "config.xml",
                                            dataFolder_ / "RUDazi.log", debugMode);
    // Camera calls pass through runner_, which is where showWaiting later reads how long a call
    // has been silent.
    panel_->Binding().SetRunner(&runner_);
    // The poll is a camera sequence too; it is skipped while another one
    // runs or waits, as the next tick comes anyway.
    disconnect(&panel_->PollTimer(), nullptr, panel_.get(), nullptr);
    // With the panel's own connection cut above, this is what serves the timer, so a poll goes
    // through the sequencer like other camera work.
    connect(&panel_->PollTimer(), &QTimer::timeout, this, [this] {
        if (!sequencer_->Running())
            request("poll", [this] { panel_->PollRemainCount(); });
    });
    bindActions();
    // The window shows the panel's state whenever it is published: at the
    // logic's request while a sequence waits for it, and when one has ended.
    connect(panel_.get(), &TPanelState::Changed, this, &TfrmVistalControl::showControls);
    // showControls does nothing while a sequence holds the state, so the state is published again
    // here, at a moment when it can be shown.
    connect(sequencer_.get(), &TPanelSequencer::Finished, this, [this] { panel_->Publish(); });
    waitWatch_ = new QTimer(this);
    // Four looks a second are enough for a display in whole seconds. The timer runs only between
    // Started and Idle; the last showWaiting at Idle gives a waiting line that is still up its
    // chance to be cleared.
    waitWatch_->setInterval(250);
    connect(waitWatch_, &QTimer::timeout, this, &TfrmVistalControl::showWaiting);
    connect(sequencer_.get(), &TPanelSequencer::Started, waitWatch_, qOverload<>(&QTimer::start));
    connect(sequencer_.get(), &TPanelSequencer::Idle, this, [this] {
        waitWatch_->stop();
        showWaiting();
    });
    // The connection ends while the event loop still runs: the windows are
    // destroyed after it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TfrmVistalControl::endCameraBeforeQuit);
    createFocusSeries();
    frmSetup = new TfrmSetup(*this, options, this);
    // The settings dialog opens the advanced one ("Advanced..."): it is that
    // dialog's owner, so the advanced dialog stays above it.
    frmGraphConfig->setParent(frmSetup, frmGraphConfig->windowFlags());
    retranslate();
    panel_->Publish();
}

// Destruction runs from the users of an object to the object itself. The sequence thread is
// stopped first, then the panel goes while its host still works, then the dialogs and the page
// that refer to the live video, and the live video last. Leaving those widgets to the QWidget
// destructor would let them outlive what they refer to, since the members of this class are gone
// by then.
TfrmVistalControl::~TfrmVistalControl()
{
    disconnectChildSignals(this);
    // A sequence that still runs finishes without the window; nothing waits
    // for this thread after this.
    endCameraBeforeQuit();
    // The logic needs its host (this window) until it is gone; it goes
    // before the window's widgets.
    panel_.reset();
    liveVideo_->SaveCaptureDeviceConfig(dataFolder_ / "config.xml");
    // Each of these refers to the next: the settings page and the dialogs to
    // the live video, the live video to the capture control.
    delete frmGraphConfig; // a child of frmSetup: it goes first
    delete frmSetup;
    delete liveImage_;
    fullscreen_.reset();
    liveVideo_.reset();
}

// The program ends (or this window goes): the sequence thread stops, and a
// connection still open ends here, on this thread, with the camera's
// commands only: no window is shown any more.
void TfrmVistalControl::endCameraBeforeQuit()
{
    autofocusFrames_.Cancel(); // an autofocus waiting for a frame ends at once
    sequencer_->Shutdown();
    waitWatch_->stop();
    // This runs at aboutToQuit and again from the destructor, so the second run finds the
    // sequencer already shut down and closes the camera only if it is still connected.
    if (panel_ && panel_->Connected)
        panel_->CloseCamera();
}

// The name is more than a label: Current() is compared with "autofocus" in several places, and the
// sliders and the log key rely on a newer request replacing a waiting one of the same name.
void TfrmVistalControl::request(const char* name, std::function<void()> sequence)
{
    sequencer_->Request(QLatin1String(name), TPanelSequencer::Where::Camera, std::move(sequence));
}

// For work on the window's side: dialogs, live video and changes to the panel's state made from
// here. It waits until no sequence runs; with none running it is done at once, which
// TfrmSetup::OkClicked counts on when it calls ApplyCameraType.
void TfrmVistalControl::RunWhenIdle(const QString& name, std::function<void()> work)
{
    sequencer_->Request(name, TPanelSequencer::Where::Window, std::move(work));
}

// ---------------------------------------------------------------- building

void TfrmVistalControl::createActions()
{
    // The handler is wrapped, so that the step that undoes a recorded minimised state runs before
    // it. An empty icon name, as for autofocus, means no icon.
    auto make = [this](const char* name, const QString& icon, auto&& handler) {
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        if (!icon.isEmpty())
            action->setIcon(appIcon(icon));
        connect(action, &QAction::triggered, this, [this, handler] {
            // The user works in this window, so it is not minimised, whatever
            // the hand-over of the last picture left recorded: a stale state
            // would minimise it at the next change of the window.
            if (isMinimized() && isVisible())
                setWindowState(windowState() & ~Qt::WindowMinimized);
            handler();
        });
        return action;
    };
    // Two requests in a row: the second waits for the connection attempt to finish, and
    // recoverLiveVideo then looks at whether it succeeded.
    acConnect = make("acConnect", QStringLiteral("connect"), [this] {
        request("connect", [this] { panel_->acConnectExecute(); });
        RunWhenIdle(QStringLiteral("live video after connect"), [this] { recoverLiveVideo(); });
    });
    acLCD = make("acLCD", QStringLiteral("live"), [this] { request("lcd", [this] { panel_->acLCDExecute(); }); });
    acLCD->setCheckable(true);
    acRefreshLCD = make("acRefreshLCD", QStringLiteral("refresh"),
                        [this] { request("refresh", [this] { panel_->acRefreshLCDExecute(); }); });
    acDeleteCard = make("acDeleteCard", QStringLiteral("erase"),
                        [this] { request("erase", [this] { panel_->acDeleteCardExecute(); }); });
    acSetup = make("acSetup", QStringLiteral("settings"), [this] {
        // The dialog shows the panel's state: it opens once no sequence runs.
        RunWhenIdle(QStringLiteral("settings"), [this] {
            frmSetup->show();
            frmSetup->raise();
            frmSetup->activateWindow();
        });
    });
    const char* profileNames[] = {"acStandard", "acMicroscope", "acMakro", "acUser"};
    const char* profileIcons[] = {"profile-standard", "profile-microscope", "profile-macro", "profile-user"};
    // The tag is the profile's index throughout: it picks the name and the icon here, the state in
    // bindActions and the argument of acStandardExecute. The two arrays above therefore need an
    // entry for each of the kProfileCount profiles.
    for (int tag = 0; tag < kProfileCount; ++tag) {
        ProfileActions[tag] = make(profileNames[tag], QLatin1String(profileIcons[tag]), [this, tag] {
            request("profile", [this, tag] { panel_->acStandardExecute(tag); });
        });
        ProfileActions[tag]->setCheckable(true);
        ProfileActions[tag]->setProperty("Tag", tag);
        ProfileActions[tag]->setProperty("Category", QStringLiteral("ActionProfile"));
    }
    acCapture = make("acCapture", QStringLiteral("camera"), [this] { acCaptureExecute(); });
    // A second capture action that carries the shortcuts. Both are bound to the same panel state,
    // so they are enabled together. Return and Enter are separate keys in Qt, the main one and the
    // keypad's, hence two sequences.
    acCapture2 = make("acCapture2", QStringLiteral("camera"), [this] { acCaptureExecute(); });
    acCapture2->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    acCapture2->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action that belongs to a widget; adding it to the window keeps
    // Ctrl+Enter working while the full-screen bar with this action's button is hidden.
    addAction(acCapture2);
    acAutofocus = make("acAutofocus", QString(), [this] { acAutofocusExecute(); });
    acAutofocus->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    acAutofocus->setShortcutContext(Qt::WindowShortcut);
    addAction(acAutofocus);
    // No shortcut yet: arrangeForFullscreen gives it Esc while full screen is on.
    acFullscreen = make("acFullscreen", QStringLiteral("fullscreen"), [this] { requestFullscreen(); });
    acFullscreen->setCheckable(true);
    acFullscreen->setShortcutContext(Qt::WindowShortcut);
    addAction(acFullscreen);
}

QToolButton* TfrmVistalControl::toolButton(QAction* action, const char* name, int tag)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(action);
    button->setProperty("Tag", tag);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

// Which state each action shows, and which buttons show which action: one
// line per action or button.
void TfrmVistalControl::bindActions()
{
    // The tables hold pointers into panel_, so they are of use only as long as it lives. acCapture
    // and acCapture2 share one state, and the profile actions are added by their tag.
    TPanelState& s = *panel_;
    actionStates_ = {
        {acConnect, &s.acConnect},       {acLCD, &s.acLCD},
        {acRefreshLCD, &s.acRefreshLCD}, {acDeleteCard, &s.acDeleteCard},
        {acSetup, &s.acSetup},           {acCapture, &s.acCapture},
        {acCapture2, &s.acCapture},      {acFullscreen, &s.acFullscreen},
    };
    for (int tag = 0; tag < kProfileCount; ++tag)
        actionStates_.emplace_back(ProfileActions[tag], &s.ProfileActions[static_cast<std::size_t>(tag)]);

    bindButton(btnConnect, acConnect, s.btnConnect);
    bindButton(btnLCD, acLCD, s.btnLCD);
    bindButton(btnRefreshLCD, acRefreshLCD, s.btnRefreshLCD);
    bindButton(btnErase, acDeleteCard, s.btnErase);
    bindButton(btnSetup, acSetup, s.btnSetup);
    bindButton(btnStandard, ProfileActions[0], s.btnStandard);
    bindButton(btnMicroscope, ProfileActions[1], s.btnMicroscope);
    bindButton(btnMakro, ProfileActions[2], s.btnMakro);
    bindButton(btnUser, ProfileActions[3], s.btnUser);
    bindButton(btnCapture, acCapture, s.btnCapture);
    bindButton(btnFullscreen, acFullscreen, s.btnFullscreen);
    bindButton(bbCapture, acCapture2, s.bbCapture);
    bindButton(bbRefreshLCD, acRefreshLCD, s.bbRefreshLCD);
    bindButton(bbFullscreen, acFullscreen, s.bbFullscreen);
}

// The last argument is the logic's state for this button, apart from that of its action;
// showButton combines the two. Its address is kept, so it has to refer to something that lives as
// long as the panel, as the members passed by bindActions do.
void TfrmVistalControl::bindButton(QAbstractButton* button, QAction* action, const PanelControl& own)
{
    // A tool button takes its action as its default one (text, icon,
    // check, trigger); another button triggers it when clicked.
    if (auto* tool = qobject_cast<QToolButton*>(button))
        tool->setDefaultAction(action);
    else
        connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    // The lambda below takes a copy of the entry, not a reference, because the vector may move its
    // entries when it grows.
    actionButtons_.push_back({button, action, &own});
    // The tool button has taken the action's change before this runs; the
    // button's own enabling is added to it. While a sequence writes the
    // state, the state is shown when it ends instead.
    connect(action, &QAction::changed, button, [this, shown = actionButtons_.back()] {
        if (panel_ && sequencer_->PanelAtRest())
            showButton(shown);
    });
}

void TfrmVistalControl::showButton(const ActionButton& shown)
{
    // Either side can switch the button off: with the action enabled and the button's own state
    // disabled, the button is disabled. A tool button follows its default action by itself, which
    // is why this has to run again after the action changes.
    shown.button->setEnabled(shown.action->isEnabled() && shown.own->Enabled);
    if (shown.button->isCheckable())
        shown.button->setChecked(shown.action->isChecked());
}

void TfrmVistalControl::createToolBars()
{
    ToolBands = new QWidget;
    ToolBands->setObjectName(QStringLiteral("CoolBar2"));
    auto* bands = new QHBoxLayout(ToolBands);
    bands->setContentsMargins(2, 2, 2, 2);
    CameraToolBar = new QToolBar;
    CameraToolBar->setObjectName(QStringLiteral("ToolBar3"));
    CameraToolBar->setIconSize(QSize(22, 22));
    btnConnect = toolButton(acConnect, "btnConnect", 0);
    btnLCD = toolButton(acLCD, "btnLCD", kTagCamera);
    btnRefreshLCD = toolButton(acRefreshLCD, "ToolButton2", kTagCamera);
    btnErase = toolButton(acDeleteCard, "btnErase", kTagCamera);
    btnSetup = toolButton(acSetup, "btnSetup", 0);
    for (QToolButton* b : {btnConnect, btnLCD, btnRefreshLCD, btnErase, btnSetup})
        CameraToolBar->addWidget(b);
    ProfileToolBar = new QToolBar;
    ProfileToolBar->setObjectName(QStringLiteral("ToolBar1"));
    ProfileToolBar->setIconSize(QSize(22, 22));
    lblProfiles = new QLabel;
    lblProfiles->setObjectName(QStringLiteral("lblProfiles"));
    lblProfiles->setContentsMargins(12, 0, 6, 0);
    ProfileToolBar->addWidget(lblProfiles);
    btnStandard = toolButton(ProfileActions[0], "btnStandard", 20);
    btnMicroscope = toolButton(ProfileActions[1], "btnMicroscope", 1);
    btnMakro = toolButton(ProfileActions[2], "btnMakro", 2);
    btnUser = toolButton(ProfileActions[3], "btnUser", 3);
    for (QToolButton* b : {btnStandard, btnMicroscope, btnMakro, btnUser})
        ProfileToolBar->addWidget(b);
    bands->addWidget(CameraToolBar);
    bands->addWidget(ProfileToolBar);
    bands->addStretch(1);
}

void TfrmVistalControl::createVideoArea()
{
    // The video area has no layout: the live video is placed by the layout
    // formula (pnlVideoResize), partly outside the area with a border zoom.
    pnlVideo = new QWidget;
    pnlVideo->setObjectName(QStringLiteral("pnlVideo"));
    QPalette black = pnlVideo->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, QColor(170, 170, 170));
    pnlVideo->setPalette(black);
    pnlVideo->setAutoFillBackground(true);
    pnlVideo->installEventFilter(this);
    Cap = new TVideoCapture(pnlVideo);
    Cap->setObjectName(QStringLiteral("Cap"));
    connect(Cap, &TVideoCapture::DoubleClicked, this, &TfrmVistalControl::requestFullscreen);
    lblNoVideo = new QLabel(pnlVideo);
    lblNoVideo->setObjectName(QStringLiteral("lblNoVideo"));
    lblNoVideo->setAlignment(Qt::AlignCenter);
    lblNoVideo->setWordWrap(true);
    // The label covers the whole area, so it lets the mouse through and a double-click reaches
    // pnlVideo beneath it.
    lblNoVideo->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont big = lblNoVideo->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lblNoVideo->setFont(big);
    LogView = new QListWidget(pnlVideo);
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->hide();

    // Full screen: the capture buttons and the progress over the picture.
    pnlFullscreenCapture = new QWidget(pnlVideo);
    pnlFullscreenCapture->setObjectName(QStringLiteral("pnlFullscreenCapture"));
    pnlFullscreenCapture->setAutoFillBackground(true);
    // The bars over the picture take the application's colours, not the
    // video area's black background with the buttons' black text.
    QPalette ordinary = QApplication::palette(pnlFullscreenCapture);
    // Setting a role to the colour it already has is not idle: it marks the role as set, and a
    // widget inherits from its parent's palette only the roles that are not set. Without this the
    // black of pnlVideo would show through, in each of the three groups.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText,
                                     QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText})
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            ordinary.setColor(group, role, ordinary.color(group, role));
    pnlFullscreenCapture->setPalette(ordinary);
    auto* barLayout = new QHBoxLayout(pnlFullscreenCapture);
    barLayout->setContentsMargins(4, 2, 4, 2);
    tbFullscreenCapture = new QToolBar;
    tbFullscreenCapture->setObjectName(QStringLiteral("tbFullscreenCapture"));
    tbFullscreenCapture->setIconSize(QSize(28, 28));
    bbCapture = toolButton(acCapture2, "bbCapture", 0);
    bbRefreshLCD = toolButton(acRefreshLCD, "bbRefreshLCD", 0);
    bbFullscreen = toolButton(acFullscreen, "bbFullscreen", 0);
    for (QToolButton* b : {bbCapture, bbRefreshLCD, bbFullscreen})
        tbFullscreenCapture->addWidget(b);
    barLayout->addWidget(tbFullscreenCapture);
    barLayout->addStretch(1);
    pnlFullscreenCapture->hide();
    pnlFullscreenProgress = new QWidget(pnlVideo);
    pnlFullscreenProgress->setObjectName(QStringLiteral("pnlFullscreenProgress"));
    pnlFullscreenProgress->setPalette(ordinary);
    auto* progressLayout = new QHBoxLayout(pnlFullscreenProgress);
    progressLayout->setContentsMargins(8, 4, 8, 4);
    pbFullscreen = new QProgressBar;
    pbFullscreen->setObjectName(QStringLiteral("pbFullscreen"));
    progressLayout->addWidget(pbFullscreen);
    pnlFullscreenProgress->hide();
}

void TfrmVistalControl::createLiveVideo(TOptions& options)
{
    // Cap exists since createVideoArea. The live video is built on its graph, and the full-screen
    // switch and the picture page on the live video, so this order is needed and the destructor
    // undoes it from the other end.
    Cap->SetColor(TLiveVideo::BackgroundColor());
    liveVideo_ = std::make_unique<TLiveVideo>(Cap->Graph(), options, dataFolder_ / "config.xml");
    KeepOverlaysWithLiveImage(Cap->Overlays(), *liveVideo_, options.LiveImage);
    fullscreen_ = std::make_unique<TFullscreenSwitch>(*liveVideo_);
    liveImage_ = new TLiveImagePage(*liveVideo_);
    liveImage_->setObjectName(QStringLiteral("tsAdjustLiveImage"));
    tsAdjustLiveImage = liveImage_;
    // A change of layout, a change of border zoom and a resize of the area all end in
    // pnlVideoResize, the one place here that sets Cap's geometry.
    connect(liveVideo_.get(), &TLiveVideo::LayoutChanged, this, &TfrmVistalControl::pnlVideoResize);
    connect(liveImage_, &TLiveImagePage::BorderZoomChanged, this, [this] { pnlVideoResize(); });
    connect(liveVideo_.get(), &TLiveVideo::VideoPresenceChanged, this, &TfrmVistalControl::videoPresenceChanged);
    frmGraphConfig = new TfrmGraphConfig(this);
    frmGraphConfig->SetCapture(Cap);
    // Connected for good, not just during a search: feedAutofocus returns at once unless an
    // autofocus is waiting for a frame.
    connect(&Cap->Graph(), &TCaptureGraph::FrameReady, this, &TfrmVistalControl::feedAutofocus);
    AutofocusRegion = new TRegionPicker(Cap);
    AutofocusRegion->SetShownWhile([this] { return autofocusFrames_.Wanted(); });
}

void TfrmVistalControl::createCameraPage()
{
    tbCamera = new QWidget;
    tbCamera->setObjectName(QStringLiteral("tbCamera"));
    auto* columns = new QHBoxLayout(tbCamera);
    columns->setContentsMargins(8, 6, 8, 6);
    columns->setSpacing(14);

    // Capture and full screen.
    auto* first = new QVBoxLayout;
    btnCapture = new QPushButton;
    btnCapture->setObjectName(QStringLiteral("btnCapture"));
    btnCapture->setIcon(appIcon(QStringLiteral("camera")));
    btnCapture->setIconSize(QSize(32, 32));
    btnCapture->setMinimumHeight(56);
    QFont bold = btnCapture->font();
    bold.setBold(true);
    btnCapture->setFont(bold);
    btnFullscreen = new QPushButton;
    btnFullscreen->setObjectName(QStringLiteral("btnFullscreen"));
    btnFullscreen->setIcon(appIcon(QStringLiteral("fullscreen")));
    btnAutofocus = new QPushButton;
    btnAutofocus->setObjectName(QStringLiteral("btnAutofocus"));
    connect(btnAutofocus, &QPushButton::clicked, acAutofocus, &QAction::trigger);
    first->addWidget(btnCapture);
    first->addWidget(btnFullscreen);
    first->addWidget(btnAutofocus);
    first->addStretch(1);
    columns->addLayout(first);

    // The boxes take their width from a fixed number of characters rather than from their items,
    // so new lists from the camera do not widen the page.
    auto combo = [](const char* name) {
        auto* box = new QComboBox;
        box->setObjectName(QLatin1String(name));
        box->setProperty("Tag", kTagCamera);
        box->setMinimumContentsLength(8);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return box;
    };

    // Picture: quality, sensitivity, white balance.
    auto* picture = new QGridLayout;
    cbResolution = combo("cbResolution");
    cbSensitivity = combo("cbSensitivity");
    cbWB = combo("cbWB");
    picture->addWidget(caption(QString(), "lblResolution"), 0, 0);
    picture->addWidget(cbResolution, 0, 1);
    picture->addWidget(caption(QString(), "lblSensitivity"), 1, 0);
    picture->addWidget(cbSensitivity, 1, 1);
    picture->addWidget(caption(QString(), "lblWB"), 2, 0);
    picture->addWidget(cbWB, 2, 1);
    picture->setRowStretch(3, 1);
    columns->addLayout(picture);

    // Zoom, flash and focus mode.
    auto* optics = new QGridLayout;
    tbZoom = new QSlider(Qt::Horizontal);
    tbZoom->setObjectName(QStringLiteral("tbZoom"));
    tbZoom->setTickPosition(QSlider::TicksBelow);
    tbZoom->setTickInterval(kZoomStep);
    tbZoom->setSingleStep(kZoomStep);
    tbZoom->setPageStep(kZoomStep);
    tbZoom->setTracking(false); // one camera command when the slider is let go
    tbZoom->setMinimumWidth(150);
    lblZoomMin = caption(QString(), "lblZoomMin");
    lblZoomMax = caption(QString(), "lblZoomMax");
    ZoomMarker = new QWidget(tbZoom);
    ZoomMarker->setObjectName(QStringLiteral("Shape1"));
    ZoomMarker->setStyleSheet(QStringLiteral("background: #d04040"));
    ZoomMarker->setFixedSize(3, 8);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->addWidget(lblZoomMin);
    zoomRow->addWidget(tbZoom, 1);
    zoomRow->addWidget(lblZoomMax);
    optics->addWidget(caption(QString(), "lblZoom"), 0, 0);
    optics->addLayout(zoomRow, 0, 1);
    cbFlash = combo("cbFlash");
    cbCameraMode = combo("cbCameraMode");
    optics->addWidget(caption(QString(), "lblFlash"), 1, 0);
    optics->addWidget(cbFlash, 1, 1);
    optics->addWidget(caption(QString(), "lblCameraMode"), 2, 0);
    optics->addWidget(cbCameraMode, 2, 1);
    optics->setRowStretch(3, 1);
    columns->addLayout(optics);

    // Manual focus: the far end at the top.
    auto* focus = new QGridLayout;
    lblFocus = caption(QString(), "lblFocus");
    tbFocus = new QSlider(Qt::Vertical);
    tbFocus->setObjectName(QStringLiteral("tbFocus"));
    tbFocus->setProperty("Tag", kTagManualFocus);
    tbFocus->setTickPosition(QSlider::TicksRight);
    tbFocus->setTickInterval(10);
    tbFocus->setPageStep(20);
    tbFocus->setTracking(false);
    lblFocusMax = caption(QString(), "lblFocusMax");
    lblFocusMin = caption(QStringLiteral("0.2 m"), "lblFocusMin");
    focus->addWidget(lblFocus, 0, 0, 1, 2, Qt::AlignHCenter);
    focus->addWidget(tbFocus, 1, 0, 3, 1, Qt::AlignHCenter);
    focus->addWidget(lblFocusMax, 1, 1, Qt::AlignTop);
    focus->addWidget(lblFocusMin, 3, 1, Qt::AlignBottom);
    columns->addLayout(focus);

    // Exposure: metering, correction, and the shutter panel.
    auto* exposure = new QGridLayout;
    cbExposureMetering = combo("cbExposureMetering");
    cbExposureMetering->setMinimumContentsLength(16);
    cbExposureAdjustment = combo("cbExposureAdjustment");
    lblExposureCorrection = caption(QString(), "Label10");
    exposure->addWidget(caption(QString(), "lblMetering"), 0, 0);
    exposure->addWidget(cbExposureMetering, 0, 1);
    exposure->addWidget(lblExposureCorrection, 1, 0);
    exposure->addWidget(cbExposureAdjustment, 1, 1);
    pShutter = new QWidget;
    pShutter->setObjectName(QStringLiteral("pShutter"));
    auto* shutter = new QGridLayout(pShutter);
    shutter->setContentsMargins(0, 0, 0, 0);
    lblShutterSpeed = caption(QString(), "Label25");
    tbShutter = new QSlider(Qt::Horizontal);
    tbShutter->setObjectName(QStringLiteral("tbShutter"));
    tbShutter->setSingleStep(5);
    tbShutter->setPageStep(5);
    tbShutter->setTracking(false);
    lblShutterText = caption(QString(), "Label33");
    lblShutterText->setMinimumWidth(48);
    lblAperture = caption(QString(), "Label27");
    cbAperture = combo("cbAperture");
    shutter->addWidget(lblShutterSpeed, 0, 0);
    shutter->addWidget(tbShutter, 0, 1);
    shutter->addWidget(lblShutterText, 0, 2);
    shutter->addWidget(lblAperture, 1, 0);
    shutter->addWidget(cbAperture, 1, 1, 1, 2);
    exposure->addWidget(pShutter, 2, 0, 1, 2);
    exposure->setRowStretch(3, 1);
    columns->addLayout(exposure);
    columns->addStretch(1);

    listChosen(cbResolution, &TCameraPanel::cbResolution, &TCameraPanel::cbResolutionChange);
    listChosen(cbSensitivity, &TCameraPanel::cbSensitivity, &TCameraPanel::cbSensitivityChange);
    listChosen(cbWB, &TCameraPanel::cbWB, &TCameraPanel::cbWBChange);
    listChosen(cbFlash, &TCameraPanel::cbFlash, &TCameraPanel::cbFlashChange);
    listChosen(cbCameraMode, &TCameraPanel::cbCameraMode, &TCameraPanel::cbCameraModeChange);
    listChosen(cbExposureMetering, &TCameraPanel::cbExposureMetering, &TCameraPanel::cbExposureMeteringChange);
    listChosen(cbExposureAdjustment, &TCameraPanel::cbExposureAdjustment, &TCameraPanel::cbExposureAdjustmentChange);
    listChosen(cbAperture, &TCameraPanel::cbAperture, &TCameraPanel::cbApertureChange);
    sliderChosen(tbZoom, &TCameraPanel::tbZoom, &TCameraPanel::tbZoomChange);
    sliderChosen(tbFocus, &TCameraPanel::tbFocus, &TCameraPanel::tbFocusChange);
    // The shutter has no handler of its own: its slider and the aperture list both end in
    // cbApertureChange, after the slider has set its position in the model.
    sliderChosen(tbShutter, &TCameraPanel::tbShutter, &TCameraPanel::cbApertureChange);
    // The shutter's text follows the slider while it is dragged.
    connect(tbShutter, &QSlider::sliderMoved, this, [this](int row) {
        // With tracking off the slider's value changes only on release, but sliderMoved comes
        // during the drag with the row under the handle. A row outside the table leaves the text
        // as it is.
        if (row >= 0 && static_cast<std::size_t>(row) < kShutterSpeeds.size())
            lblShutterText->setText(
                QString::fromUtf8(kShutterSpeeds[static_cast<std::size_t>(row)].text.data(),
                                  static_cast<int>(kShutterSpeeds[static_cast<std::size_t>(row)].text.size())));
    });
}

void TfrmVistalControl::listChosen(QComboBox* box, ListControl TCameraPanel::*model, void (TCameraPanel::*handler)())
{
    // activated is sent for a choice by the user, not when showControls sets the index, and it
    // also comes when the same entry is chosen again. The index is captured at that moment but
    // written into the model inside the sequence, so the panel's state is not changed from here
    // while another sequence uses it.
    const std::string name = "setting " + box->objectName().toStdString();
    connect(box, &QComboBox::activated, this, [this, name, model, handler](int index) {
        request(name.c_str(), [this, model, handler, index] {
            (panel_.get()->*model).Select(index);
            (panel_.get()->*handler)();
        });
    });
}

void TfrmVistalControl::sliderChosen(QSlider* slider, SliderControl TCameraPanel::*model,
                                     void (TCameraPanel::*handler)())
{
    // Programmatic changes are made with signals blocked: this is the user.
    // A newer position replaces one that waits: the camera gets the last.
    const std::string name = "setting " + slider->objectName().toStdString();
    // The name contains the slider's own, so a waiting position is replaced by one of the same
    // slider and not by another's. As an example, positions 120 and then 150 chosen while a
    // capture runs leave only 150 to be sent.
    connect(slider, &QSlider::valueChanged, this, [this, name, model, handler](int value) {
        request(name.c_str(), [this, model, handler, value] {
            (panel_.get()->*model).SetPosition(value);
            (panel_.get()->*handler)();
        });
    });
}

// The focus series: one action and its button under Autofocus, enabled as
// autofocus is once the window has shown the panel's state.
void TfrmVistalControl::createFocusSeries()
{
    focusSeries_ = new TFocusSeriesRunner(
        {this, *panel_, *sequenceHost_, *sequencer_, autofocusFrames_, frmProgress, dataFolder_ / "config.xml"});
    acFocusSeries = new QAction(tr("Focus series..."), this);
    acFocusSeries->setObjectName(QStringLiteral("acFocusSeries"));
    acFocusSeries->setToolTip(tr("Take pictures at several focus positions and fuse them into one sharp picture"));
    connect(acFocusSeries, &QAction::triggered, focusSeries_, &TFocusSeriesRunner::Execute);
    addAction(acFocusSeries);
    btnFocusSeries = new QPushButton(acFocusSeries->text());
    btnFocusSeries->setObjectName(QStringLiteral("btnFocusSeries"));
    btnFocusSeries->setToolTip(acFocusSeries->toolTip());
    connect(btnFocusSeries, &QPushButton::clicked, acFocusSeries, &QAction::trigger);
    // Item 0 of the camera page is the column with the capture, full-screen and autofocus buttons,
    // built first in createCameraPage. With another column in front, indexOf would give -1 for
    // btnAutofocus and this button would land at the top of that column or, if it is a grid, not
    // be placed at all.
    if (auto* first = qobject_cast<QBoxLayout*>(tbCamera->layout()->itemAt(0)->layout()))
        first->insertWidget(first->indexOf(btnAutofocus) + 1, btnFocusSeries);
    // Connected after showControls on the same signal. Qt calls slots in the order of connection,
    // so acAutofocus already has its new state when it is copied here.
    connect(panel_.get(), &TPanelState::Changed, this, [this] {
        acFocusSeries->setEnabled(acAutofocus->isEnabled());
        btnFocusSeries->setEnabled(acAutofocus->isEnabled());
    });
}

// ---------------------------------------------------------------- texts

void TfrmVistalControl::retranslate()
{
    acConnect->setText(tr("Connect"));
    acConnect->setToolTip(tr("Connect the camera"));
    acLCD->setText(tr("Live image"));
    acLCD->setToolTip(tr("Live image"));
    acRefreshLCD->setText(tr("Refresh"));
    acRefreshLCD->setToolTip(tr("Refresh the live image"));
    acDeleteCard->setText(tr("Erase"));
    acDeleteCard->setToolTip(tr("Erase the memory card"));
    acSetup->setText(tr("Settings"));
    acSetup->setToolTip(tr("Settings"));
    const char* profileTexts[] = {QT_TR_NOOP("Standard"), QT_TR_NOOP("Microscope"), QT_TR_NOOP("Macro"),
                                  QT_TR_NOOP("Custom")};
    const char* profileHints[] = {QT_TR_NOOP("Select the Standard profile"),
                                  QT_TR_NOOP("Select the Microscope profile"), QT_TR_NOOP("Select the Macro profile"),
                                  QT_TR_NOOP("Select the Custom profile")};
    for (int tag = 0; tag < kProfileCount; ++tag) {
        ProfileActions[tag]->setText(tr(profileTexts[tag]));
        ProfileActions[tag]->setToolTip(tr(profileHints[tag]));
    }
    acCapture->setText(tr("Capture"));
    acCapture->setToolTip(tr("Capture a picture"));
    acCapture2->setText(tr("Capture"));
    acFullscreen->setText(tr("Full screen"));
    acAutofocus->setText(tr("Autofocus"));
    btnAutofocus->setText(tr("Autofocus"));
    btnAutofocus->setToolTip(tr("Find the sharpest focus from the live video") + QStringLiteral(" (Ctrl+Shift+A)"));
    acFullscreen->setToolTip(tr("Show live image in fullscreen"));
    lblProfiles->setText(tr("Profiles:"));
    btnCapture->setText(QStringLiteral("  ") + tr("Capture") + QStringLiteral("  "));
    btnCapture->setToolTip(tr("Capture a picture") + QStringLiteral(" (Ctrl+Enter)"));
    btnFullscreen->setText(tr("Full screen"));
    lblNoVideo->setText(tr("No live video"));
    pcControl->setTabText(pcControl->indexOf(tbCamera), tr("Picture"));
    pcControl->setTabText(pcControl->indexOf(tsAdjustLiveImage), tr("Live image"));
    // The labels are looked up by object name, so the names here must match those given in
    // createCameraPage; a name that finds no label is passed over in silence.
    const std::pair<const char*, QString> captions[] = {
        {"lblResolution", tr("Quality")},
        {"lblSensitivity", tr("Sensitivity")},
        {"lblWB", tr("White balance")},
        {"lblZoom", tr("Zoom")},
        {"lblFlash", tr("Flash mode")},
        {"lblCameraMode", tr("Focus mode")},
        {"lblFocus", tr("Focus")},
        {"lblMetering", tr("Exposure metering")},
        {"Label10", tr("Exposure correction")},
        {"Label25", tr("Shutter speed")},
        {"Label27", tr("Aperture")},
    };
    for (const auto& [name, text] : captions)
        if (auto* label = findChild<QLabel*>(QLatin1String(name)))
            label->setText(text);
    lblFocusMax->setText(QStringLiteral("\u221E"));
}

// ---------------------------------------------------------------- showing the logic

void TfrmVistalControl::showControls()
{
    // While a sequence changes the panel's state the window waits for it to
    // tell (ControlsChanged) or to end.
    if (!panel_ || showing_ || !sequencer_->PanelAtRest())
        return;
    // The flag turns away a call that arrives while the widgets are still being set.
    showing_ = true;
    const TCameraPanel& p = *panel_;
    // Blocked until the function ends. Without this, giving a slider its value would send
    // valueChanged, sliderChosen would take it for the user's choice, and a camera command would
    // be requested after a publish that merely moved the slider.
    const QSignalBlocker blockers[] = {QSignalBlocker(cbResolution),
                                       QSignalBlocker(cbSensitivity),
                                       QSignalBlocker(cbWB),
                                       QSignalBlocker(cbFlash),
                                       QSignalBlocker(cbCameraMode),
                                       QSignalBlocker(cbExposureMetering),
                                       QSignalBlocker(cbExposureAdjustment),
                                       QSignalBlocker(cbAperture),
                                       QSignalBlocker(tbZoom),
                                       QSignalBlocker(tbFocus),
                                       QSignalBlocker(tbShutter)};
    (void)blockers;

    setList(cbResolution, p.cbResolution, texts(p.cbResolution.Items));
    setList(cbSensitivity, p.cbSensitivity,
            QStringList{tr("Auto"), QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("400")});
    setList(cbWB, p.cbWB, texts(p.cbWB.Items));
    QStringList flash, focusModes, metering;
    for (const char* t : kFlashTexts)
        flash << tr(t);
    for (const char* t : kFocusModeTexts)
        focusModes << tr(t);
    for (const char* t : kMeteringTexts)
        metering << tr(t);
    setList(cbFlash, p.cbFlash, flash);
    setList(cbCameraMode, p.cbCameraMode, focusModes);
    setList(cbExposureMetering, p.cbExposureMetering, metering);
    setList(cbExposureAdjustment, p.cbExposureAdjustment, texts(p.cbExposureAdjustment.Items));
    setList(cbAperture, p.cbAperture, texts(p.cbAperture.Items));
    setSlider(tbZoom, p.tbZoom);
    lblZoomMin->setText(QString::number(p.tbZoom.Min));
    lblZoomMax->setText(QString::number(p.tbZoom.Max));
    setSlider(tbFocus, p.tbFocus);
    setSlider(tbShutter, p.tbShutter);
    lblShutterText->setText(QString::fromStdString(p.lblShutterText.Text));
    ZoomMarker->setVisible(p.ZoomMarker.Visible);
    // The test on the range avoids a division by zero. Example: a slider 150 pixels wide from 100
    // to 400 with the marker at 300 gives x = 150 * 200 / 300 = 100; the clamp keeps the 3-pixel
    // marker inside, at 147 at most.
    if (p.ZoomMarker.Visible && tbZoom->maximum() > tbZoom->minimum()) {
        // The marker stands where the optical zoom ends and the digital begins.
        const int x = tbZoom->width() * (p.ZoomMarkerAt - tbZoom->minimum()) / (tbZoom->maximum() - tbZoom->minimum());
        ZoomMarker->move(std::clamp(x, 0, std::max(0, tbZoom->width() - 3)), 0);
    }

    // Only the enabling is copied here, from model to widget. Some rows reuse a model: the zoom
    // labels follow the zoom slider, and lblFocusMin follows lblFocusMax.
    const std::pair<QWidget*, const PanelControl*> controls[] = {
        {cbResolution, &p.cbResolution},
        {cbSensitivity, &p.cbSensitivity},
        {cbWB, &p.cbWB},
        {tbZoom, &p.tbZoom},
        {lblZoomMin, &p.tbZoom},
        {lblZoomMax, &p.tbZoom},
        {tbFocus, &p.tbFocus},
        {lblFocusMax, &p.lblFocusMax},
        {lblFocusMin, &p.lblFocusMax},
        {cbFlash, &p.cbFlash},
        {cbCameraMode, &p.cbCameraMode},
        {cbExposureMetering, &p.cbExposureMetering},
        {cbExposureAdjustment, &p.cbExposureAdjustment},
        {lblExposureCorrection, &p.lblExposureCorrection},
        {pShutter, &p.pShutter},
        {lblShutterSpeed, &p.lblShutterSpeed},
        {tbShutter, &p.tbShutter},
        {lblShutterText, &p.lblShutterText},
        {lblAperture, &p.lblAperture},
        {cbAperture, &p.cbAperture},
        {ToolBands, &p.ToolBands},
        {CameraToolBar, &p.CameraToolBar},
        {ProfileToolBar, &p.ProfileToolBar},
        {pcControl, &p.pcControl},
    };
    for (const auto& [widget, model] : controls)
        widget->setEnabled(model->Enabled);

    // Actions (menus and shortcuts), then the buttons that show them.
    for (const auto& [action, model] : actionStates_) {
        action->setEnabled(model->Enabled);
        if (action->isCheckable())
            action->setChecked(model->Checked);
    }
    // Needed besides the lambda in bindButton: a button's own Enabled can change while its action
    // stays the same, and then no changed signal is sent.
    for (const ActionButton& shown : actionButtons_)
        showButton(shown);
    // Autofocus goes with the camera's settings: connected and not busy.
    acAutofocus->setEnabled(p.Connected && p.cbCameraMode.Enabled);
    btnAutofocus->setEnabled(acAutofocus->isEnabled());
    if (!p.Caption.empty())
        setWindowTitle(QString::fromStdString(p.Caption));
    showing_ = false;
}

void TfrmVistalControl::ControlsChanged()
{
    // The logic's constructor may ask before panel_ holds it.
    if (panel_)
        panel_->Publish();
}

// ---------------------------------------------------------------- host

void TfrmVistalControl::ShowMessage(const std::string& text, MessageKind kind)
{
    // The kind is carried over by its number, so the two enumerations have to list their values
    // alike.
    ShowAppMessage(QString::fromStdString(text), static_cast<AppMessageKind>(kind), this);
}

bool TfrmVistalControl::AskQuestion(const std::string& text)
{
    return AskAppQuestion(this, QString::fromStdString(text)) == QMessageBox::Yes;
}

void TfrmVistalControl::ShowProgressWindow(const std::string& text, int maximum)
{
    // From now on the window belongs to the logic. If showWaiting had put it up before, it must no
    // longer hide it when the camera answers.
    waitWindow_ = false;
    frmProgress->ShowProgress(tr(text.c_str()), maximum);
}

void TfrmVistalControl::CloseProgressWindow()
{
    waitWindow_ = false;
    frmProgress->hide();
}

bool TfrmVistalControl::ProgressWindowVisible() const
{
    // A window put up only by showWaiting is not counted, so the logic sees just the one it asked
    // for itself.
    return frmProgress->isVisible() && !waitWindow_;
}

void TfrmVistalControl::SetProgressText(const std::string& text)
{
    // "Downloading image 42%" is translated as a pattern.
    const QString value = QString::fromStdString(text);
    // The prefix is 18 characters long, so mid(18) of "Downloading image 42%" is "42%", which goes
    // into the translated pattern. Other texts are looked up whole.
    if (value.startsWith(QLatin1String("Downloading image ")))
        frmProgress->SetText(tr("Downloading image %1").arg(value.mid(18)));
    else
        frmProgress->SetText(tr(text.c_str()));
}

bool TfrmVistalControl::Fullscreen() const
{
    return IsFullscreen();
}
bool TfrmVistalControl::IsFullscreen() const
{
    return fullscreen_ && fullscreen_->IsFullscreen();
}

void TfrmVistalControl::ShowFullscreenProgress(int maximum)
{
    pbFullscreen->setRange(0, maximum);
    pbFullscreen->setValue(0);
    pnlFullscreenProgress->show();
    pnlFullscreenProgress->raise();
    // Showing the bar does not resize the area, so it is placed here, below the capture bar if
    // that is visible.
    pnlVideoResize();
}

void TfrmVistalControl::HideFullscreenProgress()
{
    pnlFullscreenProgress->hide();
}

void TfrmVistalControl::LeaveFullscreen()
{
    // The call underneath is a toggle, hence the test: without it a window not in full screen
    // would enter it.
    if (IsFullscreen())
        acFullscreenExecute();
}

void TfrmVistalControl::EnableLiveImageControls(bool on)
{
    tsAdjustLiveImage->setEnabled(on);
}

void TfrmVistalControl::StepProgress()
{
    if (IsFullscreen() && pnlFullscreenProgress->isVisible()) {
        pbFullscreen->setValue(std::min(pbFullscreen->value() + 1, pbFullscreen->maximum()));
        pbFullscreen->repaint();
    } else {
        frmProgress->Step();
    }
}

void TfrmVistalControl::SetLiveVideoVisible(bool visible)
{
    Cap->setVisible(visible && !liveVideo_->NoVideo());
}

// A camera silent for more than a second: the progress window says what
// waits and for how long (and shows up for a single command too). A
// download whose packets keep coming is not waiting.
void TfrmVistalControl::showWaiting()
{
    // Example: with no progress window up, a silence of 2 seconds opens one in which a maximum of
    // 0 makes the bar a busy indicator, and waitWindow_ notes that it was opened here; when the
    // silence falls back to 0, it is hidden again. A window the logic opened is left open and only
    // gains or loses the waiting line.
    const WatchedCallRunner::Silence silence = runner_.CurrentSilence();
    const int seconds = silence.seconds;
    if (seconds > 0 && !frmProgress->isVisible()) {
        frmProgress->ShowProgress(tr("Waiting for the camera"), 0);
        waitWindow_ = true;
    }
    frmProgress->SetWaiting(seconds, QString::fromStdString(silence.call));
    if (seconds == 0 && waitWindow_) {
        waitWindow_ = false;
        frmProgress->hide();
    }
}

// ---------------------------------------------------------------- commands

void TfrmVistalControl::acCaptureExecute()
{
    request("capture", [this] { panel_->acCaptureExecute(); });
}

void TfrmVistalControl::acAutofocusExecute()
{
    // A second press during a running autofocus is ignored, so it does not reset the frames the
    // first one is waiting for.
    if (sequencer_->Current() == QLatin1String("autofocus"))
        return;
    autofocusFrames_.Reset();
    AutofocusSettings settings;
    // The region is read now, on the window's side, and travels by value in the settings; moving
    // the picker later does not affect this search.
    const TFrameFraction region = AutofocusRegion->Region();
    settings.region = {region.Left, region.Top, region.Width, region.Height};
    request("autofocus", [this, settings] { RunPanelAutofocus(*panel_, *sequenceHost_, autofocusFrames_, settings); });
}

// The display's newest frame as grey levels, while an autofocus waits.
void TfrmVistalControl::feedAutofocus()
{
    // Tested first, before the cost of converting a frame that nobody waits for.
    if (!autofocusFrames_.Wanted())
        return;
    const std::shared_ptr<const TVideoFrame> frame = Cap->Graph().LatestFrame();
    if (!frame || frame->Image().isNull())
        return;
    const QImage grey = frame->Image().convertToFormat(QImage::Format_Grayscale8);
    LiveFrame live;
    live.width = grey.width();
    live.height = grey.height();
    // A frame without a capture time, recorded as 0, gets the present monotonic time instead, so
    // that it still carries a usable time.
    live.captureTimeNs = frame->CaptureTimeNs() ? frame->CaptureTimeNs() : MonotonicNanoseconds();
    live.grey.resize(static_cast<std::size_t>(live.width) * live.height);
    // Copied row by row because QImage pads its lines to a multiple of 4 bytes, while grey holds
    // the rows without gaps: an image 642 wide has 644 bytes a line, of which 642 are taken.
    for (int y = 0; y < live.height; ++y)
        std::memcpy(&live.grey[static_cast<std::size_t>(y) * live.width], grey.constScanLine(y),
                    static_cast<std::size_t>(live.width));
    autofocusFrames_.Post(std::move(live));
}

void TfrmVistalControl::ApplyCameraType(int m)
{
    RunWhenIdle(QStringLiteral("camera type"), [this, m] {
        panel_->ApplyCameraType(m);
        panel_->Publish();
    });
}

// ---------------------------------------------------------------- window

void TfrmVistalControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    pcControl->setCurrentIndex(0);
    pnlVideoResize();
    // Switching to or from full screen can show the window again; that is not a first showing and
    // must not start the connection.
    if (liveVideo_->TogglingFullscreen())
        return;
    if (firstShow_) {
        firstShow_ = false;
        // Connect once the window is painted: the user sees what is happening.
        QTimer::singleShot(0, this, [this] { firstShow(); });
    }
}

void TfrmVistalControl::firstShow()
{
    // Three pieces of work in a fixed order: the panel is told whether there are video devices
    // before it connects, and the live video is started only after the connection attempt, whether
    // that succeeded or not.
    RunWhenIdle(QStringLiteral("video devices"), [this] {
        liveVideo_->SetNoVideo(!Cap->Graph().HasVideoDevices());
        panel_->NoVideo = liveVideo_->NoVideo();
    });
    request("connect", [this] { panel_->acConnectExecute(); });
    RunWhenIdle(QStringLiteral("live video"), [this] {
        connect(frmGraphConfig, &TfrmGraphConfig::Closed, liveVideo_.get(), &TLiveVideo::GraphConfigClosed,
                Qt::UniqueConnection);
        if (!liveVideo_->NoVideo())
            liveVideo_->InitLiveVideo();
        videoPresenceChanged(!liveVideo_->NoVideo());
    });
}

void TfrmVistalControl::InitLiveVideo()
{
    RunWhenIdle(QStringLiteral("live video"), [this] {
        liveVideo_->InitLiveVideo();
        pnlVideoResize();
    });
}

// Connected again after the camera (and with it its video output) was lost,
// or after a start without any: the live video is set up afresh, as
// "Refresh" in the settings would.
void TfrmVistalControl::recoverLiveVideo()
{
    if (!panel_->Connected)
        return;
    const bool playing = !liveVideo_->NoVideo() && Cap->Graph().Previewing() && !Cap->ShowsDeviceLost();
    if (playing)
        return;
    liveVideo_->SetNoVideo(!Cap->Graph().HasVideoDevices());
    if (!liveVideo_->NoVideo())
        liveVideo_->InitLiveVideo();
    videoPresenceChanged(!liveVideo_->NoVideo());
}

void TfrmVistalControl::videoPresenceChanged(bool hasVideo)
{
    // The widgets are switched at once, but the panel's state may be in use by a sequence, so
    // NoVideo and the enabling of full screen are set in work that waits. The live picture stays
    // hidden while the log covers its place; hideLog brings it back.
    frmSetup->ShowLiveVideoPage(hasVideo);
    pcControl->setTabVisible(pcControl->indexOf(tsAdjustLiveImage), hasVideo);
    lblNoVideo->setVisible(!hasVideo);
    Cap->setVisible(hasVideo && !LogView->isVisible());
    pnlVideoResize();
    RunWhenIdle(QStringLiteral("video presence"), [this, hasVideo] {
        panel_->NoVideo = !hasVideo;
        panel_->acFullscreen.Enabled = hasVideo;
        panel_->Publish();
    });
}

void TfrmVistalControl::pnlVideoResize()
{
    const QRect area = pnlVideo->rect();
    lblNoVideo->setGeometry(area);
    LogView->setGeometry(area);
    // The live video may not exist yet, since the event filter is active while the constructor
    // still builds the window. If VideoBounds has no rectangle to give, the video fills the area.
    if (liveVideo_) {
        if (const auto bounds = liveVideo_->VideoBounds(area.size()))
            Cap->setGeometry(*bounds);
        else
            Cap->setGeometry(area);
    }
    pnlFullscreenCapture->setGeometry(0, 0, area.width(), pnlFullscreenCapture->sizeHint().height());
    const int progressHeight = pnlFullscreenProgress->sizeHint().height();
    // Below the capture bar when that is visible: with a bar 40 pixels high the progress starts at
    // y = 40, otherwise at 0.
    pnlFullscreenProgress->setGeometry(0, pnlFullscreenCapture->isVisible() ? pnlFullscreenCapture->height() : 0,
                                       area.width(), progressHeight);
}

void TfrmVistalControl::requestFullscreen()
{
    // Full screen rebuilds the capture graph: not in the middle of a capture.
    RunWhenIdle(QStringLiteral("fullscreen"), [this] { acFullscreenExecute(); });
}

void TfrmVistalControl::acFullscreenExecute()
{
    // Without video full screen cannot be entered, but it can still be left, in case the video was
    // lost meanwhile.
    if (!fullscreen_ || (liveVideo_->NoVideo() && !IsFullscreen()))
        return;
    // Toggle calls back with the new state, and arrangeForFullscreen writes it into the panel; the
    // layout and the publish after it then work from that state.
    fullscreen_->Toggle(this, [this](bool on) { arrangeForFullscreen(on); });
    pnlVideoResize();
    panel_->Publish();
}

// The panel's bars give way to the picture in full screen; a small capture
// bar stays over it.
void TfrmVistalControl::arrangeForFullscreen(bool fullscreen)
{
    ToolBands->setVisible(!fullscreen);
    pcControl->setVisible(!fullscreen);
    pnlFullscreenCapture->setVisible(fullscreen);
    pnlFullscreenCapture->raise();
    // The panel holds the checked state that showControls copies to the action, so it has to be
    // set here; setting the action alone would be undone by the next publish.
    panel_->acFullscreen.Checked = fullscreen;
    acFullscreen->setToolTip(fullscreen ? tr("Return from fullscreen") : tr("Show live image in fullscreen"));
    // Esc leaves full screen and is bound only while it is on; otherwise the key stays free, and
    // keyPressEvent uses it to cancel autofocus.
    acFullscreen->setShortcut(fullscreen ? QKeySequence(Qt::Key_Escape) : QKeySequence());
}

bool TfrmVistalControl::eventFilter(QObject* watched, QEvent* event)
{
    // The events are only watched, not consumed, so pnlVideo still handles them. Double-clicks on
    // the live picture itself come through Cap's own signal.
    if (watched == pnlVideo) {
        if (event->type() == QEvent::Resize)
            pnlVideoResize();
        else if (event->type() == QEvent::MouseButtonDblClick)
            requestFullscreen();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmVistalControl::closeEvent(QCloseEvent* event)
{
    // The first close is refused and queues the real one; the close() called from CloseWhenIdle
    // comes back here with closeApproved_ set and goes through.
    if (!closeApproved_) {
        // The connection ends as a sequence of its own, after the one that
        // may run; the window closes once it has ended.
        event->ignore();
        CloseWhenIdle();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmVistalControl::CloseWhenIdle()
{
    request("close", [this] { panel_->FormClose(); });
    RunWhenIdle(QStringLiteral("close window"), [this] {
        liveVideo_->SaveCaptureDeviceConfig(dataFolder_ / "config.xml");
        closeApproved_ = true;
        close();
        // Cleared again, since the window can be shown and closed once more and must then end its
        // connection in the same way.
        closeApproved_ = false;
    });
}

void TfrmVistalControl::changeEvent(QEvent* event)
{
    // When the panel becomes the active window the settings dialog is lifted above it, the
    // counterpart of TfrmSetup::changeEvent. The pointer is tested because events can arrive
    // before the constructor has made the dialog.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && frmSetup && frmSetup->isVisible())
        frmSetup->raise();
}

void TfrmVistalControl::keyPressEvent(QKeyEvent* event)
{
    // Cancels in the same way as Esc in the progress window, for when this window has the
    // keyboard.
    if (event->key() == Qt::Key_Escape && sequencer_->Current() == QLatin1String("autofocus")) {
        autofocusFrames_.Cancel();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        if (OnHelp)
            OnHelp();
        return;
    }
    if (IsCameraLogKey(event->key(), event->modifiers())) {
        // A held key repeats; the repeats are swallowed so that the list is not filled anew each
        // time. Showing the log waits until no sequence runs, since it reads the panel's log
        // lines.
        if (!event->isAutoRepeat())
            RunWhenIdle(QStringLiteral("log"), [this] { showLog(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

// Ctrl+Alt+F2 switches to text console 2 under X before the program sees
// it; Ctrl+Shift+L does the same here.
bool TfrmVistalControl::IsCameraLogKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Only these three modifiers are compared, and exactly: the keypad flag does not matter, but
    // Ctrl+Alt+Shift+F2 is not accepted.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    return (key == Qt::Key_F2 && held == (Qt::ControlModifier | Qt::AltModifier)) ||
           (key == Qt::Key_L && held == (Qt::ControlModifier | Qt::ShiftModifier));
}

// Only the key itself is tested, not the modifiers, because Ctrl or Alt may have been let go
// first. The request has the same name as the one that shows the log and so takes its place if
// that still waits; the log is then still hidden and there is nothing to undo.
void TfrmVistalControl::keyReleaseEvent(QKeyEvent* event)
{
    // A log still waiting to be shown is not shown at all.
    if ((event->key() == Qt::Key_F2 || event->key() == Qt::Key_L) && !event->isAutoRepeat()) {
        RunWhenIdle(QStringLiteral("log"), [this] {
            if (!LogView->isHidden())
                hideLog();
        });
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// The camera log key held: the log instead of the live video.
void TfrmVistalControl::showLog()
{
    // The list is a copy of the lines at this moment; lines logged while it is shown are not added
    // to it.
    Cap->hide();
    lblNoVideo->hide();
    LogView->clear();
    for (const std::string& line : panel_->LogLines())
        LogView->addItem(QString::fromStdString(line));
    LogView->scrollToBottom();
    LogView->show();
}

void TfrmVistalControl::hideLog()
{
    LogView->hide();
    LogView->clear();
    setFocus();
    // The log is written to disk each time the view is closed, and a failure is reported without
    // keeping the view open.
    if (!panel_->SaveLog())
        ShowAppMessage(tr("The camera log could not be written to %1.")
                           .arg(QString::fromStdString((dataFolder_ / "RUDazi.log").string())),
                       AppMessageKind::Warning, this);
    // Brings back whichever of the two belongs here: the picture with live video, the notice
    // without it.
    Cap->setVisible(!liveVideo_->NoVideo());
    lblNoVideo->setVisible(liveVideo_->NoVideo());
}

} // namespace pixmira
