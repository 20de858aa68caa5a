#pragma once
// TfrmResize: the modeless "Resize" dialog. It shows the picture's size and
// takes a new width and height in pixels (5 to 10000), optionally keeping
// the picture's proportions. The main window fills it with openForPicture(),
// and on OK (after the dialog has closed) OnApply is emitted; the main window
// then reads newWidth() and newHeight() and resamples the picture.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace pixmira {

class IntegerEdit;

class TfrmResize : public QDialog {
    Q_OBJECT
public:
    explicit TfrmResize(QWidget* parent = nullptr);
    ~TfrmResize() override;

    // Shows the current size, takes width / height as the proportion, sets
    // both edits to the current size (without one changing the other) and
    // shows the dialog modeless.
    void openForPicture(int width, int height);

    int newWidth() const;
    int newHeight() const;
    double proportion() const { return proportion_; }
    bool keepProportions() const { return keepProportions_; }

    // Limits of the new size in pixels.
    static constexpr int kMinimumSize = 5;
    static constexpr int kMaximumSize = 10000;

signals:
    // OK was pressed; the dialog is already hidden.
    void OnApply();
    // F1 was pressed in the dialog.
    void helpRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void widthChanged(int width);
    void heightChanged(int height);
    void textEdited(IntegerEdit* edit, const QString& text);
    bool leaveEdit(IntegerEdit* edit, const QString& text);
    void okClicked();

    double proportion_ = 1.0;
    bool keepProportions_ = true;

    QLabel* Label1; // "Original size"
    QLabel* Label2; // "New size"
    QLabel* Label3; // "Width:" (original)
    QLabel* Label4; // "Height:" (original)
    QLabel* Label5; // "Width:" (new)
    QLabel* Label6; // "Height:" (new)
    QLabel* Label7; // original width
    QLabel* Label8; // original height
    QLabel* Label9; // "pixels" after each number
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    IntegerEdit* eWidth;  // with its up-down UpDown3
    IntegerEdit* eHeight; // with its up-down UpDown4
    QCheckBox* cbAspectRatio;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace pixmira
