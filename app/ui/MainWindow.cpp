// The frame of the main window: actions, menus, tool bars, the view area, the
// status bar, command enabling, keyboard handling and closing.
#include "MainWindow.h"

#include "AboutDialog.h"
#include "FontList.h"
#include "HelpComponent.h"
#include "InfoDialog.h"
#include "PasteFileDialog.h"
#include "PictureCanvas.h"
#include "TextDialog.h"
#include "app/core/SingleInstance.h"
#include "app/core/StartupTrace.h"
#include "capture/ui/frmSetup.h"
#include "capture/ui/frmVistalControl.h"
#include "common/ChildSignals.h"
#include "common/ui/AppMessages.h"
#include "common/ui/Icons.h"
#include "config/Options.h"
#include "imaging/codec/ui/CompressDialog.h"
#include "measure/CalibrationList.h"
#include "measure/MeasureValues.h"
#include "measure/Measuring.h"
#include "measure/ui/frmCalibration.h"
#include "measure/ui/frmMagnification.h"
#include "measure/ui/frmMeasureSheet.h"
#include "measure/ui/frmSetCalibration.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace pixmira {

// Builds the window in dependency order. The actions come first because the menus and tool bars
// take their pointers, which are null until createActions has run. The central area and status bar
// follow, and the secondary windows come last. Each start-up trace call comes after the step it
// names, so a new step belongs before the trace that should account for it.
TfrmTwain::TfrmTwain(TOptions* options, HelpComponent* help, TCalibrationList* calibrations, QWidget* parent)
    : QMainWindow(parent), options_(options), help_(help), calibrations_(calibrations)
{
    setObjectName(QStringLiteral("TfrmTwain"));
    setWindowTitle(tr("Pixmira PRO - Image Editing and Saving"));
    setWindowIcon(programIcon());
    resize(882, 539);
    setAcceptDrops(true);

    // The document knows nothing of widgets and reports through these two callbacks: one runs
    // before an edit is recorded, the other when the file name changes. Both capture this window,
    // which owns the document, so the callbacks cannot outlive it.
    document_.BeforeEdit = [this] { beforeEdit(); };
    document_.Options.OnFileNameChange = [this](const std::string& name) { onFileNameChange(name); };

    TraceStartup("main window: title and icon");
    createActions();
    TraceStartup("main window: actions and their icons");
    createMenus();
    TraceStartup("main window: menus");
    createToolBars();
    TraceStartup("main window: menus and tool bars");
    createCentralArea();
    createStatusBar();
    TraceStartup("main window: view and status bar");
    createWindows();
    TraceStartup("main window: secondary windows");

    // The clipboard belongs to the application and outlives this window, so the destructor cuts
    // this connection by hand.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmTwain::updatePasteEnabled);

    // The preview action starts checked; executing it once hides the panel.
    acShowPreview->setChecked(true);
    // setChecked() does not emit triggered(), so the handler connected by makeAction has not run
    // yet and is called directly. The panel it works on is made in createCentralArea, so this has
    // to stay after that call.
    acShowPreviewExecute();
    acEditUndo->setEnabled(false);
    menuModules->menuAction()->setVisible(false);
}

// Cuts the signal paths into this window while its members still exist. Qt would drop the
// connections by itself only in the QObject base destructor, which runs after the members are
// destroyed, so a signal arriving in between would reach a handler working on dead data.
TfrmTwain::~TfrmTwain()
{
    // The docked results hide in ~QWidget and would report it to
    // UpdateResultsCommands after this window's members are gone.
    disconnectChildSignals(this);
    // The clipboard is not a child of this window, so it needs its own disconnect, as do the
    // measured values, which are held by a unique_ptr member.
    QObject::disconnect(QApplication::clipboard(), nullptr, this, nullptr);
    if (measureValues_)
        QObject::disconnect(measureValues_.get(), nullptr, this, nullptr);
    // The results window borrows the measured values, which die with this
    // window's members: it goes first.
    delete frmMeasureSheet;
    // Deleting a QObject also takes it out of its parent's child list, so the base destructor will
    // not delete it a second time. The pointer is cleared for code that may still look at it
    // during the teardown.
    frmMeasureSheet = nullptr;
}

