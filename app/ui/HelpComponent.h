#pragma once
// HelpComponent: the bundled HTML help in a help window. F1 and the Help menu
// open the contents; a help context number opens its page. Closing the
// program closes the help window.

#include <QObject>
#include <QPointer>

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

    QWidget* window() const;

private:
    void showPage(const QString& page);
    QPointer<QTextBrowser> browser_;
};

} // namespace pixmira
