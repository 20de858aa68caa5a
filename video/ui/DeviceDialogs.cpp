/*
 * Builds the property dialog for one part of the capture graph; the kind passed in decides which
 * tab pages it gets, and each page fills itself from the graph when constructed. Changes reach the
 * graph in two ways. The standard, input, format and compressor pages hold the user's choice until
 * Apply, while the controls page writes to the device at once and keeps the opening values for
 * Revert. OK applies the pages and closes; Cancel reverts them and closes.
 */
#include "video/ui/DeviceDialogs.h"

#include "common/ChildSignals.h"
#include "video/gst/CaptureHelpers.h"
#include "video/gst/CompressorState.h"
#include "video/ui/frmGraphConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace pixmira {

namespace {

// The names drivers give their common controls and menu items, for
// translation; any other name is shown as the driver gives it.
const char* const kDriverTexts[] = {
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Brightness"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Contrast"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Saturation"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Hue"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Sharpness"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Gamma"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Gain"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Chroma AGC"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Noise Filter"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Off"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "Low"),
    QT_TRANSLATE_NOOP("pixmira::TControlsPage", "High"),
};

// The lookup uses TControlsPage's translation context because the table's entries are marked with
// that context; under another one their translations would not be found.
QString driverText(const std::string& name)
{
    for (const char* text : kDriverTexts)
        if (name == text)
            return TControlsPage::tr(text);
    return QString::fromStdString(name);
}

} // namespace

// ------------------------------------------------------------- standard ---

TStandardPage::TStandardPage(TCaptureGraph& graph, QWidget* parent) : TDevicePage(parent), graph_(graph)
{
    cbStandard = new QComboBox(this);
    cbStandard->setObjectName(QStringLiteral("cbStandard"));
    const int32_t current = GetTVStandard(graph_);
    // The standard's code travels as item data, so Apply never has to go back from the trimmed
    // display name to a code.
    for (const auto& [name, code] : ListTVStandards(graph_)) {
        cbStandard->addItem(QString::fromStdString(name).trimmed(), code);
        if (code == current)
            cbStandard->setCurrentIndex(cbStandard->count() - 1);
    }
    auto* form = new QFormLayout(this);
    form->addRow(tr("Video standard:"), cbStandard);
    auto* note = new QLabel(tr("The camera's output is PAL or NTSC; a standard of the other line count shows no "
                               "picture."),
                            this);
    note->setWordWrap(true);
    form->addRow(note);
}

void TStandardPage::Apply()
{
    // With no standards listed the index is -1 and there is nothing to set.
    if (cbStandard->currentIndex() < 0)
        return;
    const int32_t code = cbStandard->currentData().toInt();
    // The current standard is read again here, so an unchanged choice causes no write.
    if (code != GetTVStandard(graph_))
        SetTVStandard(graph_, code);
}

// ------------------------------------------------------------- controls ---

