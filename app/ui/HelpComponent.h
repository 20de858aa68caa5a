#pragma once
// HelpComponent: the bundled HTML help in a help window. F1 and the Help menu
// open the contents; a help context number opens its page. Closing the
// program closes the help window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTextBrowser;
class QWidget;

namespace pixmira {

class HelpComponent : public QObject {
    Q_OBJECT
public:
    explicit HelpComponent(QObject* parent = nullptr);
    ~HelpComponent() override;

    void ShowHelpContents();
    // Opens the page of a help context; unknown contexts open the contents.
    void ShowHelpContext(int context);
    void CloseAll();
    // The language of the pages: Czech pages where there are, else English.
    void SetLanguage(const QString& language);
    // Where the pages are looked for, in order.
    QStringList searchPaths() const;

    QWidget* window() const;

private:
    void showPage(const QString& page);
    QPointer<QTextBrowser> browser_;
    QString language_ = QStringLiteral("en");
};

} // namespace pixmira
