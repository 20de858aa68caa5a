#pragma once
// The print fields of the program's options as the page arithmetic reads
// them, and back.

#include "config/Options.h"
#include "print/PrintLayout.h"

namespace pixmira {

// Mode: fit to page when the set holds FitToPage, else custom size when it
// holds CustomSize, else original size.
PrintLayoutSettings printLayoutFrom(const TOptions& options);

// Writes every print field. The print options set is replaced as a whole,
// so elements the dialog does not show end up cleared.
void storePrintLayout(TOptions& options, const PrintLayoutSettings& layout);

} // namespace pixmira
