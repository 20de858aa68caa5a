// The mouse tools of the main window: selection, drawing tools that switch
// themselves off, free-hand strokes as one undo step, and the text dialog.
#include "app/ui/HelpComponent.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PictureCanvas.h"
#include "app/ui/TextDialog.h"
#include "common/AtomicFile.h"
#include "common/ui/AppMessages.h"
#include "config/Options.h"
#include "imaging/codec/BmpCodec.h"
#include "tests/common/AppMessageHooks.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using namespace pixmira;

namespace {

// Sends a whole left-button stroke through sendEvent, which handles each event before it returns,
// so the caller can check the result at once. Points are in canvas coordinates, not picture
// pixels: at zoom 0.5 they cover twice as many picture pixels. With equal end points both moves
// are still sent, but nothing is displaced, and the tests use that as a click.
void drag(QWidget* canvas, QPoint from, QPoint to)
{
    auto send = [canvas](QEvent::Type type, QPoint at, Qt::MouseButton which, Qt::MouseButtons held) {
        // Qt keeps the button that changed apart from the buttons held: a move changes none but
        // still holds the left one, and a release no longer counts the left one as held.
        QMouseEvent event(type, at, canvas->mapToGlobal(at), which, held, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Green is the middle byte, so the check holds for either order of red and blue. The limits leave
// some tolerance, yet the grey background at 128 fails all three.
bool isGreen(const Bitmap24& picture, int x, int y)
{
    const uint8_t* p = picture.view().pixel(x, y);
    return p[0] < 60 && p[1] > 200 && p[2] < 60;
}

} // namespace

class ToolsWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Built in initTestCase because it needs the path of home_. Declared after home_, it is
    // destroyed first, while the directory still exists.
    std::unique_ptr<TOptions> options_;
    HelpComponent help_;
    QString picture_;

    // Gives each test its own window on the same grey picture, so no selection or undo step
    // carries over. Returns null when the picture cannot be loaded.
    std::unique_ptr<TfrmTwain> window(double zoom)
    {
        auto w = std::make_unique<TfrmTwain>(options_.get(), &help_);
        w->show();
        w->scrollBox()->setFixedSize(800, 600);
        if (!w->LoadPictureFile(picture_))
            return nullptr;
        // Set after loading, so the requested zoom holds whatever zoom the load leaves behind.
        w->SetZoom(zoom);
        return w;
    }

private slots:
    void initTestCase()
    {
        // Must precede the options and the first window, so that a later lookup of the variable
        // finds the temporary directory.
        qputenv("PIXMIRA_HOME", home_.path().toUtf8());
        options_ = std::make_unique<TOptions>(home_.path().toStdString());
        setQuestionAnswerForTests(QMessageBox::No);
        picture_ = home_.filePath(QStringLiteral("grey.bmp"));
        Bitmap24 grey(400, 300);
        // Equal bytes make a neutral grey, so a drawn pixel stands out in every channel.
        std::memset(grey.data(), 128, grey.byteCount());
        writeFileAtomically(picture_.toStdString(), EncodeBmp(grey.view()));
    }

    void selectionClicksClampsAndCropsEitherWay()
    {
        auto w = window(1.0);
        w->acEditSelect->trigger();
        // A click without movement must leave no selection, so crop and copy stay disabled. The
        // tool has to be triggered again before each further drag.
        drag(w->canvas(), QPoint(50, 50), QPoint(50, 50));
        QVERIFY(!w->acEditCrop->isEnabled());
        QVERIFY(!w->acEditCopy->isEnabled());
        QVERIFY(!w->acEditSelect->isChecked()); // the tool turns itself off

        w->acEditSelect->trigger();
        drag(w->canvas(), QPoint(350, 250), QPoint(900, 700)); // beyond the picture
        // The end point (900, 700) is cut to the picture's 400 x 300. Right and bottom equal the
        // picture's size, so they lie one past the last pixel.
        QCOMPARE(w->selection(), (TRect{350, 250, 400, 300}));

        w->acEditSelect->trigger();
        drag(w->canvas(), QPoint(120, 90), QPoint(20, 10)); // bottom-right to top-left
        QVERIFY(w->acEditCrop->isEnabled());
        w->acEditCrop->trigger();
        // The reversed drag is put in order before cropping: 120 - 20 = 100 wide and 90 - 10 = 80
        // high.
        QCOMPARE(w->document().picture().width(), 100);
        QCOMPARE(w->document().picture().height(), 80);
    }

    void rectangleAtHalfZoomIsBurnedAtPictureScaleAndTheToolTurnsOff()
    {
        auto w = window(0.5);
        w->acDrawRect->trigger();
        QVERIFY(w->acDrawRect->isChecked());
        // Canvas points are divided by the zoom: x 10 and 60 become 20 and 120, y 10 and 40 become
        // 20 and 80. The pixels checked below lie on those sides.
        drag(w->canvas(), QPoint(10, 10), QPoint(60, 40));
        const Bitmap24& picture = w->document().picture();
        QVERIFY(isGreen(picture, 20, 50));  // left side at x = 20
        QVERIFY(isGreen(picture, 120, 50)); // right side at x = 120
        QVERIFY(isGreen(picture, 70, 80));  // bottom at y = 80
        QVERIFY(!isGreen(picture, 70, 50)); // inside untouched
        QVERIFY(!w->acDrawRect->isChecked());
        QCOMPARE(w->CurrentToolMode(), int(TfrmTwain::ToolNone));
        QVERIFY(w->acEditUndo->isEnabled());
    }

    // A slanted 3-pixel line burns plain pixels: every pixel is the grey of
    // the picture or the drawing colour, none blended between them.
    void drawingBurnsPlainPixelsWithoutBlendedEdges()
    {
        auto w = window(1.0);
        w->setLineWidth(3);
        w->acDrawArrow->trigger();
        drag(w->canvas(), QPoint(30, 40), QPoint(300, 170));
        const Bitmap24& picture = w->document().picture();
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const uint8_t* p = picture.view().pixel(x, y);
                // Exact values are compared here instead of calling isGreen, whose tolerance would
                // let a slightly blended pixel through.
                const bool grey = p[0] == 128 && p[1] == 128 && p[2] == 128;
                const bool green = p[0] == 0 && p[1] == 255 && p[2] == 0;
                QVERIFY2(grey || green,
                         qPrintable(QStringLiteral("%1,%2: %3 %4 %5").arg(x).arg(y).arg(p[0]).arg(p[1]).arg(p[2])));
                drawn += green;
            }
        // Guards against an empty result, since an untouched picture would pass the loop. The line
        // is about 300 pixels long and 3 wide, so roughly 900 pixels are expected and 500 leaves a
        // margin.
        QVERIFY(drawn > 500);
    }

    void freeHandStrokeIsOneUndoStep()
    {
        auto w = window(1.0);
        // A copy, not a reference, because the document's picture changes during the stroke.
        const Bitmap24 before = w->document().picture();
        w->acDrawFreeHand->trigger();
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton which, Qt::MouseButtons held) {
            QMouseEvent event(type, at, w->canvas()->mapToGlobal(at), which, held, Qt::NoModifier);
            QCoreApplication::sendEvent(w->canvas(), &event);
        };
        send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
        // Nineteen separate moves, ending at (200, 105) before the release at (220, 120). If each
        // move made its own undo step, the single undo below would not bring back the first
        // picture.
        for (int i = 1; i < 20; ++i)
            send(QEvent::MouseMove, {10 + 10 * i, 10 + 5 * i}, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {220, 120}, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!(w->document().picture() == before));
        QCOMPARE(w->CurrentToolMode(), int(TfrmTwain::ToolNone));
        w->acEditUndo->trigger();
        QVERIFY(w->document().picture() == before);
    }

