/*
 * Paints a picture, with optional header lines, onto a paged device, one page per copy, and can
 * direct the same painting into a PDF file. The layout is worked out before the painter starts, so
 * a picture without room on the page fails before a document is begun. For a PDF the pages are
 * built in memory and go to disk only when painting succeeded. Both routes report through a
 * PrintOutcome, which carries the status, a message for failures and the number of pages painted.
 */
#include "print/PicturePrinter.h"

#include "common/AtomicFile.h"
#include "imaging/core/QImageView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <span>

namespace pixmira {

namespace {

QString trPrint(const char* text)
{
    return QCoreApplication::translate("pixmira::PicturePrinter", text);
}

// Header lines are printed in 8 points, like the rest of the program's
// printed texts.
QFont headerFont()
{
    QFont font;
    font.setPointSize(8);
    return font;
}

QStringList headerLines(const PrintContent& content, const PrintLayoutSettings& settings)
{
    QStringList lines;
    if (settings.imageName)
        lines << QFileInfo(content.fileName).fileName();
    // Without a valid printedAt the time of this call is printed.
    if (settings.dateTime)
        lines << printDateTimeText(content.printedAt.isValid() ? content.printedAt : QDateTime::currentDateTime());
    return lines;
}

} // namespace

QString printDateTimeText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    // The long time format names the time zone; a printout shows only the
    // clock time.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Turns "h:mm:ss AP t" into "h:mm:ss AP" and "HH:mm:ss (t)" into "HH:mm:ss". Where the zone
    // comes first a leading space can remain, which trimmed() removes below.
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat.trimmed());
}

PrintOutcome paintPicturePages(QPagedPaintDevice& device, const PrintContent& content,
                               const PrintLayoutSettings& settings, int copies, const Progress& progress)
{
    PrintOutcome outcome;
    if (content.picture.empty() || !content.picture.data)
        return outcome;

    const PageGeometry page{device.width(), device.height(), device.logicalDpiX(), device.logicalDpiY()};
    const QFont font = headerFont();
    // Measured for the device, not the screen: 8 points are about 33 units at 300 dots per inch.
    const QFontMetrics metrics(font, &device);
    const QStringList lines = headerLines(content, settings);
    // The header height must be known before the picture is placed: two lines with an advance of
    // 40 each reserve 80.
    for (int i = 0; i < lines.size(); ++i)
        outcome.header += headerLineAdvance(metrics.height());

    outcome.rect = pictureRect(settings, page, content.picture.width, content.picture.height, outcome.header);
    if (outcome.rect.empty()) {
        outcome.status = PrintStatus::NoRoom;
        outcome.message = settings.mode == PrintMode::CustomSize
                              ? trPrint("The custom print size is empty. Enter a width and a height in Print setup.")
                              : trPrint("The margins leave no room for the picture on the page. Reduce the "
                                        "margins in Print setup.");
        return outcome;
    }

    QPainter painter;
    if (!painter.begin(&device)) {
        outcome.status = PrintStatus::Failed;
        outcome.message = trPrint("The printer could not start the document.");
        return outcome;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage image = wrapAsQImage(content.picture);
    const QRect target(outcome.rect.left, outcome.rect.top, outcome.rect.width, outcome.rect.height);
    // Zero or a negative number still prints one copy, which also keeps the division for the
    // progress valid.
    copies = std::max(copies, 1);
    for (int copy = 0; copy < copies; ++copy) {
        // begin() has already opened the first page, so only later copies ask for a new one.
        if (copy > 0 && !device.newPage()) {
            painter.end();
            outcome.status = PrintStatus::Failed;
            outcome.message = trPrint("The printer could not start a new page.");
            return outcome;
        }
        // Only the first page carries the header, but outcome.rect was computed with its height,
        // so the picture sits at the same place on each copy.
        if (copy == 0 && !lines.isEmpty()) {
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QFontMetrics pm = painter.fontMetrics();
            int y = headerTop(settings, page);
            for (const QString& line : lines) {
                const int x = centredTextLeft(page.pageWidth, pm.horizontalAdvance(line));
                // drawText takes the baseline, so the ascent is added to the top of the line.
                painter.drawText(x, y + pm.ascent(), line);
                y += headerLineAdvance(pm.height());
            }
        }
        painter.drawImage(target, image);
        ++outcome.pages;
        // Three copies report 33, 66 and 100.
        progress.percent((copy + 1) * 100 / copies);
    }
    if (!painter.end()) {
        outcome.status = PrintStatus::Failed;
        outcome.message = trPrint("The printer could not finish the document.");
        return outcome;
    }
    outcome.status = PrintStatus::Printed;
    return outcome;
}

PrintOutcome printPictureToPdf(const QString& pdfPath, const PrintContent& content, const PrintLayoutSettings& settings,
                               const PdfPrintOptions& options, const Progress& progress)
{
    PrintOutcome outcome;
    if (content.picture.empty() || !content.picture.data)
        return outcome;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before the buffer is read below.
        QPdfWriter writer(&buffer);
        writer.setResolution(options.dotsPerInch);
        // With zero page margins width() and height() cover the whole sheet, leaving margins to
        // the layout settings.
        writer.setPageLayout(
            QPageLayout(options.pageSize, options.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        writer.setCreator(QCoreApplication::applicationName());
        writer.setTitle(QFileInfo(content.fileName).fileName());
        outcome = paintPicturePages(writer, content, settings, options.copies, progress);
    }
    // Nothing has been written to pdfPath yet, so a file already there stays as it was.
    if (!outcome.ok()) {
        progress.finished();
        return outcome;
    }
    try {
        const QByteArray& bytes = buffer.data();
        // A failed write arrives as an exception and turns the outcome from Printed to Failed;
        // pages keeps the number painted.
        writeFileAtomically(pdfPath.toStdString(),
                            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                     static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& e) {
        outcome.status = PrintStatus::Failed;
        outcome.message = QString::fromStdString(e.what());
    }
    progress.finished();
    return outcome;
}

} // namespace pixmira
