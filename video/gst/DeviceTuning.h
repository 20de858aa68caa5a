#pragma once
// The settings of a capture device that GStreamer's elements do not carry:
// TV standard, input, picture and other controls, and the device's own
// capture format. One small interface; the implementation speaks V4L2, to a
// device node (a real capture card or USB grabber) or to the virtual grabber
// of the simulated analogue output, so both run the same code. A device that
// is neither (a test source, a camera reached otherwise) gets an
// implementation that has none of the settings.
//
// Thread: the user-interface thread. The node is opened once, beside the one
// v4l2src opens: V4L2 lets several handles share a device's settings.

#include "video/MediaTypes.h"

#include <cstdint>
#include <linux/videodev2.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixmira {

struct TTuningInput {
    int Index = 0;
    std::string Name;
    int ConnectorType = 0; // 2 composite, 3 S-Video, 0 another kind
};

struct TTuningControl {
    enum class TType { Integer, Boolean, Menu, Button };
    uint32_t Id = 0;
    std::string Name;
    TType Type = TType::Integer;
    int Min = 0;
    int Max = 0;
    int Step = 1;
    int Default = 0;
    int Value = 0;
    std::vector<std::pair<int, std::string>> Menu; // value and name
};

class TDeviceTuning {
public:
    virtual ~TDeviceTuning() = default;

    // Whether the device has any of these settings.
    virtual bool Available() const = 0;

    // Analogue TV standards: all the device knows, and the current one.
    virtual v4l2_std_id AvailableStandards() = 0;
    virtual std::optional<v4l2_std_id> GetStandard() = 0;
    virtual bool SetStandard(v4l2_std_id std) = 0;

    virtual std::vector<TTuningInput> Inputs() = 0;
    virtual std::optional<int> GetInput() = 0;
    virtual bool SetInput(int index) = 0;

    virtual std::vector<TTuningControl> Controls() = 0;
    virtual std::optional<TTuningControl> Control(uint32_t id) = 0;
    // Sets the value; the device may round it into its range.
    virtual bool SetControl(uint32_t id, int value) = 0;

    // The device's capture format (the mode it delivers unless told
    // otherwise), with its frame rate.
    virtual std::optional<TVideoMode> GetFormat() = 0;
    virtual bool SetFormat(const TVideoMode& mode) = 0;

    // errno of the last failed request, 0 when none failed.
    virtual int LastError() const = 0;
};

// The connector type an input's name stands for: "Composite" 2, "S-Video"
// (or "SVideo", "Y/C") 3, others 0.
int ConnectorTypeOfInput(const std::string& name);

// The subtype of a V4L2 pixel format and back (0 when there is none).
std::optional<TGuid> SubtypeOfPixelFormat(uint32_t pixelFormat);
uint32_t PixelFormatOfSubtype(const TGuid& subtype);

// Tuning over a device node (opened now, closed with the object).
std::unique_ptr<TDeviceTuning> OpenNodeTuning(const std::string& nodePath);
// Tuning of the simulated analogue output on a socket.
std::unique_ptr<TDeviceTuning> OpenSimulatedTuning(const std::string& socketPath);
// A device without these settings.
std::unique_ptr<TDeviceTuning> NoTuning();

} // namespace pixmira
