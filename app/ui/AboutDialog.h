#pragma once
// TfrmAbout: the program's picture, build number, web address and support
// address.

#include <QDialog>

namespace pixmira {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // "1.0.0.<build>": the version compiled in; the build is its fourth number.
    static QString versionText();
    static QString buildNumber();
};

} // namespace pixmira
