#pragma once
// The print routine of the main window: the print dialog, then the picture
// with the stored print settings on one page per copy.

#include "config/Options.h"
#include "print/PicturePrinter.h"

class QPrinter;
class QWidget;

namespace pixmira {

// Shows the print dialog over `parent` (the user picks the printer, a PDF
// file and the number of copies) and prints `picture` with the print fields
// of `options`, in the printer's orientation (set by the print setup dialog).
// An empty picture prints nothing and shows no dialog; a cancelled dialog
// prints nothing. When there is no room for the picture or the printer
// fails, a message box tells the user; the outcome says the same. Progress
// is reported after each page, and pending paint events are processed
// meanwhile so the progress bar moves.
PrintOutcome PrintPicture(QPrinter& printer, QWidget* parent, ConstPixelView picture, const QString& fileName,
                          const TOptions& options, const Progress& progress = {});

// Prints on `printer` as it is set up, without any dialog (copies from the
// printer's copy count).
PrintOutcome PrintPictureWithoutDialog(QPrinter& printer, ConstPixelView picture, const QString& fileName,
                                       const TOptions& options, const Progress& progress = {});

// Prints to the PDF file `pdfPath` without any dialog (PicturePrinter.h).
PrintOutcome PrintPictureToPdf(const QString& pdfPath, ConstPixelView picture, const QString& fileName,
                               const TOptions& options, const PdfPrintOptions& pdf = {}, const Progress& progress = {});

} // namespace pixmira
