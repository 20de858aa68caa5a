#pragma once
// A number edit with up and down buttons (an edit bound to an up-down
// control) that lets the user type freely: the owner decides what typed text
// means and when it becomes the value. validate() accepts any text as
// intermediate so nothing the user typed is thrown away before the owner has
// looked at it; focus-out and Enter are reported through textLeft() first.

#include <QSpinBox>
#include <functional>

class QLineEdit;

namespace pixmira {

class IntegerEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit IntegerEdit(QWidget* parent = nullptr);

    QLineEdit* editor() const { return lineEdit(); }
    // Shows the value's text again (after the owner took or refused a text).
    void showValue();

    // When set, leaving the edit (focus out, Enter) calls it with the typed
    // text; returning false keeps the focus and the text, and the spin box
    // does not fall back to its value.
    std::function<bool(const QString&)> onLeave;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool leaving_ = false;
};

} // namespace pixmira
