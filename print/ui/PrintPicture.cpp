#include "print/ui/PrintPicture.h"

#include "print/PrintOptionsBridge.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace pixmira {

namespace {

// Lets the progress bar repaint between pages without accepting user input
// (which could change the picture being printed).
Progress withRepaint(const Progress& progress)
{
    Progress p = progress;
    p.onPercent = [progress](int percent) {
        progress.percent(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    return p;
}

} // namespace

PrintOutcome PrintPictureWithoutDialog(QPrinter& printer, ConstPixelView picture, const QString& fileName,
                                       const TOptions& options, const Progress& progress)
{
    if (picture.empty() || !picture.data)
        return {};
    // The copies differ (the header is on the first only), so they are
    // printed as pages of one document rather than by the printer.
    const int copies = printer.copyCount();
    printer.setCopyCount(1);
    // Our margins are measured from the paper's edge; the printer's own
    // margins would otherwise come on top of them.
    printer.setFullPage(true);
    PrintOutcome outcome =
        paintPicturePages(printer, {picture, fileName, {}}, printLayoutFrom(options), copies, withRepaint(progress));
    printer.setCopyCount(copies);
    progress.finished();
    return outcome;
}

PrintOutcome PrintPicture(QPrinter& printer, QWidget* parent, ConstPixelView picture, const QString& fileName,
                          const TOptions& options, const Progress& progress)
{
    PrintOutcome outcome;
    if (picture.empty() || !picture.data)
        return outcome;
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted) {
        outcome.status = PrintStatus::Cancelled;
        return outcome;
    }
    outcome = PrintPictureWithoutDialog(printer, picture, fileName, options, progress);
    if (!outcome.ok() && !outcome.message.isEmpty())
        QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), outcome.message);
    return outcome;
}

PrintOutcome PrintPictureToPdf(const QString& pdfPath, ConstPixelView picture, const QString& fileName,
                               const TOptions& options, const PdfPrintOptions& pdf, const Progress& progress)
{
    return printPictureToPdf(pdfPath, {picture, fileName, {}}, printLayoutFrom(options), pdf, progress);
}

} // namespace pixmira
