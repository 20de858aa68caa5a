#pragma once
// TfrmPrintSetup: the modeless "Print setup" dialog. It edits the print
// fields of the program's options (mode, margins, custom size in
// millimetres with "Constrain proportions", the header lines) and the
// printer's page orientation. "Ok" stores them; "Print..." stores them,
// closes and emits OnApply so the main window prints.

#include "print/PrintLayout.h"

#include <QDialog>
#include <QPageLayout>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace pixmira {

class TOptions;
class PrintPreviewPanel;

class TfrmPrintSetup : public QDialog {
    Q_OBJECT
public:
    // `options` and `printer` outlive the dialog; `printer` may be null (the
    // orientation is then only kept in the dialog).
    TfrmPrintSetup(TOptions& options, QPrinter* printer, QWidget* parent = nullptr);
    // The printer whose page orientation the settings set (none: only the
    // options are stored).
    void SetPrinter(QPrinter* printer) { printer_ = printer; }
    ~TfrmPrintSetup() override;

    // The picture's size in pixels, for the proportion of the custom size.
    void setPictureSize(int width, int height);

    // Stores the dialog's settings in the options and the orientation in the
    // printer (what "Ok" and "Print..." do before closing).
    void applySettings();

    // The settings as the controls show them now.
    PrintLayoutSettings layoutFromControls() const;
    QPageLayout::Orientation orientation() const;

    // The preview's page and picture shapes, in the preview panel's pixels.
    QRect previewPageRect() const;
    QRect previewPictureRect() const;

signals:
    // "Print..." was pressed; the settings are stored and the dialog hidden.
    void OnApply();
    // F1 was pressed in the dialog.
    void helpRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void loadSettings();
    void updateControls();
    void widthChanged(int width);
    void heightChanged(int height);
    void aspectToggled(bool checked);

    TOptions& options_;
    QPrinter* printer_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    bool firstShow_ = true;
    bool updating_ = false; // stops the custom width and height updating each other

    QLabel* lblSelectZoom;
    QComboBox* cbSelectZoom;
    QGroupBox* gbOrientation;
    QRadioButton* rbPortrait;
    QRadioButton* rbLanscape;
    QGroupBox* gbMargins;
    QLabel* lblTop;
    QLabel* lblLeft;
    QLabel* lblRight;
    QLabel* lblBottom;
    QSpinBox* eTop;
    QSpinBox* eLeft;
    QSpinBox* eRight;
    QSpinBox* eBottom;
    QGroupBox* gbInformation;
    QCheckBox* cbImageName;
    QCheckBox* cbDateTime;
    QGroupBox* gbCustomSize;
    QLabel* lblWidth;
    QLabel* lblHeight;
    QSpinBox* eWidth;
    QSpinBox* eHeight;
    QCheckBox* cbAspectRatio;
    PrintPreviewPanel* pnlPreview;
    QPushButton* Button1; // "Print..."
    QPushButton* Button3; // "Ok"
    QPushButton* Button2; // "Cancel"
    QList<QLabel*> mmLabels_;
};

} // namespace pixmira
