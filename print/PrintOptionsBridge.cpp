/*
 * Translates the print fields between the program's options and the plain settings that the page
 * arithmetic works on, one function for each direction. Margins and sizes are copied as they are,
 * with no range check; the mode is the field that needs converting, because the options keep it as
 * elements of a set rather than as one value.
 */
#include "print/PrintOptionsBridge.h"

namespace pixmira {

PrintLayoutSettings printLayoutFrom(const TOptions& options)
{
    PrintLayoutSettings s;
    if (options.PrintOptions.Contains(TPrintOption::FitToPage))
        s.mode = PrintMode::FitToPage;
    else if (options.PrintOptions.Contains(TPrintOption::CustomSize))
        s.mode = PrintMode::CustomSize;
    else
        s.mode = PrintMode::OriginalSize;
    s.imageName = options.PrintOptions.Contains(TPrintOption::ImageName);
    s.dateTime = options.PrintOptions.Contains(TPrintOption::DateTime);
    s.marginLeft = options.MarginLeft;
    s.marginTop = options.MarginTop;
    s.marginRight = options.MarginRight;
    s.marginBottom = options.MarginBottom;
    s.printWidth = options.PrintWidth;
    s.printHeight = options.PrintHeight;
    s.aspect = options.Aspect;
    return s;
}

void storePrintLayout(TOptions& options, const PrintLayoutSettings& s)
{
    TPrintOptions set;
    // Original size is stored as neither of these two elements being set, which printLayoutFrom
    // reads back through its last branch.
    set.Set(TPrintOption::FitToPage, s.mode == PrintMode::FitToPage);
    set.Set(TPrintOption::CustomSize, s.mode == PrintMode::CustomSize);
    set.Set(TPrintOption::ImageName, s.imageName);
    set.Set(TPrintOption::DateTime, s.dateTime);
    options.PrintOptions = set;
    options.MarginLeft = s.marginLeft;
    options.MarginTop = s.marginTop;
    options.MarginRight = s.marginRight;
    options.MarginBottom = s.marginBottom;
    options.PrintWidth = s.printWidth;
    options.PrintHeight = s.printHeight;
    options.Aspect = s.aspect;
}

} // namespace pixmira