// ---------------------------------------------------------------- actions

QAction* TfrmTwain::makeAction(const QString& name, const QString& text, const QString& icon, int tag,
                               void (TfrmTwain::*handler)())
{
    // The window is the parent on purpose: actionsWithTag and actionsInCategory search its direct
    // children, so an action with another parent would be missed by the group enabling. Ownership
    // also goes to the window.
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setProperty("Tag", tag);
    if (!icon.isEmpty())
        action->setIcon(appIcon(icon));
    // The handler runs inside guarded(), so a std::exception it throws becomes a message instead
    // of leaving the slot. Without a handler the action is returned unconnected and the caller
    // connects it, as Exit, Help and the drawing tools do.
    if (handler)
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return action;
}

// Makes the commands and sorts them by tag. Tag 1 marks those that SetImagePresent switches with
// the picture, such as Save, Flip and the zoom commands. Tags 0 and 2 are left alone there, which
// is why Paste and Back are enabled elsewhere, by updatePasteEnabled and from the document's
// canUndo(). A new command that needs a picture should get tag 1.
void TfrmTwain::createActions()
{
    acFileOpen = makeAction("acFileOpen", tr("&Open"), "open", 0, &TfrmTwain::acFileOpenExecute);
    acFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    acFileSave = makeAction("acFileSave", tr("&Save"), "save", 1, &TfrmTwain::acFileSaveExecute);
    acFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    acPasteFromImage =
        makeAction("acPasteFromImage", tr("Paste from file"), "pastefile", 0, &TfrmTwain::acPasteFromImageExecute);
    acFileExit = makeAction("acFileExit", tr("Exit"), "exit", 0);
    acFileExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(acFileExit, &QAction::triggered, this, &QWidget::close);

    acEditUndo = makeAction("acEditUndo", tr("&Back"), "undo", 2, &TfrmTwain::acEditUndoExecute);
    acEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    acEditPaste = makeAction("acEditPaste", tr("&Paste"), "paste", 0, &TfrmTwain::acEditPasteExecute);
    acEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    acEditCopy = makeAction("acEditCopy", tr("&Copy"), "copy", 0, &TfrmTwain::acEditCopyExecute);
    acEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    acEditSelectAll =
        makeAction("acEditSelectAll", tr("Select all"), "selectall", 1, &TfrmTwain::acEditSelectAllExecute);
    acEditSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    acEditSelect = makeAction("acEditSelect", tr("Select"), "select", 1, &TfrmTwain::acEditSelectExecute);
    acEditSelect->setCheckable(true);
    acEditFlip = makeAction("acEditFlip", tr("&Flip"), "flip", 1, &TfrmTwain::acEditFlipExecute);
    acEditMirror = makeAction("acEditMirror", tr("&Mirror"), "mirror", 1, &TfrmTwain::acEditMirrorExecute);
    acEditRotate90 = makeAction("acEditRotate90", tr("Rotate counter-clockwise"), "rotateleft", 1,
                                &TfrmTwain::acEditRotate90Execute);
    acEditRotate270 =
        makeAction("acEditRotate270", tr("Rotate clockwise"), "rotateright", 1, &TfrmTwain::acEditRotate270Execute);
    acEditCrop = makeAction("acEditCrop", tr("&Crop"), "crop", 0, &TfrmTwain::acEditCropExecute);

    acFileInfo = makeAction("acFileInfo", tr("Information"), "info", 1, &TfrmTwain::acFileInfoExecute);
    acFileInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    acShowPreview = makeAction("acShowPreview", tr("&Preview"), "preview", 0, &TfrmTwain::acShowPreviewExecute);
    acShowPreview->setCheckable(true);
    acShowZoomMinus = makeAction("acShowZoomMinus", tr("Zoom out"), "zoomout", 1, &TfrmTwain::acShowZoomMinusExecute);
    acShowZoomAll = makeAction("acShowZoomAll", tr("Zoom all"), "zoomall", 1, &TfrmTwain::acShowZoomAllExecute);
    acShowZoomAll->setCheckable(true);
    acShowZoom = makeAction("acShowZoom", tr("Original size"), "zoomactual", 1, &TfrmTwain::acShowZoomExecute);
    acShowZoomPlus = makeAction("acShowZoomPlus", tr("Zoom in"), "zoomin", 1, &TfrmTwain::acShowZoomPlusExecute);
    // The category puts the zoom commands in one group for EnableCategory and CheckInCategory. Of
    // the four, just "Zoom all" is checkable, so it alone can show a check mark.
    for (QAction* zoomAction : {acShowZoomMinus, acShowZoomAll, acShowZoom, acShowZoomPlus})
        zoomAction->setProperty("Category", QStringLiteral("Zoom"));

    // One row per drawing tool: the member to fill, the object name, the text, the icon and the
    // tool mode. QT_TR_NOOP only marks the text for the translation tools; the translation itself
    // happens in the tr() call of the loop.
    const struct {
        QAction** action;
        const char* name;
        const char* text;
        const char* icon;
        int mode;
    } drawing[] = {
        {&acDrawArrow, "acDrawArrow", QT_TR_NOOP("Draw arrow"), "arrow", ToolArrow},
        {&acDrawRect, "acDrawRect", QT_TR_NOOP("Draw rectangle"), "rectangle", ToolRectangle},
        {&acDrawEllipse, "acDrawEllipse", QT_TR_NOOP("Draw ellipse"), "ellipse", ToolEllipse},
        {&acDrawFreeHand, "acDrawFreeHand", QT_TR_NOOP("Draw freehand"), "freehand", ToolFreeHand},
        {&acDrawText, "acDrawText", QT_TR_NOOP("Insert annotation"), "text", ToolText},
    };
    for (const auto& d : drawing) {
        QAction* action = makeAction(QLatin1String(d.name), tr(d.text), QLatin1String(d.icon), 1);
        action->setCheckable(true);
        action->setProperty("Category", QStringLiteral("Drawing"));
        // The mode is copied into a local because the lambda outlives both the loop variable and
        // the table; capturing the row by reference would dangle once createActions returns.
        const int mode = d.mode;
        connect(action, &QAction::triggered, this, [this, action, mode] { drawingActionExecute(action, mode); });
        *d.action = action;
    }

    acRestoreOriginal = makeAction("acRestoreOriginal", tr("Restore the original image"), "restore", 1,
                                   &TfrmTwain::acRestoreOriginalExecute);

    // These three make further commands that createMenus and createToolBars insert, so they have
    // to run before either of those.
    createImagingActions();
    createMeasureActions();
    createCaptureActions();

    acHelpContents = makeAction("acHelpContents", tr("Help"), "help", 0);
    connect(acHelpContents, &QAction::triggered, this, [this] { help_->ShowHelpContents(); });
    acHelpAbout = makeAction("acHelpAbout", tr("About..."), QString(), 0);
    connect(acHelpAbout, &QAction::triggered, this, [this] { frmAbout->show(); });
}

