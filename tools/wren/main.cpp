// wren: list cameras, read and set their properties, capture, download and
// erase pictures, switch the live output, over the camera library.
#include "capture/CameraError.h"
#include "capture/SupportedCameras.h"
#include "common/AtomicFile.h"
#include "tools/wren/DeviceWatch.h"
#include "wrendll/include/WrenDLL.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using pixmira::CameraLibraryErrorText;
using pixmira::CameraSystemErrorText;

namespace {

// A command that fails, or that could read only part of what it shows, exits with 1; a wrong
// command line exits with 2.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Thrown for a wrong command line: main prints the message followed by the whole usage text. A
// ToolError prints its message alone.
struct UsageError {
    std::string message;
};
struct ToolError {
    std::string message;
};

void printUsage(std::FILE* out)
{
    std::fputs("usage: wren [--camera N] COMMAND [ARGS]\n"
               "\n"
               "commands:\n"
               "  list                     the cameras found (real and simulated)\n"
               "  info                     every readable property and record\n"
               "  set PROPERTY VALUE       write a property (wren set --list shows the names)\n"
               "  capture                  take a picture onto the card\n"
               "  download [N] [-o PATH] [--force-overwrite]\n"
               "                           save picture N (default: the last) as the file\n"
               "                           PATH, or under the camera's file name into the\n"
               "                           folder PATH (default: the current folder); -o -\n"
               "                           writes it to standard output. An existing file\n"
               "                           is kept unless --force-overwrite is given\n"
               "  erase N | --last | --all erase picture N, the last picture, or the card\n"
               "  lcd on|off               switch the camera's live output\n"
               "\n"
               "--camera N selects the camera (default 0, the first one found).\n"
               "-h, --help shows this text, --version the program's version.\n"
               "Simulated cameras: WREN_SIMULATORS=/path/to/wren-camsim.sock[:...]\n",
               out);
}

int parseNumber(const std::string& text, const char* what)
{
    // Base 0 lets stol read "0x10" as 16 and "010" as 8. `used` catches trailing text, as in
    // "12x", and the range test matters where long is wider than 32 bits. What stol throws for
    // empty, non-numeric or huge text is swallowed, so every bad input ends in the same
    // UsageError.
    try {
        size_t used = 0;
        const long value = std::stol(text, &used, 0);
        if (used == text.size() && value >= INT32_MIN && value <= INT32_MAX)
            return static_cast<int>(value);
    } catch (const std::exception&) {
    }
    throw UsageError{std::string("\"") + text + "\" is not a valid " + what};
}

// A device that keeps the search for cameras waiting this long is named on
// stderr; a camera answers its INQUIRY within milliseconds.
constexpr auto kDevicePatience = std::chrono::seconds(2);
// How long the library waits for one answer (WrenDLL.h).
constexpr int kLibraryTimeoutSeconds = 45;

// Looks for cameras (a new enumeration) and returns how many there are.
// While the library waits for a device that does not answer, stderr says
// which one; no camera at all is an error that names those devices.
int findCameras()
{
    pixmira::RegisterSupportedCameras();
    InitControl();
    // Filled by the callback below. watchDevices calls it on this thread, so no lock is needed.
    std::vector<std::string> silent;
    const int count = pixmira::wrentool::watchDevices(
        [] { return GetPropCameraCount(); }, kDevicePatience,
        [&](const std::string& device) {
            silent.push_back(device);
            std::fprintf(stderr, "wren: %s does not answer; waiting up to %d s for it\n", device.c_str(),
                         kLibraryTimeoutSeconds);
        },
        [](const std::string& device, std::chrono::milliseconds held) {
            std::fprintf(stderr, "wren: done waiting for %s (%.1f s)\n", device.c_str(), held.count() / 1000.0);
        });
    // A silent device is no error as long as some camera was found.
    if (count > 0)
        return count;
    std::string message = "no camera found";
    // With two silent devices A and B the message reads "no camera found; no answer from A, B",
    // followed by the hint in brackets.
    if (!silent.empty()) {
        message += "; no answer from";
        for (size_t i = 0; i < silent.size(); ++i)
            message += (i == 0 ? " " : ", ") + silent[i];
    }
    throw ToolError{message + " (connect a camera, or set WREN_SIMULATORS to the socket of a running wren-camsim)"};
}

// Opens camera `index` and closes it again at the end.
class Session {
public:
    // Each Session starts a new search, and the index is checked against that search's count. When
    // the constructor throws, the destructor does not run, so DisConnect is called only after a
    // successful Connect.
    explicit Session(int index) : index_(index)
    {
        const int count = findCameras();
        if (index < 0 || index >= count)
            throw ToolError{"there is no camera " + std::to_string(index) + " (" + std::to_string(count) +
                            " found, numbered from 0)"};
        // Connect reports failure by its return value, which is read as an errno number, not by
        // the exceptions that attempt() translates.
        const int result = Connect(index);
        if (result != 0)
            throw ToolError{std::string("cannot open camera ") + std::to_string(index) + ": " + std::strerror(result)};
    }
    // Runs also while an exception unwinds, so the camera is closed before main prints the error.
    ~Session() { DisConnect(index_); }
    // A copy would disconnect the same camera a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    int camera() const { return index_; }

private:
    int index_;
};

// Runs `body` and turns the library's exceptions into a sentence; empty when
// it succeeded.
std::string attempt(const std::function<void()>& body)
{
    // A handler matches the thrown type without converting between integers or from an enum to
    // int, so each of the three types needs its own. Other exceptions, such as ToolError, pass
    // through to the caller.
    try {
        body();
        return {};
    } catch (tagWREN_ERROR code) {
        return CameraLibraryErrorText(code);
    } catch (int code) {
        return CameraLibraryErrorText(code);
    } catch (uint32_t error) {
        return CameraSystemErrorText(error);
    }
}

bool isFatal(const std::string& error)
{
    // attempt() leaves only the sentence, so the kind of error is recognised by its wording. These
    // two fragments must stay in step with the texts that CameraLibraryErrorText and
    // CameraSystemErrorText produce.
    return error.find("WREN_ERR_NOT_CONNECTED") != std::string::npos || error.find("system error") != std::string::npos;
}

// One row per camera; a camera that cannot be opened or read shows the error
// in its row and makes the exit status 1.
int commandList()
{
    const int count = findCameras();
    int failures = 0;
    // Opens the cameras directly instead of through Session, which would search again for each row
    // and throw where a row should show the error.
    for (int i = 0; i < count; ++i) {
        const std::string model = GetPropConnectCamera(i);
        std::string details;
        if (const int result = Connect(i); result != 0) {
            details = std::string("cannot open: ") + std::strerror(result);
            ++failures;
        } else {
            // `details` is set only after all three reads have succeeded, so a row shows either
            // the full set or the error, and a camera counts as one failure at most.
            const std::string error = attempt([&] {
                const std::string id = GetPropCameraID(i);
                const int pictures = GetPropPicCount(i);
                const int remaining = GetRemainCount(i);
                details =
                    "\"" + id + "\", " + std::to_string(pictures) + " pictures, room for " + std::to_string(remaining);
            });
            if (!error.empty()) {
                details = error;
                ++failures;
            }
            // Only a camera that was opened gets here; after a failed Connect there is nothing to
            // close.
            DisConnect(i);
        }
        std::printf("%d  %-16s %s\n", i, model.c_str(), details.c_str());
    }
    return failures == 0 ? 0 : kExitFailure;
}

std::string areaText(const char* area, size_t size)
{
    // The area may be filled to its last byte without a terminator, so strnlen limits the length
    // to `size`.
    std::string text(area, strnlen(area, size));
    // Keeps control characters off the terminal: the bytes 'A', 1, 'B' come out as "A.B". isprint
    // is undefined for negative values, hence the cast.
    for (char& c : text)
        if (!std::isprint(static_cast<unsigned char>(c)))
            c = '.';
    return "\"" + text + "\"";
}

int commandInfo(int cameraIndex)
{
    Session session(cameraIndex);
    const int cam = session.camera();
    int failures = 0;
    // Prints one line per value. A failed read shows its error in brackets and is counted, and the
    // next value is still tried. After a fatal error the line is printed first, then the exception
    // ends the whole command, since the remaining reads need the same connection.
    const auto show = [&](const char* label, const std::function<std::string()>& read) {
        std::string value;
        const std::string error = attempt([&] { value = read(); });
        if (error.empty()) {
            std::printf("%-20s %s\n", label, value.c_str());
            return;
        }
        std::printf("%-20s (%s)\n", label, error.c_str());
        ++failures;
        if (isFatal(error))
            throw ToolError{error};
    };
    const auto number = [](int32_t v) { return std::to_string(v); };
    std::printf("%-20s %s\n", "model", GetPropConnectCamera(cam));

    struct IntProperty {
        const char* label;
        int32_t (*get)(int32_t);
    };
    const IntProperty properties[] = {
        {"resolution", GetPropResolution},
        {"camera-time", GetPropCameraTime},
        {"flash", GetPropFlash},
        {"pictures", GetPropPicCount},
        {"remaining", GetRemainCount},
        {"picture-size", GetPropPicSize},
        {"index-size", GetPropIndexSize},
        {"white-balance", GetPropWhiteBalance},
        {"power-save-host", GetPropPowerSaveHost},
        {"power-save-camera", GetPropPowerSaveCamera},
        {"focus-mode", GetPropFocusMode},
        {"lcd-brightness", GetPropLCDBrightness},
        {"power-save-lcd", GetPropPowerSaveLCD},
        {"protect", GetPropProtect},
        {"metering", GetPropMetering},
        {"electric-zoom", GetPropElectricZoom},
        {"folder-count", GetPropFolderCount},
        {"iso-speed", GetPropIsoSpeed},
        {"focus-position", GetPropFocusPosition},
        {"optical-zoom", GetPropOpticalZoom},
        {"expo-bias", GetPropExpoBias},
    };
    // Stays 0 when the count cannot be read, which also leaves out the file name and the two
    // picture records below.
    int pictures = 0;
    for (const IntProperty& p : properties)
        show(p.label, [&] {
            const int32_t value = p.get(cam);
            // Picks the count up while it is being printed, so the camera is not asked for it
            // again. It relies on the "pictures" row staying in the table.
            if (p.get == GetPropPicCount)
                pictures = value;
            return number(value);
        });
    show("camera-id", [&] { return "\"" + std::string(GetPropCameraID(cam)) + "\""; });
    show("folder-name", [&] { return "\"" + std::string(GetPropFolderName(cam)) + "\""; });
    if (pictures > 0)
        show("file-name", [&] { return "\"" + std::string(GetPropFileName(cam)) + "\""; });

    // Joins the pairs with two spaces, for example "mode=1  aperture=4  shutter=7".
    const auto fields = [](std::initializer_list<std::pair<const char*, std::string>> list) {
        std::string text;
        for (const auto& [name, value] : list)
            text += std::string(text.empty() ? "" : "  ") + name + "=" + value;
        return text;
    };
    // The labels in these records skip numbers, while the array index does not: here "@12" is v[3]
    // and "@24" is v[4]. Label and index have to be changed together.
    show("capture record", [&] {
        int32_t v[6];
        GetCaptureProp3(cam, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        return fields({{"@0", number(v[0])},
                       {"@4", number(v[1])},
                       {"@8", number(v[2])},
                       {"@12", number(v[3])},
                       {"@24", number(v[4])},
                       {"@28", number(v[5])}});
    });
    // The one 16-bit value sits between v[3] and v[4] in the call, so the "@24" value is v[4] here
    // as well.
    show("camera record", [&] {
        int32_t v[6];
        int16_t v16 = 0;
        GetCameraProp3(cam, &v[0], &v[1], &v[2], &v[3], &v16, &v[4], &v[5]);
        return fields({{"@0", number(v[0])},
                       {"@4", number(v[1])},
                       {"@8", number(v[2])},
                       {"@12", number(v[3])},
                       {"@16", number(v16)},
                       {"@24", number(v[4])},
                       {"@28", number(v[5])}});
    });
    if (pictures > 0)
        show("picture record", [&] {
            int32_t v[6];
            GetPictureProp3(cam, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
            return fields({{"@0", number(v[0])},
                           {"@4", number(v[1])},
                           {"@8", number(v[2])},
                           {"@16", number(v[3])},
                           {"@20", number(v[4])},
                           {"@28", number(v[5])}});
        });
    if (pictures > 0)
        show("picture tag record", [&] {
            int32_t v[9];
            char area[WREN_PICTAG_AREA_SIZE] = {};
            GetPicTagProp3(cam, &v[0], &v[1], &v[2], &v[3], area, &v[4], &v[5], &v[6], &v[7], &v[8]);
            return fields({{"@0", number(v[0])},
                           {"@4", number(v[1])},
                           {"@8", number(v[2])},
                           {"@12", number(v[3])},
                           {"@20", areaText(area, sizeof area)},
                           {"@40", number(v[4])},
                           {"@56", number(v[5])},
                           {"@60", number(v[6])},
                           {"@64", number(v[7])},
                           {"@68", number(v[8])}});
        });
    // The text areas start zeroed and are passed on with their array size, so areaText stays
    // within them whatever the camera fills in.
    show("memory record", [&] {
        int32_t v0 = 0, v68 = 0, v72 = 0;
        char a4[WREN_MEMORY_AREA_SIZE] = {}, a36[WREN_MEMORY_AREA_SIZE] = {};
        GetMemoryProp3(cam, &v0, a4, a36, &v68, &v72);
        return fields({{"@0", number(v0)},
                       {"@4", areaText(a4, sizeof a4)},
                       {"@36", areaText(a36, sizeof a36)},
                       {"@68", number(v68)},
                       {"@72", number(v72)}});
    });
    show("folder record", [&] {
        char area[WREN_FOLDER_AREA_SIZE] = {};
        int32_t v8 = 0, v12 = 0;
        GetFolderProp3(cam, area, &v8, &v12);
        return fields({{"@0", areaText(area, sizeof area)}, {"@8", number(v8)}, {"@12", number(v12)}});
    });
    show("exposure record", [&] {
        int32_t mode = 0, aperture = 0, shutter = 0;
        GetExposureProp3(cam, &mode, &aperture, &shutter);
        return fields({{"mode", number(mode)}, {"aperture", number(aperture)}, {"shutter", number(shutter)}});
    });
    show("custom record", [&] {
        int32_t v[13];
        GetCustomValue3(cam, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                        &v[12]);
        std::string text;
        for (int32_t value : v)
            text += (text.empty() ? "" : " ") + number(value);
        return text;
    });
    show("custom bytes", [&] {
        uint8_t record[WREN_CUSTOM_VALUE_SIZE] = {};
        GetCustomValue(cam, record);
        std::string text;
        // Room for two hex digits and the terminator.
        char item[4];
        for (size_t i = 0; i < sizeof record; ++i) {
            std::snprintf(item, sizeof item, "%02X", record[i]);
            // Sixteen bytes to a row: byte 0 gets no separator, and byte 16 starts a new line,
            // indented past the label column.
            text += (i == 0 ? "" : (i % 16 == 0 ? "\n                     " : " ")) + std::string(item);
        }
        return text;
    });
    return failures == 0 ? 0 : kExitFailure;
}

// Lets a property be written in several ways: "iso-speed", "ISO_Speed" and "SetPropIsoSpeed" all
// become "isospeed". The prefix is tested after separators and case are gone, so
// "set-prop-iso-speed" matches too.
std::string normalizedName(std::string name)
{
    std::string out;
    for (char c : name)
        if (c != '-' && c != '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out.rfind("setprop", 0) == 0)
        out.erase(0, 7);
    return out;
}

// Each row sets exactly one of the two functions. commandSet tries setInt first and calls setText
// without a further test, so a row with neither would call a null pointer.
struct Setter {
    const char* name;
    int32_t (*setInt)(int32_t, int32_t);
    int32_t (*setText)(int32_t, const char*);
    size_t maxLength = SIZE_MAX; // bytes of a text that the library writes
};

// The names are what "set --list" prints. They have to stay distinct after normalizedName, which
// is how commandSet compares them. A text row without a length is passed on uncut.
const Setter kSetters[] = {
    {"resolution", SetPropResolution, nullptr},
    {"camera-time", SetPropCameraTime, nullptr},
    {"current-picture", SetPropCurrentPicture, nullptr},
    {"flash", SetPropFlash, nullptr},
    {"white-balance", SetPropWhiteBalance, nullptr},
    {"power-save-host", SetPropPowerSaveHost, nullptr},
    {"power-save-camera", SetPropPowerSaveCamera, nullptr},
    {"led", SetPropLed, nullptr},
    {"focus-mode", SetPropFocusMode, nullptr},
    {"lcd-brightness", SetPropLCDBrightness, nullptr},
    {"power-save-lcd", SetPropPowerSaveLCD, nullptr},
    {"protect", SetPropProtect, nullptr},
    {"metering", SetPropMetering, nullptr},
    {"electric-zoom", SetPropElectricZoom, nullptr},
    {"folder-no", SetPropFolderNo, nullptr},
    {"iso-speed", SetPropIsoSpeed, nullptr},
    {"focus-position", SetPropFocusPosition, nullptr},
    {"optical-zoom", SetPropOpticalZoom, nullptr},
    {"expo-bias", SetPropExpoBias, nullptr},
    {"camera-id", nullptr, SetPropCameraID, WREN_TEXT_SIZE - 1},
    {"folder-name", nullptr, SetPropFolderName},
};

// The part of `text` that fits `maxLength` bytes, cut back to a whole UTF-8
// character so that the camera never holds half of one.
std::string fittedText(const std::string& text, size_t maxLength)
{
    if (text.size() <= maxLength)
        return text;
    size_t end = maxLength;
    // text[end] is the first byte left out; if it continues a character, the cut would split that
    // character. For "aé" (61 C3 A9) and a limit of 2, text[2] is A9, so end drops to 1, where C3
    // starts a character, and "a" is left.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

int commandSet(int cameraIndex, const std::vector<std::string>& args)
{
    // Answered from the table alone, before any search for cameras.
    if (args.size() == 1 && args[0] == "--list") {
        for (const Setter& s : kSetters)
            std::printf("%s%s\n", s.name, s.setText ? " (text)" : "");
        return 0;
    }
    if (args.size() != 2)
        throw UsageError{"set needs a PROPERTY and a VALUE"};
    // Both sides are normalised, the table's name as well, because the table's names contain
    // hyphens.
    const std::string wanted = normalizedName(args[0]);
    const Setter* setter = nullptr;
    for (const Setter& s : kSetters)
        if (normalizedName(s.name) == wanted)
            setter = &s;
    if (!setter)
        throw UsageError{"unknown property \"" + args[0] + "\" (wren set --list shows the names)"};
    if (setter->setInt) {
        // The value is parsed before the Session, so a mistyped number is reported without waiting
        // for a camera search.
        const int value = parseNumber(args[1], "number");
        Session session(cameraIndex);
        setter->setInt(session.camera(), value);
        std::printf("%s set to %d\n", setter->name, value);
        return 0;
    }
    // The camera keeps a limited text: say what it got, not what was typed.
    const std::string written = fittedText(args[1], setter->maxLength);
    Session session(cameraIndex);
    setter->setText(session.camera(), written.c_str());
    std::printf("%s set to \"%s\"\n", setter->name, written.c_str());
    // `written` is a prefix of the argument, so the text that starts at its length is exactly what
    // was left out.
    if (written.size() < args[1].size())
        std::fprintf(stderr, "wren: the camera keeps %zu bytes of the %s; \"%s\" was left out\n", setter->maxLength,
                     setter->name, args[1].c_str() + written.size());
    return 0;
}

void refuseArguments(const std::string& command, const std::vector<std::string>& args)
{
    if (!args.empty())
        throw UsageError{command + " takes no arguments (\"" + args.front() + "\" is one too many)"};
}

int commandCapture(int cameraIndex, const std::vector<std::string>& args)
{
    // Checked before the camera is opened, so a stray argument takes no picture.
    refuseArguments("capture", args);
    Session session(cameraIndex);
    Capture(session.camera(), 0, nullptr, nullptr);
    // Pictures are numbered up to the card's count, so the count read after the capture is the new
    // picture's number.
    std::printf("captured picture %d\n", GetPropPicCount(session.camera()));
    return 0;
}

// The progress bar of a download, drawn on the terminal only.
struct ProgressBar {
    // The caller fills in `total` and `terminal`; while either keeps its default, nothing is
    // drawn.
    int32_t total = 0;
    bool terminal = false;
    // Set when the object is made, and the speed is an average since then, so the bar should be
    // created just before the transfer.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Static, because the library gets a plain function pointer; the object comes back through
    // `user` and must outlive the transfer.
    static void callback(int32_t, const int32_t* counts, void* user)
    {
        static_cast<ProgressBar*>(user)->draw(counts[0]);
    }
    void draw(int32_t done) const
    {
        if (!terminal || total <= 0)
            return;
        constexpr int kWidth = 40;
        // The limit of 1.0 keeps `filled` at 40 or less; a larger value would make kWidth - filled
        // negative and ask for a huge string. 3,000,000 of 12,000,000 bytes give 0.25: 10 of 40
        // marks, 25%, "3.0 / 12.0 MB".
        const double fraction = std::min(1.0, static_cast<double>(done) / total);
        const int filled = static_cast<int>(fraction * kWidth);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The carriage return redraws the same line, which is left without a line end;
        // commandDownload adds it after the transfer.
        std::fprintf(stderr, "\r[%s%s] %3d%%  %.1f / %.1f MB  %.1f MB/s ", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '-').c_str(), static_cast<int>(fraction * 100), done / 1e6,
                     total / 1e6, seconds > 0 ? done / 1e6 / seconds : 0.0);
        std::fflush(stderr);
    }
};

// The camera's file name as a plain name in a folder: no folder part, and no
// hidden name (".profile") that the camera could make the tool overwrite.
std::string safeFileName(std::string name, int number)
{
    // Both kinds of slash count, so "../../x.jpg" and "dir\x.jpg" both become "x.jpg".
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    // Also covers names with nothing left, such as "dir/", and "..": for picture 7 both become
    // "picture-7".
    if (name.empty() || name.front() == '.')
        name = "picture-" + std::to_string(number);
    return name;
}

// Shared by the check before the transfer and the one at the time of writing, so both read the
// same.
std::string existingFileMessage(const std::filesystem::path& target)
{
    return "cannot save to " + target.string() + ": the file exists and was kept (--force-overwrite replaces it)";
}

// Where a download goes: `output` as a file name, into `output` under the
// camera's file name when it is a folder, or into the current folder under
// that name. Checked before the transfer, so that a wrong target costs no
// download: the folder must exist and be writable, and an existing target
// must be a regular file (never a device node or a folder), which is kept
// unless `replace`.
std::filesystem::path downloadTarget(const std::string& output, const std::string& cameraName, int number, bool replace)
{
    namespace fs = std::filesystem;
    // Passing an error code keeps the file queries from throwing; a query that fails counts as
    // "no" and leads to the messages below.
    std::error_code error;
    fs::path target = output.empty() ? fs::path(safeFileName(cameraName, number)) : fs::path(output);
    // With an existing folder "photos" and the camera name "P1.JPG", "-o photos" gives
    // "photos/P1.JPG"; without that folder, "photos" is itself the file name.
    if (!output.empty() && fs::is_directory(target, error))
        target /= safeFileName(cameraName, number);
    // A bare file name has an empty parent path, which would fail the folder test although the
    // current folder is meant.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string cannot = "cannot save to " + target.string() + ": ";
    // has_filename() is false for a path that ends in a slash, such as "new/" when there is no
    // such folder.
    if (!target.has_filename() || !fs::is_directory(folder, error))
        throw ToolError{cannot + "there is no folder " + folder.string()};
    // Creating a file takes both write and search permission on the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw ToolError{cannot + "the folder " + folder.string() + " is not writable (" + std::strerror(errno) + ")"};
    // status() follows symbolic links, so a link to a device is refused like the device itself.
    const fs::file_status status = fs::status(target, error);
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw ToolError{cannot + "it exists and is not a regular file"};
    if (fs::exists(status) && !replace)
        throw ToolError{existingFileMessage(target)};
    return target;
}

// Pictures are numbered from 1 to the card's count; any other number is
// refused before the camera is asked to select it.
void checkPictureNumber(int cam, int number)
{
    const int count = GetPropPicCount(cam);
    if (count <= 0)
        throw ToolError{"the camera's card holds no pictures"};
    // Only the upper limit is tested here; callers refuse numbers below 1 themselves.
    if (number > count)
        throw ToolError{"there is no picture " + std::to_string(number) + " (the card holds " + std::to_string(count) +
                        ")"};
}

int commandDownload(int cameraIndex, const std::vector<std::string>& args)
{
    // -1 stands for "no number given". A parsed number below 1 is refused, so the two cannot be
    // confused.
    int wanted = -1;
    std::string output;
    bool replace = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "--output") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                throw UsageError{"-o needs a file name"};
            output = args[++i];
        } else if (args[i] == "--force-overwrite") {
            replace = true;
        } else if (args[i].size() > 1 && args[i][0] == '-' && !std::isdigit(static_cast<unsigned char>(args[i][1]))) {
            // Negative numbers such as "-5" do not come here: the digit lets them through to the
            // number parsing, where the first one is refused as below 1.
            throw UsageError{"unknown option \"" + args[i] + "\" for download"};
        } else if (wanted == -1) {
            wanted = parseNumber(args[i], "picture number");
            if (wanted < 1)
                throw UsageError{"pictures are numbered from 1"};
        } else {
            throw UsageError{"unexpected argument \"" + args[i] + "\""};
        }
    }
    Session session(cameraIndex);
    const int cam = session.camera();
    // Without a number the card's count is the number of the last picture. On an empty card that
    // is 0, and checkPictureNumber throws before 0 is selected.
    const int number = wanted == -1 ? GetPropPicCount(cam) : wanted;
    checkPictureNumber(cam, std::max(number, 1));
    // The size, the file name and the transfer below take no picture number and refer to the
    // selected picture, so the selection comes first.
    SetPropCurrentPicture(cam, number);
    const int32_t size = GetPropPicSize(cam);
    // Also keeps a negative size from turning into a huge buffer in the cast to size_t below.
    if (size <= 0)
        throw ToolError{"the camera reports picture " + std::to_string(number) + " as empty"};
    const std::string cameraName = GetPropFileName(cam);
    // "-" is not a path, so the folder and file checks of downloadTarget are left out.
    const bool toStdout = output == "-";
    const std::filesystem::path target =
        toStdout ? std::filesystem::path() : downloadTarget(output, cameraName, number, replace);
    // The whole picture is held in memory and written only once the transfer has succeeded, so a
    // broken transfer leaves no partial output and an existing file as it was.
    std::vector<uint8_t> picture(static_cast<size_t>(size));
    ProgressBar bar;
    bar.total = size;
    // The bar goes to stderr, so it is stderr that is tested; it still shows while stdout is
    // redirected to a file.
    bar.terminal = ::isatty(STDERR_FILENO) != 0;
    // Ends the unfinished bar line so that the error starts on its own line. The bare rethrow
    // keeps the exception's type, by which main chooses the message.
    try {
        GetPicture(cam, size, picture.data(), &ProgressBar::callback, &bar);
    } catch (...) {
        if (bar.terminal)
            std::fputc('\n', stderr);
        throw;
    }
    if (bar.terminal)
        std::fputc('\n', stderr);
    // The flush belongs to the test: fwrite may only have filled the buffer, and a full disk then
    // shows up at the flush.
    if (toStdout) {
        // The picture is the output; what happened goes to stderr.
        if (std::fwrite(picture.data(), 1, picture.size(), stdout) != picture.size() || std::fflush(stdout) != 0)
            throw ToolError{std::string("cannot write the picture to standard output: ") + std::strerror(errno)};
        std::fprintf(stderr, "picture %d (%s, %d bytes) written to standard output\n", number, cameraName.c_str(),
                     size);
        return 0;
    }
    // The transfer takes time, so the earlier check for an existing file may be out of date.
    // Without --force-overwrite the write itself reports a file that appeared meanwhile, and that
    // file is kept.
    if (replace)
        pixmira::writeFileAtomically(target, picture);
    else if (!pixmira::writeNewFileAtomically(target, picture))
        throw ToolError{existingFileMessage(target)}; // made while the picture was transferred
    std::printf("picture %d (%s, %d bytes) saved as %s\n", number, cameraName.c_str(), size, target.c_str());
    return 0;
}

int commandErase(int cameraIndex, const std::vector<std::string>& args)
{
    if (args.size() != 1)
        throw UsageError{"erase needs a picture number, --last or --all"};
    // Stays 0 for --all and --last, which do not use it. A number is checked before the Session,
    // so a typing error never reaches the camera.
    int number = 0;
    if (args[0] != "--all" && args[0] != "--last") {
        number = parseNumber(args[0], "picture number");
        if (number < 1)
            throw UsageError{"pictures are numbered from 1"};
    }
    Session session(cameraIndex);
    const int cam = session.camera();
    if (args[0] == "--all") {
        EraseAll(cam);
        std::puts("all pictures erased");
    } else if (args[0] == "--last") {
        EraseLast(cam);
        std::puts("last picture erased");
    } else {
        // ErasePicture takes no number and erases the selected picture. The order is therefore
        // check, select, erase, and an exception from the first two steps keeps the wrong picture
        // from being erased.
        checkPictureNumber(cam, number);
        SetPropCurrentPicture(cam, number);
        ErasePicture(cam);
        std::printf("picture %d erased\n", number);
    }
    return 0;
}

int commandLcd(int cameraIndex, const std::vector<std::string>& args)
{
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off"))
        throw UsageError{"lcd needs on or off"};
    Session session(cameraIndex);
    // The library's mode is 2 for on and 1 for off.
    SetLcdMode(session.camera(), args[0] == "on" ? 2 : 1);
    std::printf("live output %s\n", args[0].c_str());
    return 0;
}

int run(int argc, char** argv)
{
    int camera = 0;
    std::vector<std::string> words;
    // --camera, help and --version are recognised at any position and before any command runs, so
    // "wren erase --all --help" prints the usage and erases nothing. Everything else is collected
    // in order: the first word is the command, the rest its arguments.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--camera" || arg == "-c") {
            if (i + 1 >= argc)
                throw UsageError{"--camera needs a number"};
            // A later --camera replaces an earlier one. The number is only parsed here; Session
            // checks whether such a camera exists.
            camera = parseNumber(argv[++i], "camera number");
        } else if (arg.rfind("--camera=", 0) == 0) {
            // 9 is the length of "--camera=", so "--camera=2" leaves "2".
            camera = parseNumber(arg.substr(9), "camera number");
        } else if (arg == "--help" || arg == "-h" || arg == "help") {
            printUsage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("wren %s\n", PIXMIRA_VERSION);
            return 0;
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty())
        throw UsageError{"no command given"};
    // An option that stands where the command should be gets its own message; options after the
    // command are left for it to judge.
    const std::string command = words.front();
    if (command.size() > 1 && command[0] == '-')
        throw UsageError{"unknown option \"" + command + "\""};
    const std::vector<std::string> args(words.begin() + 1, words.end());
    // The list covers every camera, so the selected one is not passed on.
    if (command == "list") {
        refuseArguments(command, args);
        return commandList();
    }
    if (command == "info") {
        refuseArguments(command, args);
        return commandInfo(camera);
    }
    if (command == "set")
        return commandSet(camera, args);
    if (command == "capture")
        return commandCapture(camera, args);
    if (command == "download")
        return commandDownload(camera, args);
    if (command == "erase")
        return commandErase(camera, args);
    if (command == "lcd")
        return commandLcd(camera, args);
    throw UsageError{"unknown command \"" + command + "\""};
}

} // namespace

int main(int argc, char** argv)
{
    // Filled by the handlers that fall through to the common message and status 1; the usage error
    // returns on its own with status 2.
    std::string error;
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "wren: %s\n\n", e.message.c_str());
        printUsage(stderr);
        return kExitUsage;
    } catch (const ToolError& e) {
        error = e.message;
    } catch (tagWREN_ERROR code) {
        // These three types are what the camera library throws; attempt() translates the same ones
        // for reads that may fail singly.
        error = CameraLibraryErrorText(code);
    } catch (int code) {
        error = CameraLibraryErrorText(code);
    } catch (uint32_t systemError) {
        error = CameraSystemErrorText(systemError);
    } catch (const std::bad_alloc&) {
        // Has to stand before the std::exception handler, which would catch it too and print its
        // less helpful text.
        error = "not enough memory for the picture";
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::fprintf(stderr, "wren: %s\n", error.c_str());
    return kExitFailure;
}