    void arrowClickWithoutMovementDrawsAnArrowPointingRight()
    {
        auto w = window(1.0);
        w->acDrawArrow->trigger();
        drag(w->canvas(), QPoint(200, 150), QPoint(200, 150));
        const Bitmap24& picture = w->document().picture();
        QVERIFY(isGreen(picture, 195, 150));  // inside the head, left of the tip
        QVERIFY(!isGreen(picture, 215, 150)); // nothing right of the tip
    }

    void textGoesWhereTheLinesBelong()
    {
        // Three lines at 48 points (64 pixels) from (100, 200).
        const QVector<QPoint> tops = TfrmPMText::linePositions(QPoint(100, 200), 3, 64);
        // The middle line stays at the given point and the others lie 61 pixels above and below
        // it: 200 - 61 = 139 and 200 + 61 = 261.
        QCOMPARE(tops, (QVector<QPoint>{{100, 139}, {100, 200}, {100, 261}}));

        auto w = window(1.0);
        w->acDrawText->trigger();
        // With the text tool a click opens the dialog; the text is burned only once Button2 is
        // clicked.
        drag(w->canvas(), QPoint(100, 150), QPoint(100, 150));
        QVERIFY(w->frmPMText->isVisible());
        // An empty text draws nothing; the undo step stays.
        const Bitmap24 before = w->document().picture();
        w->frmPMText->Button2->click();
        QVERIFY(!w->frmPMText->isVisible());
        QVERIFY(w->document().picture() == before);
        QVERIFY(w->acEditUndo->isEnabled());

        w->acDrawText->trigger();
        drag(w->canvas(), QPoint(20, 120), QPoint(20, 120));
        w->frmPMText->Memo->setPlainText(QStringLiteral("Cells\nStage 2"));
        w->frmPMText->Button2->click();
        bool drawn = false;
        // Glyph shapes depend on the font, so one green pixel anywhere in the area around the
        // click is enough, and the search stops there.
        for (int y = 50; y < 200 && !drawn; ++y)
            for (int x = 20; x < 200 && !drawn; ++x)
                drawn = isGreen(w->document().picture(), x, y);
        QVERIFY(drawn);
    }
};

// Supplies main with an application object, which widgets need. The moc include follows because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ToolsWindowTest)
#include "ToolsWindowTest.moc"
