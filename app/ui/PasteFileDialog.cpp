/*
 * Builds a small modal-style choice with two radio buttons and Ok and Cancel, whose answer the
 * caller reads back through pasteToTheRight().
 */
#include "PasteFileDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pixmira {

TfrmPasteFile::TfrmPasteFile(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmPasteFile"));
    setWindowTitle(tr("Paste from image"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* label = new QLabel(tr("Paste mode:"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    rbPasteRight = new QRadioButton(tr("paste to the right"));
    rbPasteBottom = new QRadioButton(tr("paste below"));
    // One button is checked from the start, so Ok can't be pressed without a choice.
    rbPasteRight->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The widgets above have no parent yet; adding them to this layout makes them children of the
    // dialog, which then deletes them. Sharing that parent also makes the radio buttons exclude
    // each other.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(rbPasteRight);
    layout->addWidget(rbPasteBottom);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // Wide enough for its title, which a narrow dialog's frame cuts short.
    setMinimumWidth(std::max(300, fontMetrics().horizontalAdvance(windowTitle()) + 140));
}

// False means below. Cancel leaves the buttons as they are, so check the dialog's result first.
bool TfrmPasteFile::pasteToTheRight() const
{
    return rbPasteRight->isChecked();
}

} // namespace pixmira
