#pragma once
// TfrmTwain: the main window. It holds the picture document, shows it in the
// view, runs the commands of the menus and tool bars on it, and hosts the
// secondary windows. The document logic lives in PictureDocument and the view
// arithmetic in ViewLayout; this class forwards user actions to them and
// shows the results.

#include "app/core/PictureDocument.h"
#include "app/core/ToolGeometry.h"
#include "measure/Calibration.h"

#include <QAction>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolBar;
class QMenu;
class QFileDialog;
class QComboBox;
class QToolButton;
class QPrinter;
class QDockWidget;

namespace pixmira {

class FontList;
class PictureReading;

class HelpComponent;
class PictureCanvas;
class TfrmAbout;
class TfrmCompress;
class TfrmInfo;
class TfrmPasteFile;
class TfrmPMText;
class TfrmResize;
class TfrmAdjust;
class TfrmPrintSetup;
class TCalibrationList;
class TMeasureValues;
class TMeasureSequence;
class TfrmMeasureSheet;
class TfrmCalibration;
class TfrmSetCalibration;
class TfrmMagnification;
class TfrmVistalControl;
class TfrmZoomCalibration;
class TOptions;

class TfrmTwain : public QMainWindow {
    Q_OBJECT
public:
    // `options`, `help` and `calibrations` belong to the program and outlive
    // the window. Without `calibrations` the window keeps its own list over
    // the options' config.xml.
    TfrmTwain(TOptions* options, HelpComponent* help, TCalibrationList* calibrations = nullptr,
              QWidget* parent = nullptr);
    ~TfrmTwain() override;

    PictureDocument& document() { return document_; }
    const PictureDocument& document() const { return document_; }

    // Picture arrival and the commands the program and tests drive directly.
    // LoadPictureFile shows its error and returns false when the file cannot be
    // read; the document is then unchanged.
    bool LoadPictureFile(const QString& path);
    // Shows a picture read on another thread as LoadPictureFile does: the
    // program starts reading the file it is given before its windows are
    // made.
    bool LoadReadPicture(PictureReading& reading);
    // The area the picture's view has when it fits the window.
    QSize FittedViewBox() const;
    // The same for a window not shown yet, laid out at its present size:
    // what showing it at that size will give.
    QSize LaidOutFittedViewBox();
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

    // Saving: the save of `target` after the save dialog (copy or JPEG path
    // by its name, or the lossless TIFF when that entry was chosen or the
    // name is a .tif or .tiff one; any other name is refused with a message).
    enum class SaveFormat { ByName, LosslessTiff };
    void SaveTo(const QString& target, SaveFormat format = SaveFormat::ByName);
    void WriteJpegResult();

    // The selection in displayed coordinates (first corner, second corner).
    void SetSelection(const TRect& rect);
    void ClearSelection();
    TRect selection() const { return selection_; }
    // A displayed rectangle in picture pixels, as crop and copy map it.
    PictureRect selectionInPicture() const;

    // The mouse tools: 0 none (pan), 1 select, 2 measure, 3 calibrate,
    // 4 arrow, 5 ellipse, 6 rectangle, 7 text, 8 free-hand.
    enum ToolModes {
        ToolNone = 0,
        ToolSelect,
        ToolMeasure,
        ToolCalibrate,
        ToolArrow,
        ToolEllipse,
        ToolRectangle,
        ToolText,
        ToolFreeHand
    };
    int CurrentToolMode();
    void SetToolMode(int mode);
    void UpdateCursor();
    QColor DrawColour = QColor(0, 255, 0);
    int LineWidth = 10;
    QColor TextColour = QColor(0, 255, 0);
    TRect ShapeRect;
    TRect MeasureLine;
    TRect CalibrationLine;
    QPoint LastPoint;
    bool DragActive = false;
    // Draws on the picture (the picture's canvas) and shows the result;
    // `area` (picture pixels), when given, bounds what the drawing changed.
    void drawOnPicture(const std::function<void(QPainter&)>& draw, const QRect& area = QRect());
    void setLineWidth(int width);
    void setDrawColour(const QColor& colour);
    void setTextColour(const QColor& colour);
    void applyFontSettings();

    // Measuring and calibration.
    void RefreshMagnifications();
    void UpdateResultsCommands();
    double BurnMeasurement();
    void StartCalibration();
    void CaptureForCalibration();
    void CalibrationDialogClosed();
    TCalibrationList& calibrations() { return *calibrations_; }
    TMeasureValues& MeasureValues() { return *measureValues_; }
    // The log tags of the secondary windows, in the order they were created.
    const QStringList& windowLogTags() const { return windowLogTags_; }

