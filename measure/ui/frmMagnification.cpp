/*
 * Lists and plots the entries of the current calibration and lets the user add, remove or clear
 * them. Refresh rebuilds the sorted rows and asks the graph to repaint, and both views mark the
 * entries that MagnificationOutliers reports. The dialog and the graph refer to the same
 * calibration list and look up its current calibration at each use, so either must cope with there
 * being none. Moving the mouse over a graph point emits its entry index, which SelectEntry turns
 * into a selected row. Each editing button refreshes after its change, because neither view
 * follows the data by itself.
 */
#include "frmMagnification.h"

#include "MeasureMessages.h"
#include "common/ChildSignals.h"
#include "config/NumberText.h"
#include "measure/MagnificationGraph.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace pixmira {

namespace {

constexpr int kMargin = 8;

// Gives 2.5 as "2.50". SelectEntry finds a row by comparing this text with column 0 and Remove
// parses it back into a number, so a change of format affects both.
QString MagnificationCaption(double magnification)
{
    return QString::fromStdString(formatFixed(magnification, 5, 2)).trimmed();
}

// An axis label beside an arrow pointing along the axis.
class AxisLabel : public QLabel {
public:
    AxisLabel(Qt::Orientation orientation, QWidget* parent) : QLabel(parent), orientation_(orientation) {}

protected:
    // Both orientations reserve 30 pixels for the arrow and centre it together with the text. The
    // clamp at 0 keeps the start inside a label that is too small.
    void paintEvent(QPaintEvent*) override
    {
        if (orientation_ == Qt::Horizontal) {
            // The text centred with the arrow before it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QFontMetrics metrics(font());
            const int textWidth = metrics.horizontalAdvance(text());
            // With a width of 100 and a text of 50 pixels, left is (100 - 50 - 30) / 2 = 10: the
            // shaft runs from 12 to 34, the tip is at 36 and the text starts at 40.
            const int left = std::max(0, (width() - textWidth - 30) / 2);
            const int y = height() / 2;
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(left + 30, y + metrics.ascent() / 2 - 1, text());
            painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
            painter.drawLine(left + 2, y, left + 24, y);
            painter.setBrush(palette().color(QPalette::WindowText));
            painter.drawPolygon(
                QPolygonF({QPointF(left + 26, y), QPointF(left + 20, y - 4), QPointF(left + 20, y + 4)}));
            return;
        }
        // Vertical: the text runs upwards with the arrow above it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::WindowText));
        // With the origin in the middle of the bottom edge and a turn of -90 degrees, x grows
        // upwards and y to the right, so text and arrow can be laid out as on a horizontal line.
        painter.translate(width() / 2.0, height());
        painter.rotate(-90);
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        const int start = std::max(0, (height() - textWidth - 30) / 2);
        painter.drawText(start, metrics.ascent() / 2 - 1, text());
        // For a height of 200 and a text of 80 pixels, start is 45, the text ends at 125 and the
        // arrow runs from 131 to its tip at 155.
        const int x = start + textWidth + 6;
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
        painter.drawLine(x, 0, x + 22, 0);
        painter.setBrush(palette().color(QPalette::WindowText));
        painter.drawPolygon(QPolygonF({QPointF(x + 24, 0), QPointF(x + 18, -4), QPointF(x + 18, 4)}));
    }

    QSize sizeHint() const override
    {
        if (orientation_ == Qt::Horizontal)
            return QSize(fontMetrics().horizontalAdvance(text()) + 30, fontMetrics().height() + 4);
        return QSize(fontMetrics().height() + 4, 100);
    }
    QSize minimumSizeHint() const override
    {
        return orientation_ == Qt::Horizontal ? QLabel::minimumSizeHint() : QSize(fontMetrics().height() + 4, 40);
    }

private:
    Qt::Orientation orientation_;
};

} // namespace

TMagnificationGraph::TMagnificationGraph(TCalibrationList& list, QWidget* parent) : QWidget(parent), list_(list)
{
    setObjectName(QStringLiteral("pbGraph"));
    // Without tracking, move events arrive only while a button is held, and hovering would pick
    // nothing.
    setMouseTracking(true);
    setAutoFillBackground(false);
    setMinimumSize(120, 80);
}

