// A program built outside the tree against the installed camera library, the
// way a user of the library builds one:
//   c++ WrenDllSample.cpp $(pkg-config --cflags --libs wrendll)
// Lists the cameras found; exits 0 when there is at least one.
#include <WrenDLL.h>
#include <cstdio>

int main()
{
    if (const int32_t result = InitControl(); result != 0) {
        std::fprintf(stderr, "InitControl failed: %d\n", result);
        return 2;
    }
    const int32_t count = GetPropCameraCount();
    std::printf("%d camera(s)\n", count);
    for (int32_t i = 0; i < count; ++i)
        std::printf("%d %s\n", i, GetPropConnectCamera(i));
    return count > 0 ? 0 : 1;
}
