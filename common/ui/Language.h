#pragma once
// The interface language, chosen once at start-up: every area of the program
// brings its translation table (":/i18n/<area>_<language>.qm"), and Qt's own
// table translates the buttons of standard dialogs.
//
// Which language: the command line's --lang, else the choice stored in
// config.xml (made in the set-up wizard), else the desktop's locale.

#include <QString>
#include <QTranslator>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QCoreApplication;

namespace pixmira {

// Installs every translation for `language` and returns them; they stay
// installed while the returned objects live. English needs none.
std::vector<std::unique_ptr<QTranslator>> switchLanguage(QCoreApplication& app, const QString& language);

// The program's language for a locale name as the C library reads it
// ("cs_CZ.UTF-8", "cs", "en_GB", "C"...): "cs" for Czech, "en" for every
// other name, empty for an empty name.
QString languageOfLocaleName(const QString& localeName);

// The desktop's language: of the first set of LC_ALL, LC_MESSAGES and LANG,
// the order in which the C library looks for the messages' locale; "en" when
// none is set.
QString desktopLanguage();

// The language to use: `commandLine` when given, else `stored` when set,
// else `desktop`. Names the program has no texts for give "en".
QString chooseLanguage(const QString& commandLine, const QString& stored, const QString& desktop);

// The language chosen in the set-up wizard, stored in config.xml; empty when
// none was chosen (the desktop's is followed) or the file has none.
std::string readLanguageSetting(const std::filesystem::path& configFile);
// Stores the choice in an existing config.xml, keeping everything else;
// empty removes it.
void writeLanguageSetting(const std::filesystem::path& configFile, const std::string& language);

} // namespace pixmira
