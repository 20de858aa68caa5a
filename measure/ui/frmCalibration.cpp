/*
 * Runs the calibration dialog: the fields and the measured line feed calculator_, and Recompute
 * shows the micrometres per pixel that result. The line comes from outside through
 * SetMeasuredLine, or a scale comes from the automatic dialog; both must arrive after the dialog
 * is shown, because showing clears the line. Save only checks the values and opens the
 * magnification table, whose OnAdd signal leads to Store, which changes the current calibration in
 * memory. Finish writes the list to its file. Each way of closing passes through closeEvent.
 */
#include "frmCalibration.h"

#include "MeasureMessages.h"
#include "common/AtomicFile.h"
#include "common/ChildSignals.h"
#include "common/ui/AppMessages.h"
#include "config/NumberText.h"
#include "frmAutoCalibration.h"
#include "frmMagnification.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pixmira {

namespace {

// Unit symbols are the same in every language, so they do not go through tr().
const QString kMicrometres = QStringLiteral("\u00b5m");
const QString kMillimetres = QStringLiteral("mm");

} // namespace

// The list is held by reference and has to outlive the dialog. `magnifications` may be null; Save
// then ends after its checks and no add signal reaches Store.
TfrmCalibration::TfrmCalibration(TCalibrationList& list, TfrmMagnification* magnifications, QWidget* parent)
    : QDialog(parent, Qt::Tool), list_(list), magnifications_(magnifications)
{
    setObjectName(QStringLiteral("frmCalibration"));
    setModal(false);

    Label1 = new QLabel(this);
    eMagnificationName = new QLineEdit(QStringLiteral("0"), this);
    eMagnificationName->setObjectName(QStringLiteral("eMagnificationName"));
    Label1->setBuddy(eMagnificationName);

    Label3 = new QLabel(this);
    eCalibrationLength = new QLineEdit(QStringLiteral("0"), this);
    eCalibrationLength->setObjectName(QStringLiteral("eCalibrationLength"));
    Label3->setBuddy(eCalibrationLength);
    Label6 = new QLabel(kMicrometres, this);

    rgUnits = new QGroupBox(this);
    rbMicrometres = new QRadioButton(kMicrometres, rgUnits);
    rbMillimetres = new QRadioButton(kMillimetres, rgUnits);
    // Checked before the toggled signal is connected, so UnitsChanged does not run on a half-built
    // dialog.
    rbMicrometres->setChecked(true);
    auto* unitsLayout = new QHBoxLayout(rgUnits);
    unitsLayout->addWidget(rbMicrometres);
    unitsLayout->addWidget(rbMillimetres);
    unitsLayout->addStretch();

    Label2 = new QLabel(this);
    ePixelCalibration = new QLineEdit(this);
    ePixelCalibration->setObjectName(QStringLiteral("ePixelCalibration"));
    // The result can be selected with the mouse but not typed into or reached with Tab; it changes
    // only through Recompute.
    ePixelCalibration->setReadOnly(true);
    ePixelCalibration->setFrame(false);
    ePixelCalibration->setFocusPolicy(Qt::NoFocus);
    QFont resultFont = ePixelCalibration->font();
    resultFont.setBold(true);
    resultFont.setPointSizeF(resultFont.pointSizeF() * 1.2);
    ePixelCalibration->setFont(resultFont);
    ePixelCalibration->setStyleSheet(QStringLiteral("background: transparent;"));
    Label5 = new QLabel(QStringLiteral("\u00b5m/P"), this);

    btnCalibrate = new QPushButton(this);
    btnAutomatic = new QPushButton(this);
    btnAutomatic->setObjectName(QStringLiteral("btnAutomatic"));
    btnAcquire = new QPushButton(this);
    btnZoomSteps = new QPushButton(this);
    btnZoomSteps->setObjectName(QStringLiteral("btnZoomSteps"));
    // An explicitly hidden child stays hidden when its dialog is shown; only a show() on the
    // button itself makes it appear.
    btnZoomSteps->hide();
    btnSave = new QPushButton(this);
    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    // Without this a focused button would take Enter for itself. Enter in the fields belongs to
    // btnOk.
    for (auto* button : {btnCalibrate, btnAutomatic, btnAcquire, btnZoomSteps, btnSave, btnOk, btnCancel})
        button->setAutoDefault(false);
    btnOk->setDefault(true);

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(eMagnificationName, 0, 1);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(eCalibrationLength, 1, 1);
    fields->addWidget(Label6, 1, 2);
    fields->addWidget(rgUnits, 2, 0, 1, 3);
    fields->addWidget(Label2, 3, 0);
    fields->addWidget(ePixelCalibration, 3, 1);
    fields->addWidget(Label5, 3, 2);
    fields->setRowStretch(4, 1);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnCalibrate);
    buttons->addWidget(btnAutomatic);
    buttons->addWidget(btnAcquire);
    buttons->addWidget(btnZoomSteps);
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setFixedSize(345, 267);

    eMagnificationName->installEventFilter(this);
    eCalibrationLength->installEventFilter(this);
    // The magnification is checked when the field is left or Enter is pressed, the length on every
    // change of its text. One radio button's toggled signal is enough for the units, as the two
    // exclude each other.
    connect(eMagnificationName, &QLineEdit::editingFinished, this, &TfrmCalibration::MagnificationEdited);
    connect(eCalibrationLength, &QLineEdit::textChanged, this, &TfrmCalibration::LengthEdited);
    connect(rbMicrometres, &QRadioButton::toggled, this, &TfrmCalibration::UnitsChanged);
    connect(btnCalibrate, &QPushButton::clicked, this, &TfrmCalibration::Calibrate);
    connect(btnAutomatic, &QPushButton::clicked, this, [this] { emit OnAutoCalibrate(this); });
    connect(btnAcquire, &QPushButton::clicked, this, [this] { emit OnCaptureForCalibration(this); });
    connect(btnZoomSteps, &QPushButton::clicked, this, [this] { emit OnZoomCalibration(this); });
    connect(btnSave, &QPushButton::clicked, this, &TfrmCalibration::Save);
    connect(btnOk, &QPushButton::clicked, this, &TfrmCalibration::Finish);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCalibration::close);
    if (magnifications_)
        connect(magnifications_, &TfrmMagnification::OnAdd, this, &TfrmCalibration::Store);

    // The length field and the length used agree from the start: a
    // calibration is never computed from a length the user cannot see.
    calculator_.SpecimenLength = 0;
    RetranslateUi();
    Recompute();
}