// Finds the window's own actions by their "Tag" property. The isValid() test matters for tag 0: an
// action without the property gives an invalid QVariant whose toInt() is 0, so it would otherwise
// count as tagged 0. Only direct children are searched, so actions owned by a menu or another
// widget are left out.
QList<QAction*> TfrmTwain::actionsWithTag(int tag) const
{
    QList<QAction*> result;
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (action->property("Tag").isValid() && action->property("Tag").toInt() == tag)
            result.append(action);
    return result;
}

QList<QAction*> TfrmTwain::actionsInCategory(const QString& category) const
{
    QList<QAction*> result;
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (action->property("Category").toString() == category)
            result.append(action);
    return result;
}

// Fills the menu bar with the same QAction objects the tool bars use. Enabling, checking or
// renaming an action therefore shows in both places without any code to keep them in step.
void TfrmTwain::createMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(acFileOpen);
    file->addAction(acFileSave);
    file->addAction(acPasteFromImage);
    file->addAction(acCapture);
    file->addSeparator();
    file->addAction(acFilePrintSetup);
    file->addAction(acFilePrint);
    file->addSeparator();
    file->addAction(acFileExit);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(acEditUndo);
    edit->addSeparator();
    edit->addAction(acEditCopy);
    edit->addAction(acEditPaste);
    edit->addSeparator();
    edit->addAction(acEditSelectAll);
    edit->addAction(acEditSelect);
    edit->addAction(acEditCrop);
    edit->addSeparator();
    edit->addAction(acEditFlip);
    edit->addAction(acEditMirror);
    edit->addAction(acEditRotate90);
    edit->addAction(acEditRotate270);
    edit->addAction(acEditResize);
    edit->addSeparator();
    edit->addAction(acEditColorBlance);
    edit->addAction(acEditContrast);
    edit->addSeparator();
    edit->addAction(acRestoreOriginal);

    QMenu* effects = menuBar()->addMenu(tr("Effects"));
    effects->addAction(acEffectBlur);
    effects->addAction(acEffectSharpen);
    effects->addAction(acEffectNegative);
    effects->addAction(acEffectGrayscale);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(acFileInfo);
    view->addAction(acShowPreview);
    view->addAction(acShowResults);
    view->addSeparator();
    view->addAction(acShowZoomMinus);
    view->addAction(acShowZoomAll);
    view->addAction(acShowZoom);
    view->addAction(acShowZoomPlus);

    // The pointer is kept because the constructor hides this menu through its menuAction(); the
    // menu bar shows the action, so hiding the menu widget itself would not remove the title.
    menuModules = menuBar()->addMenu(QStringLiteral("Moduly"));
    menuModules->addAction(QStringLiteral("Rizo Vaver"));

    QMenu* measurement = menuBar()->addMenu(tr("Measurement"));
    measurement->addAction(acMeasure);
    measurement->addAction(acAddMeasure);
    measurement->addAction(acMeasureColor);
    measurement->addSeparator();
    measurement->addAction(acSaveXLS);
    measurement->addAction(acClearResults);
    measurement->addSeparator();
    measurement->addAction(acCalibrationManager);

    QMenu* window = menuBar()->addMenu(tr("Window"));
    window->addAction(acDock);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(acHelpContents);
    help->addSeparator();
    help->addAction(acHelpAbout);
}

