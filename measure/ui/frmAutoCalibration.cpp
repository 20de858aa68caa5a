/*
 * Shows what the micrometer search found in a picture and lets the user accept it. SetPicture runs
 * the search, draws the measured stretch on a reduced copy and calls ShowResult, which is also run
 * whenever the division text or the language changes. Accepting stores the division spacing in the
 * shared list, hides the dialog and emits OnUse; the receiver then reads scale, spacing and
 * picture width through the accessors. The manual button hides the dialog and emits OnManual
 * instead.
 */
#include "frmAutoCalibration.h"

#include "config/NumberText.h"
#include "measure/CalibrationList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace pixmira {

namespace {

constexpr int kPreviewWidth = 360;

} // namespace

TfrmAutoCalibration::TfrmAutoCalibration(TCalibrationList& list, QWidget* parent)
    : QDialog(parent, Qt::Tool), list_(list)
{
    setObjectName(QStringLiteral("frmAutoCalibration"));
    setModal(false);

    lblPreview = new QLabel(this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setMinimumSize(kPreviewWidth, kPreviewWidth * 3 / 4);
    lblPreview->setAlignment(Qt::AlignCenter);
    lblDivision = new QLabel(this);
    // Starts with the spacing last accepted, which Use writes back to the list.
    eDivision = new QLineEdit(QString::fromStdString(formatGeneral(list_.DivisionUm)), this);
    eDivision->setObjectName(QStringLiteral("eDivision"));
    lblDivision->setBuddy(eDivision);
    auto* unit = new QLabel(QStringLiteral("\u00b5m"), this);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    lblResult->setMinimumHeight(48);

    btnUse = new QPushButton(this);
    btnManual = new QPushButton(this);
    btnCancel = new QPushButton(this);
    // Push buttons in a dialog are auto-default, so a focused one would take over Enter. Switched
    // off, Enter in the division field goes to btnUse.
    for (auto* button : {btnUse, btnManual, btnCancel})
        button->setAutoDefault(false);
    btnUse->setDefault(true);

    auto* division = new QHBoxLayout;
    division->addWidget(lblDivision);
    division->addWidget(eDivision, 1);
    division->addWidget(unit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnManual);
    buttons->addStretch();
    buttons->addWidget(btnUse);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPreview, 1);
    layout->addLayout(division);
    layout->addWidget(lblResult);
    layout->addLayout(buttons);

    connect(eDivision, &QLineEdit::textChanged, this, &TfrmAutoCalibration::ShowResult);
    connect(btnUse, &QPushButton::clicked, this, &TfrmAutoCalibration::Use);
    connect(btnManual, &QPushButton::clicked, this, [this] {
        // Hidden before the signal, so that the receiver starts with this window out of the way.
        hide();
        emit OnManual(this);
    });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmAutoCalibration::close);
    // Comes last because it ends in ShowResult, which needs the labels, the field and the button
    // to exist.
    RetranslateUi();
}

void TfrmAutoCalibration::RetranslateUi()
{
    setWindowTitle(tr("Automatic calibration"));
    lblDivision->setText(tr("&Division of the scale"));
    btnUse->setText(tr("&Use"));
    btnManual->setText(tr("Calibrate by &hand"));
    btnCancel->setText(tr("&Cancel"));
    ShowResult();
}

void TfrmAutoCalibration::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// Text that is no number, infinite or NaN values, and values outside 0 < x <= kMaxDivisionUm all
// give 0, so callers need to test only for a positive result.
double TfrmAutoCalibration::DivisionUm() const
{
    const auto value = parseNumber(eDivision->text().toStdString());
    return value && std::isfinite(*value) && *value > 0 && *value <= kMaxDivisionUm ? *value : 0.0;
}

