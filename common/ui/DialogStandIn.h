#pragma once
// A stand-in for the user at the windows' file, folder and colour dialogs
// (scripted runs: the tests). A window asks the stand-in first and shows its
// dialog only when there is none or it has no answer. The program has none.

#include <QColor>
#include <QString>
#include <optional>

namespace pixmira {

class TDialogStandIn {
public:
    // Where to save: the file (empty: cancelled) and the filter entry that
    // stands for the user's choice (empty: the first entry).
    struct TSaveAnswer {
        QString File;
        QString Filter;
    };

    virtual ~TDialogStandIn() = default;
    // The open dialogs (open, paste from file); an empty name is a cancel.
    virtual std::optional<QString> OpenFileName() { return std::nullopt; }
    // The save dialog, offering `filter` (entries separated by ";;") with
    // `proposedName` as the file name.
    virtual std::optional<TSaveAnswer> SaveFileName(const QString& /*filter*/, const QString& /*proposedName*/)
    {
        return std::nullopt;
    }
    // The folder picker opened at `start`; an empty name is a cancel.
    virtual std::optional<QString> Folder(const QString& /*start*/) { return std::nullopt; }
    // The colour dialog opened at `initial`; an invalid colour is a cancel.
    virtual std::optional<QColor> Colour(const QColor& /*initial*/) { return std::nullopt; }
};

// The stand-in the dialogs ask (not owned; null: the user answers).
void SetDialogStandIn(TDialogStandIn* standIn);
TDialogStandIn* DialogStandIn();

} // namespace pixmira