void TfrmTwain::createToolBars()
{
    tbMain = addToolBar(tr("Main"));
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setIconSize(QSize(24, 24));
    tbMain->setMovable(false);
    tbMain->addAction(acFileOpen);
    tbMain->addAction(acFileSave);
    tbMain->addAction(acFilePrint);
    tbMain->addAction(acFileInfo);
    tbMain->addSeparator();
    tbMain->addAction(acEditUndo);
    tbMain->addAction(acEditCopy);
    tbMain->addAction(acEditPaste);
    tbMain->addSeparator();
    tbMain->addAction(acCapture);
    tbMain->addSeparator();
    tbMain->addAction(acEditSelect);
    tbMain->addAction(acEditFlip);
    tbMain->addAction(acEditMirror);
    tbMain->addAction(acEditRotate90);
    tbMain->addAction(acEditRotate270);
    tbMain->addAction(acEditCrop);
    tbMain->addAction(acEditResize);
    tbMain->addSeparator();
    tbMain->addAction(acEditContrast);
    tbMain->addAction(acEditColorBlance);
    tbMain->addSeparator();
    tbMain->addAction(acShowZoomMinus);
    tbMain->addAction(acShowZoomAll);
    tbMain->addAction(acShowZoom);
    tbMain->addAction(acShowZoomPlus);
    tbMain->addSeparator();
    tbMain->addAction(acShowPreview);
    addMeasureTools(tbMain);
    createCalibrationToolBar();
    // The break starts a new row, so the drawing tools added next stand below the main bar instead
    // of beside it. createDrawToolBar has to fill tbDraw before it is added.
    addToolBarBreak();
    createDrawToolBar();
    addToolBar(tbDraw);
}