    // Messages from other processes: "reload-config", and "open" with a file
    // (SingleInstance::openMessage).
    void handleMessage(const QString& message);

    // The program's main window: once it has closed, the program ends,
    // whatever other windows are still open.
    void SetEndsProgramOnClose(bool value) { endsProgramOnClose_ = value; }

    // The camera control panel (created by the program after this window;
    // it outlives nothing of this window). Without one there is nothing to
    // capture with and the capture commands are hidden.
    void SetCameraPanel(TfrmVistalControl* panel);
    TfrmVistalControl* cameraPanel() const { return cameraPanel_; }
    // The panel's OnPictureCaptured: takes the picture the panel downloaded.
    void AcceptPanelPicture();

    // Progress of long operations in the status bar.
    Progress actionProgress();

    // Commands.
    QAction* acFileOpen = nullptr;
    QAction* acFileSave = nullptr;
    QAction* acPasteFromImage = nullptr;
    QAction* acCapture = nullptr;
    QAction* acScanOver = nullptr; // capture again, on the calibration tool bar
    QAction* acFileExit = nullptr;
    QAction* acEditUndo = nullptr;
    QAction* acEditPaste = nullptr;
    QAction* acEditCopy = nullptr;
    QAction* acEditSelectAll = nullptr;
    QAction* acEditSelect = nullptr;
    QAction* acEditFlip = nullptr;
    QAction* acEditMirror = nullptr;
    QAction* acEditRotate90 = nullptr;
    QAction* acEditRotate270 = nullptr;
    QAction* acEditCrop = nullptr;
    QAction* acFileInfo = nullptr;
    QAction* acShowPreview = nullptr;
    QAction* acShowZoomMinus = nullptr;
    QAction* acShowZoomAll = nullptr;
    QAction* acShowZoom = nullptr;
    QAction* acShowZoomPlus = nullptr;
    QAction* acRestoreOriginal = nullptr;
    QAction* acEditResize = nullptr;
    QAction* acEditColorBlance = nullptr;
    QAction* acEditContrast = nullptr;
    QAction* acEffectBlur = nullptr;
    QAction* acEffectSharpen = nullptr;
    QAction* acEffectNegative = nullptr;
    QAction* acEffectGrayscale = nullptr;
    QAction* acFilePrintSetup = nullptr;
    QAction* acFilePrint = nullptr;
    QAction* acDrawArrow = nullptr;
    QAction* acDrawRect = nullptr;
    QAction* acDrawEllipse = nullptr;
    QAction* acDrawFreeHand = nullptr;
    QAction* acDrawText = nullptr;
    QAction* acMeasure = nullptr;
    QAction* acAddMeasure = nullptr;
    QAction* acMeasureColor = nullptr;
    QAction* acSaveXLS = nullptr;
    QAction* acClearResults = nullptr;
    QAction* acCalibrationManager = nullptr;
    QAction* acShowResults = nullptr;
    QAction* acUnHideResults = nullptr;
    QAction* acDock = nullptr;
    QAction* acFinishCalibration = nullptr;
    QAction* acDiscardCalibration = nullptr;
    QAction* acHelpContents = nullptr;
    QAction* acHelpAbout = nullptr;

    // Parts of the frame.
    QToolBar* tbMain = nullptr;
    QToolBar* tbDraw = nullptr;
    QToolBar* tbCalibration = nullptr;
    QComboBox* cbMagnifications = nullptr;
    QDockWidget* BottomDockPanel = nullptr;
    QToolButton* btnDrawColour = nullptr;
    QMenu* PopupMenu1 = nullptr; // line widths
    FontList* cbFonts = nullptr;
    QComboBox* cbTextSize = nullptr;
    QToolButton* ToolButton22 = nullptr; // font colour
    QWidget* pnlPreview = nullptr;
    QLabel* imgPreview = nullptr;
    QLabel* lblSizeX = nullptr;
    QLabel* lblSizeY = nullptr;
    QLabel* lblZoom = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* stage = nullptr; // the scroll area's widget; holds the picture at its place
    PictureCanvas* pbImage = nullptr;
    QLabel* statusPanels[4] = {};
    QLabel* lblFilePixelSize = nullptr;     // beside the panels while the file records a pixel size
    QLabel* lblZoomNotCalibrated = nullptr; // while the capture's zoom has no calibration entry
    QProgressBar* pbAction = nullptr;
    QMenu* menuModules = nullptr;

