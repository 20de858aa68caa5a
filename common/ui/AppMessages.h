#pragma once
// The program's message boxes: ShowAppMessage with the caption "Pixmira PRO",
// the main window's questions (Yes, No and Cancel with No as the default; only
// Yes proceeds), and errors that reach the user from a failed command.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <exception>
#include <filesystem>
#include <optional>

class QWidget;

namespace pixmira {

enum class AppMessageKind { Error = 0, Warning = 1, Information = 2 };

// A message box with the caption "Pixmira PRO". Under the offscreen platform
// (tests, headless runs) nobody could close a box, so the text goes to the
// error output instead ("pixmira: <text>"); a responder's answer (below)
// takes the box's place.
void ShowAppMessage(const QString& text, AppMessageKind kind, QWidget* parent = nullptr);

// Tells the user that `what` ("The options", "The calibrations") could not
// be saved to `file`: an error message with the reason (the failure's
// message, which names the file and the system's reason) and whether the
// previous file is kept. Saves go through writeFileAtomically, so a previous
// file is always left as it was.
void ShowNotSavedMessage(const QString& what, const std::filesystem::path& file, const std::exception& error,
                         QWidget* parent = nullptr);

// "Pixmira PRO - Image Editing and Saving", question icon. Under the
// offscreen platform, as for every box here, the text goes to the error
// output and the question takes its default answer (No) without waiting.
QMessageBox::StandardButton askQuestion(QWidget* parent, const QString& text);

// The camera windows' questions: caption "Pixmira PRO", question icon, Yes,
// No and Cancel with `defaultButton` (No: the second button) as the default.
QMessageBox::StandardButton AskAppQuestion(QWidget* parent, const QString& text,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::No);

// The default error handling: shows the message of a failed command.
void showError(QWidget* parent, const QString& message);

// Who sees every box's text and may answer in the user's place (scripted
// runs: the tests). The program has none.
class TMessageResponder {
public:
    enum class TBox { Message, Question, Error };
    virtual ~TMessageResponder() = default;
    // A box is about to be shown: ShowAppMessage's (Message), a question, or
    // showError's (Error).
    virtual void Seen(const QString& text, TBox box) = 0;
    // The button that answers the box without showing it; for a message or
    // an error any button means "seen". nullopt: the box is shown (without
    // a screen, as described above).
    virtual std::optional<QMessageBox::StandardButton> Answer() = 0;
};

// Makes `responder` (not owned; null: none) see and answer every box.
void SetMessageResponder(TMessageResponder* responder);

} // namespace pixmira
