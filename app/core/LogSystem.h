#pragma once
// TLogSysem: the start-up trace. Lines are collected while the program runs,
// whether or not the log is active; only an active log is written, once, when
// it is destroyed (at the very end of the program), to "Log.txt" in the data
// folder. Nothing is written while the program runs, and a failed write
// (a read-only folder, a full disk) is ignored so the program still ends
// normally.

#include <filesystem>
#include <string>
#include <vector>

namespace pixmira {

class TLogSysem {
public:
    explicit TLogSysem(std::filesystem::path fileName);
    ~TLogSysem();
    TLogSysem(const TLogSysem&) = delete;
    TLogSysem& operator=(const TLogSysem&) = delete;

    // Appends "<time>: <tag>", the time in the locale's long time format.
    void Add(const std::string& tag);

    bool Active = false;

    const std::vector<std::string>& lines() const { return lines_; }
    const std::filesystem::path& fileName() const { return fileName_; }
    // Writes the lines to the file now when active (CR LF line ends,
    // replacing an earlier file); errors are ignored. The destructor calls it.
    void flush();

private:
    std::filesystem::path fileName_;
    std::vector<std::string> lines_;
    bool written_ = false;
};

// The debug switch: only an exact "DEBUG" as the first argument activates
// the log; further arguments are ignored.
bool isDebugSwitch(int argc, const char* const* argv);

} // namespace pixmira
