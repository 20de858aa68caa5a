#pragma once
// TfrmTwain: the main window. It holds the picture document, shows it in the
// view, runs the commands of the menus and tool bars on it, and hosts the
// secondary windows. The document logic lives in PictureDocument and the view
// arithmetic in ViewLayout; this class forwards user actions to them and
// shows the results.

#include "app/core/PictureDocument.h"
#include "app/core/ToolGeometry.h"

#include <QAction>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolBar;
class QMenu;
class QFileDialog;

namespace pixmira {

class HelpComponent;
class PictureCanvas;
class TfrmAbout;
class TfrmCompress;
class TfrmInfo;
class TfrmPasteFile;
class TOptions;
class TLogSysem;

class TfrmTwain : public QMainWindow {
    Q_OBJECT
public:
    // `options` and `help` belong to the program and outlive the window;
    // `log` may be null.
    TfrmTwain(TOptions* options, HelpComponent* help, TLogSysem* log, QWidget* parent = nullptr);
    ~TfrmTwain() override;

    PictureDocument& document() { return document_; }
    const PictureDocument& document() const { return document_; }

    // Picture arrival and the commands the program and tests drive directly.
    // LoadPictureFile shows its error and returns false when the file cannot be
    // read; the document is then unchanged.
    bool LoadPictureFile(const QString& path);
    void AcceptCapturedPicture(Bitmap24 picture, const QString& cameraFileName,
                               std::shared_ptr<ByteStream> capturedStream);
    void RestoreOriginal(bool askUser);
    void SetImagePresent(bool value);
    void EnableCategory(const QString& category, bool value);
    void CheckInCategory(const QString& category, QAction* action);

    // The view.
    void Relayout();
    void SetZoom(double value);
    void RefreshPictureInfo();
    double zoom() const { return zoom_; }
    bool zoomAll() const { return zoomAll_; }
    QRect displayedRect() const; // MainImage's bounds inside the scroll area's widget
    QScrollArea* scrollBox() const { return ScrollBox1; }
    PictureCanvas* canvas() const { return pbImage; }

    // Saving: the save of `target` after the save dialog (copy or JPEG path).
    void SaveTo(const QString& target);
    void WriteJpegResult();

    // The selection in displayed coordinates (first corner, second corner).
    void SetSelection(const TRect& rect);
    void ClearSelection();
    TRect selection() const { return selection_; }
    // A displayed rectangle in picture pixels, as crop and copy map it.
    PictureRect selectionInPicture() const;

    // Messages from other processes ("reload-config").
    void handleMessage(const QString& message);

    // Progress of long operations in the status bar.
    Progress actionProgress();

    // Commands.
    QAction* acFileOpen;
    QAction* acFileSave;
    QAction* acPasteFromImage;
    QAction* acFileExit;
    QAction* acEditUndo;
    QAction* acEditPaste;
    QAction* acEditCopy;
    QAction* acEditSelectAll;
    QAction* acEditSelect;
    QAction* acEditFlip;
    QAction* acEditMirror;
    QAction* acEditRotate90;
    QAction* acEditRotate270;
    QAction* acEditCrop;
    QAction* acFileInfo;
    QAction* acShowPreview;
    QAction* acShowZoomMinus;
    QAction* acShowZoomAll;
    QAction* acShowZoom;
    QAction* acShowZoomPlus;
    QAction* acRestoreOriginal;
    QAction* acHelpContents;
    QAction* acHelpAbout;

    // Parts of the frame.
    QToolBar* tbMain;
    QWidget* pnlPreview;
    QLabel* imgPreview;
    QLabel* lblSizeX;
    QLabel* lblSizeY;
    QLabel* lblZoom;
    QScrollArea* ScrollBox1;
    QWidget* stage; // the scroll area's widget; holds the picture at its place
    PictureCanvas* pbImage;
    QLabel* statusPanels[4];
    QProgressBar* pbAction;
    QMenu* menuModules;

    // Secondary windows.
    TfrmInfo* frmInfo;
    TfrmPasteFile* frmPasteFile;
    TfrmAbout* frmAbout;
    TfrmCompress* frmCompress;

    // For tests: replaces the file dialogs of open, paste from file and save.
    std::function<QString()> openFileNameForTests;
    std::function<QString(const QString& filter, const QString& proposedName)> saveFileNameForTests;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createCentralArea();
    void createStatusBar();
    void createWindows();
    QAction* makeAction(const QString& name, const QString& text, const QString& icon, int tag,
                        void (TfrmTwain::*handler)() = nullptr);
    QList<QAction*> actionsWithTag(int tag) const;
    QList<QAction*> actionsInCategory(const QString& category) const;

    // Command handlers.
    void acFileOpenExecute();
    void acFileSaveExecute();
    void acPasteFromImageExecute();
    void acEditUndoExecute();
    void acEditPasteExecute();
    void acEditCopyExecute();
    void acEditSelectAllExecute();
    void acEditSelectExecute();
    void acEditFlipExecute();
    void acEditMirrorExecute();
    void acEditRotate90Execute();
    void acEditRotate270Execute();
    void acEditCropExecute();
    void acFileInfoExecute();
    void acShowPreviewExecute();
    void acShowZoomAllExecute();
    void acShowZoomExecute();
    void acShowZoomPlusExecute();
    void acShowZoomMinusExecute();
    void acRestoreOriginalExecute();

    // Runs a command and shows its error, like the default error handler.
    void guarded(const std::function<void()>& command);
    // SaveUndo of the window: the select tool off, the selection cleared,
    // then the document records the step.
    void beforeEdit();
    void runWithProgress(const std::function<void(const Progress&)>& work);
    void pictureChanged();
    void onFileNameChange(const std::string& name);
    void updatePasteEnabled();
    void UpdateCursor();
    QString sizeText() const;

    // Mouse on the picture.
    void canvasPressed(QMouseEvent* event);
    void canvasMoved(QMouseEvent* event);
    void canvasReleased(QMouseEvent* event);
    void paintOverlay(QPainter& painter);
    QPoint clampToCanvas(QPoint point) const;

    TOptions* options_;
    HelpComponent* help_;
    TLogSysem* log_;
    PictureDocument document_;

    double zoom_ = 1.0;
    bool zoomAll_ = false;
    bool relayoutGuard_ = false;
    bool relayoutSuppressed_ = false;
    QPoint panAnchor_;
    bool imagePresent_ = false;
    bool firstActivation_ = true;
    bool selecting_ = false;
    TRect selection_;
    QString saveFilter_;
};

} // namespace pixmira
