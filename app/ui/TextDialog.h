#pragma once
// TfrmPMText: multi-line text burned into the picture at the clicked point,
// in the text font and colour with a transparent background. The font is
// kept from one use to the next; the main window's font controls change it
// too.

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QFrame;

namespace pixmira {

class TfrmPMText : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPMText(QWidget* parent = nullptr);
    ~TfrmPMText() override;

    // The font's height in pixels on the screen for its point size.
    static int characterHeight(const QFont& font);
    // Top-left corners of the lines of a text placed at `position`: the first
    // line starts |h| above the point, the others follow |h| apart, where
    // h = 3 - character height.
    static QVector<QPoint> linePositions(QPoint position, int lineCount, int characterHeight);

    void setTextFont(const QFont& font, const QColor& colour);
    QFont textFont() const { return textFont_; }
    QColor textColour() const { return textColour_; }

    // Set by the main window before showing: where the text goes and the
    // picture it is drawn into (the callback receives the finished painter
    // work on the picture).
    QPoint position;
    std::function<void(const std::function<void(QPainter&)>& draw)> drawOnPicture;

    // Draws the text (the OK button) and closes.
    void drawText();

    QLabel* Label3;
    QFrame* Panel1;
    QPushButton* btnChange;
    QPlainTextEdit* Memo;
    QPushButton* Button2; // OK
    QPushButton* Button3; // Cancel

signals:
    void closed();
    // The picture changed: the main window repaints it.
    void textDrawn();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void changeFont();
    void showFont();

    QFont textFont_;
    QColor textColour_;
};

} // namespace pixmira
