// Measuring in the main window: the magnifications of the current
// calibration, measurements burned into the picture and listed in the results
// window, the scale bar, the calibration mode and the docking of the results.
#include "HelpComponent.h"
#include "MainWindow.h"
#include "PictureCanvas.h"
#include "app/core/DrawingPrimitives.h"
#include "capture/ui/frmVistalControl.h"
#include "common/ui/AppMessages.h"
#include "common/ui/Icons.h"
#include "config/NumberText.h"
#include "config/Options.h"
#include "imaging/codec/PixelSizeMetadata.h"
#include "measure/CalibrationList.h"
#include "measure/MeasureValues.h"
#include "measure/Measuring.h"
#include "measure/ScaleBar.h"
#include "measure/ui/frmCalibration.h"
#include "measure/ui/frmMagnification.h"
#include "measure/ui/frmMeasureSheet.h"
#include "measure/ui/frmSetCalibration.h"
#include "video/ui/VideoCapture.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <utility>

namespace pixmira {

namespace {
// The data of the "From file" entry of the magnification list.
const QVariant kFromFileEntry(QStringLiteral("file"));
// Red sits in the lowest byte, then green, then blue. The value 255 therefore gives red 255, green
// 0 and blue 0, which is the pure red used for measurements when there are no options.
QColor fromBgr(uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
// The reverse of fromBgr. Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. Transparency
// is not kept.
uint32_t toBgr(const QColor& colour)
{
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}
} // namespace

void TfrmTwain::createMeasureActions()
{
    acMeasure = makeAction("acMeasure", tr("Measure a dimension"), "measure", 0);
    acMeasure->setCheckable(true);
    // Qt changes the check before it emits triggered, so isChecked gives the new state here.
    // SetToolMode sets the check again, but setChecked emits toggled and not triggered, so this
    // handler is not entered a second time.
    connect(acMeasure, &QAction::triggered, this,
            [this] { SetToolMode(acMeasure->isChecked() ? ToolMeasure : ToolNone); });
    acAddMeasure = makeAction("acAddMeasure", tr("Insert a scalebar"), "scalebar", 0, &TfrmTwain::acAddMeasureExecute);
    acMeasureColor = makeAction("acMeasureColor", tr("Color of line segments"), "measurecolour", 0,
                                &TfrmTwain::acMeasureColorExecute);
    acSaveXLS = makeAction("acSaveXLS", tr("Save results"), "save", 0);
    // The window is looked up when the command runs, so it may be created after this action, but
    // it must exist before the first trigger.
    connect(acSaveXLS, &QAction::triggered, this, [this] { frmMeasureSheet->ExportResults(); });
    acClearResults = makeAction("acClearResults", tr("Clear results"), "clear", 0);
    connect(acClearResults, &QAction::triggered, this, [this] { frmMeasureSheet->ClearSheet(); });
    acCalibrationManager = makeAction("acCalibrationManager", tr("Calibration manager"), QString(), 0,
                                      &TfrmTwain::acCalibrationManagerExecute);
    acShowResults =
        makeAction("acShowResults", tr("Show/hide results"), "results", 0, &TfrmTwain::acShowResultsExecute);
    acUnHideResults =
        makeAction("acUnHideResults", tr("Show results"), "results", 0, &TfrmTwain::acUnHideResultsExecute);
    acUnHideResults->setToolTip(tr("Show measurement sheet"));
    // The action appears when the results window reports through OnHiddenChanged that it was
    // hidden.
    acUnHideResults->setVisible(false);
    acDock = makeAction("acDock", tr("Restore layout"), "dock", 0, &TfrmTwain::acDockExecute);
    acFinishCalibration = makeAction("acFinishCalibration", tr("Ok"), "ok", 0, &TfrmTwain::acFinishCalibrationExecute);
    acFinishCalibration->setToolTip(tr("Confirm calibration"));
    acDiscardCalibration =
        makeAction("acDiscardCalibration", tr("Cancel"), "cancel", 0, &TfrmTwain::acDiscardCalibrationExecute);
    acDiscardCalibration->setToolTip(tr("Cancel calibration"));
}

// The actions added here must have been created before, including acRestoreOriginal, which
// createMeasureActions does not make.
void TfrmTwain::addMeasureTools(QToolBar* bar)
{
    bar->addSeparator();
    bar->addWidget(new QLabel(tr(" Magnification: ")));
    cbMagnifications = new QComboBox;
    cbMagnifications->setObjectName(QStringLiteral("cbMagnifications"));
    cbMagnifications->setMinimumContentsLength(7);
    // The activated signal comes from a choice by the user and not from changes made by code.
    // RefreshMagnifications can therefore clear and refill the list without ending up in
    // magnificationChosen.
    connect(cbMagnifications, &QComboBox::activated, this, [this] { guarded([this] { magnificationChosen(); }); });
    bar->addWidget(cbMagnifications);
    bar->addAction(acAddMeasure);
    bar->addAction(acMeasure);
    bar->addAction(acMeasureColor);
    bar->addAction(acRestoreOriginal);
    bar->addAction(acShowResults);
    bar->addAction(acUnHideResults);
}

// Builds the bar that takes the place of tbMain and tbDraw while a calibration line is drawn. The
// zoom and scan actions are shared with the rest of the window, so they must exist before this
// runs.
void TfrmTwain::createCalibrationToolBar()
{
    tbCalibration = new QToolBar(tr("Calibration"), this);
    tbCalibration->setObjectName(QStringLiteral("tbCalibration"));
    tbCalibration->setIconSize(QSize(24, 24));
    tbCalibration->setMovable(false);
    tbCalibration->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* caption = new QLabel(QStringLiteral("  ") + tr("Calibration") + QStringLiteral("  "));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    tbCalibration->addWidget(caption);
    tbCalibration->addAction(acFinishCalibration);
    tbCalibration->addAction(acDiscardCalibration);
    tbCalibration->addAction(acScanOver);
    tbCalibration->addSeparator();
    for (QAction* zoomAction : {acShowZoomMinus, acShowZoomAll, acShowZoom, acShowZoomPlus})
        tbCalibration->addAction(zoomAction);
    addToolBar(tbCalibration);
    tbCalibration->hide();
}

// The order matters here: the values and the calibration list come first because the windows below
// are constructed with them, and the signals are connected last because their handlers use those
// windows.
void TfrmTwain::createMeasureWindows()
{
    lblFilePixelSize = new QLabel;
    lblFilePixelSize->setObjectName(QStringLiteral("lblFilePixelSize"));
    lblFilePixelSize->setFrameShape(QFrame::StyledPanel);
    lblFilePixelSize->setFrameShadow(QFrame::Sunken);
    lblFilePixelSize->setContentsMargins(4, 0, 4, 0);
    lblFilePixelSize->hide();
    statusBar()->addWidget(lblFilePixelSize);
    lblZoomNotCalibrated = new QLabel(tr("Not calibrated for this zoom"));
    lblZoomNotCalibrated->setObjectName(QStringLiteral("lblZoomNotCalibrated"));
    lblZoomNotCalibrated->setFrameShape(QFrame::StyledPanel);
    lblZoomNotCalibrated->setFrameShadow(QFrame::Sunken);
    lblZoomNotCalibrated->setContentsMargins(4, 0, 4, 0);
    lblZoomNotCalibrated->hide();
    statusBar()->addWidget(lblZoomNotCalibrated);
    measureValues_ = std::make_unique<TMeasureValues>();
    measureSequence_ = std::make_unique<TMeasureSequence>();
    // A calibration list may have been set already. If not, the window makes and owns one in
    // ownCalibrations_; calibrations_ is a plain pointer to whichever list is in use, and the code
    // below dereferences it without a check.
    if (!calibrations_) {
        const std::filesystem::path config =
            options_ ? options_->ConfigFileName() : std::filesystem::temp_directory_path() / "pixmira-config.xml";
        ownCalibrations_ = std::make_unique<TCalibrationList>(config);
        calibrations_ = ownCalibrations_.get();
    }
    // Gives the document the scale for a picture of the given width. The result 0 stands for no
    // scale, and measuring and the scale bar are then not available.
    document_.ScaleForWidth = [this](int width) {
        const TCalibration* current = calibrations_->Current();
        if (!current || zoomNotCalibrated_)
            return 0.0;
        // A magnification that is not in the calibration gives no scale, not
        // a negative one.
        const double scale = current->ScaleFor(width, current->ActiveMagnification);
        return scale > 0 ? scale : 0.0;
    };
    // Undoing a burned-in measurement also removes the last row of the results, so picture and
    // table stay in step. The values may be empty because the user can clear the results while the
    // picture keeps its lines.
    document_.OnUndoMeasurement = [this] {
        if (!measureValues_->IsEmpty()) {
            measureValues_->DeleteLast();
            frmMeasureSheet->RebuildSheet();
        }
    };

    // The magnification window is created first because the calibration window is constructed with
    // it, and that one in turn is passed to the set-calibration window.
    frmMagnification = new TfrmMagnification(*calibrations_, this);
    frmCalibration = new TfrmCalibration(*calibrations_, frmMagnification, this);
    // Capturing needs the camera panel (SetCameraPanel shows the button).
    frmCalibration->btnAcquire->hide();
    frmSetCalibration = new TfrmSetCalibration(*calibrations_, frmCalibration, this);
    // The sheet receives a plain pointer; measureValues_ keeps the ownership and must stay alive
    // as long as the sheet uses it.
    frmMeasureSheet = new TfrmMeasureSheet(measureValues_.get(), this);
    if (options_)
        frmMeasureSheet->SetUnitsMM(options_->UnitsMM);

    BottomDockPanel = new QDockWidget(tr("Measurement results"), this);
    BottomDockPanel->setObjectName(QStringLiteral("BottomDockPanel"));
    BottomDockPanel->setAllowedAreas(Qt::BottomDockWidgetArea);
    addDockWidget(Qt::BottomDockWidgetArea, BottomDockPanel);
    frmMeasureSheet->SetDockHost(BottomDockPanel);
    frmMeasureSheet->SetDocked(true);
    // The dock starts hidden and is opened with the results. The visibility signal is connected
    // further down, so this call does not reach UpdateResultsCommands.
    BottomDockPanel->hide();

    connect(frmCalibration, &TfrmCalibration::OnStartCalibration, this,
            [this] { guarded([this] { StartCalibration(); }); });
    connect(frmCalibration, &TfrmCalibration::OnCaptureForCalibration, this,
            [this] { guarded([this] { CaptureForCalibration(); }); });
    connect(frmCalibration, &TfrmCalibration::OnClose, this,
            [this] { guarded([this] { CalibrationDialogClosed(); }); });
    // The automatic calibration looks for a micrometer in the picture shown.
    connect(frmCalibration, &TfrmCalibration::OnAutoCalibrate, this, [this] {
        guarded([this] {
            if (!imagePresent_)
                return;
            // The camera settings of the picture are handed over before the calibration runs, in
            // the same order as in acFinishCalibrationExecute.
            frmCalibration->SetPictureCamera(pictureCamera_);
            frmCalibration->CalibrateAutomatically(document_.picture().constView());
        });
    });
    connect(frmSetCalibration, &TfrmSetCalibration::OnCalibrationsChanged, this, [this] { RefreshMagnifications(); });
    connect(frmMeasureSheet, &TfrmMeasureSheet::OnHiddenChanged, this,
            [this](bool hidden) { acUnHideResults->setVisible(hidden); });
    // UpdateResultsCommands dereferences frmMeasureSheet, so this connection must not be made
    // before that window exists.
    connect(measureValues_.get(), &TMeasureValues::OnValuesChanged, this, [this] { UpdateResultsCommands(); });
    connect(BottomDockPanel, &QDockWidget::visibilityChanged, this, [this] { UpdateResultsCommands(); });

    updateMeasureColourIcon();
}

// ---------------------------------------------------------------- magnifications

void TfrmTwain::matchCameraCalibration()
{
    // The flag is cleared first, so a picture from an unknown camera, or a calibration that
    // records no camera settings, counts as usable. It is set again only when both sides are known
    // and no entry fits; the active magnification then stays as it was.
    zoomNotCalibrated_ = false;
    TCalibration* current = calibrations_->Current();
    if (!current || !pictureCamera_.Known() || !current->RecordsCameraSettings())
        return;
    if (const TMagnification* entry = current->EntryFor(pictureCamera_))
        current->ActiveMagnification = entry->Magnification;
    else
        zoomNotCalibrated_ = true;
}

void TfrmTwain::RefreshMagnifications()
{
    // The status labels and the live overlays are updated before the early return below, so they
    // are also right when there is nothing to list.
    showFilePixelSize();
    showLiveCalibration();
    lblZoomNotCalibrated->setVisible(imagePresent_ && zoomNotCalibrated_);
    cbMagnifications->clear();
    frmCalibration->btnCalibrate->setEnabled(imagePresent_);
    TCalibration* current = calibrations_->Current();
    // A file that records its pixel size adds "From file" to the list, also
    // without a calibration.
    const bool fromFile = imagePresent_ && document_.FilePixelSize > 0;
    // The list needs either a picture with a calibration that has entries, or a picture whose file
    // records its pixel size. A calibration with three entries but no picture leaves the list
    // empty and disabled; a picture with a recorded size but no calibration goes on and gets the
    // single entry "From file".
    if ((!current || current->Count() == 0 || !imagePresent_) && !fromFile) {
        for (QAction* action : {acMeasure, acAddMeasure, acSaveXLS})
            action->setEnabled(false);
        cbMagnifications->setEnabled(false);
        return;
    }
    // A picture without a scale cannot be measured, yet the list below stays enabled, because
    // choosing a magnification is how the user can give it one.
    const bool calibrated = document_.Options.Scale != 0;
    acMeasure->setEnabled(calibrated);
    acAddMeasure->setEnabled(calibrated);
    acSaveXLS->setEnabled(true);
    cbMagnifications->setEnabled(true);
    if (current) {
        const QString active = QString::fromStdString(MagnificationText(current->ActiveMagnification));
        for (int i = 0; i < current->Count(); ++i)
            cbMagnifications->addItem(QString::fromStdString(MagnificationText(current->Item(i).Magnification)));
        // The active entry is found by its text, made by the same function as the items. If the
        // active magnification is not in the calibration, findText gives -1 and no entry is
        // selected.
        cbMagnifications->setCurrentIndex(cbMagnifications->findText(active));
    }
    if (fromFile) {
        // The entry is recognised by its data and not by its text, which changes with the
        // language.
        cbMagnifications->addItem(tr("From file"), kFromFileEntry);
        // "From file" was added last, so it has the highest index: after three magnifications at 0
        // to 2 it is number 3.
        if (document_.ScaleFromFile)
            cbMagnifications->setCurrentIndex(cbMagnifications->count() - 1);
    }
}

void TfrmTwain::showLiveCalibration()
{
    if (!cameraPanel_ || !cameraPanel_->Cap)
        return;
    // Calibrated pixel sizes are those of a picture 1000 pixels wide; the
    // overlays scale that to the live frames, which show the same field.
    constexpr int kCalibratedWidth = 1000;
    const TCalibration* current = calibrations_->Current();
    const double scale = current ? current->ScaleFor(kCalibratedWidth, current->ActiveMagnification) : 0.0;
    cameraPanel_->Cap->Overlays().SetCapturePixelSize(scale, kCalibratedWidth);
}

void TfrmTwain::showFilePixelSize()
{
    const bool shown = imagePresent_ && document_.FilePixelSize > 0;
    if (shown) {
        // The number is shown with the decimal sign of the system: 0.52 becomes 0,52 where a comma
        // is used.
        const QString size = QString::fromStdString(PixelSizeText(document_.FilePixelSize))
                                 .replace(QLatin1Char('.'), QLatin1Char(systemDecimalSeparator()));
        lblFilePixelSize->setText(tr("Pixel size from file: %1 µm").arg(size));
    }
    lblFilePixelSize->setVisible(shown);
}

// Choosing "From file", or a magnification while the file's pixel size is in
// use, changes where Scale comes from: like a change of magnification it
// restores the original picture (asking first when it was edited). False
// when the choice is an ordinary change of magnification.
bool TfrmTwain::switchScaleSource(bool fileChosen, const QString& chosen)
{
    // The file's pixel size is neither chosen nor in use, so magnificationChosen goes on with its
    // own handling.
    if (!fileChosen && !document_.ScaleFromFile)
        return false;
    // Both are true here, since both false has returned above: "From file" was chosen while
    // already in use. Returning true tells the caller that nothing is left to do but refresh.
    if (fileChosen == document_.ScaleFromFile)
        return true;
    // A counter of 100 is set by measureLineReleased and suppresses the question. When the user
    // declines, the result is still true; the caller then rebuilds the list, which puts the former
    // entry back.
    if (document_.Options.Modified && document_.ModificationCounter != 100 &&
        askQuestion(this, QStringLiteral("Changing the magnification will restore the original image.\n\rChange "
                                         "active magnification?")) != QMessageBox::Yes)
        return true;
    // The magnification and the source flag are both set before the picture is restored, so the
    // scale worked out afterwards already follows the new choice.
    if (TCalibration* current = calibrations_->Current(); current && !fileChosen)
        current->SelectActiveMagnification(chosen.toStdString());
    document_.ScaleFromFile = fileChosen;
    RestoreOriginal(false);
    document_.ApplyScaleSource(); // also when the file could not be read again
    return true;
}

void TfrmTwain::magnificationChosen()
{
    TCalibration* current = calibrations_->Current();
    // The text is copied now because RefreshMagnifications clears the list.
    const QString chosen = cbMagnifications->currentText();
    if (switchScaleSource(cbMagnifications->currentData() == kFromFileEntry, chosen)) {
        RefreshMagnifications();
        ScrollBox1->setFocus();
        return;
    }
    if (current) {
        const QString active = QString::fromStdString(MagnificationText(current->ActiveMagnification));
        // Choosing a magnification for a picture of an uncalibrated zoom is
        // the user's own decision to measure with it.
        const bool scaleChanges = chosen != active || zoomNotCalibrated_;
        bool proceed = true;
        if (scaleChanges && document_.Options.Modified && document_.ModificationCounter != 100)
            proceed = askQuestion(this, tr("Changing the magnification will restore the original "
                                           "image.\n\rChange active magnification?")) == QMessageBox::Yes;
        if (proceed) {
            const double before = current->ActiveMagnification;
            // The flag is read and cleared in one step, before RestoreOriginal, because
            // ScaleForWidth returns 0 as long as it is set.
            const bool wasNotCalibrated = std::exchange(zoomNotCalibrated_, false);
            current->SelectActiveMagnification(chosen.toStdString());
            // Choosing the entry that is already active changes no magnification, but it still has
            // to restore a picture of an uncalibrated zoom so that it gets a scale. With 40 active
            // and the flag set, choosing 40 again leaves the number equal and wasNotCalibrated
            // brings the restore about.
            if (current->ActiveMagnification != before || wasNotCalibrated)
                RestoreOriginal(false);
        }
    }
    // This also runs after the user has declined, and sets the list back to the magnification that
    // is still active.
    RefreshMagnifications();
    ScrollBox1->setFocus();
}

// ---------------------------------------------------------------- measuring

double TfrmTwain::BurnMeasurement()
{
    // The member MeasureLine is the dragged line on the view; the type of the
    // same name is its picture-pixel form.
    const pixmira::MeasureLine viewLine{MeasureLine.Left, MeasureLine.Top, MeasureLine.Right, MeasureLine.Bottom};
    // The line is converted to picture pixels before it is measured, so the length does not depend
    // on the zoom: 400 pixels on the view at zoom 2 are 200 in the picture.
    const pixmira::MeasureLine line = LineToPicture(viewLine, zoom_);
    const int width = document_.picture().width();
    // This moves the sequence on to the next measurement. The label drawn below and the row added
    // later by measureLineReleased both depend on that step, so it must be taken once per
    // measurement.
    const TMeasureSequence::Step step = measureSequence_->Next();
    const double length = MeasuredLength(line, document_.Options.Scale);
    const QColor lineColour = fromBgr(options_ ? options_->MeasureColor : 255);
    // The locals can be captured by reference because drawOnPicture calls the function before it
    // returns.
    drawOnPicture([&](QPainter& painter) {
        painter.setPen(QPen(lineColour, MeasurePenWidth(width), Qt::SolidLine, Qt::FlatCap));
        DrawDimensionLine(painter, TRect{line.x1, line.y1, line.x2, line.y2}, MeasureTickHalfLength(width));
        DrawMeasureLabel(painter, line, length, width, step);
    });
    return length;
}

void TfrmTwain::measureLineReleased()
{
    // The value 100 marks a picture changed by measuring. Both ways of changing the magnification
    // test for it and then restore the original without asking.
    document_.ModificationCounter = 100;
    // The kind Measurement sets this step apart from other pixel changes, so that undoing it can
    // take the row out of the results as well. It must be saved before the line is burned in.
    document_.SaveUndo(UndoKind::Measurement);
    const double length = BurnMeasurement();
    // The dragged line is cleared after BurnMeasurement, which reads it from this member.
    MeasureLine = {};
    pbImage->update();
    showResultsWindow();
    // The row takes the label colour of the measurement just burned in.
    frmMeasureSheet->AddMeasurement(MeasureLabelColour(measureSequence_->Counter()), length);
    acEditUndo->setEnabled(true);
}

void TfrmTwain::showResultsWindow()
{
    // A sheet that is already visible is just brought to the front, so its size and place are left
    // alone.
    if (frmMeasureSheet->IsSheetVisible()) {
        BottomDockPanel->raise();
        return;
    }
    if (!frmMeasureSheet->DockHost())
        frmMeasureSheet->SetDockHost(BottomDockPanel);
    // When the user has hidden the results, a new measurement does not bring them back; the row is
    // added all the same and acUnHideResults shows them again.
    if (!frmMeasureSheet->Hidden()) {
        frmMeasureSheet->ShowSheet();
        if (frmMeasureSheet->Docked())
            openDockPanel();
    }
}

void TfrmTwain::acAddMeasureExecute()
{
    if (document_.empty() || document_.Options.Scale == 0)
        return;
    // The scale bar adds no row to the results, so its undo step is of the kind Pixels; with
    // Measurement, undoing it would delete the last measured value.
    document_.SaveUndo(UndoKind::Pixels);
    DrawScaleBar(document_.picture().view(), document_.Options.Scale);
    pictureChanged();
}

void TfrmTwain::acMeasureColorExecute()
{
    if (!options_)
        return;
    const QColor chosen = chooseColour(fromBgr(options_->MeasureColor));
    // An invalid colour means that the choice was cancelled, and the stored colour stays.
    if (!chosen.isValid())
        return;
    options_->MeasureColor = toBgr(chosen);
    updateMeasureColourIcon();
}

void TfrmTwain::updateMeasureColourIcon()
{
    acMeasureColor->setIcon(
        colourBadgeIcon(QStringLiteral("measurecolour"), fromBgr(options_ ? options_->MeasureColor : 255)));
}

// ---------------------------------------------------------------- results

void TfrmTwain::UpdateResultsCommands()
{
    // Runs when the values change and when the dock is shown or hidden, so the commands follow
    // both.
    const bool has = measureValues_ && !measureValues_->IsEmpty();
    acShowResults->setEnabled(has);
    acClearResults->setEnabled(has);
    acSaveXLS->setEnabled(has);
    // Restoring the layout is also useful for a visible but empty sheet, so this command does not
    // depend on results alone.
    acDock->setEnabled(frmMeasureSheet->IsSheetVisible() || has);
    frmMeasureSheet->SetResultsPresent(has);
}

void TfrmTwain::acShowResultsExecute()
{
    // The command works as a switch: a visible sheet is hidden and nothing else happens.
    if (frmMeasureSheet->IsSheetVisible()) {
        frmMeasureSheet->HideSheet();
        return;
    }
    if (!frmMeasureSheet->DockHost())
        frmMeasureSheet->SetDockHost(BottomDockPanel);
    frmMeasureSheet->ShowSheet();
}

void TfrmTwain::acUnHideResultsExecute()
{
    if (!frmMeasureSheet->IsSheetVisible() && frmMeasureSheet->Hidden())
        acShowResultsExecute();
}

void TfrmTwain::acDockExecute()
{
    // The host is set before the sheet is docked into it. Then the sheet is shown, a floating
    // panel is put back into the window, and the height is set last, as openDockPanel ignores a
    // floating panel.
    frmMeasureSheet->SetDockHost(BottomDockPanel);
    frmMeasureSheet->SetDocked(true);
    frmMeasureSheet->ShowSheet();
    BottomDockPanel->setFloating(false);
    openDockPanel();
}

void TfrmTwain::openDockPanel()
{
    // The docked results take a fifth of the window's height; the dock lays
    // itself out first, so the size is applied once it is shown.
    QTimer::singleShot(0, this, [this] {
        // The call runs later, when the panel may have been closed or pulled out, so both are
        // checked again. A window 1000 pixels high gives the results 200; at 600 a fifth would be
        // 120, so the minimum of 150 applies.
        if (BottomDockPanel->isVisible() && !BottomDockPanel->isFloating())
            resizeDocks({BottomDockPanel}, {std::max(150, height() / 5)}, Qt::Vertical);
    });
}

bool TfrmTwain::askToSaveResults()
{
    // True lets closing go on. Without values, or with values unchanged since they were saved,
    // there is nothing to ask.
    if (measureValues_->IsEmpty() || !measureValues_->ValuesModified())
        return true;
    const auto answer = askQuestion(this, tr("Save measurement results?"));
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes) {
        // The export runs and closing is refused for now: the user closes
        // again once the results are saved (and is then asked about the
        // picture, if it is unsaved).
        frmMeasureSheet->ExportResults();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- calibration mode

void TfrmTwain::StartCalibration()
{
    // The picture counts as absent while the line is drawn, which takes the ordinary commands
    // away. The zoom commands are enabled afterwards, as they are needed to place the line
    // exactly.
    SetImagePresent(false);
    EnableCategory(QStringLiteral("Zoom"), true);
    acShowZoomAll->setChecked(false);
    acShowZoomAllExecute();
    tbMain->hide();
    tbDraw->hide();
    tbCalibration->show();
    SetToolMode(ToolCalibrate);
    // The overlay draws the calibration line whenever the tool is active, even without a drag, so
    // a line left from an earlier calibration must be cleared.
    CalibrationLine = {};
    pbImage->update();
}

void TfrmTwain::leaveCalibrationBands()
{
    tbCalibration->hide();
    tbMain->show();
    tbDraw->show();
}

void TfrmTwain::acFinishCalibrationExecute()
{
    // The tool mode is not reset here; CalibrationDialogClosed does that when the dialog is
    // closed.
    SetImagePresent(true);
    leaveCalibrationBands();
    pbImage->unsetCursor();
    frmCalibration->show();
    frmCalibration->raise();
    TCalibrationInfo info;
    info.ImageWidth = document_.picture().width();
    info.ImageHeight = document_.picture().height();
    // The line is passed in view pixels together with the zoom, as it was drawn; nothing is
    // converted to picture pixels here.
    info.Line.left = CalibrationLine.Left;
    info.Line.top = CalibrationLine.Top;
    info.Line.right = CalibrationLine.Right;
    info.Line.bottom = CalibrationLine.Bottom;
    info.Zoom = zoom_;
    frmCalibration->SetPictureCamera(pictureCamera_);
    frmCalibration->SetMeasuredLine(info);
}

void TfrmTwain::acDiscardCalibrationExecute()
{
    SetToolMode(ToolNone);
    SetImagePresent(true);
    // The bars are put back before the dialog is closed, so CalibrationDialogClosed finds
    // tbCalibration hidden and does not restore them a second time.
    leaveCalibrationBands();
    pbImage->unsetCursor();
    frmCalibration->close();
}

void TfrmTwain::CaptureForCalibration()
{
    SetToolMode(ToolNone);
    // The flag is set before the capture starts. The dialog is hidden and not closed, since
    // CalibrationDialogClosed would clear the flag again.
    calibrationCapture_ = true;
    frmCalibration->hide();
    acCapture->trigger();
}

bool TfrmTwain::useNewCalibrationEntries()
{
    // A picture of a zoom that has just been calibrated measures with it,
    // also one that had no scale because its calibration had no entries yet.
    const bool wasNotCalibrated = zoomNotCalibrated_;
    // Both states are noted before matchCameraCalibration runs, because it resets
    // zoomNotCalibrated_ and the comparison below needs the state from before.
    const bool wasUnscaled = !document_.empty() && document_.Options.Scale == 0;
    matchCameraCalibration();
    if (zoomNotCalibrated_ || document_.empty())
        return false;
    const TCalibration* current = calibrations_->Current();
    const bool matched = current && current->EntryFor(pictureCamera_);
    // A picture that already had a scale and a calibrated zoom keeps its scale. One without a
    // scale is taken over only if an entry matches its camera settings.
    if (!wasNotCalibrated && !(wasUnscaled && matched))
        return false;
    // ScaleForWidth depends on zoomNotCalibrated_ and on the active magnification, and
    // matchCameraCalibration has just brought both up to date.
    document_.Options.Scale = document_.ScaleForWidth(document_.picture().width());
    // The new scale comes from the calibration and holds for both directions, so the aspect and
    // the file source of the former scale are dropped with it.
    document_.PixelAspect = 1.0;
    document_.ScaleFromFile = false;
    return true;
}

void TfrmTwain::CalibrationDialogClosed()
{
    calibrationCapture_ = false;
    // The dialog can be closed while a line is still being drawn; the picture and the bars are
    // then brought back here.
    if (tbCalibration->isVisible()) {
        SetImagePresent(true);
        leaveCalibrationBands();
    }
    SetToolMode(ToolNone);
    pbImage->update();
    TCalibration* current = calibrations_->Current();
    // The first call does its work as a side effect, and the rest is tested only if it changed
    // nothing. A calibration with exactly one entry is then applied to the picture even without
    // matching camera settings, unless the zoom is known to be uncalibrated.
    if (!useNewCalibrationEntries() && current && current->Count() == 1 && !document_.empty() && !zoomNotCalibrated_) {
        const double scale = current->ScaleFor(document_.picture().width(), current->ActiveMagnification);
        // A result that is negative or zero is stored as 0, the value for no scale, just as in
        // ScaleForWidth.
        document_.Options.Scale = scale > 0 ? scale : 0.0;
        document_.PixelAspect = 1.0;
        document_.ScaleFromFile = false;
    }
    RefreshMagnifications();
}

void TfrmTwain::acCalibrationManagerExecute()
{
    // The trigger runs the handler of the action, which sets the tool to ToolNone. Changing the
    // check alone would leave the measuring tool active.
    if (acMeasure->isChecked())
        acMeasure->trigger();
    if (CurrentToolMode() == ToolCalibrate) {
        acDiscardCalibrationExecute();
        SetToolMode(ToolNone);
    }
    frmSetCalibration->show();
    frmSetCalibration->raise();
}

} // namespace pixmira
