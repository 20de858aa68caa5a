// Screenshots of the resize, adjust and print setup dialogs filled with a
// picture, and the first page of a printed PDF, for a look at the finished
// windows: run under xvfb-run, writes PNG files into the folder given as the
// first argument (default /tmp/pixmira-shots). "--lang cs" shows the Czech
// texts. Not a test and not part of the program.
#include "config/Options.h"
#include "imaging/core/Bitmap24.h"
#include "imaging/ui/frmAdjust.h"
#include "imaging/ui/frmResize.h"
#include "print/ui/PrintPicture.h"
#include "print/ui/frmPrintSetup.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstring>
#include <iostream>

using namespace pixmira;

namespace {

// A stained tissue section as a microscope camera sees it: pale pink
// background, cells with darker nuclei, a faint vignette.
Bitmap24 specimen(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(236, 214, 222));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed seed draws the same cells on every run, so shots from two runs can be compared.
    QRandomGenerator random(42);
    for (int i = 0; i < 260; ++i) {
        const QPointF c(random.bounded(width), random.bounded(height));
        const double r = 18 + random.bounded(26.0);
        QRadialGradient cell(c, r);
        cell.setColorAt(0, QColor(214, 150, 190, 230));
        cell.setColorAt(0.8, QColor(205, 140, 180, 200));
        // The alpha falls to 0 at the rim, so cells fade into the background and overlapping ones
        // blend.
        cell.setColorAt(1, QColor(190, 120, 170, 0));
        p.setBrush(cell);
        p.setPen(Qt::NoPen);
        // The horizontal radius varies from 0.8 to 1.2 times r while the vertical one stays r,
        // which makes the cells slightly oval.
        p.drawEllipse(c, r * (0.8 + random.bounded(0.4)), r);
        QRadialGradient nucleus(c, r * 0.4);
        nucleus.setColorAt(0, QColor(70, 40, 120));
        nucleus.setColorAt(1, QColor(110, 70, 150, 120));
        p.setBrush(nucleus);
        p.drawEllipse(c + QPointF(random.bounded(6.0) - 3, random.bounded(6.0) - 3), r * 0.38, r * 0.32);
    }
    // For 1600 x 1200 the radius is 1200: darkening starts 720 pixels from the centre, and a
    // corner, 1000 pixels away, lies at 0.83 of the radius and gets an alpha of about 52.
    QRadialGradient vignette(QPointF(width / 2.0, height / 2.0), width * 0.75);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 90));
    p.setBrush(vignette);
    // The pen is still Qt::NoPen from the loop, so the rectangle gets no outline.
    p.drawRect(image.rect());
    p.end();
    Bitmap24 b(width, height);
    // Converted to blue, green, red order, as the bitmap stores it, then copied row by row because
    // the two images may pad their rows differently; only the width * 3 pixel bytes are taken.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < height; ++y)
        std::memcpy(b.row(y), bgr.constScanLine(y), size_t(width) * 3);
    return b;
}

bool save(QWidget* w, const QString& path)
{
    // Lets pending layout and paint events run before the widget is grabbed.
    QApplication::processEvents();
    const bool ok = w->grab().save(path);
    std::cout << (ok ? "wrote " : "failed ") << path.toStdString() << '\n';
    return ok;
}

} // namespace

// Takes the shots one after another. A failed step clears ok but does not stop the later ones, and
// the exit code is 0 only when all of them succeeded.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Pixmira PRO"));
    QString folder = QStringLiteral("/tmp/pixmira-shots");
    QString suffix;
    // installTranslator keeps only a pointer, so the translators live at this level, outlasting
    // the dialogs, and are installed before the first dialog is built.
    QTranslator imaging;
    QTranslator print;
    for (int i = 1; i < argc; ++i) {
        // Only the pair "--lang cs" counts as an option; any other argument is taken as the
        // folder, and the last one wins.
        if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("--lang") && i + 1 < argc &&
            QString::fromLocal8Bit(argv[i + 1]) == QStringLiteral("cs")) {
            if (imaging.load(QStringLiteral(":/i18n/imaging_cs.qm")))
                QCoreApplication::installTranslator(&imaging);
            if (print.load(QStringLiteral(":/i18n/print_cs.qm")))
                QCoreApplication::installTranslator(&print);
            suffix = QStringLiteral("-cs");
            // Steps over "cs", which would otherwise be taken as the folder.
            ++i;
        } else {
            folder = QString::fromLocal8Bit(argv[i]);
        }
    }
    QDir().mkpath(folder);
    const Bitmap24 picture = specimen(1600, 1200);
    bool ok = true;

    TfrmResize resize;
    resize.openForPicture(picture.width(), picture.height());
    ok &= save(&resize, folder + QStringLiteral("/resize") + suffix + QStringLiteral(".png"));

    TfrmAdjust adjust;
    adjust.setSample(CutAdjustSample(picture.view()));
    adjust.selectPage(0);
    adjust.show();
    // This shot sets only the first two of the five values and the next one only the last three,
    // on the same dialog object.
    adjust.setValues({25, 60, 0, 0, 0});
    ok &= save(&adjust, folder + QStringLiteral("/adjust-brightness") + suffix + QStringLiteral(".png"));
    adjust.hide();
    adjust.selectPage(1);
    adjust.show();
    adjust.setValues({0, 0, -40, 30, 20});
    ok &= save(&adjust, folder + QStringLiteral("/adjust-colours") + suffix + QStringLiteral(".png"));

    // Declared before the options so that the temporary folder outlives them. The same options
    // then feed both the print setup dialog and the PDF, so the two shots belong together.
    QTemporaryDir home;
    TOptions options(home.path().toStdString());
    options.PrintOptions = TPrintOptions{TPrintOption::FitToPage, TPrintOption::ImageName, TPrintOption::DateTime};
    options.MarginLeft = options.MarginRight = 15;
    options.MarginTop = options.MarginBottom = 20;
    options.PrintWidth = 120;
    options.PrintHeight = 90;
    options.Aspect = true;
    QPrinter printer;
    TfrmPrintSetup setup(options, &printer);
    setup.setPictureSize(picture.width(), picture.height());
    setup.show();
    ok &= save(&setup, folder + QStringLiteral("/print-setup") + suffix + QStringLiteral(".png"));

    const QString pdf = folder + QStringLiteral("/print.pdf");
    const PrintOutcome outcome =
        PrintPictureToPdf(pdf, picture.view(), QStringLiteral("/data/slides/PICT0042.JPG"), options);
    ok &= outcome.ok();
    if (outcome.ok()) {
        // With -singlefile pdftoppm adds no page number, so the result is print-page.png.
        // execute() returns a negative value when the program cannot start or crashes, so
        // comparing with 0 covers those cases too.
        ok &= QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                 QStringLiteral("-singlefile"), pdf, folder + QStringLiteral("/print-page")}) == 0;
        std::cout << "wrote " << (folder + QStringLiteral("/print-page.png")).toStdString() << '\n';
    }
    return ok ? 0 : 1;
}
