// The mouse tools of the main window: selection, panning, the drawing tools
// and their options, and the overlay that shows a figure while it is dragged.
#include "FontList.h"
#include "MainWindow.h"
#include "PictureCanvas.h"
#include "TextDialog.h"
#include "app/core/DrawingPrimitives.h"
#include "common/ui/DialogStandIn.h"
#include "common/ui/Icons.h"
#include "imaging/core/QImageView.h"
#include "imaging/core/Rounding.h"

#include <QColorDialog>
#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace pixmira {

namespace {

// Round caps and joins let the short segments of a freehand stroke run into each other without
// notches at the bends.
QPen drawingPen(const QColor& colour, int width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The cursor of the precise tools: a thin cross with a gap in the middle.
QCursor crossCursor()
{
    // The cursor is drawn at the first call and reused. It cannot be a global object, because a
    // QPixmap needs the running application.
    static const QCursor cursor = [] {
        QPixmap pixmap(31, 31);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        // The white lines, 3 wide, are drawn first and the black ones, 1 wide, over them, so the
        // cross shows on dark and light pictures. The black lines end at 11 and start again at 19,
        // which leaves the hot spot at 15, 15 uncovered.
        for (const QColor& colour : {QColor(Qt::white), QColor(Qt::black)}) {
            p.setPen(QPen(colour, colour == Qt::white ? 3 : 1));
            p.drawLine(15, 0, 15, 11);
            p.drawLine(15, 19, 15, 30);
            p.drawLine(0, 15, 11, 15);
            p.drawLine(19, 15, 30, 15);
        }
        return QCursor(pixmap, 15, 15);
    }();
    return cursor;
}

} // namespace

// ---------------------------------------------------------------- modes

int TfrmTwain::CurrentToolMode()
{
    // This call can change the mode: a checked acEditSelect wins over the stored ToolMode. Code
    // that leaves the select tool must therefore clear the check too, as SetToolMode does.
    if (acEditSelect->isChecked())
        ToolMode = ToolSelect;
    return ToolMode;
}

void TfrmTwain::SetToolMode(int mode)
{
    ToolMode = mode;
    // The check is set before UpdateCursor, which asks CurrentToolMode; a check left over from the
    // select tool would turn the new mode straight back into ToolSelect.
    acEditSelect->setChecked(mode == ToolSelect);
    if (QAction* measure = findChild<QAction*>(QStringLiteral("acMeasure")))
        measure->setChecked(mode == ToolMeasure);
    // The comparison relies on the drawing tools lying together between ToolArrow and
    // ToolFreeHand. For a mode outside that range no drawing action stays checked.
    if (mode < ToolArrow || mode > ToolFreeHand)
        CheckInCategory(QStringLiteral("Drawing"), nullptr);
    UpdateCursor();
}

void TfrmTwain::UpdateCursor()
{
    switch (CurrentToolMode()) {
    case ToolSelect:
        pbImage->setCursor(Qt::CrossCursor);
        break;
    case ToolMeasure:
    case ToolCalibrate:
    case ToolFreeHand:
        pbImage->setCursor(crossCursor());
        break;
    case ToolNone: {
        // The open hand appears when the canvas is larger than the visible box in at least one
        // direction, so that there is something to pan.
        const QSize box = FittedViewBox();
        if (pbImage->width() > box.width() || pbImage->height() > box.height())
            pbImage->setCursor(Qt::OpenHandCursor);
        else
            pbImage->unsetCursor();
        break;
    }
    default:
        pbImage->unsetCursor();
        break;
    }
}

void TfrmTwain::acEditSelectExecute()
{
    // Triggering toggled the check already.
    if (acEditSelect->isChecked()) {
        if (QAction* measure = findChild<QAction*>(QStringLiteral("acMeasure")); measure && measure->isChecked())
            measure->trigger();
        // Switching off the measuring tool above went through SetToolMode(ToolNone), which also
        // cleared the check of acEditSelect. This call sets it again.
        SetToolMode(ToolSelect);
    } else {
        ToolMode = ToolNone;
        UpdateCursor();
        // Switching the tool off by hand drops the selection, unlike canvasReleased, which ends
        // the tool and keeps it.
        SetSelection({});
    }
}

void TfrmTwain::drawingActionExecute(QAction* action, int mode)
{
    // SetToolMode leaves the checks of the drawing actions alone for a drawing tool, so the right
    // one is set here.
    CheckInCategory(QStringLiteral("Drawing"), action);
    SetToolMode(mode);
}

// ---------------------------------------------------------------- tool bar

void TfrmTwain::createDrawToolBar()
{
    tbDraw = new QToolBar(tr("Drawing"), this);
    tbDraw->setObjectName(QStringLiteral("tbDraw"));
    tbDraw->setIconSize(QSize(24, 24));
    tbDraw->setMovable(false);
    tbDraw->addAction(acDrawArrow);
    tbDraw->addAction(acDrawRect);
    tbDraw->addAction(acDrawEllipse);
    tbDraw->addAction(acDrawFreeHand);

    PopupMenu1 = new QMenu(this);
    for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 20}) {
        QAction* item = PopupMenu1->addAction(QString::number(width));
        connect(item, &QAction::triggered, this, [this, width] { setLineWidth(width); });
    }
    btnDrawColour = new QToolButton;
    btnDrawColour->setObjectName(QStringLiteral("btnDrawColour"));
    btnDrawColour->setToolTip(tr("Drawing colour and line width"));
    // A click on the button itself chooses the colour; the arrow beside it opens the menu of line
    // widths.
    btnDrawColour->setPopupMode(QToolButton::MenuButtonPopup);
    btnDrawColour->setMenu(PopupMenu1);
    connect(btnDrawColour, &QToolButton::clicked, this, [this] {
        const QColor chosen = chooseColour(DrawColour);
        if (chosen.isValid())
            setDrawColour(chosen);
    });
    tbDraw->addWidget(btnDrawColour);
    tbDraw->addSeparator();
    tbDraw->addAction(acDrawText);

    cbFonts = new FontList;
    cbFonts->setObjectName(QStringLiteral("cbFonts"));
    cbFonts->setCurrentFont(QFont(QStringLiteral("Arial")));
    cbFonts->setMaximumWidth(180);
    tbDraw->addWidget(cbFonts);

    cbTextSize = new QComboBox;
    cbTextSize->setObjectName(QStringLiteral("cbTextSize"));
    cbTextSize->setEditable(true);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cbTextSize->addItem(QString::number(size));
    cbTextSize->setCurrentText(QStringLiteral("48"));
    // Only digits can be typed.
    cbTextSize->lineEdit()->setValidator(new QIntValidator(1, 999, cbTextSize));
    cbTextSize->setMinimumContentsLength(3);
    tbDraw->addWidget(cbTextSize);

    ToolButton22 = new QToolButton;
    ToolButton22->setObjectName(QStringLiteral("ToolButton22"));
    ToolButton22->setToolTip(tr("Font color"));
    connect(ToolButton22, &QToolButton::clicked, this, [this] {
        const QColor chosen = chooseColour(TextColour);
        if (chosen.isValid())
            setTextColour(chosen);
    });
    tbDraw->addWidget(ToolButton22);

    // The lists apply a choice from the list, or a typed name or size once
    // the typing is done (Enter, or leaving the list); applying moves the
    // focus to the picture, which would cut the typing short.
    connect(cbFonts, &QComboBox::activated, this, [this] { applyFontSettings(); });
    connect(cbFonts->lineEdit(), &QLineEdit::editingFinished, this, [this] { applyFontSettings(); });
    connect(cbTextSize, &QComboBox::activated, this, [this] { applyFontSettings(); });
    connect(cbTextSize->lineEdit(), &QLineEdit::editingFinished, this, [this] { applyFontSettings(); });

    // These calls also draw the icons of the two buttons. The first icon shows colour and width
    // together, so the drawing colour needs no call of its own.
    setLineWidth(LineWidth);
    setTextColour(TextColour);
}

