#pragma once
// TfrmMeasureSheet: the results window. It shows MeasureValues in a table
// (number, value, units, a free description, and the count, average and
// deviation), switches units, exports the results as a ";"-separated text file
// or an .xlsx workbook, and is docked under the picture or floats.
//
// The window is a plain QWidget: the main window puts it into a QDockWidget
// and hands that over with SetDockHost(); docking then means the dock widget
// is docked, floating that it floats at FloatBounds(). Without a dock host the
// sheet is a tool window of its own. It is shown and hidden, never destroyed
// while the program runs.

#include "measure/MeasureGrid.h"
#include "measure/MeasureValues.h"

#include <QDockWidget>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QDockWidget;
class QKeyEvent;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace pixmira {

class TfrmMeasureSheet : public QWidget {
    Q_OBJECT
public:
    // `values` is the program-wide list (MeasureValues); not owned.
    explicit TfrmMeasureSheet(TMeasureValues* values, QWidget* parent = nullptr);
    ~TfrmMeasureSheet() override;

    TMeasureValues* MeasureValues() const { return values_; }

    // Appends a length in µm drawn in `colour` and rebuilds the table.
    void AddMeasurement(TMyColor colour, double lengthUm);
    // Rebuilds the table from MeasureValues (descriptions are lost).
    void RebuildSheet();

    // Asks for a file and exports to it. Returns true while the results are
    // still unsaved: the dialog was cancelled, or the export failed (the
    // failure is shown). Sets MeasureValues' ValuesModified to the result
    // unless the dialog was cancelled.
    bool ExportResults();
    // The export without the dialog: `excel` writes an .xlsx workbook,
    // otherwise a text file; the extension of `path` is replaced. Shows a
    // failure and returns true then; returns false when saved.
    bool ExportResultsTo(const QString& path, bool excel);

    // The clear button: offers to save modified values first. Returns false
    // when the clear was abandoned (Cancel, or the save failed).
    bool ClearSheet();
    // The hide button: Hidden becomes true and the window closes, keeping the
    // values.
    void HideSheet();
    // The close procedure (close button, close box of the window or of its
    // dock host, or the main window): clears first unless Hidden; returns
    // false, leaving the window open, when that was abandoned.
    bool CloseSheet();
    // Docks or floats as remembered and shows the window; Hidden becomes false.
    void ShowSheet();
    // Visible on the screen, in its dock host or as a window of its own.
    bool IsSheetVisible() const;

    bool Docked() const { return docked_; }
    void SetDocked(bool docked) { docked_ = docked; }
    // The dock button: toggles Docked and applies it when visible.
    void ToggleDocked();
    QDockWidget* DockHost() const { return dockHost_; }
    // Makes `host` hold this window (host->setWidget(this)); its close box
    // runs the close procedure.
    void SetDockHost(QDockWidget* host);
    QRect FloatBounds() const { return floatBounds_; }
    void SetFloatBounds(const QRect& bounds) { floatBounds_ = bounds; }

    bool Hidden() const { return hidden_; }

    // Display units; the units button also changes the option UnitsMM.
    bool UnitsMM() const { return units_.IsMillimetres(); }
    void SetUnitsMM(bool unitsMM);

    // Enables the export and clear buttons (done on every change of the
    // values; the main window may call it too).
    void SetResultsPresent(bool present);

    // The table's key handling (Home, End, Enter while editing, Escape); the
    // main window forwards keys while the table has the focus. True when the
    // key was used.
    bool HandleKey(QKeyEvent* event);

    const TMeasureGrid& Grid() const { return grid_; }

    // Controls, named as in the window's design.
    QTableWidget* sgMeasureSheet = nullptr;
    QToolButton* btnExport = nullptr;
    QToolButton* btnClearSheet = nullptr;
    QToolButton* btnUnits = nullptr;
    QToolButton* btnHide = nullptr;
    QToolButton* btnClose = nullptr;
    QToolButton* btnDock = nullptr;

signals:
    // Hidden changed; the main window shows its "Show results" command
    // exactly while the sheet is hidden.
    void OnHiddenChanged(bool hidden);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetHidden(bool hidden);
    void ResetTable();
    void ShowGrid();
    void UpdateColumnWidths();
    void UpdateDockButton();
    void RetranslateUi();
    void ApplyDocking();
    void OnCellChanged(QTableWidgetItem* item);
    QWidget* Frame() const; // the window on the screen: the dock host or this

    TMeasureValues* values_;
    TMeasureGrid grid_;
    TDisplayUnits units_;
    bool docked_ = true;
    bool hidden_ = false;
    bool filling_ = false;
    bool closing_ = false;
    QPointer<QDockWidget> dockHost_;
    QRect floatBounds_;
};

} // namespace pixmira
