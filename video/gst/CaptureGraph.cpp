/*
 * Manages what the pipeline is built from: the device lists, the selected devices and compressors,
 * the video and audio modes, the saved configuration and the set of offered dialogs. Devices are
 * enumerated into lists_, a selection shares ownership of a list entry, and building the filters
 * comes before choosing a mode. Changes that a linked pipeline cannot take go through releaseAll
 * or TearDownGraph first, and some of the methods then start the preview again while others leave
 * that to the caller. A running capture blocks mode changes and dialogs.
 */
#include "video/gst/CaptureGraph.h"

#include "video/gst/CapsModes.h"
#include "video/gst/GstSetup.h"
#include "video/gst/SimVideoSource.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <gst/app/gstappsink.h>

namespace pixmira {

// Indexed by the value of TGraphDialog, so the order must follow the enum: entry 9 is "Video
// Capture Pin" because VideoCapturePin is 9. A name left out would shift the later ones and leave
// a null pointer at the end.
const char* const GraphDialogNames[kGraphDialogCount] = {
    "Video Format",     "Video Source",      "Video Display",        "Video Capture Filter",
    "Video Crossbar",   "TV Tuner",          "Audio Capture Filter", "Audio Crossbar",
    "TV Audio",         "Video Capture Pin", "Video Preview Pin",    "Audio Capture Pin",
    "Video Compressor", "Audio Compressor",
};

void TCaptureGraph::SetFrameRate(double rate)
{
    // A rate out of range is replaced, not clamped: 50 stays 50, but 60 becomes 25. NaN fails both
    // comparisons and becomes 25 too.
    frameRate_ = rate >= 1 && rate <= 50 ? rate : 25;
}

void TCaptureGraph::report(TCaptureText text, uint32_t code, std::string detail)
{
    TCaptureMessage message;
    message.Id = text;
    message.Code = code;
    message.Text = CaptureMessageText(text, code);
    message.Detail = std::move(detail);
    emit Message(message);
}

// The exception carries only a fixed text, so the cause reaches listeners through the signal sent
// before the throw.
void TCaptureGraph::raise(TCaptureText text, uint32_t code, std::string detail)
{
    report(text, code, std::move(detail));
    throw EVideoCaptureError();
}

// ------------------------------------------------------------- devices ---

TDeviceList& TCaptureGraph::listOf(TDeviceCategory category)
{
    // The category's value is the index, so the enum's values have to stay within the four entries
    // of lists_.
    return lists_[static_cast<int>(category)];
}

void TCaptureGraph::enumerate(TDeviceCategory category)
{
    // The old list is dropped as a whole. A selected device lives on through its own shared_ptr,
    // but its name is found again only if the new list holds the same object.
    listOf(category) = EnumerateDevices(category);
}

std::shared_ptr<const TCapDeviceInfo> TCaptureGraph::find(TDeviceCategory category, const std::string& displayName)
{
    // An empty name stands for "no device"; it is also what the name getters return for none, so a
    // saved configuration without a device reads back as null.
    if (displayName.empty())
        return nullptr;
    // When two devices share a display name, the first one in the list wins.
    for (const auto& device : listOf(category))
        if (device->DisplayName == displayName)
            return device;
    return nullptr;
}

std::string TCaptureGraph::displayNameIn(const TDeviceList& list, const std::shared_ptr<const TCapDeviceInfo>& device)
{
    // Only the entry that holds the selected device itself counts.
    for (const auto& entry : list)
        if (entry == device)
            return entry->DisplayName;
    // Also the result for a null device, which equals no entry.
    return {};
}

bool TCaptureGraph::HasVideoDevices()
{
    // Refreshes all four lists, although the answer depends on the video devices alone; indexes
    // taken from an earlier list may no longer fit.
    for (auto category : {TDeviceCategory::VideoCapture, TDeviceCategory::AudioCapture,
                          TDeviceCategory::VideoCompressor, TDeviceCategory::AudioCompressor})
        enumerate(category);
    return !listOf(TDeviceCategory::VideoCapture).empty();
}

namespace {

std::vector<std::string> namesOf(const TDeviceList& list)
{
    std::vector<std::string> names;
    for (const auto& device : list)
        names.push_back(device->DisplayName);
    return names;
}

} // namespace

std::vector<std::string> TCaptureGraph::ListVideoDevices(bool refresh)
{
    // A filled list is reused, so its indexes stay valid between calls. An empty one is enumerated
    // again on each call, which lets a device plugged in later appear without a refresh. The three
    // methods below work the same way.
    if (refresh || listOf(TDeviceCategory::VideoCapture).empty())
        enumerate(TDeviceCategory::VideoCapture);
    return namesOf(listOf(TDeviceCategory::VideoCapture));
}

std::vector<std::string> TCaptureGraph::ListAudioDevices(bool refresh)
{
    if (refresh || listOf(TDeviceCategory::AudioCapture).empty())
        enumerate(TDeviceCategory::AudioCapture);
    return namesOf(listOf(TDeviceCategory::AudioCapture));
}

std::vector<std::string> TCaptureGraph::ListVideoCompressors(bool refresh)
{
    if (refresh || listOf(TDeviceCategory::VideoCompressor).empty())
        enumerate(TDeviceCategory::VideoCompressor);
    return namesOf(listOf(TDeviceCategory::VideoCompressor));
}

std::vector<std::string> TCaptureGraph::ListAudioCompressors(bool refresh)
{
    if (refresh || listOf(TDeviceCategory::AudioCompressor).empty())
        enumerate(TDeviceCategory::AudioCompressor);
    return namesOf(listOf(TDeviceCategory::AudioCompressor));
}

std::string TCaptureGraph::DeviceName() const
{
    // Indexes lists_ directly because listOf is not const.
    return displayNameIn(lists_[static_cast<int>(TDeviceCategory::VideoCapture)], videoDevice_);
}

std::string TCaptureGraph::AudioDeviceName() const
{
    return displayNameIn(lists_[static_cast<int>(TDeviceCategory::AudioCapture)], audioDevice_);
}

std::string TCaptureGraph::VideoCompressorName() const
{
    return displayNameIn(lists_[static_cast<int>(TDeviceCategory::VideoCompressor)], videoCompressor_);
}

std::string TCaptureGraph::AudioCompressorName() const
{
    return displayNameIn(lists_[static_cast<int>(TDeviceCategory::AudioCompressor)], audioCompressor_);
}

// The indexes refer to the lists as they stand; nothing is enumerated here, so list the devices
// first.
void TCaptureGraph::SelectDevices(int videoIndex, int audioIndex, bool force)
{
    const auto& videos = listOf(TDeviceCategory::VideoCapture);
    const auto& audios = listOf(TDeviceCategory::AudioCapture);
    auto pick = [](const TDeviceList& list, int index) {
        return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
    };
    const auto video = pick(videos, videoIndex);
    const auto audio = pick(audios, audioIndex);
    // Compares objects, not names: after a refresh the same index may hold a new object, which
    // counts as a change.
    if (!force && video == videoDevice_ && audio == audioDevice_)
        return;
    releaseAll();
    videoDevice_ = video;
    audioDevice_ = audio;
    // Each step runs only if the one before succeeded. The signal below is sent either way, so a
    // listener can't take it as proof that a graph exists.
    if (BuildCaptureFilters() && BuildGraph() && WantPreview)
        StartPreview();
    emit OnChangeDevice();
}

void TCaptureGraph::SetDevices(const std::string& video, const std::string& audio, bool force)
{
    // Fills empty lists first, so that the positions found below are valid indexes for
    // SelectDevices.
    const auto names = ListVideoDevices(false);
    const auto audioNames = ListAudioDevices(false);
    const auto videoAt = std::find(names.begin(), names.end(), video);
    const auto audioAt = std::find(audioNames.begin(), audioNames.end(), audio);
    // A name that isn't found becomes -1 and deselects that device. With the list {"A", "B"}, "B"
    // gives 1 and "C" gives -1.
    SelectDevices(videoAt == names.end() ? -1 : static_cast<int>(videoAt - names.begin()),
                  audioAt == audioNames.end() ? -1 : static_cast<int>(audioAt - audioNames.begin()), force);
}

// -------------------------------------------------------- configuration ---

void TCaptureGraph::ReadConfig(TGraphConfig& config)
{
    // Clears the old contents first, because the modes and the compressor state below are written
    // only when there is something to write.
    config.Reset();
    config.UseTempFile = UseTempFile;
    config.WantBitmaps = WantBitmaps;
    config.DoPreallocFile = DoPreallocFile;
    config.WantCapture = WantCapture;
    config.WantPreview = WantPreview;
    config.WantDVAudio = WantDVAudio;
    config.WantAudio = WantAudio;
    config.WantAudioPreview = WantAudioPreview;
    config.PreallocFileSize = PreallocFileSize;
    config.CaptureFileName = CaptureFileName;
    config.TempCaptureFileName = TempCaptureFileName;
    config.DVResolution = static_cast<uint8_t>(DVResolution);
    config.PixelFormat = static_cast<uint8_t>(BitmapPixelFormat);
    if (const auto audio = GetCurrentAudioMode())
        config.AudioMode = *audio;
    if (const auto video = GetCurrentVideoMode())
        config.VideoMode = *video;
    if (videoCompressor_)
        config.VCompState = compressorState_;
    // Devices are stored by name, as ApplyConfig looks them up in freshly enumerated lists where
    // an index could mean another device.
    config.VCapSource = DeviceName();
    config.ACapSource = AudioDeviceName();
    config.VComp = VideoCompressorName();
    config.AComp = AudioCompressorName();
}

void TCaptureGraph::ApplyConfig(const TGraphConfig& config)
{
    if (capturing_)
        StopCapture();
    releaseAll();
    UseTempFile = config.UseTempFile;
    WantBitmaps = config.WantBitmaps;
    DoPreallocFile = config.DoPreallocFile;
    WantCapture = config.WantCapture;
    WantPreview = config.WantPreview;
    WantDVAudio = config.WantDVAudio;
    WantAudio = config.WantAudio;
    WantAudioPreview = config.WantAudioPreview;
    PreallocFileSize = config.PreallocFileSize;
    CaptureFileName = config.CaptureFileName;
    TempCaptureFileName = config.TempCaptureFileName;
    DVResolution = static_cast<TDVResolution>(config.DVResolution);
    BitmapPixelFormat = static_cast<TBitmapPixelFormat>(config.PixelFormat);
    for (auto category : {TDeviceCategory::VideoCapture, TDeviceCategory::AudioCapture,
                          TDeviceCategory::VideoCompressor, TDeviceCategory::AudioCompressor})
        enumerate(category);
    // A saved device that is no longer present becomes null, without a message from here.
    videoDevice_ = find(TDeviceCategory::VideoCapture, config.VCapSource);
    audioDevice_ = find(TDeviceCategory::AudioCapture, config.ACapSource);
    videoCompressor_ = find(TDeviceCategory::VideoCompressor, config.VComp);
    audioCompressor_ = find(TDeviceCategory::AudioCompressor, config.AComp);
    // The saved settings belong to one compressor, so they are dropped when it isn't found.
    compressorState_ = videoCompressor_ ? config.VCompState : std::vector<uint8_t>{};
    // The order matters: the filters come first because the modes are known only then, and the
    // modes come before BuildGraph because setting one takes the graph down.
    if (BuildCaptureFilters()) {
        // A zero subtype means the configuration holds no mode, so the one from building the
        // filters stays.
        if (!IsZeroGuid(config.AudioMode.SubType))
            SelectAudioMode(config.AudioMode);
        if (!IsZeroGuid(config.VideoMode.SubType))
            SelectVideoMode(config.VideoMode);
        if (BuildGraph() && WantPreview)
            StartPreview();
    }
    emit OnChangeDevice();
    emit OnChangeCompressor();
}

// ---------------------------------------------------------------- modes ---

int TCaptureGraph::VideoModeCount() const
{
    return static_cast<int>(videoModes_.size());
}

TVideoMode TCaptureGraph::GetVideoMode(int index) const
{
    // An index out of range gives a default-constructed mode rather than an error.
    return index >= 0 && index < VideoModeCount() ? videoModes_[static_cast<size_t>(index)] : TVideoMode{};
}

std::optional<TVideoMode> TCaptureGraph::GetCurrentVideoMode() const
{
    return currentVideoMode_;
}

// Leaves the graph down, even when the device then refuses the format, and does not restart the
// preview; that is up to the caller.
bool TCaptureGraph::SetVideoMode(int index)
{
    if (capturing_ || index < 0 || index >= VideoModeCount())
        return false;
    // A V4L2 device refuses a new format while it streams, so the pipeline has to go before
    // SetFormat.
    TearDownGraph();
    const TVideoMode& mode = videoModes_[static_cast<size_t>(index)];
    // Without a tunable device the mode is only remembered. The current mode changes only after
    // the device has accepted the format.
    if (tuning_->Available() && !tuning_->SetFormat(mode))
        return false;
    currentVideoMode_ = mode;
    emit OnChangeVCapMode();
    return true;
}

bool TCaptureGraph::SetVideoMode(int index, double frameRate)
{
    if (!SetVideoMode(index))
        return false;
    if (frameRate > 0) {
        const TVideoMode& mode = *currentVideoMode_;
        // A limit of 0 means unknown and is replaced by the requested rate. With a range of 5 to
        // 30, 60 becomes 30. With a minimum of 10 and no maximum, a request for 5 gives low 10 and
        // high 5; std::max raises high to 10, because std::clamp needs ordered bounds, and the
        // result is 10.
        const double low = mode.MinFrameRate > 0 ? mode.MinFrameRate : frameRate;
        const double high = mode.MaxFrameRate > 0 ? mode.MaxFrameRate : frameRate;
        currentVideoMode_->FrameRate = std::clamp(frameRate, low, std::max(low, high));
    }
    return true;
}

bool TCaptureGraph::SelectVideoMode(const TVideoMode& mode)
{
    // Choosing the current format again succeeds without SetVideoMode, so a running preview isn't
    // disturbed.
    if (currentVideoMode_ && currentVideoMode_->SameFormat(mode))
        return true;
    for (int i = 0; i < VideoModeCount(); ++i)
        if (videoModes_[static_cast<size_t>(i)].SameFormat(mode))
            return SetVideoMode(i);
    return false;
}

int TCaptureGraph::AudioModeCount() const
{
    return static_cast<int>(audioModes_.size());
}

TAudioMode TCaptureGraph::GetAudioMode(int index) const
{
    return index >= 0 && index < AudioModeCount() ? audioModes_[static_cast<size_t>(index)] : TAudioMode{};
}

std::optional<TAudioMode> TCaptureGraph::GetCurrentAudioMode() const
{
    return currentAudioMode_;
}

bool TCaptureGraph::SetAudioMode(int index)
{
    if (capturing_ || index < 0 || index >= AudioModeCount())
        return false;
    // Read before the teardown, which ends the preview. Unlike SetVideoMode, this method starts
    // the preview again itself.
    const bool wasPreviewing = previewing_;
    TearDownGraph();
    currentAudioMode_ = audioModes_[static_cast<size_t>(index)];
    if (wasPreviewing)
        StartPreview();
    emit OnChangeACapMode();
    return true;
}

bool TCaptureGraph::SelectAudioMode(const TAudioMode& mode)
{
    if (currentAudioMode_ && currentAudioMode_->SameFormat(mode))
        return true;
    for (int i = 0; i < AudioModeCount(); ++i)
        if (audioModes_[static_cast<size_t>(i)].SameFormat(mode))
            return SetAudioMode(i);
    return false;
}

bool TCaptureGraph::SetStandard(v4l2_std_id std)
{
    const auto before = tuning_->GetStandard();
    bool restart = false;
    bool changed = tuning_->SetStandard(std);
    // EBUSY means the device refuses while it streams, so the change is tried once more with the
    // graph down. Other errors are final.
    if (!changed && tuning_->LastError() == EBUSY && previewing_) {
        restart = true;
        TearDownGraph();
        changed = tuning_->SetStandard(std);
    }
    if (changed)
        DeviceSettingsChanged();
    // True for a set of 525-line standards only; a set that mixes both families, or has neither,
    // is false. NTSC to PAL therefore reads the modes again, while PAL to SECAM, both with 625
    // lines, does not.
    const auto lines = [](v4l2_std_id s) { return (s & V4L2_STD_525_60) != 0 && (s & V4L2_STD_625_50) == 0; };
    const auto after = tuning_->GetStandard();
    if (changed && videoSource_ && before && after && lines(*before) != lines(*after)) {
        // Other lines, other frame sizes: the modes are the device's anew.
        restart = restart || previewing_;
        TearDownGraph();
        // Copied before queryModes reads the modes anew, so that the same format can be looked for
        // in the new list.
        const std::optional<TVideoMode> previous = currentVideoMode_;
        queryModes();
        if (previous)
            for (const TVideoMode& mode : videoModes_)
                if (mode.SameFormat(*previous))
                    currentVideoMode_ = mode;
        // The offered dialogs depend on the mode list, which has just changed.
        computeDialogs();
    }
    // Also runs when the second attempt failed, so a refused standard doesn't leave the preview
    // stopped.
    if (restart && WantPreview)
        StartPreview();
    return changed;
}

bool TCaptureGraph::SetCaptureMode(const TVideoMode& mode, bool restart)
{
    const bool wasPreviewing = previewing_;
    if (!restart && previewing_ && !(currentVideoMode_ && currentVideoMode_->SameFormat(mode)))
        return false; // a running pin keeps its format
    bool selected = SelectVideoMode(mode);
    if (selected && tuning_->Available()) {
        // A V4L2 driver may adjust a requested format instead of refusing it, so the device is
        // asked what it really uses.
        const auto format = tuning_->GetFormat();
        selected = format && format->SameFormat(mode);
    }
    // The preview is started even when the mode was not selected, since SetVideoMode may already
    // have taken the graph down.
    if (restart && wasPreviewing && WantPreview)
        StartPreview();
    return selected;
}

bool TCaptureGraph::IsDVSource() const
{
    return currentVideoMode_ && currentVideoMode_->MajorType == MEDIATYPE_Interleaved;
}

// -------------------------------------------------------------- dialogs ---

void TCaptureGraph::computeDialogs()
{
    // Built from nothing each time. Without a source the set stays empty, and BeginDialog then
    // refuses every kind.
    availableDialogs_.clear();
    if (!videoSource_)
        return;
    // There are no Video for Windows dialogs here, so the device's own pages
    // (3, 4, 9) are offered, as they are for a capture card without those dialogs.
    if (tuning_->Available() && (!tuning_->Controls().empty() || tuning_->AvailableStandards() != 0))
        availableDialogs_.insert(TGraphDialog::VideoCaptureFilter);
    const auto inputs = tuning_->Inputs();
    // An input with connector type 0 doesn't count, so a device with only such inputs offers no
    // crossbar dialog.
    if (std::any_of(inputs.begin(), inputs.end(), [](const TTuningInput& in) { return in.ConnectorType != 0; }))
        availableDialogs_.insert(TGraphDialog::VideoCrossbar);
    if (!videoModes_.empty())
        availableDialogs_.insert(TGraphDialog::VideoCapturePin);
    if (videoCompressor_)
        availableDialogs_.insert(TGraphDialog::VideoCompressor);
    if (audioCompressor_ && WantAudio)
        availableDialogs_.insert(TGraphDialog::AudioCompressor);
}

bool TCaptureGraph::BeginDialog(TGraphDialog kind)
{
    if (capturing_ || availableDialogs_.count(kind) == 0)
        return false;
    switch (kind) {
    case TGraphDialog::VideoCapturePin:
    case TGraphDialog::VideoPreviewPin:
        // These dialogs deal with the stream's format, which can't change under a linked pipeline,
        // so the whole graph goes.
        TearDownGraph();
        break;
    case TGraphDialog::AudioCapturePin:
    case TGraphDialog::VideoCompressor:
    case TGraphDialog::AudioCompressor:
        // Stopping is enough while the dialog is open; for the compressors, EndDialog takes the
        // graph down afterwards.
        StopPreview();
        break;
    // The device's own settings and its inputs can be changed while the preview runs.
    default:
        break;
    }
    return true;
}

// Call it with the same kind, and only after BeginDialog returned true, as nothing is checked
// here.
void TCaptureGraph::EndDialog(TGraphDialog kind)
{
    switch (kind) {
    case TGraphDialog::VideoCapturePin:
    case TGraphDialog::VideoPreviewPin:
    case TGraphDialog::AudioCapturePin:
    case TGraphDialog::VideoCompressor:
    case TGraphDialog::AudioCompressor:
        if (kind == TGraphDialog::VideoCompressor || kind == TGraphDialog::AudioCompressor)
            TearDownGraph(); // the compressor's new settings apply at the next build
        // Depends on WantPreview alone, so the preview also starts if it wasn't running before the
        // dialog.
        if (WantPreview)
            StartPreview();
        break;
    default:
        break;
    }
}

} // namespace pixmira
