/*
 * Shows the measured lengths in a table built from three layers: values_ holds the measurements,
 * grid_ lays them out as text, and the table widget displays the grid. Changes run down through
 * RebuildSheet and ShowGrid, while an edited description travels back through OnCellChanged into
 * grid_, from which the export is written. The window floats by itself or sits in a dock host, and
 * Frame tells which of the two to show, hide or move. A real close empties the sheet, after asking
 * about unsaved results, while hiding keeps them; hidden_, docked_ and closing_ carry this state
 * between the methods.
 */
#include "frmMeasureSheet.h"

#include "MeasureMessages.h"
#include "common/AtomicFile.h"
#include "common/ChildSignals.h"
#include "common/ui/Icons.h"
#include "config/Options.h"
#include "measure/ResultsExport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pixmira {

namespace {

// Enter in the description editor commits the text and goes on editing in
// the next row, so descriptions can be typed one after another.
class DescriptionDelegate : public QStyledItemDelegate {
public:
    DescriptionDelegate(QTableWidget* table) : QStyledItemDelegate(table), table_(table) {}

protected:
    bool eventFilter(QObject* editor, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* widget = qobject_cast<QWidget*>(editor);
                // The commit comes first: it puts the text into the item before the editor goes
                // away. NoHint keeps the view from choosing the next cell itself, since that is
                // done below.
                emit commitData(widget);
                emit closeEditor(widget, QAbstractItemDelegate::NoHint);
                const int row = table_->currentRow();
                const int column = table_->currentColumn();
                // In the last row there is nowhere to go on, so the editor just closes.
                if (row + 1 < table_->rowCount()) {
                    table_->setCurrentCell(row + 1, column);
                    if (QTableWidgetItem* next = table_->item(row + 1, column))
                        table_->editItem(next);
                }
                // The key is used up here; the base class would commit and close once more.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    QTableWidget* table_;
};

QToolButton* NewToolButton(QToolBar* bar, const char* icon, const char* name)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QLatin1String(name));
    button->setIcon(appIcon(QLatin1String(icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

} // namespace

TfrmMeasureSheet::TfrmMeasureSheet(TMeasureValues* values, QWidget* parent) : QWidget(parent, Qt::Tool), values_(values)
{
    setObjectName(QStringLiteral("frmMeasureSheet"));
    setMinimumSize(100, 100);
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* toolbar = new QToolBar(this);
    toolbar->setIconSize(QSize(16, 16));
    btnExport = NewToolButton(toolbar, "save", "btnExport");
    btnClearSheet = NewToolButton(toolbar, "clear", "btnClearSheet");
    btnUnits = NewToolButton(toolbar, "units", "btnUnits");
    btnUnits->setCheckable(true);
    toolbar->addSeparator();
    btnHide = NewToolButton(toolbar, "hide", "btnHide");
    btnClose = NewToolButton(toolbar, "close", "btnClose");
    btnDock = NewToolButton(toolbar, "dock", "btnDock");

    // Grid row 0 holds the column headers, which the widget shows in its own header. The table
    // therefore has one row less, and table row 0 is grid row 1 throughout.
    sgMeasureSheet = new QTableWidget(TMeasureGrid::kResetRows - 1, TMeasureGrid::kColumns, this);
    sgMeasureSheet->setObjectName(QStringLiteral("sgMeasureSheet"));
    sgMeasureSheet->verticalHeader()->hide();
    sgMeasureSheet->verticalHeader()->setDefaultSectionSize(sgMeasureSheet->fontMetrics().height() + 6);
    sgMeasureSheet->horizontalHeader()->setHighlightSections(false);
    sgMeasureSheet->setSelectionMode(QAbstractItemView::SingleSelection);
    sgMeasureSheet->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing on a cell starts editing, but only where ShowGrid set the editable flag, which is the
    // description column.
    sgMeasureSheet->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    sgMeasureSheet->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgMeasureSheet->setItemDelegate(new DescriptionDelegate(sgMeasureSheet));
    sgMeasureSheet->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(toolbar);
    layout->addWidget(sgMeasureSheet);

    connect(btnExport, &QToolButton::clicked, this, [this] { ExportResults(); });
    connect(btnClearSheet, &QToolButton::clicked, this, [this] { ClearSheet(); });
    connect(btnUnits, &QToolButton::clicked, this, [this](bool checked) { SetUnitsMM(checked); });
    connect(btnHide, &QToolButton::clicked, this, &TfrmMeasureSheet::HideSheet);
    connect(btnClose, &QToolButton::clicked, this, [this] { CloseSheet(); });
    connect(btnDock, &QToolButton::clicked, this, &TfrmMeasureSheet::ToggleDocked);
    connect(sgMeasureSheet, &QTableWidget::itemChanged, this, &TfrmMeasureSheet::OnCellChanged);
    // values_ is used without a null check, so the caller must pass a valid object that outlives
    // the sheet.
    connect(values_, &TMeasureValues::OnValuesChanged, this, [this] { SetResultsPresent(!values_->IsEmpty()); });

    // Floating bounds: 80 % of the screen's width by 40 % of its height, centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 by 1080 screen this gives 1536 by 432 pixels at position (192, 324).
        const int width = static_cast<int>(std::nearbyint(area.width() * 0.8));
        const int height = static_cast<int>(std::nearbyint(area.height() * 0.4));
        floatBounds_ =
            QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
    } else {
        floatBounds_ = QRect(100, 100, 800, 300);
    }
    // Without an options object the sheet starts as if UnitsMM were off.
    units_ = TDisplayUnits::ForOption(ApplicationOptions != nullptr && ApplicationOptions->UnitsMM);
    btnUnits->setChecked(units_.IsMillimetres());

    RetranslateUi();
    ResetTable();
    SetResultsPresent(!values_->IsEmpty());
    resize(700, 250);
}

// The host may outlive the sheet, so its event filter and connections are cut here, before a late
// close or float could call into a half-destroyed object.
TfrmMeasureSheet::~TfrmMeasureSheet()
{
    disconnectChildSignals(this);
    if (dockHost_) {
        dockHost_->removeEventFilter(this);
        QObject::disconnect(dockHost_, nullptr, this, nullptr);
    }
}

void TfrmMeasureSheet::RetranslateUi()
{
    setWindowTitle(tr("Measured distances"));
    btnExport->setText(tr("Save results"));
    btnExport->setToolTip(tr("Save measurement results"));
    btnClearSheet->setText(tr("Clear"));
    btnClearSheet->setToolTip(tr("Clear the table of measurement results contents"));
    btnUnits->setText(tr("Units"));
    btnUnits->setToolTip(tr("Change units"));
    btnHide->setText(tr("Hide"));
    btnHide->setToolTip(tr("Hide the table of measurement results"));
    btnClose->setText(tr("Close"));
    btnClose->setToolTip(tr("Close the table of measurement results"));
    UpdateDockButton();
    if (dockHost_)
        dockHost_->setWindowTitle(windowTitle());
}

void TfrmMeasureSheet::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

void TfrmMeasureSheet::UpdateDockButton()
{
    // The floating state's texts are set in English only.
    if (docked_) {
        btnDock->setText(tr("Float"));
        btnDock->setToolTip(tr("Open the table of measurement results in a separate window"));
    } else {
        btnDock->setText(tr("Dock"));
        btnDock->setToolTip(tr("Dock the table of meaurement result under the image"));
    }
}

// The new length goes into values_ first, because the rebuild reads everything from there.
void TfrmMeasureSheet::AddMeasurement(TMyColor colour, double lengthUm)
{
    values_->Add(lengthUm, colour);
    RebuildSheet();
}

void TfrmMeasureSheet::RebuildSheet()
{
    grid_.Rebuild(*values_, units_);
    ShowGrid();
}

void TfrmMeasureSheet::ResetTable()
{
    grid_.Reset(units_);
    ShowGrid();
}

// Replaces every cell of the table with the content of grid_. setItem takes ownership of the new
// item and deletes the one it replaces, so item pointers do not survive a call.
void TfrmMeasureSheet::ShowGrid()
{
    // Filling the table raises itemChanged as well. The flag makes OnCellChanged ignore it, so
    // that only the user's edits are written back to grid_.
    filling_ = true;
    sgMeasureSheet->setRowCount(grid_.RowCount() - 1);
    QStringList headers;
    for (int c = 0; c < TMeasureGrid::kColumns; ++c)
        headers << QString::fromStdString(grid_.At(0, c).Text);
    sgMeasureSheet->setHorizontalHeaderLabels(headers);

    for (int r = 1; r < grid_.RowCount(); ++r) {
        for (int c = 0; c < TMeasureGrid::kColumns; ++c) {
            const auto& cell = grid_.At(r, c);
            auto* item = new QTableWidgetItem(QString::fromStdString(cell.Text).trimmed());
            if (c == TMeasureGrid::kDescriptionColumn)
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            else
                item->setFlags(Qt::ItemIsEnabled);
            if (c == 0 || c == 1 || c == 6)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (cell.Colour)
                item->setForeground(QColor(cell.Colour->Red(), cell.Colour->Green(), cell.Colour->Blue()));
            sgMeasureSheet->setItem(r - 1, c, item);
        }
    }
    // SelectedRow counts in grid rows, so grid row 1 becomes table row 0.
    sgMeasureSheet->setCurrentCell(grid_.SelectedRow() - 1, TMeasureGrid::kDescriptionColumn);
    filling_ = false;
    UpdateColumnWidths();
}

void TfrmMeasureSheet::OnCellChanged(QTableWidgetItem* item)
{
    if (filling_ || item->column() != TMeasureGrid::kDescriptionColumn)
        return;
    grid_.SetText(item->row() + 1, item->column(), item->text().toStdString());
}

void TfrmMeasureSheet::UpdateColumnWidths()
{
    auto widths = TMeasureGrid::ColumnWidths(sgMeasureSheet->width());
    // The statistics labels stay readable: a narrow window takes the room
    // they need from the description column.
    const int labels = sgMeasureSheet->fontMetrics().horizontalAdvance(QStringLiteral("Number of measurements")) + 12;
    // If the labels need 150 pixels, column 5 has 100 and column 3 has 90, the shortfall is 50 but
    // only 30 can move: they end at 130 and 60. The sum stays the same, and a description column
    // already at 60 or less gives up nothing.
    if (widths[5] < labels) {
        const int moved = std::min(labels - widths[5], std::max(0, widths[3] - 60));
        widths[5] += moved;
        widths[3] -= moved;
    }
    for (int c = 0; c < TMeasureGrid::kColumns; ++c)
        sgMeasureSheet->setColumnWidth(c, widths[c]);
}

void TfrmMeasureSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateColumnWidths();
}

// Returns true for a key that is used up, which keeps the table's own Home and End handling from
// running.
bool TfrmMeasureSheet::HandleKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        sgMeasureSheet->setCurrentCell(0, TMeasureGrid::kDescriptionColumn);
        return true;
    case Qt::Key_End:
        // End goes to the last measurement, not to the last table row: with 3 measurements that is
        // row 2. With none the selection stays, but the key is still used up.
        if (values_->Count() > 0)
            sgMeasureSheet->setCurrentCell(values_->Count() - 1, TMeasureGrid::kDescriptionColumn);
        return true;
    default:
        return false;
    }
}

