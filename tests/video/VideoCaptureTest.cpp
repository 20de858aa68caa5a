// The capture control as a widget, without a device: its message boxes, its
// colour where there is no picture, the double-click, and dialogs that are
// not on offer.
#include "video/ui/VideoCapture.h"

#include "video/gst/CaptureMessages.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace pixmira;

// QTest runs each private slot as a test of its own. The widget tests build a fresh TVideoCapture,
// so a colour set or a click sent in one does not reach the next.
class VideoCaptureTest : public QObject {
    Q_OBJECT

private slots:
    void messageTextsCarryTheCodeInHex()
    {
        // The code is written in lower-case hex without a prefix or leading zeros, so 0x1f becomes
        // "1f". A text with no place for a code, like the third, leaves it out.
        QCOMPARE(QString::fromStdString(CaptureMessageText(TCaptureText::CantRunPreviewGraph, 0x80004005)),
                 QStringLiteral("Error 80004005: Cannot run preview graph!"));
        QCOMPARE(QString::fromStdString(CaptureMessageText(TCaptureText::CantSetPreviewFrameRate, 0x1f)),
                 QStringLiteral("1f: can't set preview frame rate!"));
        QCOMPARE(QString::fromStdString(CaptureMessageText(TCaptureText::CaptureFileNameRequired, 7)),
                 QStringLiteral("Capture filename required!"));
        // ENOSPC is 28, or 0x1C, and goes into the low bits of 0x80070000.
        QCOMPARE(CodeOfErrno(ENOSPC), 0x8007001Cu);
    }

    void messageBox()
    {
        TCaptureMessage message;
        message.Id = TCaptureText::CantCreateVideoFilter;
        message.Text = CaptureMessageText(message.Id, 0x80004005);
        message.Detail = "v4l2src: cannot open /dev/video0";
        // The box is built and inspected but not run, so no modal loop holds up the test.
        const auto box = TVideoCapture::CaptureMessageBox(nullptr, message);
        QCOMPARE(box->windowTitle(), QStringLiteral("DirectShow - Capture"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        // Compared letter by letter, spelling included; a new wording has to be entered here as
        // well.
        QCOMPARE(box->text(), QStringLiteral("Error 80004005.\nCan't create video capture filter - propably you "
                                             "havn't video capture device!"));
        QCOMPARE(box->detailedText(), QStringLiteral("v4l2src: cannot open /dev/video0"));
    }

    void withoutPictureTheColourShows()
    {
        TVideoCapture cap;
        cap.resize(64, 48);
        QCOMPARE(cap.Color(), QColor(Qt::blue));
        // grab() paints the widget into a pixmap without showing it.
        QCOMPARE(cap.grab().toImage().pixelColor(10, 10), QColor(Qt::blue));
        cap.SetColor(Qt::black);
        QCOMPARE(cap.grab().toImage().pixelColor(10, 10), QColor(Qt::black));
        QVERIFY(!cap.ShowsDeviceLost());
    }

    void doubleClickAndDialogsWithoutDevice()
    {
        TVideoCapture cap;
        cap.resize(64, 48);
        cap.show();
        // The window has to be on screen before mouse events are sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(&cap));
        QSignalSpy doubled(&cap, &TVideoCapture::DoubleClicked);
        QTest::mouseDClick(&cap, Qt::LeftButton);
        // A double-click also brings ordinary presses and releases; they must not add signals of
        // their own.
        QCOMPARE(doubled.count(), 1);
        QVERIFY(cap.Graph().AvailableDialogs().empty());
        // With no device the requests are refused by returning false.
        QVERIFY(!cap.ShowDialog(TGraphDialog::VideoCapturePin));
        QVERIFY(!cap.Graph().StartCapture());
    }
};

QTEST_MAIN(VideoCaptureTest)
#include "VideoCaptureTest.moc"
