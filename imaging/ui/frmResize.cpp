/*
 * Runs a modeless dialog in which the user types a new picture size. openForPicture loads the size
 * and its proportion; after that the two spin boxes drive each other through widthChanged and
 * heightChanged while keepProportions_ is set. Typed text reaches the boxes through textEdited
 * during typing and through leaveEdit when it has to be settled. okClicked settles both edits,
 * hides the dialog and emits OnApply. keepProportions_ is both the user's choice and the lock that
 * stops the boxes from answering each other.
 */
#include "imaging/ui/frmResize.h"

#include "common/ChildSignals.h"
#include "imaging/ui/IntegerEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pixmira {

namespace {

// Halves to even, as the rest of the program's geometry.
int roundToInt(double value)
{
    // Infinities and NaN have no int value, and casting a double outside the int range is
    // undefined, so both are dealt with before the cast. In the default rounding mode nearbyint
    // takes 2.5 to 2 and 3.5 to 4.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::nearbyint(value), -1e9, 1e9));
}

bool parseInteger(const QString& text, int& value)
{
    // toInt also fails on numbers too large for an int, such as 99999999999, and value is then 0,
    // so callers must look at the returned flag.
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

QLabel* heading(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

TfrmResize::TfrmResize(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmResize"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    Label1 = heading(this);
    Label2 = heading(this);
    Label3 = new QLabel(this);
    Label4 = new QLabel(this);
    Label5 = new QLabel(this);
    Label6 = new QLabel(this);
    Label7 = new QLabel(this);
    Label8 = new QLabel(this);
    Label9 = new QLabel(this);
    Label10 = new QLabel(this);
    Label11 = new QLabel(this);
    Label12 = new QLabel(this);
    for (QLabel* l : {Label7, Label8})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    eWidth = new IntegerEdit(this);
    eHeight = new IntegerEdit(this);
    cbAspectRatio = new QCheckBox(this);
    cbAspectRatio->setChecked(true);

    const struct {
        QObject* object;
        const char* name;
    } names[] = {{Label1, "Label1"},   {Label2, "Label2"},   {Label3, "Label3"},
                 {Label4, "Label4"},   {Label5, "Label5"},   {Label6, "Label6"},
                 {Label7, "Label7"},   {Label8, "Label8"},   {Label9, "Label9"},
                 {Label10, "Label10"}, {Label11, "Label11"}, {Label12, "Label12"},
                 {eWidth, "eWidth"},   {eHeight, "eHeight"}, {cbAspectRatio, "cbAspectRatio"}};
    for (const auto& n : names)
        n.object->setObjectName(QLatin1String(n.name));

    for (IntegerEdit* e : {eWidth, eHeight}) {
        e->setRange(kMinimumSize, kMaximumSize);
        e->setValue(kMinimumSize);
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 30);
        e->onLeave = [this, e](const QString& text) { return leaveEdit(e, text); };
        // textEdited reports only the user's own changes, so text written by setValue does not
        // come back through here.
        connect(e->editor(), &QLineEdit::textEdited, this, [this, e](const QString& text) { textEdited(e, text); });
    }
    connect(eWidth, &QSpinBox::valueChanged, this, &TfrmResize::widthChanged);
    connect(eHeight, &QSpinBox::valueChanged, this, &TfrmResize::heightChanged);
    connect(cbAspectRatio, &QCheckBox::toggled, this, [this](bool on) { keepProportions_ = on; });

    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmResize::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setColumnMinimumWidth(0, 12);
    grid->addWidget(Label1, 0, 0, 1, 4);
    grid->addWidget(Label3, 1, 1);
    grid->addWidget(Label7, 1, 2);
    grid->addWidget(Label9, 1, 3);
    grid->addWidget(Label4, 2, 1);
    grid->addWidget(Label8, 2, 2);
    grid->addWidget(Label10, 2, 3);
    grid->addWidget(separator(this), 3, 0, 1, 4);
    grid->addWidget(Label2, 4, 0, 1, 4);
    grid->addWidget(Label5, 5, 1);
    grid->addWidget(eWidth, 5, 2);
    grid->addWidget(Label11, 5, 3);
    grid->addWidget(Label6, 6, 1);
    grid->addWidget(eHeight, 6, 2);
    grid->addWidget(Label12, 6, 3);
    grid->addWidget(cbAspectRatio, 7, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // Keeps the window at its size hint, so it follows the length of the translated texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    retranslateUi();
}

void TfrmResize::retranslateUi()
{
    setWindowTitle(tr("Resize"));
    Label1->setText(tr("Original size"));
    Label2->setText(tr("New size"));
    for (QLabel* l : {Label3, Label5})
        l->setText(tr("Width:"));
    for (QLabel* l : {Label4, Label6})
        l->setText(tr("Height:"));
    for (QLabel* l : {Label9, Label10, Label11, Label12})
        l->setText(tr("pixels"));
    cbAspectRatio->setText(tr("Constrain proportions"));
    btnOk->setText(tr("&Ok"));
    btnCancel->setText(tr("&Cancel"));
}

void TfrmResize::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TfrmResize::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        emit helpRequested();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmResize::openForPicture(int width, int height)
{
    Label7->setText(QString::number(width));
    Label8->setText(QString::number(height));
    // Taken from the true size, not from the edits, which stop at 10000: a 12000 x 6000 picture
    // gives 2.0 although the width edit holds 10000. A height of 0 falls back to 1.0 instead of
    // being divided by.
    proportion_ = height > 0 ? static_cast<double>(width) / height : 1.0;
    // With the flag down, neither setValue call recomputes the other edit; the user's choice is
    // put back afterwards.
    const bool keep = keepProportions_;
    keepProportions_ = false;
    eWidth->setValue(width);
    eHeight->setValue(height);
    eWidth->showValue();
    eHeight->showValue();
    keepProportions_ = keep;
    show();
    raise();
    activateWindow();
    eWidth->setFocus();
    eWidth->selectAll();
}

int TfrmResize::newWidth() const
{
    return eWidth->value();
}
int TfrmResize::newHeight() const
{
    return eHeight->value();
}

void TfrmResize::widthChanged(int width)
{
    if (!keepProportions_ || proportion_ <= 0)
        return;
    // Lowered so that heightChanged ignores this setValue. Otherwise rounding would alter the
    // number just typed: at proportion 4, width 801 gives height 200.25, rounded to 200, which
    // would send the width back to 800. The edit's range still applies, so width 10 gives 2.5,
    // then 2, and ends as height 5.
    keepProportions_ = false;
    eHeight->setValue(roundToInt(width / proportion_));
    eHeight->showValue();
    keepProportions_ = true;
}

void TfrmResize::heightChanged(int height)
{
    if (!keepProportions_)
        return;
    // The same lock in the other direction: at proportion 1.5 a height of 400 gives width 600 and
    // widthChanged stays out of it.
    keepProportions_ = false;
    eWidth->setValue(roundToInt(height * proportion_));
    eWidth->showValue();
    keepProportions_ = true;
}

void TfrmResize::textEdited(IntegerEdit* edit, const QString& text)
{
    // A single character is not taken yet: typing "800" does not first
    // resize to 8 pixels. Text that is not a number waits for the user to
    // leave the edit.
    int value = 0;
    if (text.size() > 1 && parseInteger(text, value) && value != edit->value()) {
        const int cursor = edit->editor()->cursorPosition();
        edit->setValue(value);
        // setValue can rewrite the text, as when 12000 is cut to 10000; the cursor then returns to
        // where the user was typing, at most to the end of the new text.
        if (edit->editor()->text() != text)
            edit->editor()->setCursorPosition(std::min(cursor, int(edit->editor()->text().size())));
    }
}

bool TfrmResize::leaveEdit(IntegerEdit* edit, const QString& text)
{
    int value = 0;
    if (text.trimmed().isEmpty()) {
        // An empty edit means 0, which the up-down brings to its minimum.
        value = 0;
    } else if (!parseInteger(text, value)) {
        auto* box = new QMessageBox(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                                    tr("Enter integer number."), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("IntegerError"));
        // open() returns at once, so the box has to delete itself on closing, and the focus goes
        // back to the edit from the finished signal rather than from here.
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QDialog::finished, edit, [edit] {
            edit->setFocus();
            edit->selectAll();
        });
        box->open();
        return false;
    }
    edit->setValue(value);
    edit->showValue();
    return true;
}

void TfrmResize::okClicked()
{
    // Text typed but not yet taken (Enter or a click on Ok straight after
    // typing) is judged like leaving the edit; a refused text keeps the
    // dialog open.
    for (IntegerEdit* e : {eWidth, eHeight}) {
        int value = 0;
        // Read inside the loop, because settling the width can recompute the height and change its
        // text.
        const QString text = e->editor()->text();
        if (!text.trimmed().isEmpty() && !parseInteger(text, value)) {
            // The message is already up when the click on Ok took the focus
            // from the edit.
            auto* shown = findChild<QMessageBox*>(QStringLiteral("IntegerError"));
            if (!shown || !shown->isVisible())
                leaveEdit(e, text);
            return;
        }
        leaveEdit(e, text);
    }
    // Hidden directly instead of through accept(), so accepted and finished are not emitted and
    // OnApply alone reports the OK.
    hide();
    setResult(QDialog::Accepted);
    emit OnApply();
}

TfrmResize::~TfrmResize()
{
    // The child widgets are destroyed later, by the base class, when the members used by the
    // connected lambdas are already gone.
    disconnectChildSignals(this);
}

} // namespace pixmira