// At the minimum size of 120 by 80 the margins leave 104 by 64 pixels. Painting and picking must
// use the same area, or the mouse would hit beside the drawn points.
QRect TMagnificationGraph::GraphRect() const
{
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

void TMagnificationGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
    // reduced to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const TCalibration* calibration = list_.Current();
    if (!calibration)
        return;
    const QRect area = GraphRect();
    const auto points = MagnificationGraphPoints(*calibration, area.width(), area.height());
    if (points.empty())
        return;
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The proportion the entries follow: 1 / pixel size = k * magnification,
    // with k the median over the entries. A good calibration lies on it.
    std::vector<double> ratios;
    // Each ratio is one entry's own k: magnification 10 with pixel size 0.5 gives 1 / 5 = 0.2. The
    // median keeps a single bad entry from tilting the line: 0.2, 0.2 and 0.5 still give 0.2.
    for (const auto& entry : calibration->Items())
        ratios.push_back(1.0 / (entry.PixelSize * entry.Magnification));
    std::sort(ratios.begin(), ratios.end());
    const std::size_t middle = ratios.size() / 2;
    const double k = ratios.size() % 2 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
    const double minMagnification = calibration->MinMagnification();
    const double maxMagnification = calibration->MaxMagnification();
    // The inverse swaps the ends: the largest pixel size gives the lowest value, y0, at the
    // bottom, and the smallest gives y1 at the top.
    const double y0 = 1.0 / calibration->MaxPixelSize();
    const double y1 = 1.0 / calibration->MinPixelSize();
    // Equal ends, as with a single entry, would divide by zero in toScreen, and a zero pixel size
    // or magnification can make k infinite. The line is left out then.
    if (y0 != y1 && maxMagnification > minMagnification && std::isfinite(k)) {
        const auto toScreen = [&](double m) {
            const double x = (m - minMagnification) * area.width() / (maxMagnification - minMagnification);
            // With y1 = 4, y0 = 1 and a height of 64, the value 4 maps to 0, 2.5 to 32 and 1 to
            // 64.
            const double y = (k * m - y1) * area.height() / (y0 - y1);
            return QPointF(x, y);
        };
        painter.setPen(QPen(QColor(70, 130, 200), 1, Qt::DashLine));
        painter.drawLine(toScreen(minMagnification), toScreen(maxMagnification));
    }

    painter.setPen(QPen(Qt::black, 1));
    QPainterPath path(QPointF(0, area.height()));
    for (const auto& point : points)
        path.lineTo(point.x, point.y);
    painter.drawPath(path);

    // Flags are matched to points by index, so both must follow the same entry order. An entry
    // past the end of the flags is drawn as a good one.
    const auto outliers = MagnificationOutliers(*calibration);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool bad = i < outliers.size() && outliers[i];
        const QColor colour = bad ? QColor(220, 20, 20) : Qt::black;
        painter.setPen(colour);
        painter.setBrush(colour);
        const int size = bad ? 8 : 6;
        // The one-pixel pen adds a pixel to each side, so size - 1 gives squares of exactly 6 or 8
        // pixels.
        painter.drawRect(points[i].x - size / 2, points[i].y - size / 2, size - 1, size - 1);
        if (bad) {
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPoint(points[i].x, points[i].y), 8, 8);
        }
    }
}

// Converts the mouse position to plotting area coordinates before looking for a point; a negative
// index means that none was hit.
void TMagnificationGraph::mouseMoveEvent(QMouseEvent* event)
{
    const TCalibration* calibration = list_.Current();
    if (!calibration)
        return;
    const QRect area = GraphRect();
    const QPoint at = event->position().toPoint() - area.topLeft();
    const int index = PickMagnificationPoint(*calibration, area.width(), area.height(), at.x(), at.y());
    if (index >= 0)
        emit EntryPicked(index);
}

TfrmMagnification::TfrmMagnification(TCalibrationList& list, QWidget* parent) : QDialog(parent, Qt::Tool), list_(list)
{
    setObjectName(QStringLiteral("frmMagnification"));
    setModal(false);

    lvCalibrations = new QTreeWidget(this);
    lvCalibrations->setObjectName(QStringLiteral("lvCalibrations"));
    lvCalibrations->setColumnCount(2);
    lvCalibrations->setRootIsDecorated(false);
    lvCalibrations->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCalibrations->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCalibrations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCalibrations->setAlternatingRowColors(true);
    lvCalibrations->header()->setStretchLastSection(true);
    lvCalibrations->header()->setSectionsClickable(false);

    pbGraph = new TMagnificationGraph(list_, this);
    lblMagnification = new AxisLabel(Qt::Horizontal, this);
    lblPixelWidth = new AxisLabel(Qt::Vertical, this);

    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnAdd = new QPushButton(this);
    btnRemove = new QPushButton(this);
    btnRemoveAll = new QPushButton(this);
    btnOk->setDefault(true);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addSpacing(12);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnRemove);
    buttons->addWidget(btnRemoveAll);
    buttons->addStretch();

    auto* graph = new QGridLayout;
    graph->addWidget(lblPixelWidth, 0, 0);
    graph->addWidget(pbGraph, 0, 1);
    graph->addWidget(lblMagnification, 1, 1);
    graph->setHorizontalSpacing(2);
    graph->setVerticalSpacing(2);
    graph->setColumnStretch(1, 1);
    graph->setRowStretch(0, 1);
    lblMagnification->setAlignment(Qt::AlignCenter);

    auto* left = new QVBoxLayout;
    left->addWidget(lvCalibrations, 4);
    left->addLayout(graph, 5);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    setFixedSize(427, 333);

    // Both buttons only close the window. Edits go into the calibration as they are made, so
    // nothing is pending here to accept or discard.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::close);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmMagnification::Add);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmMagnification::Remove);
    connect(btnRemoveAll, &QPushButton::clicked, this, &TfrmMagnification::RemoveAll);
    connect(pbGraph, &TMagnificationGraph::EntryPicked, this, &TfrmMagnification::SelectEntry);

    // Needs every control to exist, so it comes last.
    RetranslateUi();
}

