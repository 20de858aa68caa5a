#include "common/ui/Language.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QLibraryInfo>
#include <QLocale>

namespace pixmira {

std::vector<std::unique_ptr<QTranslator>> switchLanguage(QCoreApplication& app, const QString& language)
{
    std::vector<std::unique_ptr<QTranslator>> installed;
    if (language == QLatin1String("en"))
        return installed;
    QDirIterator it(QStringLiteral(":/i18n"), {QStringLiteral("*_%1.qm").arg(language)}, QDir::Files);
    while (it.hasNext()) {
        auto translator = std::make_unique<QTranslator>();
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

} // namespace pixmira
