/*
 * Turns command-line arguments into the settings of the simulated camera, its fault plan and its
 * sockets, and holds the help text. The parser looks each argument up in one of two tables, one
 * for plain switches and one for options with a value, and the entry it finds writes straight into
 * the options object being built. Number helpers check format and range before a value is stored;
 * fault options pass their text to parsers that yield an entry or nothing. Parsing stops at the
 * first error, so the caller gets either a full set of options or a message. Rules that span
 * several options are checked after the last argument.
 */
#include "wrendll/sim/SimulatorOptions.h"

#include "wrendll/sim/CameraProtocol.h"

#include <charconv>
#include <functional>
#include <map>

namespace pixmira::wren::sim {

namespace {

// Accepts a decimal integer only if the whole text is the number and it lies in lo to hi, both
// included. from_chars skips no blanks and takes no plus sign, so " 5", "+5" and "5x" all give
// nullopt, while "-5" parses and is left to the range test.
std::optional<int64_t> parseNumber(const std::string& s, int64_t lo, int64_t hi)
{
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for int64_t shows up in ec, not as a wrapped value. The end test is what
    // rejects trailing text: "12a" parses as 12 but stops one character short.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// The counterpart of parseNumber for fractions, with the same whole-text rule. Exponents are
// accepted too, so "1e2" is 100.
std::optional<double> parseDecimal(const std::string& s, double lo, double hi)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The range test is written as a negated "inside" so that NaN fails it: from_chars accepts the
    // text "nan", and every comparison with NaN is false, so v < lo || v > hi would let it
    // through.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !(v >= lo && v <= hi))
        return std::nullopt;
    return v;
}

} // namespace

// The ranges and defaults in this text are typed by hand, while the limits that apply are those in
// parseCommandLine's table; change both together. The raw string ends at the first closing
// parenthesis directly followed by a double quote, so the text must not contain that pair.
std::string usageText()
{
    return R"(Usage: wren-camsim --socket PATH [options]

A simulated microscope camera that answers the camera side of the vendor SCSI
protocol on a Unix stream socket. It keeps the camera's registers, a memory
card with pictures, and renders a stage micrometer with cells when it captures.

  --socket PATH             socket to listen on (required); a stale socket file
                            is replaced, the file is removed at exit
  --video-socket PATH       also serve the camera's analogue video output on
                            this socket: PAL 720 x 576 (or NTSC 720 x 480)
                            YUY2 frames of what the camera sees at its zoom,
                            black while its live output (display mode) is off
  --model NAME              VX-A, VX-B, VX-C, VX-D, VX-E (default), VX-F, VX-G
                            or VX-H; INQUIRY reports it as the product
  --answer REG:VALUE[:COUNT]
                            integer register REG reads as VALUE (12:0 an empty
                            picture, 11:0 a full card)
  --command-log FILE        append one line per camera command to FILE
                            ("set 85 0", "get 10", "action 2 0", "read 14",
                            "write 102 2 28 10 16667 0")
  --verbose                 log every command block and the camera's answer to
                            standard error
  --describe                print the model's resolution codes and the
                            specimen's scale (micrometres per pixel) per zoom,
                            then exit
  -h, --help                this text
  --version                 the simulator's version

Specimen depth (off by default: a flat slide, sharp at every focus position):
  --specimen-relief UM      give the slide a smooth relief (a tilt plus bumps)
                            whose heights span UM micrometres over the field;
                            captures and the video blur what lies away from the
                            focal plane of the focus position
  --focus-offset POSITION   the focus position (1 to 240) at which the centre
                            of the field is sharp (default 121); auto focus
                            goes there
  --breathing PERCENT       magnification change per 100 focus positions
                            (default 0.5; only with a relief)
  --seed N                  places the relief's bumps (default 1)

Memory card:
  --card-pictures N         the card holds at most N pictures (remaining count
                            reaches 0, capture is refused: "card full")
  --card-mb N               card capacity in megabytes (default 128)
  --preload N               start with N pictures already on the card
  --packet-size N           data bytes per packet when a data register is read
                            (1 to 32826, default 32768)

Fault injection (COUNT is a number of tries, or "always", the default):
  --refuse KIND:NUMBER[:COUNT]
                            answer 0x11 (refused) instead of acknowledging;
                            KIND is set, get, reg (set and get) or action;
                            NUMBER the register or action number. An action
                            counts one try per acknowledgement fetched, a
                            register one per command
  --nak KIND:NUMBER[:COUNT] answer 0x15 (negative acknowledgement), as --refuse
  --cancel-write REGISTER[:COUNT]
                            answer 0x18 (cancelled) to writes of a data register
  --bad-checksum REGISTER[:COUNT]
                            answers for the register (its value, or each packet
                            of a data register) carry a wrong checksum
  --ffff-checksum           data packets carry 0xFFFF in place of their checksum
  --drop-after-bytes N[:TIMES]
                            close the connection in the middle of a data-register
                            read once N data bytes of it were sent (the answer in
                            flight is cut short); TIMES transfers, default 1
  --drop-after-packets N[:TIMES]
                            close the connection, without answering, when the
                            host fetches packet N+1 of a data-register read;
                            TIMES transfers, default 1
  --delay MS                answer every request MS milliseconds late
  --silent-inquiry MS       leave every INQUIRY unanswered for MS milliseconds,
                            then close the connection (a hung device)

Every option also takes the form --name=value. The simulator keeps running when
a connection drops or sends garbage; several hosts may connect at once, and
their requests are served one at a time. SIGTERM or SIGINT end it cleanly.
)";
}

