// The measuring windows under the offscreen platform: enabling rules,
// messages, the results table and its export, docking, and the calibration
// dialogs' wiring.

#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "config/NumberText.h"
#include "config/Options.h"
#include "measure/CalibrationList.h"
#include "measure/MeasureValues.h"
#include "measure/ui/frmCalibration.h"
#include "measure/ui/frmMagnification.h"
#include "measure/ui/frmMeasureSheet.h"
#include "measure/ui/frmSetCalibration.h"
#include "tests/common/AppMessageHooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <memory>

using namespace pixmira;

namespace {

// Answers the modal boxes and dialogs that the code under test opens: each
// modal widget that appears is handed to the next handler in the queue.
class ModalAnswers : public QObject {
public:
    // A modal box blocks the code that opened it in an event loop of its own, and this timer still
    // fires there. Answers must therefore be queued before the click or call that opens the box.
    ModalAnswers()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &ModalAnswers::Poll);
        timer_.start();
    }

    // Presses `button` in the next message box and records its text.
    void Box(QMessageBox::StandardButton button)
    {
        // The handler runs later, from Poll, so it keeps its own copy of `button`. A failed check
        // here marks the test as failed but returns from the handler only.
        handlers_.push_back([this, button](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            QVERIFY2(box, "expected a message box");
            // The details are recorded before the click, because the click closes the box.
            texts.push_back(box->text());
            icons.push_back(box->icon());
            titles.push_back(box->windowTitle());
            box->button(button)->click();
        });
    }
    // Chooses `file` with the name filter at `filterIndex` in the next file
    // dialog, or cancels it when `file` is empty.
    void File(const QString& file, int filterIndex = 0)
    {
        handlers_.push_back([this, file, filterIndex](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            QVERIFY2(dialog, "expected a file dialog");
            titles.push_back(dialog->windowTitle());
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            // The filter matters as much as the name, because the export takes the kind of file
            // from it.
            dialog->selectNameFilter(dialog->nameFilters().at(filterIndex));
            dialog->selectFile(file);
            // accept is protected in QFileDialog but is a slot, so it can be called by name
            // through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
    // True when all queued answers were used, which shows that each expected box or dialog did
    // appear.
    bool Done() const { return handlers_.empty(); }

    QStringList texts;
    // Both message boxes and file dialogs add a title, while texts and icons grow with message
    // boxes only. Once a file dialog has been answered, the same index can mean different windows.
    QStringList titles;
    std::vector<QMessageBox::Icon> icons;

private:
    // Handles at most one widget per tick. A modal widget that is still closing is recognised
    // through last_ and skipped; otherwise it would use up the answer meant for the next one.
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_ || handlers_.empty())
            return;
        // The widget is remembered and the answer taken off the queue before the handler runs. The
        // handler can lead to another event loop, in which Poll runs again and must not find the
        // same pair.
        last_ = modal;
        auto handler = std::move(handlers_.front());
        handlers_.pop_front();
        handler(modal);
    }

    QTimer timer_;
    // Becomes null when the widget is destroyed, so a new box that happens to get the same address
    // is not taken for the one already answered.
    QPointer<QWidget> last_;
    std::deque<std::function<void(QWidget*)>> handlers_;
};

