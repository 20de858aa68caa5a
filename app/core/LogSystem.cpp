/*
 * Gathers time-stamped lines in memory and joins them into one text that flush hands to
 * writeFileAtomically, at the latest when the destructor runs.
 */
#include "LogSystem.h"

#include "common/AtomicFile.h"

#include <cstring>
#include <ctime>

namespace pixmira {

TLogSysem::TLogSysem(std::filesystem::path fileName) : fileName_(std::move(fileName)) {}

TLogSysem::~TLogSysem()
{
    flush();
}

void TLogSysem::Add(const std::string& tag)
{
    char time[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(time, sizeof time, "%X", &local);
    lines_.push_back(std::string(time) + ": " + tag);
}

void TLogSysem::flush()
{
    if (!Active || written_)
        return;
    // Set before the write, so a failed write is not tried again; lines added after this point do
    // not reach the file.
    written_ = true;
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    try {
        writeFileAtomically(fileName_, text);
    } catch (const FileError&) {
        // The trace is a help for debugging; without it the program ends as usual.
    }
}

bool isDebugSwitch(int argc, const char* const* argv)
{
    return argc >= 2 && std::strcmp(argv[1], "DEBUG") == 0;
}

} // namespace pixmira