// Run on each showing too, not only on a language change, because the window title carries the
// name of the calibration that is current at that moment.
void TfrmCalibration::RetranslateUi()
{
    Label1->setText(tr("Magnification"));
    Label2->setText(tr("Calibration"));
    rgUnits->setTitle(tr("Units"));
    Label3->setText(tr("Calibration length"));
    btnCalibrate->setText(tr("C&alibrate"));
    btnAutomatic->setText(tr("A&utomatic"));
    btnAcquire->setText(tr("Ca&pture"));
    btnZoomSteps->setText(tr("Every &zoom..."));
    btnZoomSteps->setToolTip(tr("Calibrate each step of the camera's zoom from the stage micrometer"));
    btnSave->setText(tr("&Save"));
    btnOk->setText(tr("&Finish"));
    btnCancel->setText(tr("&Cancel"));
    const TCalibration* current = list_.Current();
    setWindowTitle(tr("Calibration ") + (current ? QString::fromStdString(current->Name) : QString()));
}

void TfrmCalibration::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// Each showing starts without a measured line, so a result from an earlier session cannot be taken
// for a new one. Whether OnAutoCalibrate has a receiver is also asked here rather than in the
// constructor, since connections are made after construction.
void TfrmCalibration::showEvent(QShowEvent* event)
{
    calculator_.LineLength = 0;
    Recompute();
    RetranslateUi();
    // Only a main window that can hand over its picture calibrates automatically.
    btnAutomatic->setEnabled(isSignalConnected(QMetaMethod::fromSignal(&TfrmCalibration::OnAutoCalibrate)));
    QDialog::showEvent(event);
}

// Call this after show(): showEvent sets the line length back to 0 and would discard the line.
void TfrmCalibration::SetMeasuredLine(const TCalibrationInfo& info)
{
    calculator_.SetMeasuredLine(info);
    Recompute();
}