QColor TfrmTwain::chooseColour(const QColor& initial)
{
    if (TDialogStandIn* standIn = DialogStandIn())
        if (const auto answer = standIn->Colour(initial))
            return *answer;
    return QColorDialog::getColor(initial, this);
}

void TfrmTwain::setLineWidth(int width)
{
    LineWidth = width;
    btnDrawColour->setIcon(drawColourIcon(DrawColour, LineWidth));
}

void TfrmTwain::setDrawColour(const QColor& colour)
{
    DrawColour = colour;
    btnDrawColour->setIcon(drawColourIcon(DrawColour, LineWidth));
}

void TfrmTwain::setTextColour(const QColor& colour)
{
    TextColour = colour;
    ToolButton22->setIcon(colourBadgeIcon(QStringLiteral("fontcolour"), TextColour));
    applyFontSettings();
}

void TfrmTwain::applyFontSettings()
{
    // The text window may not exist yet: setTextColour already calls this while the tool bar is
    // being built.
    if (!frmPMText)
        return;
    bool isNumber = false;
    const int size = cbTextSize->currentText().toInt(&isNumber);
    QFont font = cbFonts->currentFont();
    // An empty text, or one that is not a positive number, gives size 8, because the validator
    // still lets the field be emptied while typing.
    font.setPointSize(isNumber && size > 0 ? size : 8);
    frmPMText->setTextFont(font, TextColour);
    ScrollBox1->setFocus();
}

