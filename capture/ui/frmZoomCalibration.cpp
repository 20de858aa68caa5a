#include "capture/ui/frmZoomCalibration.h"

#include "capture/WindowThreadHost.h"
#include "capture/ui/frmVistalControl.h"
#include "config/NumberText.h"
#include "measure/CalibrationList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace pixmira {

namespace {

enum Column { ColZoom, ColMagnification, ColPixel, ColSpread, ColResult, ColumnCount };

QString number(double value, int decimals)
{
    return QString::fromStdString(formatFixed(value, 1, decimals)).trimmed();
}

std::optional<double> positiveNumber(const QLineEdit* edit, double largest)
{
    const auto value = parseNumber(edit->text().trimmed().toStdString());
    if (value && std::isfinite(*value) && *value > 0 && *value <= largest)
        return value;
    return std::nullopt;
}

} // namespace

TfrmZoomCalibration::TfrmZoomCalibration(TfrmVistalControl& panel, TCalibrationList& list, QWidget* parent)
    : QDialog(parent, Qt::Tool), panel_(panel), list_(list)
{
    setObjectName(QStringLiteral("frmZoomCalibration"));
    setModal(false);

    lblCalibration = new QLabel(this);
    lblCalibration->setObjectName(QStringLiteral("lblCalibration"));
    lblMagnification = new QLabel(this);
    eMagnification = new QLineEdit(this);
    eMagnification->setObjectName(QStringLiteral("eMagnification"));
    lblMagnification->setBuddy(eMagnification);
    lblDivision = new QLabel(this);
    eDivision = new QLineEdit(this);
    eDivision->setObjectName(QStringLiteral("eDivision"));
    lblDivision->setBuddy(eDivision);
    auto* unit = new QLabel(QStringLiteral("\u00b5m"), this);
    lblSteps = new QLabel(this);
    seSteps = new QSpinBox(this);
    seSteps->setObjectName(QStringLiteral("seSteps"));
    seSteps->setRange(kMinZoomCalibrationSteps, kMaxZoomCalibrationSteps);
    seSteps->setValue(kDefaultZoomCalibrationSteps);
    lblSteps->setBuddy(seSteps);

    lvSteps = new QTableWidget(0, ColumnCount, this);
    lvSteps->setObjectName(QStringLiteral("lvSteps"));
    lvSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvSteps->setSelectionMode(QAbstractItemView::NoSelection);
    lvSteps->verticalHeader()->hide();
    lvSteps->horizontalHeader()->setStretchLastSection(true);
    lvSteps->setMinimumSize(620, 200);
    for (const auto& [column, width] :
         {std::pair{ColZoom, 60}, {ColMagnification, 110}, {ColPixel, 100}, {ColSpread, 80}})
        lvSteps->horizontalHeader()->resizeSection(column, width);
    pbSteps = new QProgressBar(this);
    pbSteps->setObjectName(QStringLiteral("pbSteps"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setMinimumHeight(36);

    btnStart = new QPushButton(this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (auto* button : {btnStart, btnOk, btnCancel})
        button->setAutoDefault(false);
    btnStart->setDefault(true);

    auto* fields = new QGridLayout;
    fields->addWidget(lblCalibration, 0, 0, 1, 3);
    fields->addWidget(lblMagnification, 1, 0);
    fields->addWidget(eMagnification, 1, 1);
    fields->addWidget(lblDivision, 2, 0);
    fields->addWidget(eDivision, 2, 1);
    fields->addWidget(unit, 2, 2);
    fields->addWidget(lblSteps, 3, 0);
    fields->addWidget(seSteps, 3, 1);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(lvSteps, 1);
    layout->addWidget(pbSteps);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);

    connect(btnStart, &QPushButton::clicked, this, &TfrmZoomCalibration::Start);
    connect(btnOk, &QPushButton::clicked, this, &TfrmZoomCalibration::Store);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmZoomCalibration::reject);
    RetranslateUi();
    ShowState();
}

TfrmZoomCalibration::~TfrmZoomCalibration()
{
    // The sequence may still run; its reports find this window gone.
    if (run_)
        run_->Cancel();
}

void TfrmZoomCalibration::RetranslateUi()
{
    setWindowTitle(tr("Calibrate every zoom"));
    lblMagnification->setText(tr("&Magnification at the widest zoom measured"));
    lblDivision->setText(tr("&Division of the scale"));
    lblSteps->setText(tr("&Steps"));
    lvSteps->setHorizontalHeaderLabels(
        {tr("Zoom"), tr("Magnification"), tr("\u00b5m per pixel"), tr("Spread"), tr("Result")});
    btnStart->setText(tr("S&tart"));
    btnOk->setText(tr("&OK"));
    for (int row = 0; row < lvSteps->rowCount(); ++row)
        ShowStep(row);
    ShowState();
}

void TfrmZoomCalibration::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TfrmZoomCalibration::showEvent(QShowEvent* event)
{
    if (!run_) {
        const TCalibration* current = list_.Current();
        if (eMagnification->text().isEmpty())
            eMagnification->setText(QString::fromStdString(
                formatGeneral(current && current->ActiveMagnification > 0 ? current->ActiveMagnification : 10.0)));
        eDivision->setText(QString::fromStdString(formatGeneral(list_.DivisionUm)));
        status_.clear();
        ShowState();
    }
    QDialog::showEvent(event);
}

double TfrmZoomCalibration::MagnificationValue() const
{
    return positiveNumber(eMagnification, 1e6).value_or(0);
}

double TfrmZoomCalibration::DivisionValue() const
{
    return positiveNumber(eDivision, kMaxDivisionUm).value_or(0);
}

void TfrmZoomCalibration::ShowState()
{
    const TCalibration* current = list_.Current();
    lblCalibration->setText(current ? tr("Calibration: %1").arg(QString::fromStdString(current->Name))
                                    : tr("No calibration is chosen: choose or create one first."));
    const bool running = Running();
    for (QWidget* field :
         {static_cast<QWidget*>(eMagnification), static_cast<QWidget*>(eDivision), static_cast<QWidget*>(seSteps)})
        field->setEnabled(!running);
    btnStart->setEnabled(!running && current);
    btnOk->setEnabled(!running && current && !entries_.empty());
    btnCancel->setText(running ? tr("&Cancel") : tr("&Close"));
    lblStatus->setText(!status_.isEmpty() ? status_
                                          : tr("Put the stage micrometer in view along the picture's width, "
                                               "focused, and start: each step zooms, captures and measures."));
}

void TfrmZoomCalibration::Start()
{
    if (run_ || !list_.Current())
        return;
    const double division = DivisionValue();
    if (MagnificationValue() <= 0 || division <= 0) {
        status_ = tr("Enter the magnification and the spacing of the scale's divisions as positive numbers.");
        ShowState();
        return;
    }
    list_.DivisionUm = division;
    runDivision_ = division;
    steps_.clear();
    entries_.clear();
    lvSteps->setRowCount(0);
    pbSteps->setRange(0, seSteps->value());
    pbSteps->setValue(0);
    status_ = tr("Starting...");

    run_ = std::make_shared<ZoomCalibrationRun>();
    run_->StepCount = seSteps->value();
    // The reports come on this thread while the sequence waits; the window
    // may have gone by then.
    QPointer<TfrmZoomCalibration> self(this);
    run_->OnStepStarted = [self](int step, int zoom, int steps) {
        if (self)
            self->StepStarted(step, zoom, steps);
    };
    run_->OnStepDone = [self](int step, const ZoomCalibrationStep& result) {
        if (self)
            self->StepDone(step, result);
    };
    run_->OnFinished = [self](ZoomCalibrationRun::End end, int restoredZoom) {
        if (self)
            self->Finished(end, restoredZoom);
    };
    auto host = std::make_shared<TWindowThreadHost>(panel_, panel_.sequencer());
    TCameraPanel* panel = &panel_.panel();
    const std::shared_ptr<ZoomCalibrationRun> run = run_;
    ShowState();
    if (!panel_.sequencer().Request(QLatin1String(kZoomCalibrationRequest), TPanelSequencer::Where::Camera,
                                    [panel, host, run] { RunZoomCalibration(*panel, *host, *run); })) {
        run_.reset();
        status_.clear();
        ShowState();
    }
}

void TfrmZoomCalibration::StepStarted(int step, int zoom, int steps)
{
    if (lvSteps->rowCount() != steps) {
        lvSteps->setRowCount(steps);
        pbSteps->setRange(0, steps);
    }
    ZoomCalibrationStep planned;
    planned.Zoom = zoom;
    if (static_cast<int>(steps_.size()) <= step)
        steps_.resize(static_cast<std::size_t>(step) + 1);
    steps_[static_cast<std::size_t>(step)] = planned;
    ShowStep(step);
    lvSteps->setItem(step, ColResult, new QTableWidgetItem(tr("Capturing and measuring...")));
    lvSteps->scrollToItem(lvSteps->item(step, ColZoom));
    status_ = tr("Step %1 of %2: zoom %3").arg(step + 1).arg(steps).arg(zoom);
    ShowState();
}

void TfrmZoomCalibration::StepDone(int step, const ZoomCalibrationStep& result)
{
    if (static_cast<int>(steps_.size()) <= step)
        steps_.resize(static_cast<std::size_t>(step) + 1);
    steps_[static_cast<std::size_t>(step)] = result;
    ShowStep(step);
    pbSteps->setValue(step + 1);
}

void TfrmZoomCalibration::ShowStep(int row)
{
    if (row < 0 || row >= static_cast<int>(steps_.size()) || row >= lvSteps->rowCount())
        return;
    const ZoomCalibrationStep& step = steps_[static_cast<std::size_t>(row)];
    const auto set = [&](int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        if (column != ColResult)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lvSteps->setItem(row, column, item);
    };
    set(ColZoom, QString::number(step.Zoom));
    QString magnification;
    for (const TMagnification& entry : entries_)
        if (entry.Camera == step.Camera)
            magnification = QString::fromStdString(MagnificationText(entry.Magnification));
    set(ColMagnification, magnification);
    const bool found = step.Found();
    set(ColPixel, found ? number(step.Scale.MicrometresPerPixel(runDivision_), 4) : QString());
    set(ColSpread, found ? number(100 * step.Scale.SpacingSpread, 1) + QStringLiteral(" %") : QString());
    if (found)
        set(ColResult, tr("%1 divisions measured").arg(step.Scale.Divisions));
    else if (step.PictureWidth > 0)
        set(ColResult, tr("Skipped: %1")
                           .arg(QCoreApplication::translate("pixmira::MicrometerFinder",
                                                            MicrometerRefusalText(step.Scale.Refusal))));
}

void TfrmZoomCalibration::Finished(ZoomCalibrationRun::End end, int restoredZoom)
{
    run_.reset();
    using End = ZoomCalibrationRun::End;
    if (end == End::Completed)
        entries_ = ZoomCalibrationEntries(steps_, runDivision_, MagnificationValue());
    // A step without a picture, or not reached, says so.
    for (int row = 0; row < lvSteps->rowCount(); ++row) {
        const bool tried = row < static_cast<int>(steps_.size()) && steps_[static_cast<std::size_t>(row)].Zoom != 0;
        const bool pictured = tried && steps_[static_cast<std::size_t>(row)].PictureWidth > 0;
        if (!pictured)
            lvSteps->setItem(row, ColResult,
                             new QTableWidgetItem(tried && end == End::Completed ? tr("Skipped: no picture came")
                                                                                 : tr("Not measured")));
        ShowStep(row);
    }
    switch (end) {
    case End::Completed: {
        const int found = static_cast<int>(entries_.size());
        const int skipped = static_cast<int>(steps_.size()) - found;
        status_ = found == 0
                      ? tr("No step showed the scale: nothing to store. The zoom is back at %1.").arg(restoredZoom)
                      : tr("%1 steps calibrated, %2 skipped. OK stores them in the calibration; "
                           "the zoom is back at %3.")
                            .arg(found)
                            .arg(skipped)
                            .arg(restoredZoom);
        break;
    }
    case End::Cancelled:
        status_ = tr("Cancelled: nothing was stored. The zoom is back at %1.").arg(restoredZoom);
        break;
    case End::NotConnected:
        status_ = tr("The camera is not connected: connect it in the camera panel first.");
        break;
    case End::CameraLost:
    case End::NoPicture:
        status_ = tr("The camera stopped the assistant: nothing was stored.");
        break;
    }
    ShowState();
}

void TfrmZoomCalibration::Store()
{
    TCalibration* current = list_.Current();
    if (Running() || !current || entries_.empty())
        return;
    StoreZoomCalibration(*current, entries_);
    entries_.clear();
    emit OnStored(this);
    status_.clear();
    hide();
}

void TfrmZoomCalibration::reject()
{
    if (run_) {
        run_->Cancel();
        status_ = tr("Cancelling after the step under way...");
        ShowState();
        return;
    }
    entries_.clear();
    status_.clear();
    QDialog::reject();
}

} // namespace pixmira