// Reads the arguments from left to right, starting from the defaults of SimulatorOptions. A
// repeated plain setting keeps its last value, whereas the options that append to a fault list add
// one entry per use.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args)
{
    SimulatorOptions o;
    // Shared by the setters: one that returns false leaves its reason here, and the loop puts the
    // option's name in front of it.
    std::string error;
    // Every failure returns through here with no options, so a partly filled o never reaches the
    // caller.
    auto fail = [](std::string message) { return ParsedCommandLine{std::nullopt, std::move(message)}; };

    using Setter = std::function<bool(const std::string&)>;
    // Builds a setter that stores a checked integer in target. The setter runs long after this
    // call has returned, so the limits are captured by value, while target must be a variable that
    // outlives the table, such as a member of o or a local of this function.
    auto numberInto = [&](auto& target, int64_t lo, int64_t hi) {
        return [&target, lo, hi, &error](const std::string& v) {
            const auto n = parseNumber(v, lo, hi);
            if (!n) {
                error =
                    "expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got '" + v + "'";
                return false;
            }
            // The cast does not check anything itself; the limits given in the table have to fit
            // the target's type. --seed, for example, allows values up to 4294967295.
            target = static_cast<std::remove_reference_t<decltype(target)>>(*n);
            return true;
        };
    };
    // As numberInto, for fractions. The message prints the limits cut to int, so a limit such as
    // 0.5 would be shown as 0; the ones used here are whole numbers.
    auto decimalInto = [&](double& target, double lo, double hi) {
        return [&target, lo, hi, &error](const std::string& v) {
            const auto n = parseDecimal(v, lo, hi);
            if (!n) {
                error = "expected a number from " + std::to_string(static_cast<int>(lo)) + " to " +
                        std::to_string(static_cast<int>(hi)) + ", got '" + v + "'";
                return false;
            }
            target = *n;
            return true;
        };
    };
    // The option counts megabytes but the camera's setting is in bytes, so the value is held here
    // and converted after the loop. Starting from the default keeps the card size when --card-mb
    // is not given.
    int64_t cardMb = o.camera.cardBytes / (1024 * 1024);
    std::size_t packetSize = o.camera.packetSize;
    // Setters for the options that need a value. Each returns true once the value is stored, or
    // false to end parsing; the comma expressions set the error or store the entry and then supply
    // that result.
    const std::map<std::string, Setter> withValue = {
        {"--socket",
         [&](const std::string& v) {
             o.socketPath = v;
             return !v.empty() || (error = "empty socket path", false);
         }},
        {"--video-socket",
         [&](const std::string& v) {
             o.videoSocketPath = v;
             return !v.empty() || (error = "empty socket path", false);
         }},
        {"--model",
         [&](const std::string& v) {
             // Checked here so that a wrong name becomes a command-line message; the
             // SimulatedCamera constructor throws for an unknown model.
             if (!findModel(v)) {
                 error = "unknown model '" + v + "' (VX-A ... VX-H)";
                 return false;
             }
             o.camera.model = v;
             return true;
         }},
        {"--card-pictures", numberInto(o.camera.cardPictures, 1, 9999)},
        {"--specimen-relief", decimalInto(o.camera.depth.reliefUm, 0, 1000)},
        {"--breathing", decimalInto(o.camera.depth.breathingPercent, -10, 10)},
        {"--focus-offset", numberInto(o.camera.depth.focusOffset, 1, 240)},
        {"--seed", numberInto(o.camera.depth.seed, 0, 0xFFFFFFFFLL)},
        {"--card-mb", numberInto(cardMb, 1, 4096)},
        {"--preload", numberInto(o.camera.preload, 0, 100)},
        {"--packet-size", numberInto(packetSize, 1, static_cast<int64_t>(kMaxPacketData))},
        {"--delay", numberInto(o.faults.delayMs, 0, 600000)},
        {"--silent-inquiry", numberInto(o.faults.silentInquiryMs, 1, 600000)},
        {"--refuse",
         [&](const std::string& v) {
             auto f = parseResponseFault(v, code::kRefused, error);
             return f && (o.faults.responses.push_back(*f), true);
         }},
        {"--nak",
         [&](const std::string& v) {
             auto f = parseResponseFault(v, code::kNak, error);
             return f && (o.faults.responses.push_back(*f), true);
         }},
        {"--cancel-write",
         [&](const std::string& v) {
             auto f = parseRegisterCount(v, error);
             // The user gives only a register and a count; the response code and the target, data
             // writes, are fixed by the option.
             return f && (o.faults.responses.push_back({code::kCancelled, FaultTarget::DataWrite, f->first, f->second}),
                          true);
         }},
        {"--bad-checksum",
         [&](const std::string& v) {
             auto f = parseRegisterCount(v, error);
             return f && (o.faults.checksums.push_back({f->first, f->second}), true);
         }},
        {"--answer",
         [&](const std::string& v) {
             auto f = parseValueFault(v, error);
             return f && (o.faults.values.push_back(*f), true);
         }},
        {"--command-log",
         [&](const std::string& v) {
             o.commandLogPath = v;
             return !v.empty() || (error = "a file name is needed", false);
         }},
        {"--drop-after-bytes",
         [&](const std::string& v) {
             auto f = parseDrop(v, error);
             // Assigned, not appended: there is one byte limit per plan, so a second use replaces
             // the first.
             return f && (o.faults.dropAfterBytes = *f, true);
         }},
        {"--drop-after-packets",
         [&](const std::string& v) {
             auto f = parseDrop(v, error);
             return f && (o.faults.dropAfterPackets = *f, true);
         }},
    };
    const std::map<std::string, std::function<void()>> flags = {
        {"--verbose", [&] { o.verbose = true; }}, {"--describe", [&] { o.describe = true; }},
        {"--help", [&] { o.help = true; }},       {"-h", [&] { o.help = true; }},
        {"--version", [&] { o.version = true; }}, {"--ffff-checksum", [&] { o.faults.allOnesChecksum = true; }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits "--delay=50" into "--delay" and "50". Only the first equals sign counts, so a
        // path may contain others, and the value is copied out before name is cut. "-h=1" is not
        // split, as it lacks the double dash, and ends up as an unknown option.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (auto f = flags.find(name); f != flags.end()) {
            if (value)
                return fail(name + " takes no value");
            f->second();
            continue;
        }
        auto s = withValue.find(name);
        if (s == withValue.end())
            return fail((name.rfind('-', 0) == 0 ? "unknown option '" : "unexpected argument '") + name + "'");
        // "--socket=" does have a value, an empty one, and is left to the setter to refuse.
        // Without an equals sign the next argument is taken whatever it looks like, which lets
        // "--breathing -2" work; ++i keeps the loop from reading it again as an option.
        if (!value) {
            if (i + 1 >= args.size())
                return fail(name + " needs a value");
            value = args[++i];
        }
        error.clear();
        if (!s->second(*value))
            return fail(name + ": " + error);
    }
    // Worked out in int64_t: the largest card, 4096 MB, is 4294967296 bytes, one more than 32
    // unsigned bits can hold.
    o.camera.cardBytes = cardMb * 1024 * 1024;
    o.camera.packetSize = packetSize;
    // Help, version and describe need no socket. This comes after the loop, so the order of
    // arguments does not matter, but a bad option next to --help is still an error.
    if (!o.help && !o.version && !o.describe && o.socketPath.empty())
        return fail("--socket PATH is required");
    // An empty video path means the option was not used. The paths are compared as text, so two
    // spellings of one file count as different.
    if (!o.videoSocketPath.empty() && o.videoSocketPath == o.socketPath)
        return fail("--video-socket must differ from --socket");
    // The setters still refer to o, so none may run after this move.
    return {std::move(o), {}};
}

} // namespace pixmira::wren::sim
