#pragma once
// Message boxes of the measuring windows: captioned with the application's
// title, as every message of the program is.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace pixmira {

// The application's title ("Pixmira PRO" unless the program set another).
QString MeasureMessageTitle();

void ShowMeasureError(QWidget* parent, const QString& text);
void ShowMeasureWarning(QWidget* parent, const QString& text);

// Yes, No and Cancel; returns the button pressed (Cancel when the box is
// closed otherwise).
QMessageBox::StandardButton AskMeasureQuestion(QWidget* parent, const QString& text,
                                               QMessageBox::Icon icon = QMessageBox::Question,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::Yes);

} // namespace pixmira