// Lays out the preview panel at a fixed width on the left and gives the rest to the scroll area.
// Inside it, the stage widget is what scrolls, and the canvas is a child placed on that stage.
void TfrmTwain::createCentralArea()
{
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlPreview = new QWidget;
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setFixedWidth(105);
    auto* previewLayout = new QVBoxLayout(pnlPreview);
    previewLayout->setContentsMargins(6, 8, 6, 8);
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setMinimumHeight(122);
    lblSizeX = new QLabel;
    lblSizeY = new QLabel;
    lblZoom = new QLabel;
    for (QLabel* label : {lblSizeX, lblSizeY, lblZoom})
        label->setAlignment(Qt::AlignHCenter);
    previewLayout->addWidget(imgPreview);
    previewLayout->addWidget(lblSizeX);
    previewLayout->addWidget(lblSizeY);
    previewLayout->addWidget(lblZoom);
    previewLayout->addStretch();
    layout->addWidget(pnlPreview);

    ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // With this off, the scroll area leaves the stage at the size it is given instead of
    // stretching it to the viewport. The scroll bars then follow the stage's size.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setFocusPolicy(Qt::StrongFocus);
    QPalette dark = ScrollBox1->palette();
    dark.setColor(QPalette::Window, Qt::black);
    ScrollBox1->setPalette(dark);
    ScrollBox1->setBackgroundRole(QPalette::Window);
    ScrollBox1->setAutoFillBackground(true);
    stage = new QWidget;
    stage->setObjectName(QStringLiteral("stage"));
    stage->setPalette(dark);
    stage->setAutoFillBackground(true);
    pbImage = new PictureCanvas(stage);
    pbImage->setObjectName(QStringLiteral("pbImage"));
    // The canvas is given the address of the document's picture, not a picture of its own, so the
    // document stays the one place where the pixels are kept. The overlay painter is separate:
    // what it draws lies over the view and is not part of the picture.
    pbImage->setPicture(&document_.picture());
    pbImage->setOverlayPainter([this](QPainter& painter) { paintOverlay(painter); });
    pbImage->hide();
    ScrollBox1->setWidget(stage);
    // The viewport is watched rather than the window, because its size also changes when a scroll
    // bar appears or a dock panel opens. eventFilter answers with a new layout.
    ScrollBox1->viewport()->installEventFilter(this);
    layout->addWidget(ScrollBox1, 1);
    setCentralWidget(central);

    connect(pbImage, &PictureCanvas::mousePressed, this, &TfrmTwain::canvasPressed);
    connect(pbImage, &PictureCanvas::mouseMoved, this, &TfrmTwain::canvasMoved);
    connect(pbImage, &PictureCanvas::mouseReleased, this, &TfrmTwain::canvasReleased);
    connect(pbImage, &PictureCanvas::mouseDoubleClicked, this, [this] { ClearSelection(); });
}

void TfrmTwain::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatus"));
    bar->setSizeGripEnabled(true);
    const int widths[4] = {200, 100, 100, 50};
    for (int i = 0; i < 4; ++i) {
        statusPanels[i] = new QLabel;
        statusPanels[i]->setMinimumWidth(widths[i]);
        statusPanels[i]->setFrameShape(QFrame::StyledPanel);
        statusPanels[i]->setFrameShadow(QFrame::Sunken);
        statusPanels[i]->setContentsMargins(4, 0, 4, 0);
        bar->addWidget(statusPanels[i], i == 0 ? 0 : 0);
    }
    // The progress bar covers the panels while an operation runs.
    pbAction = new QProgressBar(bar);
    // The bar is a child of the status bar but is not added with addWidget(), so no layout places
    // it. Its geometry is set by hand in eventFilter on a resize and in runWithProgress before it
    // is shown.
    pbAction->setObjectName(QStringLiteral("pbAction"));
    pbAction->setRange(0, 100);
    pbAction->setTextVisible(true);
    pbAction->hide();
    bar->installEventFilter(this);
}

