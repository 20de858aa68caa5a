/*
 * Lets the user pick a JPEG quality and compresses the source picture at that quality, on request
 * or at the latest on OK. SizeKnown ties the steps together: showing the dialog or moving the
 * slider clears it, a successful computeSize sets it, and okClicked compresses only while it is
 * clear. The source picture has to be set before either button is used. Compression is a plain
 * call in the event handler, so the dialog does not respond until it returns.
 */
#include "CompressDialog.h"

#include "common/ChildSignals.h"
#include "config/AppPaths.h"
#include "config/NumberText.h"
#include "imaging/codec/JpegQuality.h"
#include "imaging/core/QImageView.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

namespace pixmira {

namespace {
// Set by code, in English only.
const char* const kUnknownSize = QT_TRANSLATE_NOOP("pixmira::TfrmCompress", "unknown");
} // namespace

TfrmCompress::TfrmCompress(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmCompress");
    setWindowTitle(tr("Image quality"));
    setModal(false);
    setSizeGripEnabled(false);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    tbCompress = new QSlider(Qt::Horizontal, this);
    tbCompress->setObjectName("tbCompress");
    tbCompress->setRange(kMinJpegQuality, kMaxJpegQuality);
    tbCompress->setSingleStep(10);
    tbCompress->setPageStep(10);
    tbCompress->setTickInterval(10);
    tbCompress->setTickPosition(QSlider::TicksAbove);
    // Set after the range, because a slider clamps its value to the range in force, and before
    // valueChanged is connected, because that handler writes to labels that do not exist yet.
    tbCompress->setValue(kDefaultJpegQuality);

    auto* label2 = new QLabel(tr("Low quality,  \nhigh compression"), this);
    label2->setObjectName("Label2");
    auto* label3 = new QLabel(tr("High quality,\nLow compression"), this);
    label3->setObjectName("Label3");
    label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* label1 = new QLabel(tr("Compression factor:"), this);
    label1->setObjectName("Label1");
    Label4 = new QLabel(QString::number(tbCompress->value()), this);
    Label4->setObjectName("Label4");
    auto* label5 = new QLabel(tr("Compressed size:"), this);
    label5->setObjectName("Label5");
    lbSize = new QLabel(tr(kUnknownSize), this);
    lbSize->setObjectName("lbSize");

    btnSize = new QPushButton(tr("C&alculate"), this);
    btnSize->setObjectName("btnSize");
    btnSize->setAutoDefault(false);
    Button1 = new QPushButton(tr("&Ok"), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton(tr("&Cancel"), this);
    Button2->setObjectName("Button2");
    Button2->setAutoDefault(false);

    auto* ends = new QHBoxLayout;
    ends->addWidget(label2);
    ends->addStretch();
    ends->addWidget(label3);
    auto* values = new QGridLayout;
    values->addWidget(label1, 0, 0);
    values->addWidget(Label4, 0, 1);
    values->addWidget(label5, 1, 0);
    values->addWidget(lbSize, 1, 1);
    values->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSize);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tbCompress);
    layout->addLayout(ends);
    layout->addSpacing(8);
    layout->addLayout(values);
    layout->addStretch();
    layout->addLayout(buttons);

    // A fixed dialog border: the client area keeps its designed size.
    setFixedSize(335, 194);

    // Fires only when the value really changes, so setting the same quality again keeps a size
    // that is already known.
    connect(tbCompress, &QSlider::valueChanged, this, [this](int value) {
        Label4->setText(QString::number(value));
        markSizeUnknown();
    });
    connect(btnSize, &QPushButton::clicked, this, [this] { computeSize(); });
    connect(Button1, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCompress::setSourceImage(const QImage& image)
{
    SourceImage = bitmapFromQImage(image);
}

int TfrmCompress::quality() const
{
    return tbCompress->value();
}

void TfrmCompress::setQuality(int quality)
{
    tbCompress->setValue(quality);
}

void TfrmCompress::markSizeUnknown()
{
    SizeKnown = false;
    lbSize->setText(tr(kUnknownSize));
}

// Runs for the size button and for OK. SizeKnown becomes true only after the compression has
// returned, so a failure can never leave it set.
bool TfrmCompress::computeSize()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const std::filesystem::path folder = tempFolder_.empty() ? dataFolder() : tempFolder_;
        ResultImage = CompressJpeg(SourceImage.view(), quality(), folder);
        // Override cursors form a stack: each path out of the compression has to restore exactly
        // once, and the failing one does so before the message box appears.
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        markSizeUnknown();
        // On the heap because open() returns at once; the box outlives this call and deletes
        // itself when closed.
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Pixmira PRO"),
                                    QString::fromStdString(e.what()), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return false;
    }
    lbSize->setText(QString::fromStdString(JpegSizeText(ResultImage.size(), std::string(1, systemDecimalSeparator()))));
    SizeKnown = true;
    return true;
}

// When the compression fails the dialog stays open, so the user can choose another quality or
// cancel.
void TfrmCompress::okClicked()
{
    // The saved JPEG always matches the slider.
    if (!SizeKnown && !computeSize())
        return;
    // Hides the dialog first, so receivers of OnApply run with it already closed.
    accept();
    emit OnApply(this);
}

// The dialog can be shown again with another picture at the same slider position, where no
// valueChanged would discard the previous result.
void TfrmCompress::showEvent(QShowEvent* event)
{
    markSizeUnknown();
    QDialog::showEvent(event);
}

void TfrmCompress::changeEvent(QEvent* event)
{
    // While shown, the dialog stays in front of the main window.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        QTimer::singleShot(0, this, [this] {
            // Raising waits for the event loop to finish the activation change, and the dialog may
            // have been closed by then.
            if (isVisible())
                raise();
        });
    QDialog::changeEvent(event);
}

void TfrmCompress::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        emit OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

TfrmCompress::~TfrmCompress()
{
    // Done here while the members still exist: the child widgets are deleted later, by the base
    // class destructor.
    disconnectChildSignals(this);
}

} // namespace pixmira
