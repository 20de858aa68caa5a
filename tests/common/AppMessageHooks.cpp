/*
 * Records the text of the program's message boxes and answers them from one responder shared by
 * the whole test binary, so an answer set by one test lasts until it is cleared.
 */
#include "tests/common/AppMessageHooks.h"

#include "common/ui/AppMessages.h"

#include <optional>
#include <utility>

namespace pixmira {

namespace {

class TTestResponder : public TMessageResponder {
public:
    void Seen(const QString& text, TBox box) override
    {
        lastText = text;
        // Other kinds of box only update lastText.
        if (box == TBox::Message)
            messages.append(text);
    }
    std::optional<QMessageBox::StandardButton> Answer() override { return answer; }

    std::optional<QMessageBox::StandardButton> answer;
    QString lastText;
    QStringList messages;
};

// Must stay above installed, whose initialiser registers its address.
TTestResponder responder;
// Installed before main, so that no box of the test escapes the record.
[[maybe_unused]] const bool installed = (SetMessageResponder(&responder), true);

} // namespace

void setQuestionAnswerForTests(QMessageBox::StandardButton answer)
{
    responder.answer = answer;
}

void clearQuestionAnswerForTests()
{
    responder.answer.reset();
}

QString lastMessageTextForTests()
{
    return responder.lastText;
}

QStringList takeAppMessagesForTests()
{
    // Leaves an empty list behind, so each text is returned once.
    return std::exchange(responder.messages, {});
}

} // namespace pixmira
