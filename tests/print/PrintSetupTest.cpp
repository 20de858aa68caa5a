// The print setup dialog against the program's options, and the print
// routine through the real print dialog into a PDF file.
#include "PdfPage.h"
#include "config/Options.h"
#include "imaging/core/Bitmap24.h"
#include "print/ui/PrintPicture.h"
#include "print/ui/frmPrintSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

using namespace pixmira;
using namespace pixmira::test;

// Drives the print setup dialog through its child widgets and sends test pictures through the
// print routines into PDF files, whose pages are then rendered and measured. Each test works on
// the same trio made by init(): the options, a printer, and a dialog that is given both. Tests on
// stored values set the options before show(), because showing copies them into the widgets, and
// read them back after a button was clicked. The metatype declaration lets the option set be a
// column of a QtTest data table.
Q_DECLARE_METATYPE(pixmira::TPrintOptions)

class PrintSetupTest : public QObject {
    Q_OBJECT

private:
    // One folder serves all the tests, as the members live as long as the test object, so each PDF
    // gets a file name of its own.
    QTemporaryDir dir_;
    std::unique_ptr<TOptions> options_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TfrmPrintSetup> dialog_;

    // Finds a widget by its Qt object name. The name must match the dialog's exactly, odd
    // spellings such as rbLanscape included: an unknown name gives a null pointer, which the
    // callers use unchecked.
    template <typename T> T* child(const char* name) { return dialog_->findChild<T*>(QLatin1String(name)); }
    QSpinBox* spin(const char* name) { return child<QSpinBox>(name); }
    // Enters text as a user would, into the line edit inside the spin box, so the dialog reacts to
    // every key. Typing 100 passes through 1 and 10, and an empty text leaves the field blank
    // after the Delete.
    void type(const char* name, const QString& text)
    {
        QSpinBox* box = spin(name);
        box->setFocus();
        QLineEdit* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

private slots:
    // QtTest calls this before every test function and every data row, so no test sees the options
    // or printer settings of another.
    void init()
    {
        options_ = std::make_unique<TOptions>(dir_.path().toStdString());
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        dialog_ = std::make_unique<TfrmPrintSetup>(*options_, printer_.get());
        // The 4:3 size is the base of the proportion checks: a width of 100 belongs to a height of
        // 75.
        dialog_->setPictureSize(1600, 1200);
    }
    void cleanup()
    {
        // The dialog goes first, because it was built on the options and the printer and must not
        // outlive them.
        dialog_.reset();
        printer_.reset();
        options_.reset();
    }

    // The mode column is the expected index in cbSelectZoom: 0 fits to the page, 1 is the original
    // size, 2 the custom size. Original size is what remains when neither of the other two options
    // is in the set.
    void showLoadsTheOptions_data()
    {
        QTest::addColumn<TPrintOptions>("stored");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("date");
        QTest::newRow("76: fit, name, date") << TPrintOptions::FromStored(76) << 0 << true << true;
        QTest::newRow("1: original") << TPrintOptions::FromStored(1) << 1 << false << false;
        QTest::newRow("custom, date") << TPrintOptions{TPrintOption::CustomSize, TPrintOption::DateTime} << 2 << false
                                      << true;
        // Both modes in one set contradict each other; the dialog must settle on index 0.
        QTest::newRow("fit wins over custom")
            << TPrintOptions{TPrintOption::FitToPage, TPrintOption::CustomSize} << 0 << false << false;
    }

    void showLoadsTheOptions()
    {
        QFETCH(TPrintOptions, stored);
        QFETCH(int, mode);
        QFETCH(bool, name);
        QFETCH(bool, date);
        options_->PrintOptions = stored;
        options_->MarginLeft = 11;
        options_->MarginTop = 12;
        options_->MarginRight = 13;
        options_->MarginBottom = 14;
        options_->PrintWidth = 100; // not in the picture's proportion: shown as stored
        options_->PrintHeight = 20;
        // With the proportion kept, a width of 100 would call for 100 * 1200 / 1600 = 75. The 20
        // expected below shows that loading the fields does not set off the recalculation that
        // typing does.
        options_->Aspect = true;
        dialog_->show();
        QCOMPARE(child<QComboBox>("cbSelectZoom")->currentIndex(), mode);
        QCOMPARE(child<QCheckBox>("cbImageName")->isChecked(), name);
        QCOMPARE(child<QCheckBox>("cbDateTime")->isChecked(), date);
        QCOMPARE(spin("eLeft")->value(), 11);
        QCOMPARE(spin("eTop")->value(), 12);
        QCOMPARE(spin("eRight")->value(), 13);
        QCOMPARE(spin("eBottom")->value(), 14);
        QCOMPARE(spin("eWidth")->value(), 100);
        QCOMPARE(spin("eHeight")->value(), 20);
        QVERIFY(child<QCheckBox>("cbAspectRatio")->isChecked());
        // The custom size can be edited only in its mode.
        QCOMPARE(child<QGroupBox>("gbCustomSize")->isEnabled(), mode == 2);
    }

    void okStoresTheWholeSetCancelNothing()
    {
        // The two unused options are there to show that Ok replaces the whole set: they must be
        // gone afterwards, not merged with the new choice.
        options_->PrintOptions = TPrintOptions{TPrintOption::FitToPage, TPrintOption::ImageName, TPrintOption::Unused2,
                                               TPrintOption::Unused5};
        dialog_->show();
        // The custom size mode comes before the typing, since its group box is enabled in that
        // mode only.
        child<QComboBox>("cbSelectZoom")->setCurrentIndex(2);
        child<QCheckBox>("cbImageName")->setChecked(false);
        child<QCheckBox>("cbDateTime")->setChecked(true);
        child<QCheckBox>("cbAspectRatio")->setChecked(false);
        type("eLeft", QStringLiteral("7"));
        type("eBottom", QStringLiteral("")); // empty counts as 0
        type("eWidth", QStringLiteral("120"));
        type("eHeight", QStringLiteral("45"));
        child<QRadioButton>("rbLanscape")->setChecked(true);

        // Cancel stores nothing.
        child<QPushButton>("Button2")->click();
        QVERIFY(!dialog_->isVisible());
        // The options are new in each test, so 0 is the width they had before the dialog was
        // opened.
        QCOMPARE(options_->PrintWidth, 0);
        QCOMPARE(printer_->pageLayout().orientation(), QPageLayout::Portrait);

        // Showing the dialog again loads the unchanged options, so all the choices have to be made
        // a second time.
        dialog_->show();
        child<QComboBox>("cbSelectZoom")->setCurrentIndex(2);
        child<QCheckBox>("cbImageName")->setChecked(false);
        child<QCheckBox>("cbDateTime")->setChecked(true);
        // The box must be cleared before the sizes are typed. Otherwise entering the height 45
        // would turn the width into 45 * 1600 / 1200 = 60 instead of leaving 120.
        child<QCheckBox>("cbAspectRatio")->setChecked(false);
        type("eLeft", QStringLiteral("7"));
        type("eWidth", QStringLiteral("120"));
        type("eHeight", QStringLiteral("45"));
        child<QRadioButton>("rbLanscape")->setChecked(true);
        child<QPushButton>("Button3")->click(); // Ok
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(options_->PrintOptions, (TPrintOptions{TPrintOption::CustomSize, TPrintOption::DateTime}));
        // The same set as the number that goes into the settings, which must stay stable for files
        // already written.
        QCOMPARE(options_->PrintOptions.ToStored(), 36);
        QCOMPARE(options_->MarginLeft, 7);
        QCOMPARE(options_->PrintWidth, 120);
        QCOMPARE(options_->PrintHeight, 45);
        QCOMPARE(options_->Aspect, false);
        QCOMPARE(printer_->pageLayout().orientation(), QPageLayout::Landscape);
    }

    void customSizeKeepsTheProportion()
    {
        options_->Aspect = true;
        options_->PrintOptions = TPrintOptions{TPrintOption::CustomSize};
        dialog_->show();
        type("eWidth", QStringLiteral("100"));
        // 100 * 1200 / 1600 = 75; the other way round, a height of 30 gives 30 * 1600 / 1200 = 40.
        QCOMPARE(spin("eHeight")->value(), 75);
        type("eHeight", QStringLiteral("30"));
        QCOMPARE(spin("eWidth")->value(), 40);

        // Without the proportion the fields are independent: the new width of 200 leaves the
        // height at 30.
        child<QCheckBox>("cbAspectRatio")->setChecked(false);
        type("eWidth", QStringLiteral("200"));
        QCOMPARE(spin("eHeight")->value(), 30);
        // Checking the box recomputes the height from the width.
        child<QCheckBox>("cbAspectRatio")->setChecked(true);
        // 200 * 1200 / 1600 = 150. The width leads here, so it keeps its value.
        QCOMPARE(spin("eHeight")->value(), 150);
        QCOMPARE(spin("eWidth")->value(), 200);
    }

    void printButtonAppliesClosesThenPrints()
    {
        dialog_->show();
        child<QCheckBox>("cbImageName")->setChecked(true);
        // Both flags start with the wrong answer, so the test also fails if the slot is not
        // called.
        bool visibleWhenPrinted = true;
        bool storedWhenPrinted = false;
        QSignalSpy printed(dialog_.get(), &TfrmPrintSetup::OnApply);
        // The state is taken while the signal is being sent, because a check after click() could
        // not tell whether the dialog was closed and the options stored before or after it.
        connect(dialog_.get(), &TfrmPrintSetup::OnApply, this, [&] {
            visibleWhenPrinted = dialog_->isVisible();
            storedWhenPrinted = options_->PrintOptions.Contains(TPrintOption::ImageName);
        });
        child<QPushButton>("Button1")->click();
        QCOMPARE(printed.count(), 1);
        QVERIFY(!visibleWhenPrinted);
        QVERIFY(storedWhenPrinted);
    }

    void previewFollowsModeAndOrientation()
    {
        dialog_->show();
        child<QComboBox>("cbSelectZoom")->setCurrentIndex(0);
        // The preview sizes are fixed pixel counts. The landscape page, 135 x 105, is not simply
        // the portrait one turned round, so both are checked.
        QCOMPARE(dialog_->previewPageRect().size(), QSize(105, 137));
        QCOMPARE(dialog_->previewPictureRect().width(), 90);
        child<QComboBox>("cbSelectZoom")->setCurrentIndex(1);
        QCOMPARE(dialog_->previewPictureRect().width(), 65);
        child<QRadioButton>("rbLanscape")->setChecked(true);
        QCOMPARE(dialog_->previewPageRect().size(), QSize(135, 105));
        // Checked in landscape with the original size still chosen: the picture must stay inside
        // the page after the turn.
        QVERIFY(dialog_->previewPageRect().contains(dialog_->previewPictureRect()));
    }

    // The margins are measured from the paper's edge: the printer's own
    // margins are not added to them.
    void marginsAreMeasuredFromThePaperEdge()
    {
        options_->PrintOptions = TPrintOptions(); // original size
        options_->MarginLeft = 20;
        options_->MarginTop = 10;
        Bitmap24 picture(600, 300); // black, 25.4 x 12.7 mm at 600 dpi
        const QString pdf = dir_.filePath(QStringLiteral("margins.pdf"));
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(pdf);
        // In original size one picture pixel is one device pixel, so the resolution decides how
        // large the picture comes out on paper.
        printer_->setResolution(600);
        QVERIFY(PrintPictureWithoutDialog(*printer_, picture.view(), QStringLiteral("m.bmp"), *options_, {}).ok());
        const int dpi = 100;
        const QImage page = renderPdfPage(pdf, 1, dpi);
        QVERIFY(!page.isNull());
        const QRect found = darkBox(page);
        // At 100 dpi a millimetre is about 3.94 pixels, which puts the corner near 79,39. The
        // tolerance of 2 pixels is about half a millimetre.
        const double mm = dpi / 25.4;
        QVERIFY2(std::abs(found.left() - 20 * mm) <= 2 && std::abs(found.top() - 10 * mm) <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(found.left()).arg(found.top())));
    }