void TfrmTwain::createWindows()
{
    // The measuring windows come first and must exist before the window is shown: showEvent uses
    // frmSetCalibration and keyPressEvent uses frmMeasureSheet, both without a null test.
    createMeasureWindows();
    TraceStartup("main window: measuring windows");
    frmInfo = new TfrmInfo(this);
    connect(frmInfo, &TfrmInfo::helpRequested, this, [this] { help_->ShowHelpContents(); });
    // The first dialog's buttons read the icon theme.
    TraceStartup("main window: information window");
    frmPasteFile = new TfrmPasteFile(this);
    frmAbout = new TfrmAbout(this);
    TraceStartup("main window: information, paste and about windows");
    createImagingWindows();
    TraceStartup("main window: imaging windows");
    frmPMText = new TfrmPMText(this);
    frmPMText->drawOnPicture = [this](const std::function<void(QPainter&)>& draw) { drawOnPicture(draw); };
    applyFontSettings();
    TraceStartup("main window: text window");
    frmCompress = new TfrmCompress(this);
    // The window can be made without options; the system's temporary folder then stands in. A
    // "reload-config" message sets this folder again, since the options may name another one.
    frmCompress->setTempFolder(options_ ? options_->Folder() : std::filesystem::temp_directory_path());
    // Applying the quality dialog is what writes the JPEG, so the save ends here and not in the
    // command that opened the dialog. This signal does not come from makeAction, so it needs its
    // own guarded().
    connect(frmCompress, &TfrmCompress::OnApply, this, [this] { guarded([this] { WriteJpegResult(); }); });
    connect(frmCompress, &TfrmCompress::OnHelp, this, [this] { help_->ShowHelpContext(1); });
    // A cancelled quality dialog cancels a save that closing started.
    connect(frmCompress, &QDialog::rejected, this, [this] { document_.ClosingAfterSave = false; });

    // The secondary windows, in the order of the start-up trace.
    windowLogTags_ = {QStringLiteral("adjust"),  QStringLiteral("resize"), QStringLiteral("about"),
                      QStringLiteral("print"),   QStringLiteral("info"),   QStringLiteral("compress"),
                      QStringLiteral("calib"),   QStringLiteral("magni"),  QStringLiteral("setcali"),
                      QStringLiteral("measure"), QStringLiteral("pmtext"), QStringLiteral("paste")};
}

// ---------------------------------------------------------------- enabling

void TfrmTwain::SetImagePresent(bool value)
{
    // The flag is set before the calls that follow, so code they reach that reads it sees the new
    // state.
    imagePresent_ = value;
    RefreshMagnifications();
    cbFonts->setEnabled(value);
    cbTextSize->setEnabled(value);
    UpdateResultsCommands();
    for (QAction* action : actionsWithTag(1))
        action->setEnabled(value);
    // This has to come after the loop above, because acRestoreOriginal carries tag 1 and was just
    // switched with the others. Restoring needs a source: a captured stream that is not empty, or
    // an original file. For a picture with a null stream and HasOriginalFile false, the loop
    // enables the command and this line disables it again.
    if (!(document_.CapturedStream && !document_.CapturedStream->empty()) && !document_.HasOriginalFile)
        acRestoreOriginal->setEnabled(false);
}

void TfrmTwain::EnableCategory(const QString& category, bool value)
{
    for (QAction* action : actionsInCategory(category))
        action->setEnabled(value);
    imagePresent_ = value;
}

// Checks one action of the group and unchecks the others; passing nullptr unchecks them all.
// setChecked() emits toggled() but not triggered(), so no command handler runs from here.
void TfrmTwain::CheckInCategory(const QString& category, QAction* checked)
{
    for (QAction* action : actionsInCategory(category))
        action->setChecked(action == checked);
}

// Runs at each clipboard change and once at the first show, since the clipboard may already hold
// an image when the program starts. The null test covers a clipboard that offers no data object.
void TfrmTwain::updatePasteEnabled()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    acEditPaste->setEnabled(data && data->hasImage());
}

// ---------------------------------------------------------------- events

void TfrmTwain::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        // Hidden before the message opens, because the message box waits for the user and a
        // half-filled bar would stay on view behind it.
        pbAction->hide();
        showError(this, QString::fromStdString(e.what()));
    }
}