// ---------------------------------------------------------------- the picture

void TfrmTwain::drawOnPicture(const std::function<void(QPainter&)>& draw, const QRect& area)
{
    Bitmap24& picture = document_.picture();
    if (picture.empty())
        return;
    // The QImage uses the memory of the picture itself, so what is painted lands in the document
    // and needs no copying back.
    QImage canvas = wrapAsQImage(picture.view());
    {
        // The painter lives in its own block so that it has finished before the canvas is told to
        // refresh.
        QPainter painter(&canvas);
        // What goes into the picture is plain pixels of the drawing colour:
        // no blended edges, which measuring and later edits would see.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        draw(painter);
    }
    // A caller that gives no valid area has the whole picture refreshed; short freehand segments
    // pass theirs to keep drawing quick.
    if (area.isValid())
        pbImage->pictureAreaChanged(area);
    else
        pbImage->pictureChanged();
}

// For a width of 5 the reach is 5 / 2 + 2 = 4, so a segment from 10, 20 to 30, 20 gives the area
// from 6, 16 to 34, 24.
QRect TfrmTwain::segmentArea(const TRect& segment) const
{
    // The segment's bounds grown by the pen, which reaches half its width
    // beyond the line (and the round caps as far).
    const int reach = LineWidth / 2 + 2;
    // A segment drawn to the left or upwards has its corners reversed and could give an invalid
    // rectangle, so they are put in order first.
    const TRect r = Normalize(segment);
    return QRect(QPoint(r.Left - reach, r.Top - reach), QPoint(r.Right + reach, r.Bottom + reach));
}

// ---------------------------------------------------------------- mouse

QPoint TfrmTwain::clampToCanvas(QPoint point) const
{
    // The far edge is included: on a canvas 1200 wide, a pointer at 1250 gives 1200 and one at -5
    // gives 0.
    return {std::clamp(point.x(), 0, pbImage->width()), std::clamp(point.y(), 0, pbImage->height())};
}

