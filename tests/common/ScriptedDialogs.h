#pragma once
// TScriptedDialogs: answers the windows' file, folder and colour dialogs in
// the user's place while it lives (common/ui/DialogStandIn.h). A dialog whose
// answer is not set is shown as usual. Make it before the window it serves,
// so that it outlives the window.

#include "common/ui/DialogStandIn.h"

#include <functional>

namespace pixmira::test {

class TScriptedDialogs : public TDialogStandIn {
public:
    TScriptedDialogs() { SetDialogStandIn(this); }
    ~TScriptedDialogs() override { SetDialogStandIn(nullptr); }
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    // Open and paste from file.
    std::function<QString()> openFileName;
    // Save: the file for the offered filter and proposed name; saveFilter is
    // the filter entry chosen (empty: the first).
    std::function<QString(const QString& filter, const QString& proposedName)> saveFileName;
    QString saveFilter;
    // The folder picker.
    std::function<QString(const QString& start)> folder;
    // The colour dialog.
    std::function<QColor(const QColor& initial)> colour;

    std::optional<QString> OpenFileName() override
    {
        return openFileName ? std::optional(openFileName()) : std::nullopt;
    }
    std::optional<TSaveAnswer> SaveFileName(const QString& filter, const QString& proposedName) override
    {
        if (!saveFileName)
            return std::nullopt;
        return TSaveAnswer{saveFileName(filter, proposedName), saveFilter};
    }
    std::optional<QString> Folder(const QString& start) override
    {
        return folder ? std::optional(folder(start)) : std::nullopt;
    }
    std::optional<QColor> Colour(const QColor& initial) override
    {
        return colour ? std::optional(colour(initial)) : std::nullopt;
    }
};

} // namespace pixmira::test
