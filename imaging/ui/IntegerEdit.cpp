#include "imaging/ui/IntegerEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace pixmira {

IntegerEdit::IntegerEdit(QWidget* parent) : QSpinBox(parent)
{
    // The value follows the owner's rules for typed text, not every keystroke.
    setKeyboardTracking(false);
    setGroupSeparatorShown(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void IntegerEdit::showValue()
{
    const QString text = textFromValue(value());
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

QValidator::State IntegerEdit::validate(QString& text, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(text, pos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

void IntegerEdit::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onLeave && !leaving_) {
        leaving_ = true;
        const bool taken = onLeave(lineEdit()->text());
        leaving_ = false;
        if (!taken) {
            e->accept();
            return;
        }
    }
    QSpinBox::keyPressEvent(e);
}

void IntegerEdit::focusOutEvent(QFocusEvent* e)
{
    // A focus change caused by a popup or another window (the error message
    // itself) is not the user leaving the edit.
    if (onLeave && !leaving_ && e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) {
        leaving_ = true;
        const bool taken = onLeave(lineEdit()->text());
        leaving_ = false;
        if (!taken) {
            // Keep the typed text: skip the spin box's own fall-back to the
            // last value, but let the edit lose its focus frame.
            QWidget::focusOutEvent(e);
            return;
        }
    }
    QSpinBox::focusOutEvent(e);
}

} // namespace pixmira
