// The image operations of the main window: resize, colour and contrast
// adjustment, effects and printing. The dialogs and operations live in the
// imaging and print areas; here they are wired to the document.
#include "HelpComponent.h"
#include "MainWindow.h"
#include "PictureCanvas.h"
#include "common/ui/AppMessages.h"
#include "config/Options.h"
#include "imaging/ops/AdjustColours.h"
#include "imaging/ops/Effects.h"
#include "imaging/ui/ResizePicture.h"
#include "imaging/ui/frmAdjust.h"
#include "imaging/ui/frmResize.h"
#include "print/ui/PrintPicture.h"
#include "print/ui/frmPrintSetup.h"

#include <QMenuBar>
#include <QPrinter>
#include <QToolBar>

namespace pixmira {

// Handlers given to makeAction as a method pointer and handlers connected afterwards as lambdas
// end up alike; the lambda form is used where the handler needs an argument, such as the page of
// the adjust dialog or the effect.
void TfrmTwain::createImagingActions()
{
    acEditResize = makeAction("acEditResize", tr("&Resize"), "resize", 1, &TfrmTwain::acEditResizeExecute);
    acEditColorBlance = makeAction("acEditColorBlance", tr("Adjust colors"), "colours", 1);
    // Colours and brightness share one dialog: page 1 is opened here and page 0 by acEditContrast
    // below.
    connect(acEditColorBlance, &QAction::triggered, this, [this] { guarded([this] { openAdjust(1); }); });
    acEditContrast = makeAction("acEditContrast", tr("Adjust Brightness/Contrast"), "brightness", 1);
    connect(acEditContrast, &QAction::triggered, this, [this] { guarded([this] { openAdjust(0); }); });

    // The first column holds the address of the member, so that the loop can store the new action
    // in it. QT_TR_NOOP merely marks a text for translation; the tr call in the loop translates it
    // at run time.
    const struct {
        QAction** action;
        const char* name;
        const char* text;
        const char* icon;
        Effect effect;
    } effects[] = {
        {&acEffectBlur, "acEffectBlur", QT_TR_NOOP("Blur"), "blur", Effect::Blur},
        {&acEffectSharpen, "acEffectSharpen", QT_TR_NOOP("Sharpen"), "sharpen", Effect::Sharpen},
        {&acEffectNegative, "acEffectNegative", QT_TR_NOOP("Negative"), "negative", Effect::Negative},
        {&acEffectGrayscale, "acEffectGrayscale", QT_TR_NOOP("Greyscale"), "greyscale", Effect::Greyscale},
    };
    for (const auto& e : effects) {
        QAction* action = makeAction(QLatin1String(e.name), tr(e.text), QLatin1String(e.icon), 1);
        // The effect is copied out of the row because the table is a local that is gone by the
        // time the action is triggered.
        const Effect effect = e.effect;
        connect(action, &QAction::triggered, this,
                [this, effect] { guarded([this, effect] { applyEffect(effect); }); });
        *e.action = action;
    }

    acFilePrintSetup =
        makeAction("acFilePrintSetup", tr("Print setup..."), QString(), 1, &TfrmTwain::acFilePrintSetupExecute);
    acFilePrint = makeAction("acFilePrint", tr("&Print..."), "print", 1, &TfrmTwain::acFilePrintExecute);
    acFilePrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
}

void TfrmTwain::createImagingWindows()
{
    frmResize = new TfrmResize(this);
    // The dialog passes no values with its signal: applyResize reads newWidth and newHeight from
    // it when the signal arrives.
    connect(frmResize, &TfrmResize::OnApply, this, [this] { guarded([this] { applyResize(); }); });
    connect(frmResize, &TfrmResize::helpRequested, this, [this] { help_->ShowHelpContext(2); });
    frmAdjust = new TfrmAdjust(this);
    connect(frmAdjust, &TfrmAdjust::OnApply, this, [this] { guarded([this] { applyAdjust(); }); });
    connect(frmAdjust, &TfrmAdjust::helpRequested, this, [this] { help_->ShowHelpContext(2); });
    // The printer comes with the first print or print set-up: making one
    // loads the system's printing support, which start-up does not need.
    if (options_) {
        // Without options there is no print set-up window, and frmPrintSetup stays null;
        // acFilePrintSetupExecute checks for that.
        frmPrintSetup = new TfrmPrintSetup(*options_, nullptr, this);
        // Applying the set-up prints at once, through the same method as the print command.
        connect(frmPrintSetup, &TfrmPrintSetup::OnApply, this, [this] { guarded([this] { acFilePrintExecute(); }); });
        connect(frmPrintSetup, &TfrmPrintSetup::helpRequested, this, [this] { help_->ShowHelpContext(6); });
    }
}

// ---------------------------------------------------------------- resize

void TfrmTwain::acEditResizeExecute()
{
    frmResize->openForPicture(document_.picture().width(), document_.picture().height());
}

void TfrmTwain::applyResize()
{
    // The dialog stays connected whatever happens to the document, so the picture is checked again
    // when the values are applied.
    if (document_.empty())
        return;
    runWithProgress([this](const Progress& progress) {
        // The undo state has to be saved while the document still holds the old pixels.
        document_.SaveUndo(UndoKind::Resize);
        // The result is a separate picture, since its size differs. The view passed here belongs
        // to the old picture, which must stay in place until ResizePicture has returned.
        ResizedPicture resized = ResizePicture(document_.picture().view(), document_.Options.Scale,
                                               frmResize->newWidth(), frmResize->newHeight(), progress);
        // The new size is read before the next line moves the picture out of resized; after the
        // move its width and height could no longer be relied on.
        document_.ResizeScale(resized.picture.width(), resized.picture.height()); // the height's factor too
        document_.ReplacePicture(std::move(resized.picture));
        // The move took the picture member alone, so the scale in resized is still valid. It is
        // assigned after ResizeScale, so this value is the one that stands.
        document_.Options.Scale = resized.scale;
        document_.Options.FileSize = 0;
    });
    pictureChanged();
    RefreshPictureInfo();
    Relayout();
}

// ---------------------------------------------------------------- adjust

void TfrmTwain::openAdjust(int page)
{
    // The sample is cut anew at every opening, before the page is chosen and the window shown, so
    // the dialog starts from the present state of the picture.
    frmAdjust->setSample(CutAdjustSample(document_.picture().view()));
    frmAdjust->selectPage(page);
    frmAdjust->show();
    frmAdjust->raise();
}

void TfrmTwain::applyAdjust()
{
    const AdjustValues values = frmAdjust->values();
    // Values that change nothing return before SaveUndo, so they leave no empty undo step behind.
    if (document_.empty() || values.isIdentity())
        return;
    document_.SaveUndo(UndoKind::Pixels);
    Bitmap24& picture = document_.picture();
    // The operation works in place: source and destination are the picture.
    ApplyAdjustment(picture.view(), picture.view(), values);
    pictureChanged();
    RefreshPictureInfo();
}

// ---------------------------------------------------------------- effects

void TfrmTwain::applyEffect(Effect effect)
{
    if (document_.empty())
        return;
    // The effects below overwrite the picture in place, so the state to go back to must be saved
    // before the first pixel is written.
    document_.SaveUndo(UndoKind::Pixels);
    runWithProgress([this, effect](const Progress& progress) {
        Bitmap24& picture = document_.picture();
        switch (effect) {
        case Effect::Blur:
            // Source and destination are the same view. Blur and sharpen differ in the filter
            // alone.
            ApplyConvolution(picture.view(), picture.view(), BlurFilter(), true, true, true, progress);
            break;
        case Effect::Sharpen:
            ApplyConvolution(picture.view(), picture.view(), SharpenFilter(), true, true, true, progress);
            break;
        case Effect::Negative:
            ApplyNegative(picture.view(), picture.view(), progress);
            break;
        case Effect::Greyscale:
            ApplyGreyscale(picture.view(), picture.view(), progress);
            break;
        }
    });
    pictureChanged();
}

// ---------------------------------------------------------------- printing

QPrinter& TfrmTwain::Printer()
{
    // The printer is made on first use and then kept, so the set-up window and every later print
    // work with the same object, and settings made on it carry over from one to the other.
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

void TfrmTwain::acFilePrintSetupExecute()
{
    if (!frmPrintSetup)
        return;
    // The window gets its printer and the picture size before it is shown, and both are renewed at
    // each opening because the picture may have changed in between.
    frmPrintSetup->SetPrinter(&Printer());
    frmPrintSetup->setPictureSize(document_.picture().width(), document_.picture().height());
    frmPrintSetup->show();
    frmPrintSetup->raise();
}

void TfrmTwain::acFilePrintExecute()
{
    // This is reached from the print command and from the print set-up window. The options are
    // dereferenced below, so printing needs them as well as a picture.
    if (document_.empty() || !options_)
        return;
    runWithProgress([this](const Progress& progress) {
        PrintPicture(Printer(), this, document_.picture().view(), QString::fromStdString(document_.Options.FileName),
                     *options_, progress);
    });
}

} // namespace pixmira