    void czechTexts()
    {
        QTranslator czech;
        QVERIFY(czech.load(QStringLiteral(":/i18n/print_cs.qm")));
        QCoreApplication::installTranslator(&czech);
        // The dialog already exists when the translator is installed. Qt posts the language change
        // to the windows, so the title is waited for; the combo box text can then be read
        // directly.
        QTRY_COMPARE(dialog_->windowTitle(), QStringLiteral("Nastavení tisku"));
        QCOMPARE(child<QComboBox>("cbSelectZoom")->itemText(0), QStringLiteral("Přizpůsobit velikost"));
        // The translator belongs to the whole application, so it is taken out again, which also
        // shows that the texts return to English.
        QCoreApplication::removeTranslator(&czech);
        QTRY_COMPARE(dialog_->windowTitle(), QStringLiteral("Print setup"));
    }

    void printRoutineThroughThePrintDialog()
    {
        // Fit to page with the name on top, two copies, into a PDF file.
        options_->PrintOptions = TPrintOptions{TPrintOption::FitToPage, TPrintOption::ImageName};
        options_->MarginLeft = options_->MarginTop = options_->MarginRight = options_->MarginBottom = 10;
        Bitmap24 picture(400, 300);
        // A light grey can be told from both the white paper and the dark header text when the
        // rendered page is searched.
        std::fill(picture.data(), picture.data() + picture.byteCount(), uint8_t(200));
        const QString pdf = dir_.filePath(QStringLiteral("dialog.pdf"));
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(pdf);
        printer_->setCopyCount(2);

        // Cancelled: nothing printed.
        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()));
            QApplication::activeModalWidget()->close();
        });
        PrintOutcome outcome =
            PrintPicture(*printer_, nullptr, picture.view(), QStringLiteral("a/b/slide.jpg"), *options_);
        QCOMPARE(outcome.status, PrintStatus::Cancelled);
        QVERIFY(!QFile::exists(pdf));

        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()));
            qobject_cast<QDialog*>(QApplication::activeModalWidget())->accept();
        });
        // Neither start value can pass the checks below, so the progress and finish callbacks must
        // really have run.
        int percent = -1;
        bool finished = false;
        outcome = PrintPicture(*printer_, nullptr, picture.view(), QStringLiteral("a/b/slide.jpg"), *options_,
                               {[&](int p) { percent = p; }, [&] { finished = true; }});
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));
        QCOMPARE(percent, 100);
        QVERIFY(finished);
        // The two copies become two pages of one file, and the name stands on the first page only.
        QCOMPARE(pdfPageCount(pdf), 2);
        QCOMPARE(printer_->copyCount(), 2); // the user's choice stays for the next print
        QVERIFY(pdfPageText(pdf, 1).contains(QStringLiteral("slide.jpg")));
        QVERIFY(!pdfPageText(pdf, 2).contains(QStringLiteral("slide.jpg")));
        // The second page has no header text, which leaves the picture alone to be measured.
        const QImage page = renderPdfPage(pdf, 2, 72);
        const QRect box = colourBox(page, QColor(200, 200, 200), 6);
        // Fills the width inside 10 mm margins (28 pixels at 72 dpi) of the
        // printable area, which the printer's own margins surround.
        const QRect printable = printer_->pageLayout().paintRectPixels(72);
        QVERIFY2(std::abs(box.left() - (printable.left() + 28)) <= 2 &&
                     std::abs(box.right() - (printable.right() - 28)) <= 2,
                 qPrintable(QStringLiteral("%1..%2 of %3").arg(box.left()).arg(box.right()).arg(page.width())));
    }

    // PrintPictureToPdf() takes a path and needs neither printer_ nor the dialog.
    void pdfFromTheOptions()
    {
        options_->PrintOptions = TPrintOptions{TPrintOption::CustomSize};
        options_->MarginLeft = 20;
        options_->MarginTop = 30;
        options_->PrintWidth = 50;
        options_->PrintHeight = 40;
        Bitmap24 picture(100, 100);
        const QString pdf = dir_.filePath(QStringLiteral("options.pdf"));
        const PrintOutcome outcome = PrintPictureToPdf(pdf, picture.view(), QStringLiteral("x.jpg"), *options_);
        QVERIFY(outcome.ok());
        // At 24 pixels per millimetre, 20 and 30 mm give 480 and 720, and 50 x 40 mm gives 1200 x
        // 960. The square picture is stretched, as a custom size ignores proportions, and no
        // header moves it down.
        QCOMPARE(outcome.rect, (PrintRect{480, 720, 1200, 960}));
    }
};

// The widgets need the QApplication that this macro creates. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(PrintSetupTest)
#include "PrintSetupTest.moc"
