/*
 * Builds the modal message boxes of the measuring windows. The error, warning and question
 * functions differ only in icon and buttons and go through one helper, which reads the caption
 * anew for each box and turns the result of exec() into a button.
 */
#include "MeasureMessages.h"

#include <QGuiApplication>

namespace pixmira {

QString MeasureMessageTitle()
{
    // Qt returns the application name when no display name was set, so a title equal to that name
    // counts as not set.
    const QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty() || title == QCoreApplication::applicationName())
        return QStringLiteral("Pixmira PRO");
    return title;
}

namespace {

QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, MeasureMessageTitle(), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    const int result = box.exec();
    const auto button = static_cast<QMessageBox::StandardButton>(result);
    // A result that is none of the offered buttons becomes Cancel, but only where Cancel was
    // offered; callers of the OK-only boxes ignore the result.
    if (buttons.testFlag(QMessageBox::Cancel) && !(buttons & button))
        return QMessageBox::Cancel;
    return button;
}

} // namespace

void ShowMeasureError(QWidget* parent, const QString& text)
{
    Show(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowMeasureWarning(QWidget* parent, const QString& text)
{
    Show(parent, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton AskMeasureQuestion(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                               QMessageBox::StandardButton defaultButton)
{
    return Show(parent, icon, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, defaultButton);
}

} // namespace pixmira
