/*
 * Builds the dialog with the program's picture, name, build number and two clickable addresses.
 * The build number is cut from the version string compiled in, so the two cannot disagree. Clicked
 * links are handed to the desktop, and the Ok button closes the dialog.
 */
#include "AboutDialog.h"

#include "common/ui/Icons.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef PIXMIRA_VERSION
// Used when the build defines no version; its four parts let buildNumber() return "0" through the
// normal path.
#define PIXMIRA_VERSION "0.0.0.0"
#endif

namespace pixmira {

namespace {
const char* const kWebAddress = "https://pixmira.example.org";
const char* const kSupportAddress = "support@pixmira.example.org";
} // namespace

QString TfrmAbout::versionText()
{
    return QStringLiteral(PIXMIRA_VERSION);
}

QString TfrmAbout::buildNumber()
{
    const QStringList parts = versionText().split(u'.');
    return parts.size() == 4 ? parts[3] : QStringLiteral("0");
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(tr("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // The widgets are made without a parent and become children of the dialog, which then deletes
    // them, once their layouts are joined to the one created on `this`.
    auto* picture = new QLabel;
    picture->setPixmap(programIcon().pixmap(96, 96));
    auto* name =
        new QLabel(QStringLiteral("<h2>Pixmira PRO</h2>") + tr("Image capture, editing and measuring for microscopy"));
    name->setWordWrap(true);
    auto* build = new QLabel(tr("Build: ") + buildNumber());
    auto* web = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(kWebAddress)));
    auto* mail = new QLabel(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(QLatin1String(kSupportAddress)));
    for (QLabel* link : {web, mail}) {
        // The labels do not open links themselves, so a click or the keyboard emits linkActivated,
        // which the connection below needs.
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        connect(link, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(build);
    text->addWidget(web);
    text->addWidget(mail);
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(text);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

} // namespace pixmira
