#pragma once
// TfrmPasteFile: asks where a picture file joins the current picture.

#include <QDialog>

class QRadioButton;

namespace pixmira {

class TfrmPasteFile : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPasteFile(QWidget* parent = nullptr);
    bool pasteToTheRight() const;

    QRadioButton* rbPasteRight;
    QRadioButton* rbPasteBottom;
};

} // namespace pixmira
