/*
 * Builds and drives a small borderless window that reports the progress of camera work.
 * ShowProgress sets the text and the range, centres the window and shows it; SetText and Step then
 * change it and repaint at once, so they work from code that does not return to the event loop in
 * between. SetWaiting and SetSeriesLine control lines that stay hidden until they have something
 * to say, and the window refits itself when one of them appears.
 */
#include "capture/ui/frmProgress.h"

#include "common/ChildSignals.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace pixmira {

TfrmProgress::TfrmProgress(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfrmProgress"));
    setWindowTitle(tr("Progress"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(false);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(18, 14, 18, 14);
    frame->setSpacing(8);
    lblText = new QLabel(tr("Capturing image"));
    lblText->setObjectName(QStringLiteral("Label1"));
    QFont bold = lblText->font();
    bold.setBold(true);
    lblText->setFont(bold);
    pbScan = new QProgressBar;
    pbScan->setObjectName(QStringLiteral("pbScan"));
    pbScan->setTextVisible(false);
    lblWaiting = new QLabel;
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    lblWaiting->hide();
    lblSeries = new QLabel;
    lblSeries->setObjectName(QStringLiteral("lblSeries"));
    lblSeries->hide();
    btnCancel = new QPushButton(tr("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    frame->addWidget(lblSeries);
    frame->addWidget(lblText);
    frame->addWidget(pbScan);
    frame->addWidget(lblWaiting);
    frame->addWidget(btnCancel, 0, Qt::AlignRight);
    setFixedWidth(340);
    // A border drawn by the window itself, as it has none from the system.
    setStyleSheet(QStringLiteral("pixmira--TfrmProgress { border: 1px solid palette(dark); }"));
}

TfrmProgress::~TfrmProgress()
{
    // The child widgets still exist here; the base class deletes them only after this body.
    disconnectChildSignals(this);
}

void TfrmProgress::ShowProgress(const QString& text, int maximum)
{
    lblText->setText(text);
    pbScan->setRange(0, maximum);
    pbScan->setValue(0);
    lblWaiting->hide();
    adjustSize();
    // Centred over the parent's frame while the parent is visible, otherwise on the free area of
    // the screen; with neither, the window stays where it is.
    const QWidget* over = parentWidget() && parentWidget()->isVisible() ? parentWidget() : nullptr;
    const QRect area = over ? over->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    raise();
    repaint();
}

void TfrmProgress::SetText(const QString& text)
{
    lblText->setText(text);
    lblText->repaint();
}

void TfrmProgress::Step()
{
    // Stops at the maximum: at 10 of 10 another step leaves 10.
    pbScan->setValue(std::min(pbScan->value() + 1, pbScan->maximum()));
    pbScan->repaint();
}

void TfrmProgress::SetSeriesLine(const QString& line)
{
    lblSeries->setText(line);
    lblSeries->setVisible(!line.isEmpty());
    btnCancel->setVisible(!line.isEmpty());
    adjustSize();
}

QString TfrmProgress::WaitedFor(const QString& call)
{
    if (call == QLatin1String("GetPicture"))
        return tr("the next part of the picture");
    if (call == QLatin1String("Capture"))
        return tr("the picture to be taken");
    if (call.startsWith(QLatin1String("Erase")))
        return tr("the memory card to be erased");
    // An empty name gives an empty text, which makes SetWaiting leave out the part after the
    // colon.
    if (call.isEmpty())
        return QString();
    return tr("the command %1").arg(call);
}

void TfrmProgress::SetWaiting(int seconds, const QString& call)
{
    if (seconds <= 0) {
        lblWaiting->hide();
        return;
    }
    const QString what = WaitedFor(call);
    // The seconds are filled in before the description, so a percent sign in a command's name is
    // not taken for a place marker.
    lblWaiting->setText(what.isEmpty() ? tr("Waiting for the camera to answer (%1 s)...").arg(seconds)
                                       : tr("Waiting for the camera to answer (%1 s): %2").arg(seconds).arg(what));
    lblWaiting->show();
    adjustSize();
    lblWaiting->repaint();
}

void TfrmProgress::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        raise();
}

} // namespace pixmira
