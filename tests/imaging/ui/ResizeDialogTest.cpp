// The resize dialog: proportions kept or not, typing in the edits, the
// limits of the up-downs, and OK / Cancel.
#include "imaging/ui/frmResize.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTranslator>
#include <QtTest>

using namespace pixmira;

// Types into the resize dialog as a user would and checks how the width and height fields follow
// each other. Each test starts with a new dialog opened for a 1600 by 1200 picture, so with
// proportions kept the height is three quarters of the width. The helpers send keys to the line
// edit inside a spin box, because unfinished, empty and non-numeric text exists only there and not
// in the box's value. Signal spies and visibility checks then cover what OK and Cancel do.
class ResizeDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmResize> dialog_;
    QSpinBox* width() { return dialog_->findChild<QSpinBox*>("eWidth"); }
    QSpinBox* height() { return dialog_->findChild<QSpinBox*>("eHeight"); }
    // A QSpinBox keeps its text in a child QLineEdit, and reaching that child lets a test see text
    // that the box hasn't turned into a value.
    QLineEdit* editOf(QSpinBox* box) { return box->findChild<QLineEdit*>(); }
    QCheckBox* aspect() { return dialog_->findChild<QCheckBox*>("cbAspectRatio"); }

    // Replaces the edit's text by typing, then leaves it with Tab.
    void type(QSpinBox* box, const QString& text, bool leave = true)
    {
        box->setFocus();
        // A failed QVERIFY returns only from this helper, not from the test that called it, though
        // the test is still marked as failed.
        QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
        // Selecting and deleting first empties the edit even when the text to type is empty, which
        // the "empty is the minimum" row depends on.
        editOf(box)->selectAll();
        QTest::keyClick(editOf(box), Qt::Key_Delete);
        QTest::keyClicks(editOf(box), text);
        // Leaving with Tab makes the dialog settle the text, by limiting or refusing it. Tests
        // that look at the state in the middle of typing pass false.
        if (leave)
            QTest::keyClick(editOf(box), Qt::Key_Tab);
    }