    // Secondary windows.
    TfrmInfo* frmInfo = nullptr;
    TfrmPasteFile* frmPasteFile = nullptr;
    TfrmAbout* frmAbout = nullptr;
    TfrmCompress* frmCompress = nullptr;
    TfrmPMText* frmPMText = nullptr;
    TfrmResize* frmResize = nullptr;
    TfrmAdjust* frmAdjust = nullptr;
    TfrmPrintSetup* frmPrintSetup = nullptr;
    std::unique_ptr<QPrinter> printer; // made on first use, see Printer()
    QPrinter& Printer();
    TfrmMeasureSheet* frmMeasureSheet = nullptr;
    TfrmCalibration* frmCalibration = nullptr;
    TfrmSetCalibration* frmSetCalibration = nullptr;
    TfrmMagnification* frmMagnification = nullptr;
    // The zoom calibration assistant, made with the camera panel.
    TfrmZoomCalibration* frmZoomCalibration = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The exit prompts: accepts or ignores the event.
    void decideClose(QCloseEvent* event);
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void saveLosslessTiff(const std::filesystem::path& target);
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
    // Before another picture replaces the document: unsaved work (edits of a
    // file, a capture or a pasted picture never saved) is offered for saving
    // with the closing question. True when the replacement may go on.
    bool confirmReplacingPicture();
    void createCaptureActions();
    void acCaptureExecute();
    void drawingActionExecute(QAction* action, int mode);
    void createImagingActions();
    void createImagingWindows();
    void acEditResizeExecute();
    void applyResize();
    void openAdjust(int page);
    void applyAdjust();
    enum class Effect { Blur, Sharpen, Negative, Greyscale };
    void applyEffect(Effect effect);
    void acFilePrintSetupExecute();
    void createMeasureActions();
    void createMeasureWindows();
    void addMeasureTools(QToolBar* bar);
    void createCalibrationToolBar();
    void magnificationChosen();
    bool switchScaleSource(bool fileChosen, const QString& chosen);
    void showFilePixelSize();
    // The camera panel's live video measures with the current calibration.
    void showLiveCalibration();
    // Takes the calibration entry made at the picture's camera setting as the
    // active magnification; when the calibration records settings but none
    // matches, the picture gets no scale rather than another zoom's.
    void matchCameraCalibration();
    // Entries were added: a picture of a zoom that had none measures with its
    // new entry (true then).
    bool useNewCalibrationEntries();
    void measureLineReleased();
    void acAddMeasureExecute();
    void acMeasureColorExecute();
    void acShowResultsExecute();
    void acUnHideResultsExecute();
    void acDockExecute();
    void acFinishCalibrationExecute();
    void acDiscardCalibrationExecute();
    void acCalibrationManagerExecute();
    void showResultsWindow();
    void openDockPanel();
    void leaveCalibrationBands();
    void updateMeasureColourIcon();
    // The close prompt for unsaved measured values: false refuses closing.
    bool askToSaveResults();
    void acFilePrintExecute();
    QColor chooseColour(const QColor& initial);
    void createDrawToolBar();
    void paintToolOverlay(QPainter& painter);

    // Runs a command and shows its error, like the default error handler.
    void guarded(const std::function<void()>& command);
    // SaveUndo of the window: the select tool off, the selection cleared,
    // then the document records the step.
    void beforeEdit();
    void runWithProgress(const std::function<void(const Progress&)>& work);
    void pictureChanged();
    void onFileNameChange(const std::string& name);
    void updatePasteEnabled();
    QString sizeText() const;

    // Mouse on the picture.
    void canvasPressed(QMouseEvent* event);
    void canvasMoved(QMouseEvent* event);
    void canvasReleased(QMouseEvent* event);
    void paintOverlay(QPainter& painter);
    QPoint clampToCanvas(QPoint point) const;
    QRect segmentArea(const TRect& segment) const;

    TOptions* options_;
    HelpComponent* help_;
    TfrmVistalControl* cameraPanel_ = nullptr;
    std::unique_ptr<TCalibrationList> ownCalibrations_;
    TCalibrationList* calibrations_ = nullptr;
    std::unique_ptr<TMeasureValues> measureValues_;
    std::unique_ptr<TMeasureSequence> measureSequence_;
    bool calibrationCapture_ = false;
    // The camera setting of the picture shown (unknown for files and pastes),
    // and whether the calibration has no entry for it.
    TCameraSetting pictureCamera_;
    bool zoomNotCalibrated_ = false;
    QStringList windowLogTags_;
    PictureDocument document_;

    double zoom_ = 1.0;
    bool zoomAll_ = false;
    bool relayoutGuard_ = false;
    QPoint panAnchor_;
    bool imagePresent_ = false;
    bool firstActivation_ = true;
    bool endsProgramOnClose_ = false;
    int ToolMode = ToolNone;
    bool panning_ = false;
    bool leftPressed_ = false;
    TRect selection_;
    QString saveFilter_;
};

} // namespace pixmira