void TfrmTwain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!firstActivation_)
        return;
    // Qt sends a show event each time the window is shown again, so the flag limits the set-up
    // below to the first one. It is cleared before the work starts, so a nested show event cannot
    // repeat it.
    firstActivation_ = false;
    frmSetCalibration->RemoveCamera(QStringLiteral("VX-H"));
    // The program starts with the camera panel open over this window; it
    // connects to the camera once it is shown.
    if (cameraPanel_)
        QTimer::singleShot(0, this, [this] {
            // This runs from the event loop, after the rest of showEvent is done, so the commands
            // are already in their proper state. The callback is set before the capture command is
            // triggered, so the first picture the panel delivers has a receiver.
            cameraPanel_->panel().OnPictureCaptured = [this] { AcceptPanelPicture(); };
            acCapture->trigger();
        });
    Relayout();
    onFileNameChange(document_.Options.FileName);
    updatePasteEnabled();
    // A picture may have been loaded before the window was shown, so the state is taken from the
    // document instead of assumed empty. Undo is set separately because its tag is 2, which
    // SetImagePresent does not touch.
    SetImagePresent(!document_.empty());
    acEditUndo->setEnabled(document_.canUndo());
}

void TfrmTwain::changeEvent(QEvent* event)
{
    // Minimizing the main window minimizes every open window of the program.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != this && window->isVisible())
                window->showMinimized();
    }
    QMainWindow::changeEvent(event);
}