// A cell without an item reads as an empty string, so a comparison with QString() holds for a
// missing item as well as for an empty text.
QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Qt Test runs each private slot as a test of its own, with init before it and cleanup after it,
// so every test starts with an empty folder, fresh options and no values. The windows are locals
// of the tests and only borrow values_, options_ and the lists; being locals, they are gone before
// cleanup frees what they point to.
class MeasureWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Fixes the separator to a point, so that the expected texts do not depend on the locale
        // of the machine.
        setDecimalSeparatorOverride('.');
        folder_ = std::make_unique<QTemporaryDir>();
        options_ = std::make_unique<TOptions>(folder_->path().toStdString());
        options_->SaveResultFolder = folder_->path().toStdString();
        // Must be set before a sheet is built, because the sheet takes its units from the options.
        ApplicationOptions = options_.get();
        values_ = std::make_unique<TMeasureValues>();
    }
    void cleanup()
    {
        // Cleared before options_ is destroyed, so the global does not point to a deleted object
        // between tests.
        ApplicationOptions = nullptr;
        values_.reset();
        options_.reset();
        folder_.reset();
    }

    void sheetShowsValuesStatisticsAndUnits()
    {
        TfrmMeasureSheet sheet(values_.get());
        QVERIFY(!sheet.btnExport->isEnabled());
        QVERIFY(!sheet.btnClearSheet->isEnabled());
        // One row fewer than the 30 of the grid: the grid's header row becomes the table's own
        // header. Table row r is therefore grid row r + 1.
        QCOMPARE(sheet.sgMeasureSheet->rowCount(), 29);
        QCOMPARE(sheet.sgMeasureSheet->horizontalHeaderItem(3)->text(), QStringLiteral("Description"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 0, 6), QString()); // no statistics without values

        sheet.AddMeasurement(TMyColor{0x000080}, 10);
        sheet.AddMeasurement(TMyColor{0x008000}, 20);
        sheet.AddMeasurement(TMyColor{0xFF0000}, 30);
        QVERIFY(sheet.btnExport->isEnabled());
        QVERIFY(sheet.btnClearSheet->isEnabled());
        QCOMPARE(Cell(sheet.sgMeasureSheet, 1, 0), QStringLiteral("2"));
        // The table shows the text without the leading blank that the grid puts in front, " 20.0".
        QCOMPARE(Cell(sheet.sgMeasureSheet, 1, 1), QStringLiteral("20.0"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 1, 2), QStringLiteral("\u00b5m"));
        // The colour value has red in its lowest byte: 0x000080 shows as a dark red, and 0xFF0000
        // as blue.
        QCOMPARE(sheet.sgMeasureSheet->item(0, 1)->foreground().color(), QColor(0x80, 0, 0));
        QCOMPARE(sheet.sgMeasureSheet->item(2, 1)->foreground().color(), QColor(0, 0, 0xFF));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 0, 5), QStringLiteral("Number of measurements"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 0, 6), QStringLiteral("3"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 1, 6), QStringLiteral("20.0"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 2, 6), QStringLiteral("8.2"));
        QCOMPARE(sheet.sgMeasureSheet->currentRow(), 2); // the last value
        // The current cell is the description of the newest measurement.
        QCOMPARE(sheet.sgMeasureSheet->currentColumn(), 3);

        // A description, then units twice: the display comes back, the
        // description does not.
        sheet.sgMeasureSheet->item(0, 3)->setText(QStringLiteral("nucleus"));
        // Text typed into the table is carried back to the grid, here from table row 0 to grid row
        // 1.
        QCOMPARE(sheet.Grid().At(1, 3).Text, std::string("nucleus"));
        sheet.btnUnits->click();
        // The button changes the options too, and a sheet opened later starts from them.
        QVERIFY(options_->UnitsMM);
        QVERIFY(sheet.btnUnits->isChecked());
        QCOMPARE(Cell(sheet.sgMeasureSheet, 1, 1), QStringLiteral("0.020"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 2, 6), QStringLiteral("0.008"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 2, 7), QStringLiteral("mm"));
        sheet.btnUnits->click();
        QVERIFY(!options_->UnitsMM);
        QCOMPARE(Cell(sheet.sgMeasureSheet, 1, 1), QStringLiteral("20.0"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 0, 3), QString());

        // Home and End select the first row and the last measurement.
        QTest::keyClick(sheet.sgMeasureSheet, Qt::Key_Home);
        QCOMPARE(sheet.sgMeasureSheet->currentRow(), 0);
        QTest::keyClick(sheet.sgMeasureSheet, Qt::Key_End);
        QCOMPARE(sheet.sgMeasureSheet->currentRow(), 2);

        // Undo of a measurement: the main window deletes and rebuilds.
        values_->DeleteLast();
        sheet.RebuildSheet();
        // The count drops to 2, and the row of the deleted value is blank again, although the
        // table keeps its 29 rows.
        QCOMPARE(Cell(sheet.sgMeasureSheet, 0, 6), QStringLiteral("2"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 2, 1), QString());

        for (int i = 0; i < 29; ++i)
            sheet.AddMeasurement(TMyColor{0}, i);
        // 2 values were left and 29 are added, which makes 31 and is more than the 29 rows of an
        // empty sheet, so the table grows.
        QCOMPARE(sheet.sgMeasureSheet->rowCount(), 31);
        QCOMPARE(Cell(sheet.sgMeasureSheet, 30, 0), QStringLiteral("31"));
    }

    void sheetStartsInTheOptionsUnits()
    {
        // Set before the sheet exists, since the test is about the units it starts with.
        options_->UnitsMM = true;
        TfrmMeasureSheet sheet(values_.get());
        QVERIFY(sheet.UnitsMM());
        QVERIFY(sheet.btnUnits->isChecked());
        sheet.AddMeasurement(TMyColor{0}, 1234.5678);
        QCOMPARE(Cell(sheet.sgMeasureSheet, 0, 1), QStringLiteral("1.235"));
        QCOMPARE(Cell(sheet.sgMeasureSheet, 0, 2), QStringLiteral("mm"));
    }

    void clearAsksBeforeLosingModifiedValues()
    {
        TfrmMeasureSheet sheet(values_.get());
        sheet.AddMeasurement(TMyColor{0}, 10);
        ModalAnswers answers;

        // Queued first, because the click below does not return until the box is closed.
        answers.Box(QMessageBox::Cancel);
        sheet.btnClearSheet->click();
        QCOMPARE(values_->Count(), 1);
        // value(0) gives an empty string if no box appeared, so this comparison fails and ends the
        // test before at(0) below can run into an empty list.
        QCOMPARE(answers.texts.value(0), QStringLiteral("Save measurement results?"));
        QCOMPARE(answers.icons.at(0), QMessageBox::Question);
        QCOMPARE(answers.titles.value(0), QStringLiteral("Pixmira PRO"));

        // Yes, then cancelling the file dialog: nothing was saved, so
        // nothing is cleared.
        answers.Box(QMessageBox::Yes);
        // The two answers are used in turn: Yes in the box opens the file dialog, and the empty
        // name cancels that.
        answers.File(QString());
        // ClearSheet returns false when the values are kept. It returns true when they are gone,
        // also when there were none to begin with.
        QVERIFY(!sheet.ClearSheet());
        QCOMPARE(values_->Count(), 1);
        QVERIFY(values_->ValuesModified());

        answers.Box(QMessageBox::No);
        QVERIFY(sheet.ClearSheet());
        QCOMPARE(values_->Count(), 0);
        QCOMPARE(Cell(sheet.sgMeasureSheet, 0, 0), QString());
        QVERIFY(!sheet.btnClearSheet->isEnabled());
        QVERIFY(answers.Done());

        // Saved values clear without a question; an empty list does nothing.
        sheet.AddMeasurement(TMyColor{0}, 10);
        values_->SetValuesModified(false);
        QVERIFY(sheet.ClearSheet());
        QVERIFY(values_->IsEmpty());
        QVERIFY(sheet.ClearSheet());
        // Three boxes in all, answered with Cancel, Yes and No; the two calls above added none.
        QCOMPARE(answers.texts.size(), 3);
    }

    void exportWritesTheChosenKindOfFile()
    {
        TfrmMeasureSheet sheet(values_.get());
        sheet.AddMeasurement(TMyColor{0x000080}, 10);
        ModalAnswers answers;
        const QString folder = folder_->path();

        // The filter wins over the typed ending: "first.xls" with the text filter is written as
        // first.txt.
        answers.File(folder + QStringLiteral("/first.xls"), 1); // text files
        // The result reports failure: false here, where the file is written, and true further
        // down, where the folder does not exist.
        QVERIFY(!sheet.ExportResults());
        // A successful export also marks the values as saved, so clearing them would no longer
        // ask.
        QVERIFY(!values_->ValuesModified());
        QCOMPARE(answers.titles.value(0), QStringLiteral("Export measure results to MS Excel"));
        QFile text(folder + QStringLiteral("/first.txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        // A semicolon follows each cell, the last one too, and the two empty headers give the
        // three in a row. The value keeps the padding of the grid, hence the blank before 10.0.
        QVERIFY(text.readAll().startsWith("Number;Value;Units;Description;;;Value;Units;\r\n1; 10.0;"));

        sheet.AddMeasurement(TMyColor{0x000080}, 20);
        // A name without an ending gets .xlsx from the Excel filter.
        answers.File(folder + QStringLiteral("/second"), 0); // Excel
        QVERIFY(!sheet.ExportResults());
        QFile workbook(folder + QStringLiteral("/second.xlsx"));
        QVERIFY(workbook.open(QIODevice::ReadOnly));
        // An .xlsx workbook is a ZIP archive, and those begin with the letters PK.
        QVERIFY(workbook.read(2) == "PK");

        // A failed export is reported and leaves the results unsaved.
        sheet.AddMeasurement(TMyColor{0}, 30);
        answers.Box(QMessageBox::Ok);
        // The path is passed in directly, so no file dialog opens and the message box is the only
        // thing to answer.
        QVERIFY(sheet.ExportResultsTo(folder + QStringLiteral("/missing/third.xlsx"), true));
        QVERIFY(values_->ValuesModified());
        QVERIFY(answers.texts.value(0).startsWith(QStringLiteral("Microsoft Excel not installed.")));
        QVERIFY(answers.texts.value(0).contains(QStringLiteral("third.xlsx")));
        QCOMPARE(answers.icons.at(0), QMessageBox::Critical);
    }

    void closingOffersToSaveAndHidingKeepsValues()
    {
        TfrmMeasureSheet sheet(values_.get());
        QSignalSpy hiddenChanged(&sheet, &TfrmMeasureSheet::OnHiddenChanged);
        sheet.ShowSheet();
        QVERIFY(sheet.IsSheetVisible());
        sheet.AddMeasurement(TMyColor{0}, 10);
        ModalAnswers answers;

        answers.Box(QMessageBox::Cancel);
        // Cancel in the question stops the close itself: the sheet stays open with its value.
        sheet.btnClose->click();
        QVERIFY(sheet.IsSheetVisible());
        QCOMPARE(values_->Count(), 1);
        answers.Box(QMessageBox::Cancel);
        // close() returns false when the window refuses the close event, as it does here after
        // Cancel.
        QVERIFY(!sheet.close()); // the window's close box
        QVERIFY(sheet.IsSheetVisible());

        // Hiding asks nothing even with unsaved values. No answer is queued here, so a question
        // would stay open and block the test.
        sheet.btnHide->click();
        QVERIFY(!sheet.IsSheetVisible());
        QVERIFY(sheet.Hidden());
        QCOMPARE(values_->Count(), 1);
        // One signal, from the hiding alone: the first ShowSheet sent none. Showing the hidden
        // sheet again sends the second.
        QCOMPARE(hiddenChanged.count(), 1);
        QCOMPARE(hiddenChanged.at(0).at(0).toBool(), true);

        sheet.ShowSheet();
        QVERIFY(sheet.IsSheetVisible());
        QVERIFY(!sheet.Hidden());
        QCOMPARE(hiddenChanged.count(), 2);

        answers.Box(QMessageBox::No);
        sheet.btnClose->click();
        QVERIFY(!sheet.IsSheetVisible());
        QVERIFY(values_->IsEmpty());
        // A sheet that was closed does not count as hidden, unlike after btnHide, and its values
        // are dropped.
        QVERIFY(!sheet.Hidden());
        QVERIFY(answers.Done());
    }

    void docksIntoTheMainWindowAndFloats()
    {
        QMainWindow window;
        window.resize(1000, 700);
        auto* dock = new QDockWidget(&window);
        window.addDockWidget(Qt::BottomDockWidgetArea, dock);
        // Declared after the window and so destroyed before it: a widget on the stack must not be
        // left for a Qt parent to delete.
        TfrmMeasureSheet sheet(values_.get());
        sheet.SetDockHost(dock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(sheet.Docked());
        // The button names what a click will do, not the present state: "Float" while docked,
        // "Dock" while floating.
        QCOMPARE(sheet.btnDock->text(), QStringLiteral("Float"));
        sheet.ShowSheet();
        QVERIFY(sheet.IsSheetVisible());
        QVERIFY(!dock->isFloating());

        // The bounds are given while the sheet is still docked and take effect when it floats.
        sheet.SetFloatBounds(QRect(100, 120, 640, 220));
        sheet.btnDock->click();
        QVERIFY(!sheet.Docked());
        QVERIFY(dock->isFloating());
        // Only the size is compared, as a window system may place a floating window elsewhere.
        QCOMPARE(dock->geometry().size(), QSize(640, 220));
        QCOMPARE(sheet.btnDock->text(), QStringLiteral("Dock"));
        sheet.btnDock->click();
        QVERIFY(!dock->isFloating());

        // The dock's own close box runs the close procedure.
        sheet.AddMeasurement(TMyColor{0}, 10);
        ModalAnswers answers;
        answers.Box(QMessageBox::Cancel);
        // Cancel keeps the dock open as well, so this way of closing cannot lose values without
        // the question.
        dock->close();
        QVERIFY(dock->isVisible());
        QCOMPARE(values_->Count(), 1);
        answers.Box(QMessageBox::No);
        dock->close();
        QVERIFY(!dock->isVisible());
        QVERIFY(!sheet.Docked()); // closed from the dock: it left the dock
    }

    void calibrationDialogComputesThePixelSize()
    {
        // The folder is new and holds no such file yet, so the list starts empty.
        TCalibrationList list((folder_->path() + QStringLiteral("/config.xml")).toStdString());
        list.AddCalibration(std::make_unique<TCalibration>("VX-A - Axio"));
        // The dialog works on the current calibration, so one must be selected before it is shown.
        list.SelectCalibration("VX-A - Axio");
        TfrmMagnification table(list);
        TfrmCalibration dialog(list, &table);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Calibration VX-A - Axio"));
        QCOMPARE(dialog.eMagnificationName->text(), QStringLiteral("0"));

        dialog.eCalibrationLength->clear();
        // Sent as key presses, because the filter on typed characters is under test: the x and the
        // second point are dropped.
        QTest::keyClicks(dialog.eCalibrationLength, "1x0.0.");
        QCOMPARE(dialog.eCalibrationLength->text(), QStringLiteral("10.0")); // one separator, digits only
        dialog.eCalibrationLength->setText(QStringLiteral("100"));

        TCalibrationInfo info;
        info.ImageWidth = 2000;
        info.ImageHeight = 1500;
        info.Zoom = 0.5;
        info.Line = {10, 10, 130, 170}; // 200 view pixels = 400 picture pixels
        dialog.SetMeasuredLine(info);
        QCOMPARE(dialog.ePixelCalibration->text(), QStringLiteral("0.5000"));
        dialog.rbMillimetres->click();
        QCOMPARE(dialog.Label6->text(), QStringLiteral("mm"));
        // 0.1 mm is the same length as the 100 µm before, so the pixel size has to stay as it was.
        dialog.eCalibrationLength->setText(QStringLiteral("0.1"));
        QCOMPARE(dialog.ePixelCalibration->text(), QStringLiteral("0.5000"));

        ModalAnswers answers;
        answers.Box(QMessageBox::Ok);
        // The length and the line are already set, which leaves the magnification of 0 as the
        // ground for refusing.
        dialog.btnSave->click();
        QCOMPARE(answers.texts.value(0), QStringLiteral("Magnification must be greater than zero."));
        QCOMPARE(answers.icons.at(0), QMessageBox::Critical);

        QTest::keyClicks(dialog.eMagnificationName, "x");
        QCOMPARE(dialog.eMagnificationName->text(), QStringLiteral("0"));
        // setText goes past the filter on typed characters, which is how a text with two points
        // gets into the field.
        dialog.eMagnificationName->setText(QStringLiteral("4.0.0"));
        answers.Box(QMessageBox::Ok);
        // setText does not send editingFinished, so the test sends it by hand to start the check.
        emit dialog.eMagnificationName->editingFinished();
        QCOMPARE(answers.texts.value(1), QStringLiteral("Magnification must be a number."));
        QCOMPARE(answers.icons.at(1), QMessageBox::Warning);

        dialog.eMagnificationName->setText(QStringLiteral("40"));
        emit dialog.eMagnificationName->editingFinished();
        dialog.eCalibrationLength->setText(QStringLiteral("0"));
        answers.Box(QMessageBox::Ok);
        dialog.btnSave->click();
        QCOMPARE(answers.texts.value(2), QStringLiteral("Enter real length of measured specimen."));

        dialog.eCalibrationLength->setText(QStringLiteral("0.1"));
        dialog.btnSave->click(); // everything set: the table opens
        QVERIFY(table.isVisible());
        QVERIFY(answers.Done());

        // Drawing no line on a new show: nothing to save.
        dialog.close();
        dialog.show();
        // Showing the dialog again forgets the line measured before, and the pixel size goes back
        // to zero.
        QCOMPARE(dialog.ePixelCalibration->text(), QStringLiteral("0.0000"));
        answers.Box(QMessageBox::Ok);
        dialog.btnSave->click();
        QCOMPARE(answers.texts.value(3), QStringLiteral("Calibrate before saving."));
    }

    void storingAsksBeforeOverwritingAndFinishSaves()
    {
        const QString file = folder_->path() + QStringLiteral("/config.xml");
        TCalibrationList list(file.toStdString());
        list.AddCalibration(std::make_unique<TCalibration>("VX-A - Axio"));
        list.SelectCalibration("VX-A - Axio");
        TfrmMagnification table(list);
        TfrmCalibration dialog(list, &table);
        QSignalSpy closed(&dialog, &TfrmCalibration::OnClose);
        dialog.show();
        dialog.eMagnificationName->setText(QStringLiteral("40"));
        emit dialog.eMagnificationName->editingFinished();
        dialog.eCalibrationLength->setText(QStringLiteral("100"));
        TCalibrationInfo info;
        info.ImageWidth = 1000;
        info.Line = {0, 0, 200, 0};
        // 100 µm over a line of 200 pixels gives the 0.5 expected below; the longer line of 250
        // pixels gives 100 / 250 = 0.4.
        dialog.SetMeasuredLine(info);
        dialog.btnSave->click();
        QVERIFY(table.isVisible());

        // btnSave has only opened the table. The value enters the current calibration here,
        // without a question because magnification 40 is not there yet.
        table.btnAdd->click();
        QCOMPARE(list.Current()->Count(), 1);
        QCOMPARE(list.Current()->Item(0).PixelSize, 0.5);
        QCOMPARE(table.lvCalibrations->topLevelItemCount(), 1);

        info.Line = {0, 0, 250, 0};
        // The new line reaches the open table directly, so adding again offers 0.4 without another
        // click on btnSave.
        dialog.SetMeasuredLine(info);
        ModalAnswers answers;
        // No leaves the stored 0.5 untouched; Yes below replaces it in place, so the magnification
        // is not listed twice.
        answers.Box(QMessageBox::No);
        table.btnAdd->click();
        QCOMPARE(answers.texts.value(0),
                 QStringLiteral("The value for magnification 40.000000 already exists.\nOverwrite existing one?"));
        QCOMPARE(list.Current()->Item(0).PixelSize, 0.5);
        answers.Box(QMessageBox::Yes);
        table.btnAdd->click();
        QCOMPARE(list.Current()->Item(0).PixelSize, 0.4);
        QCOMPARE(table.lvCalibrations->topLevelItem(0)->text(1), QStringLiteral("0.4000"));

        // Ok writes the list to its file, closes the dialog and sends OnClose once.
        dialog.btnOk->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(closed.count(), 1);
        // A second list read from the same file shows what was really written, apart from what the
        // first list holds in memory.
        TCalibrationList saved(file.toStdString());
        QCOMPARE(saved.Count(), 1);
        QCOMPARE(saved.Item(0).Item(0).PixelSize, 0.4);
    }

    // A failed save when the calibration dialog finishes went unnoticed
    // beyond the error output: the user is told, with the file and the reason.
    void finishTellsWhenTheCalibrationsCannotBeSaved()
    {
        // The data folder's place is taken by a file: nothing can be written.
        const std::string blocked = (folder_->path() + QStringLiteral("/blocked")).toStdString();
        // With a plain file where the folder should be, the write fails whatever rights the user
        // has; a write-protected folder would not stop an administrator.
        writeFileAtomically(blocked, std::string("x"));
        const std::string file = blocked + "/config.xml";
        TCalibrationList list(file);
        list.AddCalibration(std::make_unique<TCalibration>("VX-A - Axio"));
        list.SelectCalibration("VX-A - Axio");
        // The dialog can do without a magnification table; this test does not save a
        // magnification, so none is passed.
        TfrmCalibration dialog(list, nullptr);
        dialog.show();
        // Takes away messages left from before, so that the next call returns only those caused by
        // the click.
        takeAppMessagesForTests();
        dialog.btnOk->click();
        // The dialog closes in spite of the failed save; the message is what tells the user.
        QVERIFY(!dialog.isVisible());
        const QStringList messages = takeAppMessagesForTests();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("The calibrations could not be saved to ") +
                                        QString::fromStdString(file)),
                 qPrintable(messages[0]));
        // The reason is the system's own error text for a path that leads through a plain file.
        QVERIFY2(messages[0].contains(QStringLiteral("Not a directory")), qPrintable(messages[0]));
    }

    void calibrateAndCaptureButtonsAskTheMainWindow()
    {
        TCalibrationList list((folder_->path() + QStringLiteral("/config.xml")).toStdString());
        TfrmCalibration dialog(list, nullptr);
        dialog.show();
        dialog.btnCalibrate->click(); // nobody listens: stays
        QVERIFY(dialog.isVisible());

        // A spy is a connection like any other, so from here on the dialog has a listener and the
        // same click now hides it.
        QSignalSpy start(&dialog, &TfrmCalibration::OnStartCalibration);
        QSignalSpy capture(&dialog, &TfrmCalibration::OnCaptureForCalibration);
        dialog.btnCalibrate->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(start.count(), 1);
        // Sends the start signal a second time, without another click on btnCalibrate.
        dialog.PictureReady();
        QCOMPARE(start.count(), 2);
        dialog.btnAcquire->click();
        QCOMPARE(capture.count(), 1);
    }

    void managerAddsEditsAndReturnsToTheCurrentCalibration()
    {
        TCalibrationList list((folder_->path() + QStringLiteral("/config.xml")).toStdString());
        TfrmMagnification table(list);
        TfrmCalibration dialog(list, &table);
        // The windows form a chain: the manager opens the dialog, and the dialog opens the table.
        // Each is declared before the one that points to it and so outlives it.
        TfrmSetCalibration manager(list, &dialog);
        QSignalSpy changed(&manager, &TfrmSetCalibration::OnCalibrationsChanged);
        QCOMPARE(manager.cbCalibrations->currentText(), QStringLiteral("VX-H"));
        manager.RemoveCamera(QStringLiteral("VX-H"));
        QCOMPARE(manager.cbCalibrations->count(), 7);
        // Removing the chosen camera moves the choice to another entry, so the box is not left
        // without one.
        QCOMPARE(manager.cbCalibrations->currentText(), QStringLiteral("VX-G"));

        manager.show();
        QTest::keyClicks(manager.eMicroscope, "Microscope-12345");
        QCOMPARE(manager.eMicroscope->text(), QStringLiteral("Microscope-")); // 11 characters
        manager.eMicroscope->setText(QStringLiteral("Axio"));
        // The name is put together from camera and microscope, "VX-G" and "Axio" giving "VX-G -
        // Axio". The new calibration becomes current, and the dialog takes the place of the
        // manager.
        manager.btnAdd->click();
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.Current()->Name, std::string("VX-G - Axio"));
        QVERIFY(!manager.isVisible());
        QVERIFY(dialog.isVisible());
        dialog.close();

        ModalAnswers answers;
        manager.show();
        // Showing the manager clears the microscope field, so the name has to be entered again for
        // each addition below.
        QCOMPARE(manager.eMicroscope->text(), QString());
        manager.cbCalibrations->setCurrentText(QStringLiteral("VX-A"));
        manager.eMicroscope->setText(QStringLiteral("Bino"));
        manager.btnAdd->click();
        manager.show();
        manager.cbCalibrations->setCurrentText(QStringLiteral("VX-A"));
        manager.eMicroscope->setText(QStringLiteral("Bino"));
        answers.Box(QMessageBox::Ok);
        manager.btnAdd->click();
        QCOMPARE(answers.texts.value(0), QStringLiteral("Calibration for this camera type already exists."));
        QCOMPARE(list.Count(), 2);
        dialog.close();

        // The list marks the current calibration.
        QCOMPARE(manager.lbCalibrations->count(), 2);
        // Rows follow the order of adding, not the alphabet: "VX-A - Bino" came second and is row
        // 1. It is current because adding selects it.
        QCOMPARE(manager.lbCalibrations->currentRow(), 1);
        QCOMPARE(manager.lbCalibrations->item(1)->data(Qt::UserRole + 1).toBool(), true);

        // This clears the selection but not the current row, so the button has to go by the
        // selection to notice that nothing is chosen.
        manager.lbCalibrations->clearSelection();
        answers.Box(QMessageBox::Ok);
        manager.btnEdit->click();
        QCOMPARE(answers.texts.value(1), QStringLiteral("Select desired calibration first."));
        QCOMPARE(answers.icons.at(1), QMessageBox::Warning);

        // Edit the first; when the dialog closes, the second is current again
        // before the main window hears of the close.
        std::string currentAtClose;
        connect(&dialog, &TfrmCalibration::OnClose, this, [&] { currentAtClose = list.Current()->Name; });
        manager.lbCalibrations->setCurrentRow(0);
        // Editing makes the chosen calibration current for as long as the dialog is open, because
        // the dialog works on the current one.
        manager.btnEdit->click();
        QVERIFY(!manager.isVisible());
        QVERIFY(dialog.isVisible());
        QCOMPARE(list.Current()->Name, std::string("VX-G - Axio"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Calibration VX-G - Axio"));
        dialog.close();
        QVERIFY(manager.isVisible());
        QCOMPARE(list.Current()->Name, std::string("VX-A - Bino"));
        QCOMPARE(currentAtClose, std::string("VX-A - Bino"));
        // The hook is used once: it is gone after the close that brought back the manager and the
        // earlier calibration.
        QVERIFY(!dialog.HasReturnHook());

        manager.lbCalibrations->setCurrentRow(0);
        manager.btnSetActive->click();
        QCOMPARE(list.Current()->Name, std::string("VX-G - Axio"));
        manager.lbCalibrations->setCurrentRow(1);
        // Row 1 is no longer the current calibration here, and it goes without a question.
        manager.btnRemove->click();
        QCOMPARE(list.Count(), 1);
        QCOMPARE(manager.lbCalibrations->count(), 1);

        // Adding, editing, activating and removing sent nothing; the signal comes once, when the
        // manager is closed with its button.
        QCOMPARE(changed.count(), 0);
        manager.btnClose->click();
        QCOMPARE(changed.count(), 1);
        QVERIFY(!manager.isVisible());
    }

    void magnificationTableListsRemovesAndPicks()
    {
        TCalibrationList list((folder_->path() + QStringLiteral("/config.xml")).toStdString());
        auto calibration = std::make_unique<TCalibration>("A");
        // The pixel size stands before the magnification: 0.9 belongs to magnification 10.
        calibration->AddMagnification(false, 0.9, 10);
        calibration->AddMagnification(false, 0.45, 20);
        calibration->AddMagnification(false, 0.225, 40);
        calibration->AddMagnification(false, 0.7, 12.345);
        list.AddCalibration(std::move(calibration));
        list.SelectCalibration("A");
        TfrmMagnification table(list);
        table.show();
        // The graph needs its final layout before its rectangle is read and the mouse is moved
        // over it further down.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QCOMPARE(table.lvCalibrations->headerItem()->text(1), QStringLiteral("Pixel width [\u00b5m]"));
        QStringList rows;
        for (int i = 0; i < table.lvCalibrations->topLevelItemCount(); ++i)
            rows << table.lvCalibrations->topLevelItem(i)->text(0) + " " +
                        table.lvCalibrations->topLevelItem(i)->text(1);
        // The rows run from the highest magnification to the lowest, whatever the order of adding.
        // Magnifications show two decimals, so 12.345 reads 12.35, and pixel sizes show four.
        QCOMPARE(rows, QStringList({"40.00 0.2250", "20.00 0.4500", "12.35 0.7000", "10.00 0.9000"}));

        // A magnification with more decimals than shown cannot be removed.
        table.lvCalibrations->setCurrentItem(table.lvCalibrations->topLevelItem(2));
        table.btnRemove->click();
        QCOMPARE(list.Current()->Count(), 4);
        table.lvCalibrations->setCurrentItem(table.lvCalibrations->topLevelItem(1));
        table.btnRemove->click();
        QCOMPARE(list.Current()->Count(), 3);
        QCOMPARE(table.lvCalibrations->topLevelItemCount(), 3);

        // Pointing at the point of magnification 40 (top right) selects its row.
        table.lvCalibrations->clearSelection();
        // Given the exact number, the list does remove it. Refresh then brings the table into
        // line, leaving magnifications 10 and 40.
        list.Current()->DeleteMagnification(12.345);
        table.Refresh();
        const QRect area = table.pbGraph->GraphRect();
        // One pixel inside the right edge and two below the top: the pointer need not hit the
        // point exactly.
        QTest::mouseMove(table.pbGraph, area.topLeft() + QPoint(area.width() - 1, 2));
        // Checked first, since the next line would go through a null pointer if no row had been
        // chosen.
        QVERIFY(table.lvCalibrations->currentItem());
        QCOMPARE(table.lvCalibrations->currentItem()->text(0), QStringLiteral("40.00"));

        ModalAnswers answers;
        answers.Box(QMessageBox::No);
        table.btnRemoveAll->click();
        QCOMPARE(answers.texts.value(0), QStringLiteral("Clear all magnifications?"));
        QCOMPARE(answers.icons.at(0), QMessageBox::Warning);
        QCOMPARE(list.Current()->Count(), 2);
        answers.Box(QMessageBox::Yes);
        table.btnRemoveAll->click();
        QCOMPARE(list.Current()->Count(), 0);
        QCOMPARE(table.lvCalibrations->topLevelItemCount(), 0);
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
    // The owner of the options; ApplicationOptions is only a second pointer to the same object.
    std::unique_ptr<TOptions> options_;
    // Shared by the test and its sheet, so a test can change the values behind the sheet or read
    // what the sheet did to them.
    std::unique_ptr<TMeasureValues> values_;
};

// Supplies a main function that creates the QApplication the widgets need and runs the slots. The
// .moc file is included below because a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same unit.
QTEST_MAIN(MeasureWindowsTest)
#include "MeasureWindowsTest.moc"
