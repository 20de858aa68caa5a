/*
 * Reduces several possible sources of a language to one code and loads the translators for it.
 * desktopLanguage passes environment values through languageOfLocaleName, chooseLanguage takes the
 * first source that is not empty, and switchLanguage installs the tables for the code it is given.
 * The stored choice is one attribute under the Interface key of the configuration file.
 */
#include "common/ui/Language.h"

#include "config/XMLConfigFile.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QLibraryInfo>
#include <QLocale>

namespace pixmira {

namespace {

// config.xml's root, as the options write it, and the branch of the choice.
constexpr const char* kConfigRoot = "XML";
constexpr const char* kInterfaceKey = "Interface";
constexpr const char* kLanguageAttribute = "Language";

bool known(const QString& language)
{
    return language == QLatin1String("en") || language == QLatin1String("cs");
}

} // namespace

std::vector<std::unique_ptr<QTranslator>> switchLanguage(QCoreApplication& app, const QString& language)
{
    std::vector<std::unique_ptr<QTranslator>> installed;
    if (language == QLatin1String("en"))
        return installed;
    QDirIterator it(QStringLiteral(":/i18n"), {QStringLiteral("*_%1.qm").arg(language)}, QDir::Files);
    while (it.hasNext()) {
        auto translator = std::make_unique<QTranslator>();
        // A translator joins the list only once it is loaded and installed; otherwise it is
        // destroyed at the end of this pass.
        if (translator->load(it.next()) && app.installTranslator(translator.get()))
            installed.push_back(std::move(translator));
    }
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        app.installTranslator(qt.get()))
        installed.push_back(std::move(qt));
    return installed;
}

QString languageOfLocaleName(const QString& localeName)
{
    // Empty stays distinct from "en", so that desktopLanguage can go on to the next variable.
    if (localeName.isEmpty())
        return {};
    // "cs", "cs_CZ", "cs_CZ.UTF-8", "cs_CZ@euro"
    const QString language =
        localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return language == QLatin1String("cs") ? QStringLiteral("cs") : QStringLiteral("en");
}

QString desktopLanguage()
{
    // The first variable that is set decides, even with a name other than Czech: LC_ALL=C with
    // LANG=cs_CZ.UTF-8 gives "en".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString language = languageOfLocaleName(qEnvironmentVariable(variable));
        if (!language.isEmpty())
            return language;
    }
    return QStringLiteral("en");
}

QString chooseLanguage(const QString& commandLine, const QString& stored, const QString& desktop)
{
    // An unknown name ends the search instead of falling through: "de" on the command line gives
    // "en" even when "cs" is stored.
    for (const QString& language : {commandLine, stored, desktop})
        if (!language.isEmpty())
            return known(language) ? language : QStringLiteral("en");
    return QStringLiteral("en");
}

std::string readLanguageSetting(const std::filesystem::path& configFile)
{
    // With the error code, a failed check does not throw and counts as a file that is not there.
    std::error_code error;
    if (!std::filesystem::exists(configFile, error))
        return {};
    TXMLConfigFile file(configFile, kConfigRoot);
    file.AutoSave = false;
    if (!file.OpenKey(kInterfaceKey, false))
        return {};
    return file.ReadString(kLanguageAttribute);
}

void writeLanguageSetting(const std::filesystem::path& configFile, const std::string& language)
{
    TXMLConfigFile file(configFile, kConfigRoot);
    file.OpenKey(kInterfaceKey, true);
    file.WriteString(kLanguageAttribute, language);
    file.CloseKey();
}

} // namespace pixmira