bool TfrmTwain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize) {
        // The layout is put off until the resize event has been delivered, because laying out
        // inside it could change the scroll bars and so resize the viewport again while Qt is
        // still handling the first change.
        QTimer::singleShot(0, this, &TfrmTwain::Relayout);
    } else if (watched == statusBar() && event->type() == QEvent::Resize) {
        // Leaves a border of 2 pixels on each side: a status bar of 600 by 24 gives a progress bar
        // of 596 by 20 at (2, 2).
        pbAction->setGeometry(statusBar()->rect().adjusted(2, 2, -2, -2));
    }
    // The filter only observes. Passing the event on lets the viewport and the status bar handle
    // their own resize.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmTwain::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // trigger() is used and not setChecked(false), so the tool's handler runs and can leave
        // the mode properly. On a checkable action it first flips the check, hence the test:
        // without it, Escape would switch an inactive tool on. Escape then goes on to the default
        // branch below.
        if (acEditSelect->isChecked())
            acEditSelect->trigger();
        if (QAction* measure = findChild<QAction*>(QStringLiteral("acMeasure")); measure && measure->isChecked())
            measure->trigger();
    }
    // Keys of the results table while it has the focus.
    if (frmMeasureSheet->IsSheetVisible() && frmMeasureSheet->sgMeasureSheet->hasFocus() &&
        frmMeasureSheet->HandleKey(event))
        return;
    QScrollBar* vertical = ScrollBox1->verticalScrollBar();
    QScrollBar* horizontal = ScrollBox1->horizontalScrollBar();
    // Plus and Minus zoom just from the numeric keypad. From the main keys they do nothing here
    // but are still accepted at the end.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Down:
        // The scroll bar limits the value to its range, so no test is needed at the ends: Up at
        // position 10 asks for -10 and lands on 0.
        vertical->setValue(vertical->value() + 20);
        break;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - 20);
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + 20);
        break;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - 20);
        break;
    case Qt::Key_Plus:
        if (keypad && acShowZoomPlus->isEnabled())
            acShowZoomPlus->trigger();
        break;
    case Qt::Key_Minus:
        if (keypad && acShowZoomMinus->isEnabled())
            acShowZoomMinus->trigger();
        break;
    case Qt::Key_F1:
        help_->ShowHelpContents();
        break;
    default:
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TfrmTwain::closeEvent(QCloseEvent* event)
{
    decideClose(event);
    // Qt ends the program when its last window closes; any other window left
    // open (a floating results sheet, help, the camera panel) would keep it
    // running without a main window.
    // exit() rather than quit(): quit() asks every window to close first and
    // gives up when one refuses.
    if (event->isAccepted() && endsProgramOnClose_)
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// Asks its questions in a fixed order: a busy camera refuses at once, then the measured values,
// then the picture. Each refusal ignores the event, which keeps the window open.
void TfrmTwain::decideClose(QCloseEvent* event)
{
    // A camera sequence (a capture, a profile) finishes before the program ends.
    if (cameraPanel_ && cameraPanel_->panel().Busy()) {
        event->ignore();
        return;
    }
    // Second pass of a close that began with "Yes" below. The questions were answered in the first
    // pass, so none is asked again.
    if (document_.ClosingAfterSave) {
        event->accept();
        return;
    }
    if (!askToSaveResults()) {
        event->ignore();
        return;
    }
    if (document_.empty() || document_.Saved) {
        event->accept();
        return;
    }
    const auto answer = askQuestion(this, tr("Save the image before exit?"));
    if (answer == QMessageBox::Yes) {
        // Saving cannot finish inside the close event, because a JPEG save goes through the
        // quality dialog. So this close is refused, the flag records the intention, and the save
        // starts from the event loop. The flag is set before the save so that the saving code can
        // see it.
        document_.ClosingAfterSave = true;
        event->ignore();
        QTimer::singleShot(0, this, [this] {
            // When this returns there are three cases. Saved is true: the save is done. The
            // quality dialog is visible: the flag must stay until the user applies or cancels it,
            // and cancelling clears it in createWindows. Neither: the user gave up, and the flag
            // is cleared, or the next close would go through without a question.
            acFileSave->trigger();
            // A cancelled save dialog leaves the program running.
            if (!frmCompress->isVisible() && !document_.Saved)
                document_.ClosingAfterSave = false;
        });
        return;
    }
    if (answer == QMessageBox::No) {
        event->accept();
        return;
    }
    event->ignore();
}

void TfrmTwain::handleMessage(const QString& message)
{
    // Another start of the program hands over its file: it is opened as by
    // File > Open (after this socket's signal has returned), and the window
    // comes to the front.
    if (const std::optional<QString> file = SingleInstance::fileToOpen(message)) {
        QMetaObject::invokeMethod(
            this,
            [this, path = *file] {
                // Just the minimized bit is cleared, so a window that was maximized before comes
                // back maximized.
                if (isMinimized())
                    setWindowState(windowState() & ~Qt::WindowMinimized);
                raise();
                activateWindow();
                LoadPictureFile(path);
            },
            Qt::QueuedConnection);
        return;
    }
    if (message == QLatin1String("reload-config") && options_) {
        // The reload is kept in a lambda because it may run later, long after this call has
        // returned. It captures only the window, and looks up the options and the panel when it
        // runs.
        auto reload = [this] {
            options_->Reload();
            frmCompress->setTempFolder(options_->Folder());
            // The camera panel sets its live video up again; the settings
            // dialog shows the options read again.
            if (cameraPanel_) {
                cameraPanel_->InitLiveVideo();
                if (cameraPanel_->setupDialog()->isVisible())
                    cameraPanel_->setupDialog()->Refresh();
            }
        };
        // A running camera sequence reads the options: the reload waits for
        // its end.
        if (cameraPanel_)
            cameraPanel_->RunWhenIdle(QStringLiteral("reload"), reload);
        else
            reload();
    }
}

// ---------------------------------------------------------------- progress

Progress TfrmTwain::actionProgress()
{
    Progress progress;
    progress.onPercent = [this](int percent) {
        pbAction->setValue(percent);
        // repaint() draws at once. The work runs inside a direct call on this thread, so the event
        // loop is not turning and a plain update() would show nothing until the work was over.
        pbAction->repaint();
    };
    progress.onFinished = [this] { pbAction->setValue(0); };
    return progress;
}

// Runs the work synchronously with the progress bar laid over the status panels. The bar is
// placed, reset and raised before the first repaint, so it does not appear with an old value or
// beneath the panels.
void TfrmTwain::runWithProgress(const std::function<void(const Progress&)>& work)
{
    pbAction->setGeometry(statusBar()->rect().adjusted(2, 2, -2, -2));
    pbAction->setValue(0);
    pbAction->show();
    pbAction->raise();
    pbAction->repaint();
    // The destructor hides the bar on a normal return and also when the work throws, so the
    // exception can travel on to guarded() without a catch here.
    struct HideOnExit {
        QProgressBar* bar;
        ~HideOnExit() { bar->hide(); }
    } hide{pbAction};
    work(actionProgress());
}

} // namespace pixmira
