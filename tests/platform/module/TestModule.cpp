// A small DLL for the loader and resource tests. Its DllMain appends "A" on
// process attach and "D" on detach to ZR80_TEST_MODULE_EVENTS, so a test can
// see the calls even after the module is gone.
#include <windows.h>

#include <stdlib.h>
#include <string>

namespace {
void Record(const char* event) {
    const char* old = getenv("ZR80_TEST_MODULE_EVENTS");
    setenv("ZR80_TEST_MODULE_EVENTS", (std::string(old ? old : "") + event).c_str(), 1);
}
} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        Record("A");
    else if (reason == DLL_PROCESS_DETACH)
        Record("D");
    return TRUE;
}

extern "C" int WINAPI TestModuleAnswer(void) {
    return 42;
}
