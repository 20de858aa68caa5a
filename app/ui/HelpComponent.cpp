/*
 * Shows the help pages from the program's resources in one browser window, created when a page is
 * first asked for and reused while it is open. The contents and the context numbers both lead to
 * showPage(), which takes a bare file name. The language's search paths decide which translation
 * of that file is loaded.
 */
#include "HelpComponent.h"

#include <QCoreApplication>
#include <QTextBrowser>
#include <QUrl>
#include <map>

// The help pages are compiled into a static library: nothing references
// their resource object, so the linker would drop it unless it is
// initialised by name.
static void initHelpResources()
{
    // The macro must be used outside any namespace, hence this global function.
    Q_INIT_RESOURCE(help);
}

namespace pixmira {

namespace {
const std::map<int, QString>& contextPages()
{
    static const std::map<int, QString> pages = {
        {1, QStringLiteral("files.html")},       {2, QStringLiteral("editing.html")},
        {3, QStringLiteral("view.html")},        {4, QStringLiteral("measuring.html")},
        {5, QStringLiteral("calibration.html")}, {6, QStringLiteral("printing.html")},
    };
    return pages;
}
} // namespace

HelpComponent::HelpComponent(QObject* parent) : QObject(parent)
{
    initHelpResources();
}

HelpComponent::~HelpComponent()
{
    // The browser has no parent that would delete it, so it is closed here.
    CloseAll();
}

QWidget* HelpComponent::window() const
{
    return browser_;
}

void HelpComponent::showPage(const QString& page)
{
    if (!browser_) {
        browser_ = new QTextBrowser;
        // Closing deletes the window and the QPointer turns null, so the next showPage() builds a
        // new one.
        browser_->setAttribute(Qt::WA_DeleteOnClose);
        // An open help window must not keep the event loop running after the main window is
        // closed.
        browser_->setAttribute(Qt::WA_QuitOnClose, false);
        browser_->setWindowTitle(QCoreApplication::translate("pixmira::HelpComponent", "Pixmira PRO - Help"));
        browser_->setSearchPaths(searchPaths());
        browser_->setOpenExternalLinks(true);
        browser_->resize(720, 560);
    }
    browser_->setSource(QUrl(page));
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
}

void HelpComponent::ShowHelpContents()
{
    showPage(QStringLiteral("index.html"));
}

void HelpComponent::ShowHelpContext(int context)
{
    const auto it = contextPages().find(context);
    // Context 3 opens view.html, while 9 is not in the map and opens index.html.
    showPage(it == contextPages().end() ? QStringLiteral("index.html") : it->second);
}

void HelpComponent::SetLanguage(const QString& language)
{
    language_ = language;
    if (browser_)
        browser_->setSearchPaths(searchPaths());
}

QStringList HelpComponent::searchPaths() const
{
    if (language_ == QLatin1String("cs"))
        return {QStringLiteral(":/help/cs"), QStringLiteral(":/help")};
    return {QStringLiteral(":/help")};
}

void HelpComponent::CloseAll()
{
    if (browser_)
        browser_->close();
}

} // namespace pixmira
