#pragma once
// Printing the picture onto paged output: the header lines (the picture's
// name, the date and time) on the first page, the picture in the rectangle of
// PrintLayout.h on every copy. Works on any QPagedPaintDevice (a QPrinter for
// a real printer, a QPdfWriter for a PDF file); QtGui only, no widgets.

#include "imaging/core/PixelView.h"
#include "imaging/core/Progress.h"
#include "print/PrintLayout.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QPagedPaintDevice;

namespace pixmira {

enum class PrintStatus {
    Printed,        // every copy was printed
    NothingToPrint, // the picture is empty; no document was started
    Cancelled,      // the user cancelled the print dialog
    NoRoom,         // margins, header or custom size leave no room; nothing printed
    Failed,         // the device or the output file failed
};

struct PrintOutcome {
    PrintStatus status = PrintStatus::NothingToPrint;
    QString message; // user-facing reason for NoRoom and Failed
    PrintRect rect;  // where the picture went (device pixels of the printable area)
    int header = 0;  // height the header lines took
    int pages = 0;   // pages written
    bool ok() const { return status == PrintStatus::Printed; }
};

// What goes on the page besides the layout settings.
struct PrintContent {
    ConstPixelView picture;
    QString fileName;    // the document's name; a folder in it is not printed
    QDateTime printedAt; // invalid: the current date and time
};

// The date and time line: the system's short date and long time (without a
// time zone name).
QString printDateTimeText(const QDateTime& when);

// Paints `copies` pages (at least one) onto `device`, which already carries
// its page size, orientation and resolution; the painter's begin() starts the
// document. Header lines are on the first page only; every copy carries the
// picture in the same place. Progress goes from the calling thread after each
// page. The device's own copy count is not used: the copies differ (only the
// first has the header), so they are separate pages.
PrintOutcome paintPicturePages(QPagedPaintDevice& device, const PrintContent& content,
                               const PrintLayoutSettings& settings, int copies, const Progress& progress = {});

// Output of a PDF file without any dialog.
struct PdfPrintOptions {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int dotsPerInch = 600;
    int copies = 1;
};

// Prints to the PDF file `pdfPath` (no unprintable border: the page is the
// printable area). The file is replaced in one step once the document is
// complete; a failure leaves an existing file untouched.
PrintOutcome printPictureToPdf(const QString& pdfPath, const PrintContent& content, const PrintLayoutSettings& settings,
                               const PdfPrintOptions& options = {}, const Progress& progress = {});

} // namespace pixmira
