/*
 * Asks for lines of text and paints them into a picture through a callback. The owner sets the
 * position and the callback, then shows the dialog, which starts with an empty text each time but
 * keeps its font and colour. OK and Ctrl+Enter both lead to the drawing, which announces the
 * changed picture before the dialog hides. Every way of closing ends in the hide event, which
 * tells the owner that the dialog is gone.
 */
#include "TextDialog.h"

#include "common/ChildSignals.h"

#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace pixmira {

TfrmPMText::TfrmPMText(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmPMText"));
    setWindowTitle(QStringLiteral("Text"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto* fontLabel = new QLabel(tr("Font"));
    Panel1 = new QFrame;
    Panel1->setFixedSize(14, 14);
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setAutoFillBackground(true);
    Label3 = new QLabel;
    btnChange = new QPushButton(tr("Change..."));
    auto* textLabel = new QLabel(QStringLiteral("Text"));
    Memo = new QPlainTextEdit;
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setMinimumSize(369, 145);
    // The editor takes Enter for itself, so the dialog has to see the keys first to confirm on
    // Ctrl+Enter.
    Memo->installEventFilter(this);
    Button2 = new QPushButton(QStringLiteral("&Ok"));
    Button2->setDefault(true);
    Button3 = new QPushButton(tr("Cancel"));

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(fontLabel);
    fontRow->addWidget(Panel1);
    fontRow->addWidget(Label3, 1);
    fontRow->addWidget(btnChange);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fontRow);
    layout->addWidget(textLabel);
    layout->addWidget(Memo, 1);
    layout->addLayout(buttons);

    connect(btnChange, &QPushButton::clicked, this, &TfrmPMText::changeFont);
    connect(Button2, &QPushButton::clicked, this, &TfrmPMText::drawText);
    connect(Button3, &QPushButton::clicked, this, &TfrmPMText::reject);

    QFont initial(QStringLiteral("Arial"));
    initial.setPointSize(48);
    // Comes last because it writes to the label, the colour panel and the editor made above.
    setTextFont(initial, QColor(0, 255, 0));
}

// A font set in pixels already has its height. One set in points reports a pixel size of -1 and is
// converted at 72 points to the inch: 48 pt at 96 dpi gives 64 pixels.
int TfrmPMText::characterHeight(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return static_cast<int>(std::lround(font.pointSizeF() * dpi / 72.0));
}

QVector<QPoint> TfrmPMText::linePositions(QPoint position, int lineCount, int characterHeight)
{
    // For a height of 64, h is -61: at y = 200 the lines start at 139, 200 and 261.
    const int h = 3 - characterHeight; // the font's (negative) height value + 3
    const int y = position.y() + h;
    QVector<QPoint> tops;
    for (int i = 0; i < lineCount; ++i)
        tops.append(QPoint(position.x(), y - i * h));
    return tops;
}

void TfrmPMText::setTextFont(const QFont& font, const QColor& colour)
{
    textFont_ = font;
    textColour_ = colour;
    QFont memoFont = font;
    // Only the editor's copy is limited. A 48 pt font is typed at 28 pt but still drawn at 48 pt,
    // from textFont_.
    memoFont.setPointSizeF(std::min(font.pointSizeF(), 28.0)); // typing stays readable at large sizes
    Memo->setFont(memoFont);
    showFont();
}

void TfrmPMText::showFont()
{
    Label3->setText(QStringLiteral("%1 %2pt").arg(textFont_.family()).arg(textFont_.pointSize()));
    QPalette palette = Panel1->palette();
    palette.setColor(QPalette::Window, textColour_);
    Panel1->setPalette(palette);
    QPalette memoPalette = Memo->palette();
    // Very light colours would vanish on a light editor background, so they are darkened for
    // typing only: white (lightness 255) becomes a mid grey, while green (0, 255, 0) stays as it
    // is. The picture still gets textColour_.
    memoPalette.setColor(QPalette::Text, textColour_.lightness() > 220 ? textColour_.darker(160) : textColour_);
    Memo->setPalette(memoPalette);
}

void TfrmPMText::changeFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, textFont_, this);
    if (ok)
        setTextFont(chosen, textColour_);
    Memo->setFocus();
}

void TfrmPMText::showEvent(QShowEvent* event)
{
    Memo->clear();
    showFont();
    QDialog::showEvent(event);
    Memo->setFocus();
}

void TfrmPMText::hideEvent(QHideEvent* event)
{
    // Reached after OK, Cancel and Esc alike, so closed() does not say whether text was drawn.
    QDialog::hideEvent(event);
    emit closed();
}

void TfrmPMText::drawText()
{
    // Splitting keeps blank lines, so they take up their place in the picture too.
    const QStringList lines = Memo->toPlainText().split(u'\n');
    // Tested on the text itself, because splitting an empty text still gives one (empty) line.
    const bool empty = Memo->toPlainText().isEmpty();
    if (!empty && drawOnPicture) {
        const int height = characterHeight(textFont_);
        const QVector<QPoint> tops = linePositions(position, static_cast<int>(lines.size()), height);
        QFont font = textFont_;
        // Fixes the size in pixels, so the text does not change with the resolution of the image
        // painted on.
        font.setPixelSize(height);
        const QColor colour = textColour_;
        // The drawing captures local variables by reference, so the callback has to run it before
        // returning and must not keep it.
        drawOnPicture([&](QPainter& painter) {
            painter.setFont(font);
            painter.setPen(colour);
            painter.setBrush(Qt::NoBrush); // transparent background
            const QFontMetrics metrics(font);
            // drawText() places the baseline, while the positions are top edges; the ascent makes
            // up the difference.
            for (int i = 0; i < lines.size(); ++i)
                painter.drawText(tops[i] + QPoint(0, metrics.ascent()), lines[i]);
        });
        emit textDrawn();
    }
    accept();
}

void TfrmPMText::reject()
{
    Memo->clear();
    QDialog::reject();
}

bool TfrmPMText::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Enter in the text confirms, on key release with Ctrl alone.
    if (watched == Memo && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries its own modifier, which is masked out; Ctrl+Shift+Enter does
        // not match. Ctrl must still be down when Enter is released.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            drawText();
            return true;
        }
    }
    if (watched == Memo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
            return true; // no new line for the confirming key
    }
    return QDialog::eventFilter(watched, event);
}

TfrmPMText::~TfrmPMText()
{
    // Has to happen in this body, while the object is still a TfrmPMText: the child widgets are
    // deleted later, by the base class.
    disconnectChildSignals(this);
}

} // namespace pixmira
