/*
 * Shows the facts known about a picture on one tab and its metadata tags on a second. The
 * constructor builds the rows and both tabs once, and fill() then sets their texts for the picture
 * at hand. Rows and tabs for which that picture has no data are hidden, not removed, so the same
 * dialog can be filled again for another picture.
 */
#include "InfoDialog.h"

#include "app/core/PictureOptions.h"
#include "imaging/codec/PixelSizeMetadata.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace pixmira {

namespace {

// Whole numbers in full (a 32-bit sample has ten digits), others to seven
// significant digits, as much as a 32-bit floating-point sample holds.
QString valueText(double value)
{
    // The limit stays within the whole numbers a double holds exactly, and it sends infinities to
    // the general format. 4294967295 is written in full here, where seven digits would give
    // 4.294967e+09.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 7);
}

} // namespace

QString TfrmInfo::ValueRangeText(const SampleValueRange& range)
{
    // An empty range has no meaningful low and high to print.
    if (range.empty())
        return tr("no finite values");
    return tr("%1 to %2 (shown from black to white)").arg(valueText(range.low), valueText(range.high));
}

TfrmInfo::TfrmInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmInfo"));
    setWindowTitle(tr("Information"));
    // A fixed dialog frame without border icons: only the title; "Ok" closes it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    pages = new QTabWidget(this);
    tbPicture = new QWidget;
    auto* form = new QFormLayout(tbPicture);
    // Kept because fill() shows and hides rows through the form layout, which takes a field's
    // caption along with it.
    pictureForm_ = form;
    lName = new QLabel;
    lSize = new QLabel;
    lWidth = new QLabel;
    lHeight = new QLabel;
    lRange = new QLabel;
    lRange->setObjectName(QStringLiteral("lRange"));
    lIgnoredPixelSize = new QLabel;
    lIgnoredPixelSize->setObjectName(QStringLiteral("lIgnoredPixelSize"));
    lIgnoredPixelSize->setWordWrap(true);
    for (QLabel* value : {lName, lSize, lWidth, lHeight, lRange, lIgnoredPixelSize})
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Name"), lName);
    form->addRow(tr("Size"), lSize);
    form->addRow(tr("Width"), lWidth);
    form->addRow(tr("Height"), lHeight);
    form->addRow(tr("Value range"), lRange);
    form->addRow(tr("Pixel size"), lIgnoredPixelSize);
    pages->addTab(tbPicture, tr("Image"));

    tbExif = new QWidget;
    auto* exifLayout = new QVBoxLayout(tbExif);
    lvExif = new QTreeWidget;
    lvExif->setRootIsDecorated(false);
    lvExif->setAlternatingRowColors(true);
    lvExif->setHeaderLabels({tr("Tag"), tr("Value")});
    lvExif->header()->resizeSection(0, 150);
    lvExif->setMinimumSize(360, 300);
    exifLayout->addWidget(lvExif);
    // The metadata tab must stay the second one added, as fill() addresses it by index 1.
    pages->addTab(tbExif, QStringLiteral("Metadata"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(buttons);
}

void TfrmInfo::fill(const TPictureOptions& options, int width, int height, const QString& sizeText)
{
    lWidth->setText(tr("%1 pixels").arg(width));
    lHeight->setText(tr("%1 pixels").arg(height));
    lName->setText(QString::fromStdString(options.FileName));
    lSize->setText(sizeText);
    // Without a range the label may keep the text of an earlier picture, so the row has to be
    // hidden.
    pictureForm_->setRowVisible(lRange, options.ValueRange.has_value());
    if (options.ValueRange)
        lRange->setText(ValueRangeText(*options.ValueRange));
    // A pixel size from elsewhere that cannot be right is named, so the user
    // knows why the picture measures uncalibrated.
    const std::optional<IgnoredPixelSize> ignored = FindIgnoredPixelSize(options.ExifData.resolutionTags());
    pictureForm_->setRowVisible(lIgnoredPixelSize, ignored.has_value());
    // Both texts go into one arg() call, so a percent sign in the unit read from the file is not
    // taken for a placeholder.
    if (ignored)
        lIgnoredPixelSize->setText(
            tr("the file records %1 pixels per %2, which cannot be right: not used for measuring")
                .arg(QString::number(ignored->resolution, 'g', 6), QString::fromStdString(ignored->unit)));
    const bool hasExif = options.HasExif();
    pages->setTabVisible(1, hasExif);
    // The dialog may have been left on the metadata tab, which can now be hidden, so it starts
    // again on the first.
    pages->setCurrentIndex(0);
    if (hasExif) {
        // Removes the tags of the picture shown before; without this they would pile up with each
        // call.
        lvExif->clear();
        for (const ExifTag& tag : options.ExifData.tags()) {
            // Giving the tree as parent appends the item and makes the tree its owner.
            auto* item = new QTreeWidgetItem(lvExif);
            item->setText(0, QString::fromStdString(tag.name));
            item->setText(1, QString::fromStdString(tag.value));
            // A value too long for its column can be read in full in the tooltip.
            item->setToolTip(1, item->text(1));
        }
    }
}

void TfrmInfo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        emit helpRequested();
        return;
    }
    // Other keys go to QDialog, which closes the dialog on Escape.
    QDialog::keyPressEvent(event);
}

} // namespace pixmira