bool TfrmMeasureSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sgMeasureSheet && event->type() == QEvent::KeyPress) {
        if (HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    // The user closed the dock host. If CloseSheet refuses, the ignored event keeps the host open.
    // The event stops here in either case, and during CloseSheet itself closing_ prevents a second
    // round.
    if (watched == dockHost_ && event->type() == QEvent::Close) {
        if (!closing_ && !CloseSheet())
            event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMeasureSheet::SetResultsPresent(bool present)
{
    btnExport->setEnabled(present);
    btnClearSheet->setEnabled(present);
}

// Stores the choice in the options, if there are any, and lays the measurements out again in the
// new unit; the values themselves do not change.
void TfrmMeasureSheet::SetUnitsMM(bool unitsMM)
{
    if (ApplicationOptions != nullptr)
        ApplicationOptions->UnitsMM = unitsMM;
    // setChecked raises toggled but not clicked, to which this method is connected, so it does not
    // call itself again.
    btnUnits->setChecked(unitsMM);
    units_ = TDisplayUnits::ForOption(unitsMM);
    RebuildSheet();
}

// Returns true when the results are still unsaved, whether by cancelling or by a failed export,
// and false once they are written. ClearSheet depends on this sense.
bool TfrmMeasureSheet::ExportResults()
{
    QString folder;
    if (ApplicationOptions != nullptr)
        folder = QString::fromStdString(ApplicationOptions->SaveResultFolder);
    QFileDialog dialog(this, tr("Export measure results to MS Excel"), folder);
    dialog.setObjectName(QStringLiteral("dlgExport"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString excelFilter = tr("MS Excel files (*.xlsx)");
    dialog.setNameFilters({excelFilter, tr("Text files (*.txt)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("noname"));
    // Cancelling saves nothing: the results stay unsaved, so a clear or a
    // close that asked for the save does not throw them away.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return true;
    // The chosen filter is compared with the same translated string that was offered, so the test
    // works in any language.
    return ExportResultsTo(dialog.selectedFiles().constFirst(), dialog.selectedNameFilter() == excelFilter);
}

bool TfrmMeasureSheet::ExportResultsTo(const QString& path, bool excel)
{
    const std::filesystem::path chosen = path.toStdString();
    // Stays true unless the export returns without an exception, so a failure is both reported to
    // the caller and recorded in values_.
    bool unsaved = true;
    try {
        if (excel)
            ExportResultsWorkbook(grid_, WithExtension(chosen, ".xlsx"));
        else
            ExportResultsText(grid_, WithExtension(chosen, ".txt"));
        unsaved = false;
    } catch (const std::exception& error) {
        const QString reason = QString::fromLocal8Bit(error.what());
        if (excel)
            ShowMeasureError(this, tr("Microsoft Excel not installed. You need to have MS Excel installed "
                                      "for saving xls documents.\n\n") +
                                       reason);
        else
            ShowMeasureError(this, reason);
    }
    values_->SetValuesModified(unsaved);
    return unsaved;
}

// Returns true when the sheet is empty afterwards and false when the results were kept. Unmodified
// results are dropped without a question.
bool TfrmMeasureSheet::ClearSheet()
{
    if (values_->IsEmpty())
        return true;
    if (values_->ValuesModified()) {
        switch (AskMeasureQuestion(this, tr("Save measurement results?"))) {
        case QMessageBox::Yes:
            // A cancelled or failed save stops the clearing, so the user's results are still
            // there.
            if (ExportResults())
                return false;
            break;
        case QMessageBox::No:
            break;
        // Neither Yes nor No counts as backing out.
        default:
            return false;
        }
    }
    grid_.Reset(units_);
    values_->Clear();
    RebuildSheet();
    return true;
}

// The const_cast lets this const method return the sheet itself, which callers such as CloseSheet
// then hide or move.
QWidget* TfrmMeasureSheet::Frame() const
{
    if (dockHost_)
        return dockHost_;
    return const_cast<TfrmMeasureSheet*>(this);
}

// Both are checked, because the sheet can be hidden inside a host that is showing.
bool TfrmMeasureSheet::IsSheetVisible() const
{
    return Frame()->isVisible() && isVisible();
}

// The signal is sent only on a real change, so repeated calls do not notify twice.
void TfrmMeasureSheet::SetHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    emit OnHiddenChanged(hidden_);
}

// hidden_ must be set before CloseSheet runs: it makes the close skip the question and the
// clearing, and keep docked_, so that ShowSheet can return the sheet to its place with its
// results.
void TfrmMeasureSheet::HideSheet()
{
    SetHidden(true);
    CloseSheet();
}

// Returns false, with the window left open, when the user backs out of clearing the sheet.
bool TfrmMeasureSheet::CloseSheet()
{
    if (!hidden_ && !values_->IsEmpty() && !ClearSheet())
        return false;
    // setFloating below raises topLevelChanged. With closing_ set, its handler does not mistake
    // this for the user dragging the window.
    closing_ = true;
    QWidget* frame = Frame();
    if (docked_) {
        // It leaves the dock, as the last window undocked from the panel.
        if (!hidden_)
            docked_ = false;
        UpdateDockButton();
        if (dockHost_) {
            const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                  : QRect(0, 0, 1024, 768);
            dockHost_->setFloating(true);
            // right() is the last pixel column, hence the + 1: on a screen 1920 wide starting at
            // 0, the window goes to x = 1920 - 700 = 1220.
            dockHost_->setGeometry(screen.right() + 1 - 700, 50, 700, 200);
        }
    } else if (frame->isVisible()) {
        // Only a visible floating window has bounds worth remembering for the next time it is
        // shown.
        floatBounds_ = frame->geometry();
    }
    frame->hide();
    closing_ = false;
    return true;
}

// The host must float before it gets its bounds, since they are meant for a separate window.
// Without a host, only a sheet that is itself a window is moved.
void TfrmMeasureSheet::ApplyDocking()
{
    if (dockHost_) {
        dockHost_->setFloating(!docked_);
        if (!docked_)
            dockHost_->setGeometry(floatBounds_);
    } else if (!docked_ && isWindow()) {
        setGeometry(floatBounds_);
    }
    UpdateDockButton();
}

// The placement is settled before the frame is shown, so it does not first appear in its old
// place.
void TfrmMeasureSheet::ShowSheet()
{
    ApplyDocking();
    QWidget* frame = Frame();
    // Showing the host does not bring back a sheet that was hidden explicitly, so the sheet is
    // shown as well.
    if (dockHost_ && !isVisible())
        show();
    frame->show();
    frame->raise();
    SetHidden(false);
}

void TfrmMeasureSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateColumnWidths();
    if (const QTableWidgetItem* current = sgMeasureSheet->currentItem()) {
        // The row is brought into view from the third table row on; for the first two the view
        // stays as it is.
        if (current->row() + 1 >= 3)
            sgMeasureSheet->scrollToItem(current);
    }
}

// For a sheet that is not visible only the state and the button change, and ShowSheet applies them
// later.
void TfrmMeasureSheet::ToggleDocked()
{
    docked_ = !docked_;
    UpdateDockButton();
    if (IsSheetVisible())
        ApplyDocking();
}

void TfrmMeasureSheet::SetDockHost(QDockWidget* host)
{
    if (dockHost_ == host)
        return;
    if (dockHost_)
        dockHost_->removeEventFilter(this);
    dockHost_ = host;
    if (!host)
        return;
    // This makes the sheet a child of the host, so from here on Frame returns the host and closing
    // is handled through its events.
    host->setWidget(this);
    host->setWindowTitle(windowTitle());
    host->installEventFilter(this);
    // Dragged in or out of the dock by the user.
    connect(host, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        // Floating caused by hiding or closing is not the user's choice and must not overwrite
        // docked_.
        if (!hidden_ && !closing_) {
            docked_ = !floating;
            UpdateDockButton();
        }
    });
}

// With a host, the question about unsaved results is asked in eventFilter, so the sheet's own
// close is simply accepted. A free-standing sheet asks here and stays open if CloseSheet refuses.
void TfrmMeasureSheet::closeEvent(QCloseEvent* event)
{
    if (closing_ || dockHost_) {
        event->accept();
        return;
    }
    if (CloseSheet())
        event->accept();
    else
        event->ignore();
}

} // namespace pixmira