TControlsPage::TControlsPage(TCaptureGraph& graph, QWidget* parent) : TDevicePage(parent), graph_(graph)
{
    // Taken before any editor exists, because the editors write to the device as soon as they
    // change; Revert needs the values from before that.
    initial_ = graph_.Tuning().Controls();
    auto* grid = new QGridLayout;
    int row = 0;
    for (const TTuningControl& control : initial_) {
        // The driver's name stays the widget's name; the user reads it translated.
        const QString name = QString::fromStdString(control.Name);
        grid->addWidget(new QLabel(driverText(control.Name), this), row, 0);
        const uint32_t id = control.Id;
        switch (control.Type) {
        case TTuningControl::TType::Integer: {
            auto* slider = new QSlider(Qt::Horizontal, this);
            auto* spin = new QSpinBox(this);
            slider->setObjectName(name);
            for (auto* w : {static_cast<QWidget*>(slider), static_cast<QWidget*>(spin)})
                w->setProperty("ControlId", id);
            slider->setRange(control.Min, control.Max);
            slider->setSingleStep(control.Step);
            // A page step is a tenth of the range but never less than one step: 0 to 255 with step
            // 1 gives 25, while 0 to 5 gives 0 by integer division and is raised to 1.
            slider->setPageStep(std::max(control.Step, (control.Max - control.Min) / 10));
            spin->setRange(control.Min, control.Max);
            spin->setSingleStep(control.Step);
            // The values are set before the signals are connected, so filling the editors writes
            // nothing to the device.
            slider->setValue(control.Value);
            spin->setValue(control.Value);
            slider->setMinimumWidth(180);
            // Slider and spin box drive each other, and the circle ends because Qt emits
            // valueChanged only on a real change. Only the spin box is connected to the device: a
            // slider moved to 130 sets the spin box to 130, which writes 130 once and finds the
            // slider already there.
            connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
            connect(spin, &QSpinBox::valueChanged, this,
                    [this, id](int value) { graph_.Tuning().SetControl(id, value); });
            // Setting the spin box is enough, as its change moves the slider and writes to the
            // device. A control already at its default is not written again.
            connect(this, &TControlsPage::DefaultsRestored, spin,
                    [spin, def = control.Default] { spin->setValue(def); });
            grid->addWidget(slider, row, 1);
            grid->addWidget(spin, row, 2);
            break;
        }
        case TTuningControl::TType::Boolean: {
            auto* check = new QCheckBox(this);
            check->setObjectName(name);
            check->setChecked(control.Value != 0);
            connect(check, &QCheckBox::toggled, this,
                    [this, id](bool on) { graph_.Tuning().SetControl(id, on ? 1 : 0); });
            // Unlike a combo box's activated, toggled also fires when the program changes the
            // state, so the default reaches the device through the handler above.
            connect(this, &TControlsPage::DefaultsRestored, check,
                    [check, def = control.Default] { check->setChecked(def != 0); });
            grid->addWidget(check, row, 1);
            break;
        }
        case TTuningControl::TType::Menu: {
            auto* combo = new QComboBox(this);
            combo->setObjectName(name);
            for (const auto& [value, item] : control.Menu) {
                // The menu value is kept as item data because it need not equal the row: values 0
                // and 2 would sit in rows 0 and 1.
                combo->addItem(driverText(item), value);
                if (value == control.Value)
                    combo->setCurrentIndex(combo->count() - 1);
            }
            // Since activated comes only from the user, selecting an item in code writes nothing.
            // That is why the handler for the defaults below calls SetControl itself.
            connect(combo, &QComboBox::activated, this,
                    [this, id, combo](int index) { graph_.Tuning().SetControl(id, combo->itemData(index).toInt()); });
            connect(this, &TControlsPage::DefaultsRestored, combo, [this, id, combo, def = control.Default] {
                combo->setCurrentIndex(combo->findData(def));
                graph_.Tuning().SetControl(id, def);
            });
            grid->addWidget(combo, row, 1);
            break;
        }
        case TTuningControl::TType::Button: {
            auto* button = new QPushButton(driverText(control.Name), this);
            // A button has no state to show or keep; a click writes 1 to trigger it. It takes no
            // part in DefaultsRestored, and Revert passes over it.
            connect(button, &QPushButton::clicked, this, [this, id] { graph_.Tuning().SetControl(id, 1); });
            grid->addWidget(button, row, 1);
            break;
        }
        }
        ++row;
    }
    if (initial_.empty())
        grid->addWidget(new QLabel(tr("The device has no controls."), this), 0, 0);
    auto* defaults = new QPushButton(tr("&Default"), this);
    defaults->setObjectName(QStringLiteral("btnControlDefaults"));
    connect(defaults, &QPushButton::clicked, this, &TControlsPage::RestoreDefaults);
    defaults->setEnabled(!initial_.empty());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(defaults);
    layout->addLayout(buttons);
}

// Only sends the signal; each editor then sets the default it captured at construction. The
// defaults reach the device at once, without Apply, and Cancel still brings back the opening
// values through Revert.
void TControlsPage::RestoreDefaults()
{
    emit DefaultsRestored();
}

// Writes the opening values straight to the device, changed or not, and leaves the editors as they
// are, since the dialog closes afterwards. Buttons are left out because writing to them would
// trigger their action.
void TControlsPage::Revert()
{
    for (const TTuningControl& control : initial_)
        if (control.Type != TTuningControl::TType::Button)
            graph_.Tuning().SetControl(control.Id, control.Value);
}

// ------------------------------------------------------------- crossbar ---

TCrossbarPage::TCrossbarPage(TCaptureGraph& graph, QWidget* parent) : TDevicePage(parent), graph_(graph)
{
    cbInput = new QComboBox(this);
    cbInput->setObjectName(QStringLiteral("cbInput"));
    const auto current = graph_.Tuning().GetInput();
    for (const TTuningInput& input : graph_.Tuning().Inputs()) {
        QString text = QString::fromStdString(input.Name);
        if (input.ConnectorType == 2)
            text = tr("Composite In (%1)").arg(text);
        else if (input.ConnectorType == 3)
            text = tr("S-Video In (%1)").arg(text);
        cbInput->addItem(text, input.Index);
        // When the current input is unknown, no item is matched here and the combo box keeps its
        // own initial selection.
        if (current && *current == input.Index)
            cbInput->setCurrentIndex(cbInput->count() - 1);
    }
    auto* form = new QFormLayout(this);
    form->addRow(tr("Video decoder input:"), cbInput);
}

