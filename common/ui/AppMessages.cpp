/*
 * Puts messages and questions to the user in modal boxes, after trying two ways round the box in a
 * fixed order. A registered responder sees the text first, and an answer from it ends the call.
 * Failing that, the offscreen platform gets the text on stderr and a question returns its default.
 * Otherwise a QMessageBox opens and blocks in exec() until it is closed.
 */
#include "common/ui/AppMessages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <optional>

namespace pixmira {

namespace {
// Not owned, and null means no responder: whoever sets it must replace or clear it before that
// object dies, since every later message calls through it.
TMessageResponder* responder = nullptr;

// The texts carry Windows line breaks written as "\n\r"; a message box
// wants a plain line feed.
QString displayText(QString text)
{
    // "A\n\rB" becomes "A\nB"; a lone "\n" passes unchanged.
    return text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
}

// Shows the box's text to the responder; its answer, if any, replaces the box.
std::optional<QMessageBox::StandardButton> responderAnswer(const QString& text, TMessageResponder::TBox box)
{
    if (responder == nullptr)
        return std::nullopt;
    // Seen comes before Answer, so the responder is told of a text even when it gives no answer
    // and a box follows.
    responder->Seen(text, box);
    return responder->Answer();
}

// Under the offscreen platform (tests, headless runs) nobody can see a box,
// let alone click it: a box would wait for ever. Its text goes to the error
// output instead.
bool noScreenToAsk(const QString& text)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return false;
    std::fprintf(stderr, "pixmira: %s\n", qPrintable(displayText(text)));
    return true;
}
} // namespace

void SetMessageResponder(TMessageResponder* newResponder)
{
    responder = newResponder;
}

void ShowAppMessage(const QString& text, AppMessageKind kind, QWidget* parent)
{
    // The answer's value is ignored here: having one is enough to suppress both the stderr output
    // and the box.
    if (responderAnswer(text, TMessageResponder::TBox::Message) || noScreenToAsk(text))
        return;
    const QMessageBox::Icon icon = kind == AppMessageKind::Error     ? QMessageBox::Critical
                                   : kind == AppMessageKind::Warning ? QMessageBox::Warning
                                                                     : QMessageBox::Information;
    QMessageBox box(icon, QStringLiteral("Pixmira PRO"), displayText(text), QMessageBox::Ok, parent);
    box.exec();
}

void ShowNotSavedMessage(const QString& what, const std::filesystem::path& file, const std::exception& error,
                         QWidget* parent)
{
    // With an error code, exists() does not throw; a failed check counts as no previous file.
    std::error_code code;
    const bool previous = std::filesystem::exists(file, code);
    QString text = QCoreApplication::translate("pixmira::AppMessages", "%1 could not be saved to %2.\n\n%3")
                       .arg(what, QString::fromStdString(file.string()), QString::fromLocal8Bit(error.what()));
    // True only if the caller's write leaves the target alone on failure, as writeFileAtomically
    // does.
    if (previous)
        text += QCoreApplication::translate("pixmira::AppMessages", "\n\nThe previous file is kept unchanged.");
    ShowAppMessage(text, AppMessageKind::Error, parent);
}

QMessageBox::StandardButton askQuestion(QWidget* parent, const QString& text)
{
    if (const auto answer = responderAnswer(text, TMessageResponder::TBox::Question))
        return *answer;
    // Unasked, a question takes its default answer.
    if (noScreenToAsk(text))
        return QMessageBox::No;
    QMessageBox box(QMessageBox::Question,
                    QCoreApplication::translate("pixmira::TfrmTwain", "Pixmira PRO - Image Editing and Saving"),
                    displayText(text), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::No);
    // Escape gives Cancel, so callers must handle three results.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton AskAppQuestion(QWidget* parent, const QString& text,
                                           QMessageBox::StandardButton defaultButton)
{
    if (const auto answer = responderAnswer(text, TMessageResponder::TBox::Question))
        return *answer;
    if (noScreenToAsk(text))
        return defaultButton;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pixmira PRO"), displayText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    // Has an effect only for Yes, No or Cancel, the buttons this box has.
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void showError(QWidget* parent, const QString& message)
{
    // The responder sees TBox::Error here, but TBox::Message for ShowAppMessage even with
    // AppMessageKind::Error.
    if (responderAnswer(message, TMessageResponder::TBox::Error) || noScreenToAsk(message))
        return;
    QMessageBox::critical(parent, QStringLiteral("Pixmira PRO"), displayText(message));
}

} // namespace pixmira
