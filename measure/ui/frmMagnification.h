#pragma once
// TfrmMagnification: the magnifications of the current calibration with
// their pixel sizes, and a graph of 1 / pixel size against magnification on
// which a badly calibrated entry stands out. Opened by the calibration
// dialog's save button, whose store routine runs on "Add".

#include "measure/CalibrationList.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace pixmira {

// The graph (pbGraph): white, the entries as squares joined by a black line
// from the bottom-left corner, a dashed line of the proportion the entries
// follow, and entries off that proportion in red.
class TMagnificationGraph : public QWidget {
    Q_OBJECT
public:
    explicit TMagnificationGraph(TCalibrationList& list, QWidget* parent = nullptr);

    // The plotting area inside the widget's margin; the graph's points are in
    // its coordinates (GraphRect().topLeft() is the origin).
    QRect GraphRect() const;

signals:
    // The mouse is over the point of entry `index` of the current calibration.
    void EntryPicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TCalibrationList& list_;
};

class TfrmMagnification : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMagnification(TCalibrationList& list, QWidget* parent = nullptr);
    ~TfrmMagnification() override;

    // Refills the list from the current calibration and repaints the graph.
    void Refresh();

    QTreeWidget* lvCalibrations = nullptr;
    TMagnificationGraph* pbGraph = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnRemoveAll = nullptr;
    QLabel* lblMagnification = nullptr;
    QLabel* lblPixelWidth = nullptr;

signals:
    // "Add": the calibration dialog stores the magnification it calibrated.
    void OnAdd(QObject* sender);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RetranslateUi();
    void Add();
    void Remove();
    void RemoveAll();
    void SelectEntry(int index);

    TCalibrationList& list_;
};

} // namespace pixmira
