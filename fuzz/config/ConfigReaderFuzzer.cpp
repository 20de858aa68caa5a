// Fuzzes the configuration reader: arbitrary bytes as config.xml are parsed,
// every element is visited and every attribute read through each reader, the
// options are loaded from them, and the document is written back and read
// again, which must give the same text. A value made of input bytes must come
// back unchanged through a real save.
#include "common/AtomicFile.h"
#include "config/Options.h"
#include "config/XMLConfigFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Never destroyed, so that the clean-up at exit can still use it.
const std::filesystem::path& workFolder()
{
    static const std::filesystem::path* folder = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                         : std::filesystem::temp_directory_path();
        auto* path = new std::filesystem::path(base / ("pixmira-config-fuzz-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*path);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(workFolder(), error);
        });
        return path;
    }();
    return *folder;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void readEverything(pixmira::TXMLConfigFile& file)
{
    for (int i = 0; i < file.AttributeCount() + 1; ++i) {
        const std::string name = file.ReadAttributeName(i, "");
        const std::string value = file.ReadAttributeValue(i, "");
        if (name.empty())
            continue;
        check(file.ReadString(name, "") == value || i > 0); // the first of equal names wins
        (void)file.ReadInteger(name, 0);
        (void)file.ReadBool(name, false);
        (void)file.ReadFloat(name, 0.0);
    }
}

void visitAll(pixmira::TXMLConfigFile& file)
{
    file.OpenKey("", false);
    readEverything(file);
    std::vector<int> next{0};
    while (!next.empty()) {
        int& index = next.back();
        if (index < file.ChildCount()) {
            check(file.SelectChild(index++));
            readEverything(file);
            next.push_back(0);
        } else {
            next.pop_back();
            if (!next.empty())
                file.CloseKey();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = workFolder() / "config.xml";
    const std::string input(reinterpret_cast<const char*>(data), size);
    pixmira::writeFileAtomically(path, input);

    std::string written;
    {
        pixmira::TXMLConfigFile file(path, "XML");
        file.AutoSave = false;
        visitAll(file);
        file.OpenKey("PixmiraPRO\\General", false);
        file.OpenKeyWith("calibration", {{"name", "a"}}, false);
        written = file.ToText();
    }
    {
        pixmira::TOptions options(workFolder());
        options.Load();
        options.DoNotSave = true;
        (void)options.ModelName();
    }

    // What the writer produced parses completely and is written the same.
    pixmira::writeFileAtomically(path, written);
    {
        pixmira::TXMLConfigFile again(path, "XML");
        again.AutoSave = false;
        check(!again.ParseFailed());
        check(again.ToText() == written);

        // Input bytes as a value survive a save and a new read (up to a NUL).
        const std::string value = input.substr(0, std::min<size_t>(input.size(), 512));
        again.OpenKey("Fuzz", true);
        again.WriteString("v", value);
    }
    pixmira::TXMLConfigFile last(path, "XML");
    last.AutoSave = false;
    check(!last.ParseFailed());
    check(last.OpenKey("Fuzz", false));
    check(last.ReadString("v", "") == input.substr(0, std::min<size_t>(input.size(), 512)).substr(0, input.find('\0')));
    return 0;
}
