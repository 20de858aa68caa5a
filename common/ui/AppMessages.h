#pragma once
// The program's message boxes: ShowAppMessage with the caption "Pixmira PRO",
// the main window's questions (Yes, No and Cancel with No as the default; only
// Yes proceeds), and errors that reach the user from a failed command.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace pixmira {

enum class AppMessageKind { Error = 0, Warning = 1, Information = 2 };

// Under the offscreen platform (no screen, nobody to press OK) the text goes
// to the error output instead of a box.
void ShowAppMessage(const QString& text, AppMessageKind kind, QWidget* parent = nullptr);

// "Pixmira PRO - Image Editing and Saving", question icon.
QMessageBox::StandardButton askQuestion(QWidget* parent, const QString& text);

// The camera windows' questions: caption "Pixmira PRO", question icon, Yes,
// No and Cancel with `defaultButton` (No: the second button) as the default.
QMessageBox::StandardButton AskAppQuestion(QWidget* parent, const QString& text,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::No);

// The default error handling: shows the message of a failed command.
void showError(QWidget* parent, const QString& message);

// In tests, questions are answered without showing a box.
void setQuestionAnswerForTests(QMessageBox::StandardButton answer);
void clearQuestionAnswerForTests();
// The text of the last question or message, for tests.
QString lastMessageTextForTests();

} // namespace pixmira
