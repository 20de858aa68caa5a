#include "common/ui/AppMessages.h"

#include <QGuiApplication>

#include <cstdio>
#include <optional>

namespace pixmira {

namespace {
std::optional<QMessageBox::StandardButton> scriptedAnswer;
QString lastMessage;

// The texts carry Windows line breaks written as "\n\r"; a message box
// wants a plain line feed.
QString displayText(QString text) { return text.replace(QStringLiteral("\n\r"), QStringLiteral("\n")); }

bool scripted() { return scriptedAnswer.has_value(); }
} // namespace

void setQuestionAnswerForTests(QMessageBox::StandardButton answer) { scriptedAnswer = answer; }
void clearQuestionAnswerForTests() { scriptedAnswer.reset(); }
QString lastMessageTextForTests() { return lastMessage; }

void ShowAppMessage(const QString& text, AppMessageKind kind, QWidget* parent)
{
    lastMessage = text;
    if (scripted())
        return;
    // Without a screen nobody could close the box: the program would stop
    // there. The message goes to the error output instead.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "Pixmira PRO: %s\n", qPrintable(displayText(text)));
        return;
    }
    const QMessageBox::Icon icon = kind == AppMessageKind::Error     ? QMessageBox::Critical
                                   : kind == AppMessageKind::Warning ? QMessageBox::Warning
                                                                     : QMessageBox::Information;
    QMessageBox box(icon, QStringLiteral("Pixmira PRO"), displayText(text), QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::StandardButton askQuestion(QWidget* parent, const QString& text)
{
    lastMessage = text;
    if (scripted())
        return *scriptedAnswer;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pixmira PRO - Image Editing and Saving"), displayText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::No);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton AskAppQuestion(QWidget* parent, const QString& text,
                                           QMessageBox::StandardButton defaultButton)
{
    lastMessage = text;
    if (scripted())
        return *scriptedAnswer;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pixmira PRO"), displayText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void showError(QWidget* parent, const QString& message)
{
    lastMessage = message;
    if (scripted())
        return;
    QMessageBox::critical(parent, QStringLiteral("Pixmira PRO"), displayText(message));
}

} // namespace pixmira