void TfrmTwain::canvasPressed(QMouseEvent* event)
{
    ScrollBox1->setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    leftPressed_ = true;
    const QPoint p = event->position().toPoint();
    // Both corners start at the pressed point. canvasMoved then changes the right and bottom
    // values alone, so the first corner stays fixed.
    const TRect point{p.x(), p.y(), p.x(), p.y()};
    switch (CurrentToolMode()) {
    case ToolSelect:
        SetSelection(point);
        LastPoint = p;
        break;
    case ToolMeasure:
        MeasureLine = point;
        LastPoint = p;
        DragActive = true;
        break;
    case ToolCalibrate:
        CalibrationLine = point;
        LastPoint = p;
        DragActive = true;
        break;
    case ToolArrow:
    case ToolEllipse:
    case ToolRectangle:
        ShapeRect = point;
        LastPoint = p;
        break;
    // Nothing happens on the press; the text position is taken when the button is released.
    case ToolText:
        break;
    case ToolFreeHand:
        // The undo state is saved once, before the first segment. Moving and releasing draw
        // further segments without saving, so one undo removes the whole stroke.
        document_.SaveUndo(UndoKind::Pixels);
        LastPoint = p;
        break;
    default:
        pbImage->setCursor(Qt::ClosedHandCursor);
        // The anchor is in screen coordinates, because the canvas itself moves under the pointer
        // while it is scrolled.
        panAnchor_ = event->globalPosition().toPoint();
        panning_ = true;
        break;
    }
    pbImage->update();
}

void TfrmTwain::canvasMoved(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Freehand drawing uses the raw point, so a stroke that leaves the picture keeps its
    // direction; the other tools are held within the canvas.
    const QPoint raw = event->position().toPoint();
    const QPoint p = clampToCanvas(raw);
    switch (CurrentToolMode()) {
    case ToolSelect:
        SetSelection({selection_.Left, selection_.Top, p.x(), p.y()});
        LastPoint = p;
        break;
    case ToolMeasure:
        if (DragActive) {
            MeasureLine.Right = p.x();
            MeasureLine.Bottom = p.y();
            LastPoint = p;
        }
        break;
    case ToolCalibrate:
        if (DragActive) {
            CalibrationLine.Right = p.x();
            CalibrationLine.Bottom = p.y();
            LastPoint = p;
        }
        break;
    case ToolArrow:
    case ToolEllipse:
    case ToolRectangle:
        ShapeRect.Right = p.x();
        ShapeRect.Bottom = p.y();
        LastPoint = p;
        break;
    case ToolText:
        break;
    case ToolFreeHand: {
        // Freehand is drawn into the picture during the drag, while the other tools merely change
        // the figure of the overlay. The segment runs from the last point to this one.
        const TRect segment = ToPicture({LastPoint.x(), LastPoint.y(), raw.x(), raw.y()}, zoom_);
        drawOnPicture(
            [&](QPainter& painter) {
                painter.setPen(drawingPen(DrawColour, LineWidth));
                painter.drawLine(segment.Left, segment.Top, segment.Right, segment.Bottom);
            },
            segmentArea(segment));
        LastPoint = raw;
        break;
    }
    default: {
        if (!panning_)
            return;
        const QPoint current = event->globalPosition().toPoint();
        QScrollBar* vertical = ScrollBox1->verticalScrollBar();
        QScrollBar* horizontal = ScrollBox1->horizontalScrollBar();
        // The scroll value goes against the movement, so the picture follows the pointer: moving
        // 30 down turns a value of 200 into 170.
        vertical->setValue(vertical->value() - (current.y() - panAnchor_.y()));
        horizontal->setValue(horizontal->value() - (current.x() - panAnchor_.x()));
        // The anchor moves along, so the next event adds just its own distance.
        panAnchor_ = current;
        return;
    }
    }
    pbImage->update();
}