// Unlike Calibrate, this neither hides the dialog nor asks for a receiver; without one the signal
// has no effect.
void TfrmCalibration::PictureReady()
{
    emit OnStartCalibration(this);
}

// The automatic dialog is created on first use and then kept, so its signals are connected only
// once. As a child of this dialog it is deleted with it.
void TfrmCalibration::CalibrateAutomatically(ConstPixelView picture)
{
    if (!autoCalibration_) {
        autoCalibration_ = new TfrmAutoCalibration(list_, this);
        connect(autoCalibration_, &TfrmAutoCalibration::OnUse, this, [this] {
            // Showing clears the line, so show first.
            show();
            raise();
            calculator_.SetAutomaticScale(autoCalibration_->Scale(), autoCalibration_->DivisionUm(),
                                          autoCalibration_->PictureWidth());
            // The length field shows the length the result was computed from.
            const QSignalBlocker quiet(eCalibrationLength);
            eCalibrationLength->setText(QString::fromStdString(formatGeneral(calculator_.SpecimenLength)));
            Recompute();
        });
        // Choosing to calibrate by hand takes the same path as the Calibrate button, including the
        // hiding of this dialog.
        connect(autoCalibration_, &TfrmAutoCalibration::OnManual, this, &TfrmCalibration::Calibrate);
    }
    autoCalibration_->SetPicture(picture);
    autoCalibration_->show();
    autoCalibration_->raise();
}

// To be called after every change to the calculator's inputs. The text is for display only, with
// four decimals (0.52346 appears as 0.5235), and is not read back by this class.
void TfrmCalibration::Recompute()
{
    calculator_.Recompute();
    ePixelCalibration->setText(QString::fromStdString(formatFixed(calculator_.PixelCalibration, 5, 4)).trimmed());
}

// The typed number is not converted, only its unit changes: 2 entered as micrometres becomes 2 mm.
void TfrmCalibration::UnitsChanged()
{
    const bool millimetres = rbMillimetres->isChecked();
    Label6->setText(millimetres ? kMillimetres : kMicrometres);
    calculator_.SpecimenUnits = millimetres ? TCalibrationCalculator::Millimetres : TCalibrationCalculator::Micrometres;
    Recompute();
}

// Runs for each keystroke, so the result follows the typing: entering 25 computes first with 2,
// then with 25.
void TfrmCalibration::LengthEdited(const QString& text)
{
    // Text that is no number (yet) leaves the length as it was.
    if (const auto value = parseNumber(text.toStdString())) {
        calculator_.SpecimenLength = *value;
        Recompute();
    }
}

// Accepts any number; whether it is greater than zero is checked only on saving. The result per
// pixel is not recomputed, as only its storage depends on the magnification.
void TfrmCalibration::MagnificationEdited()
{
    if (checkingMagnification_)
        return;
    const auto value = parseNumber(eMagnificationName->text().toStdString());
    if (value) {
        calculator_.MagnificationValue = *value;
        return;
    }
    // The warning takes the focus from the field, which can emit editingFinished again while the
    // box is open. The flag keeps that from opening a second warning.
    checkingMagnification_ = true;
    ShowMeasureWarning(this, tr("Magnification must be a number."));
    eMagnificationName->setFocus();
    checkingMagnification_ = false;
}

// Lets only ASCII digits and the system's decimal separator be typed into the two number fields,
// so a minus sign or an exponent is refused. Pasted text does not pass this test, which is why the
// handlers still parse what they get.
bool TfrmCalibration::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == eMagnificationName || watched == eCalibrationLength) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys that type nothing (arrows, Tab, Enter, Delete, shortcuts) pass.
        if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return QDialog::eventFilter(watched, event);
        const QChar typed = text.at(0);
        // isDigit() is also true for the digits of other scripts, so the range is limited to
        // ASCII.
        if (typed.isDigit() && typed.unicode() < 128)
            return QDialog::eventFilter(watched, event);
        if (typed == QLatin1Char(systemDecimalSeparator())) {
            auto* edit = static_cast<QLineEdit*>(watched);
            // A second separator is refused in the length field unless the first is selected and
            // about to be replaced: in "1.5" with ".5" selected, typing "." is accepted. In the
            // magnification field it passes and is left to MagnificationEdited.
            const bool second =
                watched == eCalibrationLength && edit->text().contains(typed) && !edit->selectedText().contains(typed);
            if (!second)
                return QDialog::eventFilter(watched, event);
        }
        // Returning true ends the event here, so the field never sees the key.
        return true; // refused
    }
    return QDialog::eventFilter(watched, event);
}