private slots:
    void init()
    {
        dialog_ = std::make_unique<TfrmResize>();
        // Also shows the dialog, so no separate show() is needed before waiting for the window.
        dialog_->openForPicture(1600, 1200);
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    void cleanup() { dialog_.reset(); }

    void opensWithThePictureSize()
    {
        QCOMPARE(dialog_->findChild<QLabel*>("Label7")->text(), QStringLiteral("1600"));
        QCOMPARE(dialog_->findChild<QLabel*>("Label8")->text(), QStringLiteral("1200"));
        QCOMPARE(width()->value(), 1600);
        QCOMPARE(height()->value(), 1200);
        QCOMPARE(editOf(width())->text(), QStringLiteral("1600"));
        QVERIFY(aspect()->isChecked());

        // Opening for a picture whose height would not follow from its width
        // by rounding keeps both numbers as they are.
        dialog_->openForPicture(1001, 3);
        QCOMPARE(width()->value(), 1001);
        QCOMPARE(height()->value(), 5); // the up-down's lower limit
        // The proportion comes from the picture's real height of 3, not from the 5 in the field,
        // which would give 200.2 instead of about 333.7.
        QCOMPARE(dialog_->proportion(), 1001.0 / 3.0);
    }

    void czechTexts()
    {
        QTranslator czech;
        QVERIFY(czech.load(QStringLiteral(":/i18n/imaging_cs.qm")));
        QCoreApplication::installTranslator(&czech);
        // Qt passes a language change on to the windows through events, so the title needs a
        // waiting comparison. Once it has changed, the other texts are compared at once.
        QTRY_COMPARE(dialog_->windowTitle(), QStringLiteral("Velikost obrázku"));
        QCOMPARE(aspect()->text(), QStringLiteral("zachovat proporce"));
        QCOMPARE(dialog_->findChild<QPushButton*>("btnCancel")->text(), QStringLiteral("&Storno"));
        // The translator is a local object, so it is taken out here, and the English title must
        // return without a new dialog.
        QCoreApplication::removeTranslator(&czech);
        QTRY_COMPARE(dialog_->windowTitle(), QStringLiteral("Resize"));
    }

    void typing_data()
    {
        QTest::addColumn<bool>("keep");
        // Holds the object name of the spin box to type into, which typing() looks up with
        // findChild.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedHeight");

        QTest::newRow("width 800 kept") << true << "eWidth"
                                        << "800" << 800 << 600;
        QTest::newRow("height 5 kept, 6.67 rounds up") << true << "eHeight"
                                                       << "5" << 7 << 5;
        // Typing a height works the other way round, dividing by three quarters: 300 gives a width
        // of 400.
        QTest::newRow("height 300 kept") << true << "eHeight"
                                         << "300" << 400 << 300;
        QTest::newRow("width 10 kept, 7.5 rounds to even") << true << "eWidth"
                                                           << "10" << 10 << 8;
        // With proportions off, the field that isn't typed into keeps its opening value, here the
        // height of 1200.
        QTest::newRow("width 800 free") << false << "eWidth"
                                        << "800" << 800 << 1200;
        QTest::newRow("height 77 free") << false << "eHeight"
                                        << "77" << 1600 << 77;
        // The limit is applied before the other side is worked out: 20000 becomes 10000, and 10000
        // * 3 / 4 = 7500.
        QTest::newRow("too large is the maximum") << true << "eWidth"
                                                  << "20000" << 10000 << 7500;
        QTest::newRow("too small is the minimum") << false << "eWidth"
                                                  << "3" << 5 << 1200;
        // An empty width becomes 5. The height would follow as 3.75, rounded to 4, but is raised
        // to its own lower limit of 5, so at the limits the proportion gives way.
        QTest::newRow("empty is the minimum") << true << "eWidth"
                                              << "" << 5 << 5;
    }

    void typing()
    {
        QFETCH(bool, keep);
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(int, expectedWidth);
        QFETCH(int, expectedHeight);
        // Set before typing, because the other field is worked out from the typed number only
        // while this box is checked.
        aspect()->setChecked(keep);
        type(dialog_->findChild<QSpinBox*>(edit), text);
        QCOMPARE(width()->value(), expectedWidth);
        QCOMPARE(height()->value(), expectedHeight);
        // The texts are checked as well as the values, since a spin box can hold a corrected value
        // while its edit still shows what was typed.
        QCOMPARE(editOf(width())->text(), QString::number(expectedWidth));
        QCOMPARE(editOf(height())->text(), QString::number(expectedHeight));
        QCOMPARE(dialog_->keepProportions(), keep);
    }

    void typedTextIsTakenFromTheSecondCharacter()
    {
        type(width(), QStringLiteral("8"), false);
        QCOMPARE(height()->value(), 1200); // one character: not taken yet
        // Goes straight to the edit without clearing it, so the digit is added to the 8 and the
        // text becomes 80. The height follows as 80 * 3 / 4 = 60, then as 600 after the next
        // digit.
        QTest::keyClicks(editOf(width()), QStringLiteral("0"));
        QCOMPARE(width()->value(), 80);
        QCOMPARE(height()->value(), 60);
        QTest::keyClicks(editOf(width()), QStringLiteral("0"));
        QCOMPARE(height()->value(), 600);
        // Updating the height must not rewrite the edit being typed in, or the next digit would
        // land in changed text.
        QCOMPARE(editOf(width())->text(), QStringLiteral("800"));
    }

    void nonIntegerIsRefusedOnLeaving()
    {
        type(width(), QStringLiteral("8x0"));
        // The message box is a named child that stays open without blocking, so type() returns and
        // the test can examine the box and the dialog side by side.
        auto* box = dialog_->findChild<QMessageBox*>("IntegerError");
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Enter integer number."));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(editOf(width())->text(), QStringLiteral("8x0")); // nothing typed is lost
        // Both sizes keep their last good values: the leading 8 of the refused text is not taken
        // as a number.
        QCOMPARE(width()->value(), 1600);
        QCOMPARE(height()->value(), 1200);

        QSignalSpy applied(dialog_.get(), &TfrmResize::OnApply);
        // click() calls the button directly, so it gets through although the message box is still
        // open.
        dialog_->findChild<QPushButton*>("btnOk")->click(); // refused text keeps the dialog open
        QCOMPARE(applied.count(), 0);
        QVERIFY(dialog_->isVisible());

        // Closing the message must put the focus back into the field with the refused text, so
        // that it can be corrected.
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(width()->hasFocus());
    }

    void arrowsStepWithinTheLimits()
    {
        aspect()->setChecked(false);
        // Each tuple is start, key and expected value. At 10000 and 5 the arrow changes nothing,
        // and one step inside the limits it lands exactly on them.
        for (const auto& [start, key, expected] :
             {std::tuple{10000, Qt::Key_Up, 10000}, std::tuple{9999, Qt::Key_Up, 10000}, std::tuple{5, Qt::Key_Down, 5},
              std::tuple{6, Qt::Key_Down, 5}}) {
            width()->setValue(start);
            width()->setFocus();
            QTest::keyClick(width(), key);
            QCOMPARE(width()->value(), expected);
        }
        // Holds only because proportions were switched off above; otherwise the height would have
        // followed each change of width.
        QCOMPARE(height()->value(), 1200);
    }

    void okAppliesAfterClosingCancelDoesNot()
    {
        QSignalSpy applied(dialog_.get(), &TfrmResize::OnApply);
        // Starts as true so that the false expected at the end can only come from the slot having
        // run while the dialog was hidden.
        bool visibleWhenApplied = true;
        connect(dialog_.get(), &TfrmResize::OnApply, this, [&] { visibleWhenApplied = dialog_->isVisible(); });
        dialog_->findChild<QPushButton*>("btnCancel")->click();
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(applied.count(), 0);

        dialog_->openForPicture(1600, 1200);
        // The edit isn't left before Return is pressed, so OK has to work with text that is still
        // being typed.
        type(width(), QStringLiteral("400"), false);
        QTest::keyClick(editOf(width()), Qt::Key_Return); // the default button
        QCOMPARE(applied.count(), 1);
        QVERIFY(!visibleWhenApplied);
        QCOMPARE(dialog_->newWidth(), 400);
        // Follows from the typed width with proportions kept: 400 * 3 / 4 = 300.
        QCOMPARE(dialog_->newHeight(), 300);
    }
};

QTEST_MAIN(ResizeDialogTest)
#include "ResizeDialogTest.moc"