void TfrmMagnification::RetranslateUi()
{
    setWindowTitle(tr("Table of magnifications"));
    // The column headers are English in every language.
    lvCalibrations->setHeaderLabels({tr("Magnification"), tr("Pixel width [\u00b5m]")});
    lblMagnification->setText(tr("Magnification"));
    lblPixelWidth->setText(tr("Pixel width [\u00b5m]"));
    btnOk->setText(tr("&Ok"));
    btnCancel->setText(tr("&Cancel"));
    btnAdd->setText(tr("&Add"));
    btnRemove->setText(tr("&Remove"));
    btnRemoveAll->setText(tr("R&emove all"));
}

void TfrmMagnification::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// The calibration may have changed while the window was hidden, so the rows are rebuilt before it
// appears.
void TfrmMagnification::showEvent(QShowEvent* event)
{
    Refresh();
    QDialog::showEvent(event);
}

void TfrmMagnification::Refresh()
{
    // This deletes the rows and with them the selection, so no item pointer may be kept across a
    // refresh.
    lvCalibrations->clear();
    if (const TCalibration* calibration = list_.Current()) {
        // The list shows the largest magnification first.
        std::vector<const TMagnification*> entries;
        for (const auto& entry : calibration->Items())
            entries.push_back(&entry);
        // Rows are compared by the two-decimal value they show: 10.001 and 10.004 both read 10.00
        // and count as equal, and the stable sort leaves them in calibration order.
        std::stable_sort(entries.begin(), entries.end(), [](const TMagnification* a, const TMagnification* b) {
            return parseNumberOr(formatFixed(a->Magnification, 5, 2), 0) >
                   parseNumberOr(formatFixed(b->Magnification, 5, 2), 0);
        });
        const auto outliers = MagnificationOutliers(*calibration);
        for (const TMagnification* entry : entries) {
            auto* item = new QTreeWidgetItem(lvCalibrations);
            item->setText(0, MagnificationCaption(entry->Magnification));
            item->setText(1, QString::fromStdString(formatFixed(entry->PixelSize, 5, 4)).trimmed());
            item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            // Sorting moved only the pointers, so the distance from the start of Items() still
            // gives the entry's position, by which the flags are indexed. Items() must not change
            // while these pointers are in use.
            const auto index = static_cast<std::size_t>(entry - calibration->Items().data());
            if (index < outliers.size() && outliers[index]) {
                item->setForeground(0, QColor(200, 0, 0));
                item->setForeground(1, QColor(200, 0, 0));
                item->setToolTip(1, tr("This pixel width does not follow the other magnifications."));
            }
        }
    }
    lvCalibrations->resizeColumnToContents(0);
    lvCalibrations->setColumnWidth(0, std::max(lvCalibrations->columnWidth(0) + 24, 110));
    pbGraph->update();
}

void TfrmMagnification::Add()
{
    // A directly connected handler has finished when the emit returns, so the refresh after it
    // shows what was stored.
    emit OnAdd(this);
    Refresh();
}

// The current row need not be selected, so both are checked. Without a calibration or a selected
// row nothing is deleted.
void TfrmMagnification::Remove()
{
    TCalibration* calibration = list_.Current();
    const QTreeWidgetItem* item = lvCalibrations->currentItem();
    if (calibration && item && item->isSelected()) {
        // The row's text read back: a magnification with more than two
        // decimals does not match it and stays.
        if (const auto magnification = parseNumber(item->text(0).toStdString()))
            calibration->DeleteMagnification(*magnification);
    }
    Refresh();
}

// Any answer but Yes keeps the table. The calibration is looked up after the answer, so no pointer
// to it is held while the question is open.
void TfrmMagnification::RemoveAll()
{
    if (AskMeasureQuestion(this, tr("Clear all magnifications?"), QMessageBox::Warning) != QMessageBox::Yes)
        return;
    if (TCalibration* calibration = list_.Current())
        calibration->Clear();
    Refresh();
}

// Rows are sorted and entries are not, so the index cannot serve as a row number. The row is found
// by its caption, the last one if several read the same.
void TfrmMagnification::SelectEntry(int index)
{
    const TCalibration* calibration = list_.Current();
    if (!calibration || index < 0 || index >= calibration->Count())
        return;
    const QString caption = MagnificationCaption(calibration->Item(index).Magnification);
    lvCalibrations->setFocus();
    QTreeWidgetItem* match = nullptr;
    for (int i = 0; i < lvCalibrations->topLevelItemCount(); ++i) {
        if (lvCalibrations->topLevelItem(i)->text(0) == caption)
            match = lvCalibrations->topLevelItem(i);
    }
    if (match)
        lvCalibrations->setCurrentItem(match);
}

// Runs while this object is still whole: QWidget's destructor deletes the children later, when
// their signals must no longer reach slots of this class.
TfrmMagnification::~TfrmMagnification()
{
    disconnectChildSignals(this);
}

} // namespace pixmira