// Without a receiver nobody would measure a line and bring the dialog back, so it stays open in
// that case.
void TfrmCalibration::Calibrate()
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&TfrmCalibration::OnStartCalibration)))
        return;
    hide();
    emit OnStartCalibration(this);
}

// Stores nothing itself. Each failed check names the problem and, where a field can cure it, puts
// the cursor there; when all pass, the magnification table opens and its add button completes the
// saving through Store.
void TfrmCalibration::Save()
{
    switch (calculator_.CheckSave()) {
    case TCalibrationCalculator::SaveCheck::NoMagnification:
        ShowMeasureError(this, tr("Magnification must be greater than zero."));
        eMagnificationName->setFocus();
        return;
    case TCalibrationCalculator::SaveCheck::NoSpecimenLength:
        ShowMeasureError(this, tr("Enter real length of measured specimen."));
        eCalibrationLength->setFocus();
        return;
    case TCalibrationCalculator::SaveCheck::NotCalibrated:
        ShowMeasureError(this, tr("Calibrate before saving."));
        return;
    case TCalibrationCalculator::SaveCheck::Ok:
        break;
    }
    if (magnifications_) {
        magnifications_->show();
        magnifications_->raise();
        magnifications_->activateWindow();
    }
}

void TfrmCalibration::Store()
{
    TCalibration* current = list_.Current();
    if (!current)
        return;
    // Messages belong to the table when there is one, since that is the window the user just
    // clicked in.
    QWidget* owner = magnifications_ ? static_cast<QWidget*>(magnifications_) : this;
    // The table's add button stays usable after the dialog's own checks
    // passed once; a result that would not pass them is not stored.
    if (calculator_.CheckSave() != TCalibrationCalculator::SaveCheck::Ok) {
        ShowMeasureError(owner, tr("Calibrate before saving."));
        return;
    }
    // The first attempt does not overwrite. False means that the magnification is already there,
    // and only Yes repeats the call with overwriting; No, Cancel or closing the box keeps the old
    // value.
    if (calculator_.Store(*current, false))
        return;
    // Six decimals are shown, so 40 appears as 40.000000.
    const QString question = tr("The value for magnification %1 already exists.\nOverwrite existing one?")
                                 .arg(QString::fromStdString(formatFixed(calculator_.MagnificationValue, 5, 6)));
    if (AskMeasureQuestion(owner, question) == QMessageBox::Yes)
        calculator_.Store(*current, true);
}

// Closes first, so the return hook and OnClose run before the file is written. By then this dialog
// is hidden, and a failure is therefore reported over its parent. Cancel closes in the same way
// but skips the writing.
void TfrmCalibration::Finish()
{
    close();
    try {
        list_.SaveCalibrations();
    } catch (const std::exception& error) {
        ShowNotSavedMessage(tr("The calibrations"), list_.FileName(), error, parentWidget());
    }
}

// Esc arrives here. Going through close() makes it run closeEvent, and with it the hook and
// OnClose, as the window's close button does.
void TfrmCalibration::reject()
{
    close();
}

// Does not call QDialog::closeEvent, which would call reject() on a visible dialog and lead back
// to close(). The dialog is hidden before the hook runs, and OnClose follows last.
void TfrmCalibration::closeEvent(QCloseEvent* event)
{
    hide();
    event->accept();
    if (returnHook_) {
        // The hook works once. It is taken out and the member cleared before the call, so a hook
        // that closes the dialog again is not run twice, and one that sets a new hook does not
        // lose it.
        auto hook = std::move(returnHook_);
        returnHook_ = nullptr;
        hook();
    }
    emit OnClose(this);
}

// The child widgets are deleted by the base class, after this class's members are gone. A signal
// sent by a field at that point, such as editingFinished on losing focus, must no longer reach the
// handlers here.
TfrmCalibration::~TfrmCalibration()
{
    disconnectChildSignals(this);
}

} // namespace pixmira
