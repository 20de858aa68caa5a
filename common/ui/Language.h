#pragma once
// The interface language, chosen once at start-up: every area of the program
// brings its translation table (":/i18n/<area>_<language>.qm"), and Qt's own
// table translates the buttons of standard dialogs.

#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

class QCoreApplication;

namespace pixmira {

// Installs every translation for `language` and returns them; they stay
// installed while the returned objects live. English needs none.
std::vector<std::unique_ptr<QTranslator>> switchLanguage(QCoreApplication& app, const QString& language);

} // namespace pixmira
