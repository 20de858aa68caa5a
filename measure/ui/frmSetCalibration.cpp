/*
 * Shows the calibrations of the shared list_ and turns button presses into changes of it. The
 * widget list is refilled from list_ in the same order, so a widget row doubles as an index into
 * list_. Adding or editing hides the manager and hands over to the calibration dialog, if there is
 * one; an edit also leaves a hook there that brings the manager back and selects the previously
 * current calibration again. The current calibration is flagged on its row, and the item delegate
 * turns that flag into bold text with a suffix.
 */
#include "frmSetCalibration.h"

#include "MeasureMessages.h"
#include "common/ChildSignals.h"
#include "frmCalibration.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace pixmira {

namespace {

constexpr int kCurrentRole = Qt::UserRole + 1;

// The current calibration is drawn bold with " (active)" after its name.
class CalibrationItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Alters the text only as it is drawn, so the item itself keeps the plain name. The base call
    // has to come first because it fills in the font and text changed here.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(kCurrentRole).toBool()) {
            option->font.setBold(true);
            option->text += QCoreApplication::translate("pixmira::TfrmSetCalibration", " (active)");
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 16 pixels high: a font 12 high gives 14 and is raised to 16, one 17
        // high gives 19.
        size.setHeight(std::max(16, option.fontMetrics.height() + 2));
        return size;
    }
};

} // namespace

// Builds the widgets without texts; RetranslateUi at the end supplies them, and showEvent fills
// the list of calibrations.
TfrmSetCalibration::TfrmSetCalibration(TCalibrationList& list, TfrmCalibration* calibration, QWidget* parent)
    : QDialog(parent, Qt::Tool), list_(list), calibration_(calibration)
{
    setObjectName(QStringLiteral("frmSetCalibration"));
    setModal(false);

    Label1 = new QLabel(this);
    QFont heading = Label1->font();
    heading.setBold(true);
    Label1->setFont(heading);
    Label4 = new QLabel(this);
    cbCalibrations = new QComboBox(this);
    cbCalibrations->setObjectName(QStringLiteral("cbCalibrations"));
    cbCalibrations->addItems({"VX-H", "VX-G", "VX-F", "VX-D", "VX-E", "VX-C", "VX-B", "VX-A"});
    cbCalibrations->setCurrentIndex(0);
    Label4->setBuddy(cbCalibrations);
    Label3 = new QLabel(this);
    eMicroscope = new QLineEdit(this);
    eMicroscope->setObjectName(QStringLiteral("eMicroscope"));
    // Typing stops once the name is longer than 10 characters.
    eMicroscope->setMaxLength(11);
    Label3->setBuddy(eMicroscope);
    btnAdd = new QPushButton(this);
    Label2 = new QLabel(this);
    lbCalibrations = new QListWidget(this);
    lbCalibrations->setObjectName(QStringLiteral("lbCalibrations"));
    lbCalibrations->setItemDelegate(new CalibrationItemDelegate(lbCalibrations));
    Label2->setBuddy(lbCalibrations);
    btnEdit = new QPushButton(this);
    btnSetActive = new QPushButton(this);
    btnRemove = new QPushButton(this);
    btnClose = new QPushButton(this);
    // Push buttons in a QDialog are auto-default otherwise, and Enter in the microscope field
    // would press one of them.
    for (auto* button : {btnAdd, btnEdit, btnSetActive, btnRemove, btnClose})
        button->setAutoDefault(false);

    auto* create = new QGridLayout;
    create->addWidget(Label4, 0, 0);
    create->addWidget(cbCalibrations, 0, 1);
    create->addWidget(Label3, 1, 0);
    create->addWidget(eMicroscope, 1, 1);
    create->addWidget(btnAdd, 1, 2);
    create->setColumnStretch(1, 1);

    auto* actions = new QVBoxLayout;
    actions->addWidget(btnEdit);
    actions->addWidget(btnSetActive);
    actions->addWidget(btnRemove);
    actions->addStretch();
    actions->addWidget(btnClose);

    auto* existing = new QHBoxLayout;
    existing->addWidget(lbCalibrations, 1);
    existing->addLayout(actions);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(create);
    layout->addSpacing(6);
    layout->addWidget(Label2);
    layout->addLayout(existing, 1);
    setFixedSize(316, 269);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmSetCalibration::Add);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmSetCalibration::Edit);
    connect(lbCalibrations, &QListWidget::itemDoubleClicked, this, &TfrmSetCalibration::Edit);
    connect(btnSetActive, &QPushButton::clicked, this, &TfrmSetCalibration::SetActive);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmSetCalibration::Remove);
    connect(btnClose, &QPushButton::clicked, this, &TfrmSetCalibration::CloseManager);

    RetranslateUi();
}

