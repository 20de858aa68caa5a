#pragma once
// The tests' hold on the program's message boxes (common/ui/AppMessages.h):
// a test binary that links these sees every box's text from its start and
// answers the boxes in the user's place while an answer is set.

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace pixmira {

// Questions get `answer`, and messages and errors are only recorded, not
// shown, until clearQuestionAnswerForTests.
void setQuestionAnswerForTests(QMessageBox::StandardButton answer);
void clearQuestionAnswerForTests();
// The text of the last question, message or error.
QString lastMessageTextForTests();
// Every ShowAppMessage text since the last call, oldest first.
QStringList takeAppMessagesForTests();

} // namespace pixmira
