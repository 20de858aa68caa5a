/*
 * Lets the user choose the range, number and storage of a focus series and previews the resulting
 * focus positions. SetSettings fills the controls and remembers the current focus, nearly every
 * later change runs showPlan, and Settings reads the controls back. The preview uses the same
 * planning function as the series itself, so both follow the same rules. The dialog neither loads
 * nor saves the settings; its caller passes them in and collects them on acceptance.
 */
#include "capture/ui/frmFocusSeries.h"

#include "capture/FocusSeries.h"
#include "common/ChildSignals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pixmira {

namespace {

// The box starts without a parent; adding it to a layout of the dialog gives it one, and with it
// an owner.
QSpinBox* spin(const char* name, int low, int high)
{
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    return box;
}

} // namespace

TfrmFocusSeries::TfrmFocusSeries(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmFocusSeries"));
    setWindowTitle(tr("Focus series"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    rbAround = new QRadioButton(tr("Around the current focus"));
    rbAround->setObjectName(QStringLiteral("rbAround"));
    // The pictures on both sides and the one in the middle must fit the limit: if it were 99, at
    // most 49 steps each side would be allowed, as 2 * 49 + 1 = 99.
    seSteps = spin("seSteps", 1, (kMaxSeriesSlices - 1) / 2);
    // The distance from position 1 to the last one, the longest step that can still join two
    // positions.
    seStep = spin("seStep", 1, kFocusPositionMax - 1);
    auto* around = new QHBoxLayout;
    around->addWidget(new QLabel(tr("±")));
    around->addWidget(seSteps);
    around->addWidget(new QLabel(tr("steps of")));
    around->addWidget(seStep);
    around->addWidget(new QLabel(tr("positions")));
    around->addStretch(1);
    grid->addWidget(rbAround, 0, 0);
    grid->addLayout(around, 0, 1);

    rbNearFar = new QRadioButton(tr("From near to far"));
    rbNearFar->setObjectName(QStringLiteral("rbNearFar"));
    seNear = spin("seNear", 1, kFocusPositionMax);
    seFar = spin("seFar", 1, kFocusPositionMax);
    // A near and a far end need at least two pictures.
    seCount = spin("seCount", 2, kMaxSeriesSlices);
    auto* range = new QHBoxLayout;
    range->addWidget(seNear);
    range->addWidget(new QLabel(tr("to")));
    range->addWidget(seFar);
    range->addWidget(new QLabel(tr("in")));
    range->addWidget(seCount);
    range->addWidget(new QLabel(tr("pictures")));
    range->addStretch(1);
    grid->addWidget(rbNearFar, 1, 0);
    grid->addLayout(range, 1, 1);

    cbAutomatic = new QCheckBox(tr("Number of pictures from the depth of field in the live video"));
    cbAutomatic->setObjectName(QStringLiteral("cbAutomatic"));
    grid->addWidget(cbAutomatic, 2, 1);

    lblPositions = new QLabel;
    lblPositions->setObjectName(QStringLiteral("lblPositions"));
    lblPositions->setWordWrap(true);
    grid->addWidget(new QLabel(tr("Focus positions:")), 3, 0, Qt::AlignTop);
    grid->addWidget(lblPositions, 3, 1);

    cbKeep = new QComboBox;
    cbKeep->setObjectName(QStringLiteral("cbKeep"));
    // The order matters: SetSettings and Settings both take index 0 as the folder and index 1 as
    // the stack.
    cbKeep->addItems({tr("Numbered files in a folder"), tr("One TIFF stack (ImageJ, Fiji)")});
    grid->addWidget(new QLabel(tr("Keep the pictures as:")), 4, 0);
    grid->addWidget(cbKeep, 4, 1);

    edTarget = new QLineEdit;
    edTarget->setObjectName(QStringLiteral("edTarget"));
    btnBrowse = new QPushButton(tr("Browse..."));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    auto* target = new QHBoxLayout;
    target->addWidget(edTarget, 1);
    target->addWidget(btnBrowse);
    grid->addWidget(new QLabel(tr("In the folder:")), 5, 0);
    grid->addLayout(target, 5, 1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Start"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmFocusSeries::browse);
    // The two buttons share a parent, so checking one unchecks the other. Both then emit toggled,
    // and showPlan runs for each.
    for (QRadioButton* choice : {rbAround, rbNearFar})
        connect(choice, &QRadioButton::toggled, this, &TfrmFocusSeries::showPlan);
    for (QSpinBox* box : {seSteps, seStep, seNear, seFar, seCount})
        connect(box, &QSpinBox::valueChanged, this, &TfrmFocusSeries::showPlan);
    connect(edTarget, &QLineEdit::textChanged, this, &TfrmFocusSeries::showPlan);
    connect(cbAutomatic, &QCheckBox::toggled, this, &TfrmFocusSeries::showPlan);
}

TfrmFocusSeries::~TfrmFocusSeries()
{
    // The child widgets are destroyed later, by the base class. A signal from one of them at that
    // point would reach showPlan when this part of the object no longer exists.
    disconnectChildSignals(this);
}

void TfrmFocusSeries::SetSettings(const FocusSeriesSettings& s, int currentFocus)
{
    // Set first, because the setters below can already trigger showPlan, which plans around this
    // value.
    currentFocus_ = currentFocus;
    // A spin box moves a value outside its range to the nearest limit, so a stored step of 0
    // appears as 1 and is returned as 1 by Settings.
    seSteps->setValue(s.stepsEachSide);
    seStep->setValue(s.step);
    seNear->setValue(s.nearPosition);
    seFar->setValue(s.farPosition);
    seCount->setValue(s.count);
    cbAutomatic->setChecked(s.automaticCount);
    cbKeep->setCurrentIndex(s.keep == FocusSeriesSettings::Keep::Folder ? 0 : 1);
    edTarget->setText(QString::fromStdString(s.target));
    (s.range == FocusSeriesSettings::Range::NearFar ? rbNearFar : rbAround)->setChecked(true);
    // Needed even though the setters trigger it: controls that already hold the new values emit
    // nothing, and then a changed focus alone would leave the old positions on display.
    showPlan();
}

FocusSeriesSettings TfrmFocusSeries::Settings() const
{
    FocusSeriesSettings s;
    s.range = rbNearFar->isChecked() ? FocusSeriesSettings::Range::NearFar : FocusSeriesSettings::Range::AroundFocus;
    s.stepsEachSide = seSteps->value();
    s.step = seStep->value();
    s.nearPosition = seNear->value();
    s.farPosition = seFar->value();
    s.count = seCount->value();
    s.automaticCount = cbAutomatic->isChecked();
    s.keep = cbKeep->currentIndex() == 0 ? FocusSeriesSettings::Keep::Folder : FocusSeriesSettings::Keep::Stack;
    // Trimmed in the same way as in showPlan's check, so a target of blanks counts as no folder.
    s.target = edTarget->text().trimmed().toStdString();
    return s;
}

void TfrmFocusSeries::showPlan()
{
    const bool nearFar = rbNearFar->isChecked();
    const FocusSeriesSettings settings = Settings();
    for (QSpinBox* box : {seNear, seFar})
        box->setEnabled(nearFar);
    // An automatic count replaces the typed number, while the near and far ends still apply.
    // Likewise the steps around the focus stay editable, since they set the range.
    seCount->setEnabled(nearFar && !settings.automaticCount);
    for (QSpinBox* box : {seSteps, seStep})
        box->setEnabled(!nearFar);
    // The number of pictures is not known until the series has measured the live video, so only
    // the two ends of the range can be shown.
    if (settings.automaticCount) {
        const auto [from, to] = SeriesRange(settings, currentFocus_);
        lblPositions->setText(tr("From %1 to %2, as many pictures as the depth of field needs").arg(from).arg(to));
    } else {
        QStringList positions;
        for (int position : PlanSeries(settings, currentFocus_))
            positions << QString::number(position);
        lblPositions->setText(tr("Pictures (%1): %2").arg(positions.size()).arg(positions.join(QStringLiteral(", "))));
    }
    // Start stays disabled until a folder is entered; the positions themselves do not affect it.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!edTarget->text().trimmed().isEmpty());
}

void TfrmFocusSeries::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Keep the focus series in"), edTarget->text());
    // An empty result means the user cancelled the folder dialog, and the old target stays.
    // Setting a new one triggers showPlan, which updates the Start button.
    if (!folder.isEmpty())
        edTarget->setText(folder);
}

} // namespace pixmira