void TCrossbarPage::Apply()
{
    if (cbInput->currentIndex() < 0)
        return;
    const int index = cbInput->currentData().toInt();
    // An unknown current input compares unequal to every index, so the choice is then set in any
    // case. The lambda refers to the local index and therefore has to run before Apply returns.
    if (graph_.Tuning().GetInput() != index)
        graph_.ChangeDevice([&] { return graph_.Tuning().SetInput(index); });
}

// --------------------------------------------------------------- format ---

TFormatPage::TFormatPage(TCaptureGraph& graph, QWidget* parent) : TDevicePage(parent), graph_(graph)
{
    cbPixelFormat = new QComboBox(this);
    cbPixelFormat->setObjectName(QStringLiteral("cbPixelFormat"));
    cbSize = new QComboBox(this);
    cbSize->setObjectName(QStringLiteral("cbSize"));
    eFrameRate = new QDoubleSpinBox(this);
    eFrameRate->setObjectName(QStringLiteral("eFrameRate"));
    eFrameRate->setDecimals(3);
    eFrameRate->setSuffix(tr(" frames/s"));
    const auto current = graph_.GetCurrentVideoMode();
    for (int i = 0; i < graph_.VideoModeCount(); ++i) {
        const TVideoMode mode = graph_.GetVideoMode(i);
        const QString name = QString::fromStdString(SubtypeName(mode.SubType));
        // Several modes can share a pixel format and differ in size, so each format name is added
        // once.
        if (cbPixelFormat->findText(name) < 0)
            cbPixelFormat->addItem(name);
    }
    if (current)
        cbPixelFormat->setCurrentText(QString::fromStdString(SubtypeName(current->SubType)));
    // The order matters: the sizes depend on the selected format, and the rate limits on the
    // selected size.
    fillSizes();
    if (current) {
        cbSize->setCurrentText(QStringLiteral("%1 x %2").arg(current->Width).arg(current->Height));
        fillRate();
        // Comes after fillRate, which selects the highest rate of the mode; the rate in use then
        // replaces it, within the limits just set.
        if (current->FrameRate > 0)
            eFrameRate->setValue(current->FrameRate);
    }
    // Connected only now, so that the filling above does not run these handlers and overwrite the
    // current rate.
    connect(cbPixelFormat, &QComboBox::currentIndexChanged, this, [this] {
        fillSizes();
        fillRate();
    });
    connect(cbSize, &QComboBox::currentIndexChanged, this, &TFormatPage::fillRate);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Pixel format:"), cbPixelFormat);
    form->addRow(tr("Output size:"), cbSize);
    form->addRow(tr("Frame rate:"), eFrameRate);
}

// Lists the sizes of the selected format. Each item carries the mode's index in the graph's list,
// not its row: if the format's modes are 3 and 4, rows 0 and 1 carry 3 and 4.
void TFormatPage::fillSizes()
{
    const QString format = cbPixelFormat->currentText();
    // Read before the clear, which empties the text. A size that the new format also offers stays
    // selected.
    const QString before = cbSize->currentText();
    cbSize->clear();
    for (int i = 0; i < graph_.VideoModeCount(); ++i) {
        const TVideoMode mode = graph_.GetVideoMode(i);
        if (QString::fromStdString(SubtypeName(mode.SubType)) == format)
            cbSize->addItem(QStringLiteral("%1 x %2").arg(mode.Width).arg(mode.Height), i);
    }
    if (cbSize->findText(before) >= 0)
        cbSize->setCurrentText(before);
}

// Sets limits and value from the selected mode; a limit that is not above zero falls back to the
// mode's nominal rate. Limits 5 and 30 give an editable range set to 30, while no limits and a
// nominal 25 give a fixed 25 with the editor disabled.
void TFormatPage::fillRate()
{
    // While fillSizes clears the list the index becomes -1, and this is called through the signal
    // with no mode to read.
    if (cbSize->currentIndex() < 0)
        return;
    const TVideoMode mode = graph_.GetVideoMode(cbSize->currentData().toInt());
    const double low = mode.MinFrameRate > 0 ? mode.MinFrameRate : mode.FrameRate;
    const double high = mode.MaxFrameRate > 0 ? mode.MaxFrameRate : mode.FrameRate;
    eFrameRate->setRange(low, std::max(low, high));
    eFrameRate->setValue(high);
    eFrameRate->setEnabled(high > low);
}

