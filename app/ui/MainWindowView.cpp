// The view of the main window: layout and zoom, the preview panel, the
// selection and panning.
#include "MainWindow.h"
#include "PictureCanvas.h"
#include "app/core/DisplayScaling.h"
#include "app/core/ViewLayout.h"
#include "imaging/core/Rounding.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>

namespace pixmira {

QRect TfrmTwain::displayedRect() const
{
    return pbImage->geometry();
}

QSize TfrmTwain::FittedViewBox() const
{
    // The viewport without scroll bars: a fitted picture needs none.
    return ScrollBox1->maximumViewportSize();
}

QSize TfrmTwain::LaidOutFittedViewBox()
{
    if (layout())
        layout()->activate();
    if (centralWidget() && centralWidget()->layout())
        centralWidget()->layout()->activate();
    return FittedViewBox();
}

void TfrmTwain::Relayout()
{
    if (relayoutGuard_)
        return;
    relayoutGuard_ = true;
    QScrollBar* vertical = ScrollBox1->verticalScrollBar();
    QScrollBar* horizontal = ScrollBox1->horizontalScrollBar();
    const double verticalShare = scrollFraction(vertical->value(), vertical->maximum());
    const double horizontalShare = scrollFraction(horizontal->value(), horizontal->maximum());

    const Bitmap24& picture = document_.picture();
    const QSize box = FittedViewBox();
    const ViewGeometry g = layoutPicture(picture.width(), picture.height(), box.width(), box.height(), zoom_, zoomAll_);
    zoom_ = g.zoom;
    // The calibration line is kept in view coordinates: it moves with the
    // picture when the view changes its size (the tool bars change when the
    // calibration dialog opens).
    const QSize before = pbImage->size();
    if (before.width() > 0 && before.height() > 0 && QSize(g.width, g.height) != before) {
        const double sx = static_cast<double>(g.width) / before.width();
        const double sy = static_cast<double>(g.height) / before.height();
        CalibrationLine = {roundHalfEven(CalibrationLine.Left * sx), roundHalfEven(CalibrationLine.Top * sy),
                           roundHalfEven(CalibrationLine.Right * sx), roundHalfEven(CalibrationLine.Bottom * sy)};
    }

    // The stage is as large as the view or the picture, whichever is larger,
    // so the scroll bars appear exactly when the picture does not fit.
    stage->resize(std::max(box.width(), g.width), std::max(box.height(), g.height));
    pbImage->setGeometry(g.left, g.top, g.width, g.height);
    pbImage->setVisible(!picture.empty());
    UpdateCursor();

    vertical->setValue(scrollPositionFor(verticalShare, vertical->maximum()));
    horizontal->setValue(scrollPositionFor(horizontalShare, horizontal->maximum()));

    if (!picture.empty()) {
        const int percent = zoomPercent(g.width, picture.width());
        lblZoom->setText(QStringLiteral("%1%").arg(percent));
        statusPanels[3]->setText(tr("Zoom: %1%").arg(percent));
    }
    pbImage->update();
    relayoutGuard_ = false;
}

void TfrmTwain::SetZoom(double value)
{
    zoom_ = value;
    zoomAll_ = false;
    acShowZoomAll->setChecked(false);
    Relayout();
}

void TfrmTwain::acShowZoomAllExecute()
{
    // The action toggles itself when triggered from a menu or button; when
    // executed from code the caller unchecked it first.
    if (sender() != acShowZoomAll)
        acShowZoomAll->setChecked(!acShowZoomAll->isChecked());
    zoomAll_ = acShowZoomAll->isChecked();
    Relayout();
}

void TfrmTwain::acShowZoomExecute()
{
    SetZoom(1.0);
}

void TfrmTwain::acShowZoomPlusExecute()
{
    if (zoom_ >= 3.0)
        return;
    SetZoom(zoomInStep(zoom_));
}

void TfrmTwain::acShowZoomMinusExecute()
{
    if (zoom_ <= 0.1)
        return;
    SetZoom(zoomOutStep(zoom_));
}

void TfrmTwain::RefreshPictureInfo()
{
    const Bitmap24& picture = document_.picture();
    if (picture.empty())
        imgPreview->clear();
    statusPanels[2]->setText(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height()));
    statusPanels[1]->setText(sizeText());
    if (picture.width() != 0 && acShowPreview->isChecked()) {
        const ThumbnailSize t = thumbnailSize(picture.width(), picture.height());
        imgPreview->setPixmap(QPixmap::fromImage(ScaleForDisplay(picture.view(), t.width, t.height)));
        lblSizeX->setText(tr("%1 pixels").arg(picture.width()));
        lblSizeY->setText(tr("%1 pixels").arg(picture.height()));
        ClearSelection();
        ScrollBox1->update();
    }
}

void TfrmTwain::acShowPreviewExecute()
{
    if (sender() != acShowPreview)
        acShowPreview->setChecked(!acShowPreview->isChecked());
    pnlPreview->setVisible(acShowPreview->isChecked());
    if (pnlPreview->isVisible())
        RefreshPictureInfo();
}

// ---------------------------------------------------------------- selection

void TfrmTwain::SetSelection(const TRect& rect)
{
    selection_ = rect;
    const bool hasArea = !rect.isEmptyArea();
    acEditCrop->setEnabled(hasArea);
    acEditCopy->setEnabled(hasArea);
    pbImage->update();
}

void TfrmTwain::ClearSelection()
{
    SetSelection({});
}

PictureRect TfrmTwain::selectionInPicture() const
{
    return SelectionToPicture(selection_, pbImage->width(), pbImage->height(), document_.picture().width(),
                              document_.picture().height());
}

void TfrmTwain::acEditSelectAllExecute()
{
    SetSelection({0, 0, pbImage->width(), pbImage->height()});
}

} // namespace pixmira