// The result of an earlier picture is replaced completely. An empty picture leaves the preview
// null, which also skips the drawing below.
void TfrmAutoCalibration::SetPicture(ConstPixelView picture)
{
    scale_ = FindMicrometerScale(picture);
    pictureWidth_ = picture.width;
    preview_ = QImage();
    if (!picture.empty()) {
        // This image only refers to the picture's memory. The conversion to another format below
        // gives preview_ pixels of its own, so nothing points to the picture after the call.
        const QImage whole(picture.data, picture.width, picture.height, picture.stride, QImage::Format_BGR888);
        preview_ = whole.scaledToWidth(kPreviewWidth, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        // Preview pixels per picture pixel: 360 / 1440 = 0.25 for a picture 1440 wide.
        previewScale_ = static_cast<double>(preview_.width()) / picture.width;
    }
    if (scale_.Found() && !preview_.isNull()) {
        // The measured stretch, with a short stroke across it at each end.
        QPainter painter(&preview_);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(230, 30, 30), 2));
        const auto map = [this](ScalePoint p) {
            // Adding 0.5 aims at the middle of the pixel: x = 100 at a scale of 0.25 lands on
            // 25.125.
            return QPointF((p.x + 0.5) * previewScale_, (p.y + 0.5) * previewScale_);
        };
        const QPointF start = map(scale_.Start), end = map(scale_.End);
        painter.drawLine(start, end);
        const double angle = scale_.AngleDegrees * M_PI / 180;
        // Perpendicular to the scale's direction and 6 preview pixels long, so each stroke spans
        // 12. At angle 0 it is (0, 6), a vertical stroke across a horizontal line.
        const QPointF across(-std::sin(angle) * 6, std::cos(angle) * 6);
        painter.drawLine(start - across, start + across);
        painter.drawLine(end - across, end + across);
    }
    lblPreview->setPixmap(QPixmap::fromImage(preview_));
    // ShowResult leaves the button alone when no scale was found, so it has to be disabled here.
    // With a scale found, ShowResult goes on to decide by the division spacing.
    btnUse->setEnabled(scale_.Found());
    ShowResult();
}

// Refreshes the text and the button from scale_ and the typed spacing without searching the
// picture again, which makes it cheap enough to run on each keystroke.
void TfrmAutoCalibration::ShowResult()
{
    if (!scale_.Found()) {
        const char* reason = MicrometerRefusalText(scale_.Refusal);
        // A width of 0 means there is no picture to explain, so the text stays empty. The reason
        // is translated in the finder's own context, the advice after it in this dialog's.
        lblResult->setText(pictureWidth_ == 0 ? QString()
                                              : QCoreApplication::translate("pixmira::MicrometerFinder", reason) +
                                                    QLatin1Char(' ') + tr("Draw the calibration line by hand."));
        return;
    }
    const double division = DivisionUm();
    btnUse->setEnabled(division > 0);
    if (division <= 0) {
        lblResult->setText(tr("Enter the spacing of the scale's divisions."));
        return;
    }
    const double umPerPixel = scale_.MicrometresPerPixel(division);
    // The spread and the uncertainty are fractions, shown as percentages: a spread of 0.012 reads
    // 1.2 %.
    lblResult->setText(tr("%1 \u00b5m per pixel from %2 divisions; the divisions vary by %3 %, the figure by %4 %.")
                           .arg(QString::fromStdString(formatFixed(umPerPixel, 1, 4)).trimmed())
                           .arg(scale_.Divisions)
                           .arg(QString::fromStdString(formatFixed(100 * scale_.SpacingSpread, 1, 1)).trimmed())
                           .arg(QString::fromStdString(formatFixed(100 * scale_.FitUncertainty, 1, 3)).trimmed()));
}

// The spacing is remembered only on acceptance; text typed and then cancelled leaves the list as
// it was.
void TfrmAutoCalibration::Use()
{
    const double division = DivisionUm();
    if (!scale_.Found() || division <= 0)
        return;
    list_.DivisionUm = division;
    hide();
    emit OnUse(this);
}

} // namespace pixmira