void TfrmTwain::canvasReleased(QMouseEvent* event)
{
    panAnchor_ = QPoint();
    panning_ = false;
    leftPressed_ = false;
    UpdateCursor();
    // The right button ends measuring. The mode is changed before the switch below, which then
    // finds no tool and burns in nothing.
    if (event->button() == Qt::RightButton && CurrentToolMode() == ToolMeasure)
        SetToolMode(ToolNone);
    const QPoint p = event->position().toPoint();
    switch (CurrentToolMode()) {
    case ToolSelect:
        // The select tool switches itself off after each rectangle; the
        // selection stays.
        SetToolMode(ToolNone);
        break;
    case ToolMeasure:
        // A click without movement has equal corners and is ignored, so no measurement of length
        // zero is recorded.
        if (DragActive && !(MeasureLine.Left == MeasureLine.Right && MeasureLine.Top == MeasureLine.Bottom))
            measureLineReleased();
        break;
    case ToolArrow:
    case ToolEllipse:
    case ToolRectangle: {
        const int mode = CurrentToolMode();
        document_.SaveUndo(UndoKind::Pixels);
        // The figure was dragged in view pixels and is converted to picture pixels before it is
        // drawn for good.
        const TRect shape = ToPicture(ShapeRect, zoom_);
        drawOnPicture([&](QPainter& painter) {
            painter.setPen(drawingPen(DrawColour, LineWidth));
            if (mode == ToolArrow)
                DrawArrow(painter, shape, LineWidth, DrawColour);
            else if (mode == ToolEllipse)
                DrawEllipseOutline(painter, shape);
            else
                DrawRectOutline(painter, shape);
        });
        ShapeRect = {};
        SetToolMode(ToolNone);
        break;
    }
    case ToolText:
        // The undo state is saved before the window opens, so it holds the picture as it was
        // without the text.
        document_.SaveUndo(UndoKind::Pixels);
        // Halves go to the even number: at zoom 2, a click at 301 gives 150.5 and so 150, while
        // 303 gives 151.5 and so 152.
        frmPMText->position = QPoint(roundHalfEven(p.x() / zoom_), roundHalfEven(p.y() / zoom_));
        SetToolMode(ToolNone);
        frmPMText->show();
        frmPMText->raise();
        frmPMText->activateWindow();
        break;
    case ToolFreeHand: {
        // The last piece, from the latest move to the point of release, completes the stroke.
        const TRect segment = ToPicture({LastPoint.x(), LastPoint.y(), p.x(), p.y()}, zoom_);
        drawOnPicture(
            [&](QPainter& painter) {
                painter.setPen(drawingPen(DrawColour, LineWidth));
                painter.drawLine(segment.Left, segment.Top, segment.Right, segment.Bottom);
            },
            segmentArea(segment));
        LastPoint = p;
        SetToolMode(ToolNone);
        break;
    }
    default:
        break;
    }
    // The flag is cleared after the switch because the measuring case still tests it.
    DragActive = false;
    pbImage->update();
}

// ---------------------------------------------------------------- overlay

void TfrmTwain::paintOverlay(QPainter& painter)
{
    // The overlay inverts what lies under it, so it shows on any picture.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // White sets all colour bits, so the exclusive-or turns every channel round: a pixel of 200,
    // 100, 0 shows as 55, 155, 255.
    painter.setPen(QPen(Qt::white, 2, Qt::DashDotLine));
    painter.setBrush(Qt::NoBrush);
    switch (CurrentToolMode()) {
    case ToolMeasure:
        if (DragActive)
            DrawDimensionLine(painter, MeasureLine, 50);
        break;
    case ToolCalibrate:
        // This line stays visible after the button is released, so the user can check it before
        // confirming; the measuring line above disappears when the drag ends.
        DrawDimensionLine(painter, CalibrationLine, 50);
        break;
    case ToolArrow:
        if (leftPressed_) {
            painter.setPen(QPen(Qt::white, 2));
            DrawArrow(painter, ShapeRect, 2, Qt::white);
        }
        break;
    case ToolEllipse:
        if (leftPressed_)
            DrawEllipseOutline(painter, ShapeRect);
        break;
    case ToolRectangle:
        if (leftPressed_)
            DrawRectOutline(painter, ShapeRect);
        break;
    default:
        // This case also covers the time after the select tool has switched itself off, so the
        // selection stays visible. Its corners are put in order because it may have been dragged
        // to the left or upwards.
        if (!selection_.isEmptyArea())
            DrawRectOutline(painter, Normalize(selection_));
        break;
    }
    // The normal mode is restored so that whatever the caller paints next with this painter is not
    // inverted.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace pixmira