void TfrmSetCalibration::RetranslateUi()
{
    setWindowTitle(tr("Calibration manager"));
    Label1->setText(tr("Calibration"));
    Label4->setText(tr("Camera"));
    Label3->setText(tr("Microscope"));
    btnAdd->setText(tr("Add"));
    Label2->setText(tr("Existing calibrations"));
    btnEdit->setText(tr("Edit"));
    btnSetActive->setText(tr("Set active"));
    btnRemove->setText(tr("Remove"));
    btnClose->setText(tr("Close"));
}

void TfrmSetCalibration::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// An unknown model removes nothing, yet the selection still returns to the first entry. Removing
// VX-H from the initial list leaves VX-G selected; an emptied box gets index -1.
void TfrmSetCalibration::RemoveCamera(const QString& model)
{
    const int index = cbCalibrations->findText(model);
    if (index >= 0)
        cbCalibrations->removeItem(index);
    cbCalibrations->setCurrentIndex(cbCalibrations->count() > 0 ? 0 : -1);
}

void TfrmSetCalibration::showEvent(QShowEvent* event)
{
    RefreshList();
    eMicroscope->clear();
    QDialog::showEvent(event);
}

void TfrmSetCalibration::RefreshList()
{
    lbCalibrations->clear();
    for (int i = 0; i < list_.Count(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(list_.Item(i).Name), lbCalibrations);
        // Compares addresses, not names; with no current calibration no row is flagged.
        const bool current = &list_.Item(i) == list_.Current();
        item->setData(kCurrentRole, current);
        if (current)
            lbCalibrations->setCurrentItem(item);
    }
}

// A row can be current, holding the keyboard focus, without being selected, so both are checked.
// The count check rejects a row left over from a longer list_.
int TfrmSetCalibration::SelectedRow() const
{
    const QListWidgetItem* item = lbCalibrations->currentItem();
    const int row = lbCalibrations->currentRow();
    return item && item->isSelected() && row < list_.Count() ? row : -1;
}

void TfrmSetCalibration::Add()
{
    // Camera VX-G with the text Lab gives the name "VX-G - Lab", by which the new calibration is
    // selected below.
    const std::string name =
        (cbCalibrations->currentText() + QStringLiteral(" - ") + eMicroscope->text()).toStdString();
    // A refused name leaves the manager open with the typed text kept, so that it can be altered.
    if (!list_.AddCalibration(std::make_unique<TCalibration>(name))) {
        ShowMeasureError(this, tr("Calibration for this camera type already exists."));
        return;
    }
    list_.SelectCalibration(name);
    RefreshList();
    eMicroscope->clear();
    close();
    if (calibration_) {
        calibration_->show();
        calibration_->raise();
    }
}

void TfrmSetCalibration::Edit()
{
    const int row = SelectedRow();
    if (row < 0) {
        ShowMeasureWarning(this, tr("Select desired calibration first."));
        return;
    }
    close();
    // Has to be read before the next line makes the edited calibration current; ReturnFromEdit
    // selects by this name.
    editedReturnName_ = list_.Current() ? list_.Current()->Name : std::string();
    list_.SelectCalibration(list_.Item(row).Name);
    if (calibration_) {
        calibration_->SetReturnHook([this] { ReturnFromEdit(); });
        calibration_->show();
        calibration_->raise();
    }
}

// Runs from the hook set in Edit. If the manager is already visible again, it was reopened in the
// meantime, and the current calibration stays as it is.
void TfrmSetCalibration::ReturnFromEdit()
{
    if (isVisible())
        return;
    show();
    list_.SelectCalibration(editedReturnName_);
    // show() has already refilled the list through showEvent, but with the edited calibration
    // still current; this second refill moves the mark to the restored one.
    RefreshList();
}

void TfrmSetCalibration::SetActive()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The row serves as an index into list_, and the refill below moves the bold mark and the
    // selection to the new current calibration.
    list_.SelectCalibration(list_.Item(row).Name);
    RefreshList();
}

void TfrmSetCalibration::Remove()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    list_.DeleteCalibration(list_.Item(row).Name);
    RefreshList();
}

void TfrmSetCalibration::CloseManager()
{
    emit OnCalibrationsChanged(this);
    close();
}

// Runs while this class's members still exist; the child widgets are deleted later, by the QWidget
// destructor.
TfrmSetCalibration::~TfrmSetCalibration()
{
    disconnectChildSignals(this);
}

} // namespace pixmira
