// Entry of the printer interface DLL: it keeps its own module handle, the
// module every resource of the interface is loaded from.
#include "UiModule.h"

#include <atomic>

namespace {
// Set by DllMain under the loader lock, read by the exports on any thread.
std::atomic<HINSTANCE> moduleInstance{nullptr};
} // namespace

HMODULE UiModule() {
    return moduleInstance.load();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        moduleInstance.store(hinstance);
    return TRUE;
}
