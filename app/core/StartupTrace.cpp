#include "StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace pixmira {

namespace {

double nowMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// When the process began, on the boot-time clock: the kernel keeps it in
// clock ticks (field 22 of /proc/self/stat), so to about 10 ms. Negative
// when it cannot be read.
double processStartMs()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces: fields count from the
    // last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char* p = text.c_str() + close + 2; // field 3
    for (int field = 3; field < 22 && *p; ++field) {
        p = std::strchr(p, ' ');
        if (!p)
            return -1;
        ++p;
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return ticksPerSecond > 0 ? double(std::strtoull(p, nullptr, 10)) * 1e3 / double(ticksPerSecond) : -1;
}

struct Trace {
    bool on = false;
    double start = 0; // boot-time clock, ms
    double last = 0;
};

Trace& trace()
{
    static Trace t = [] {
        Trace made;
        const char* value = std::getenv("PIXMIRA_STARTUP_TRACE");
        made.on = value && *value && std::strcmp(value, "0") != 0;
        if (made.on) {
            const double started = processStartMs();
            made.start = started >= 0 ? started : nowMs(CLOCK_BOOTTIME);
            made.last = made.start;
            std::fprintf(stderr, "startup %8.1f ms (+%6.1f)  process started (to 10 ms)\n", 0.0, 0.0);
        }
        return made;
    }();
    return t;
}

} // namespace

bool StartupTraceOn()
{
    return trace().on;
}

void TraceStartup(const char* step)
{
    Trace& t = trace();
    if (!t.on)
        return;
    const double now = nowMs(CLOCK_BOOTTIME);
    std::fprintf(stderr, "startup %8.1f ms (+%6.1f)  %s\n", now - t.start, now - t.last, step);
    t.last = now;
}

} // namespace pixmira