void TFormatPage::Apply()
{
    if (cbSize->currentIndex() < 0)
        return;
    // The item data is the mode index that SetVideoMode expects. Mode and rate are passed on
    // without comparing them with the current ones.
    graph_.SetVideoMode(cbSize->currentData().toInt(), eFrameRate->value());
}

// ----------------------------------------------------------- compressor ---

TCompressorPage::TCompressorPage(TCaptureGraph& graph, bool video, QWidget* parent) : TDevicePage(parent), graph_(graph)
{
    const auto device = video ? graph_.VideoCompressor() : graph_.AudioCompressor();
    // The page edits an element of its own, so the graph sees no change before Apply.
    if (device)
        encoder_ = AdoptFloating(device->CreateElement(nullptr));
    // Has to come before the editors are built, as they take their starting values from the
    // element.
    if (encoder_ && video)
        ApplyCompressorState(encoder_.get(), graph_.CompressorState());
    auto* form = new QFormLayout(this);
    if (!encoder_) {
        form->addRow(new QLabel(tr("The compressor cannot be created."), this));
        // Only the message is shown then; Apply checks encoder_ for this case.
        return;
    }
    guint count = 0;
    GParamSpec** params = g_object_class_list_properties(G_OBJECT_GET_CLASS(encoder_.get()), &count);
    // Each editable property gets an editor that fits its type; one of a type not handled below
    // gets no row.
    for (guint i = 0; i < count; ++i) {
        GParamSpec* param = params[i];
        if (!IsEditableProperty(param))
            continue;
        const QString name = QString::fromUtf8(g_param_spec_get_nick(param));
        GObject* object = G_OBJECT(encoder_.get());
        // The handlers keep these plain pointers without holding a reference. The name belongs to
        // the element's class, so it outlives the g_free of the array below, and both are good for
        // as long as encoder_ holds the element.
        const char* property = param->name;
        if (G_IS_PARAM_SPEC_INT(param)) {
            auto* s = G_PARAM_SPEC_INT(param);
            auto* spin = new QSpinBox(this);
            spin->setRange(s->minimum, s->maximum);
            int value = 0;
            g_object_get(object, property, &value, nullptr);
            // Set before connecting, here and in the other branches, so that showing a value does
            // not write it back.
            spin->setValue(value);
            connect(spin, &QSpinBox::valueChanged, this,
                    [object, property](int v) { g_object_set(object, property, v, nullptr); });
            form->addRow(name, spin);
        } else if (G_IS_PARAM_SPEC_UINT(param)) {
            auto* s = G_PARAM_SPEC_UINT(param);
            auto* spin = new QSpinBox(this);
            // A spin box holds an int, so larger unsigned limits are cut: a maximum of 4294967295
            // becomes 2147483647.
            spin->setRange(static_cast<int>(std::min<guint>(s->minimum, INT32_MAX)),
                           static_cast<int>(std::min<guint>(s->maximum, INT32_MAX)));
            guint value = 0;
            g_object_get(object, property, &value, nullptr);
            spin->setValue(static_cast<int>(std::min<guint>(value, INT32_MAX)));
            // The cast back matters because g_object_set takes variable arguments and reads the
            // value as the property's own type.
            connect(spin, &QSpinBox::valueChanged, this,
                    [object, property](int v) { g_object_set(object, property, static_cast<guint>(v), nullptr); });
            form->addRow(name, spin);
        } else if (G_IS_PARAM_SPEC_DOUBLE(param)) {
            auto* s = G_PARAM_SPEC_DOUBLE(param);
            auto* spin = new QDoubleSpinBox(this);
            spin->setRange(s->minimum, s->maximum);
            double value = 0;
            g_object_get(object, property, &value, nullptr);
            spin->setValue(value);
            connect(spin, &QDoubleSpinBox::valueChanged, this,
                    [object, property](double v) { g_object_set(object, property, v, nullptr); });
            form->addRow(name, spin);
        } else if (G_IS_PARAM_SPEC_BOOLEAN(param)) {
            auto* check = new QCheckBox(this);
            // GObject writes a gboolean, which is an int, through this pointer; a C++ bool would
            // be too small for it.
            gboolean value = FALSE;
            g_object_get(object, property, &value, nullptr);
            check->setChecked(value != FALSE);
            connect(check, &QCheckBox::toggled, this,
                    [object, property](bool v) { g_object_set(object, property, v ? TRUE : FALSE, nullptr); });
            form->addRow(name, check);
        } else if (G_IS_PARAM_SPEC_ENUM(param)) {
            auto* combo = new QComboBox(this);
            GEnumClass* enumClass = G_PARAM_SPEC_ENUM(param)->enum_class;
            gint value = 0;
            g_object_get(object, property, &value, nullptr);
            for (guint v = 0; v < enumClass->n_values; ++v) {
                // Enum values may have gaps, so the value itself is stored with the item and the
                // row number is never used as one.
                combo->addItem(QString::fromUtf8(enumClass->values[v].value_nick), enumClass->values[v].value);
                if (enumClass->values[v].value == value)
                    combo->setCurrentIndex(combo->count() - 1);
            }
            connect(combo, &QComboBox::activated, this, [object, property, combo](int index) {
                g_object_set(object, property, combo->itemData(index).toInt(), nullptr);
            });
            form->addRow(name, combo);
        }
    }
    // Frees only the array; the parameter specs in it belong to the class.
    g_free(params);
}

// The disconnect runs in the body because encoder_ is still alive there; the child editors are
// deleted later, by the base class.
TCompressorPage::~TCompressorPage()
{
    // The editors' handlers write into the encoder, which goes with this page.
    disconnectChildSignals(this);
}

// Reads the edited element's properties back as a state and stores that in the graph; the element
// itself stays with the page, so editing can go on after Apply.
void TCompressorPage::Apply()
{
    if (encoder_)
        graph_.SetCompressorState(ReadCompressorState(encoder_.get()));
}

// --------------------------------------------------------------- dialog ---

TfrmDeviceProperties::TfrmDeviceProperties(TCaptureGraph& graph, TGraphDialog kind, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("%1 Properties").arg(TfrmGraphConfig::DialogTitle(kind)));
    pages_ = new QTabWidget(this);
    // The list keeps the pages in tab order for Apply and Revert. It does not own them; Qt deletes
    // them with their parent.
    auto addPage = [this](TDevicePage* page, const QString& title) {
        list_.push_back(page);
        pages_->addTab(page, title);
    };
    switch (kind) {
    case TGraphDialog::VideoCaptureFilter:
        // A device that reports no standards gets no page for them.
        if (graph.Tuning().AvailableStandards() != 0)
            addPage(new TStandardPage(graph, this), tr("Video Decoder"));
        addPage(new TControlsPage(graph, this), tr("Device Controls"));
        break;
    case TGraphDialog::VideoCrossbar:
        addPage(new TCrossbarPage(graph, this), tr("Crossbar"));
        break;
    // Both pins get the same page, which works on the graph's one current video mode.
    case TGraphDialog::VideoCapturePin:
    case TGraphDialog::VideoPreviewPin:
        addPage(new TFormatPage(graph, this), tr("Stream Format"));
        break;
    case TGraphDialog::VideoCompressor:
    case TGraphDialog::AudioCompressor:
        addPage(new TCompressorPage(graph, kind == TGraphDialog::VideoCompressor, this), tr("Properties"));
        break;
    default:
        break;
    }
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    buttons->button(QDialogButtonBox::Apply)->setText(tr("&Apply"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmDeviceProperties::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmDeviceProperties::reject);
    // The button box emits accepted for OK and rejected for Cancel, but neither for Apply, so that
    // button needs its own connection.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &TfrmDeviceProperties::Apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// Runs before list_ and the dialog's own part are gone, while the base class deletes the child
// widgets only afterwards.
TfrmDeviceProperties::~TfrmDeviceProperties()
{
    disconnectChildSignals(this);
}

void TfrmDeviceProperties::Apply()
{
    for (TDevicePage* page : list_)
        page->Apply();
}

// Apply returns no result, so the dialog closes whatever the pages did with their values.
void TfrmDeviceProperties::accept()
{
    Apply();
    QDialog::accept();
}

// QDialog also comes here for Escape and for closing the window, so the controls' immediate writes
// are taken back in those cases too.
void TfrmDeviceProperties::reject()
{
    for (TDevicePage* page : list_)
        page->Revert();
    QDialog::reject();
}

} // namespace pixmira
