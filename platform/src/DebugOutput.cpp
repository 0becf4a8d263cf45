// Debug output: where a Windows program's OutputDebugStringA goes when a
// debugger listens. The hosted build's listener is standard error, switched
// on by ZR80_TRACE and read at every call, so a test can turn it on and off.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    const char* on = std::getenv("ZR80_TRACE");
    if (lpOutputString == nullptr || on == nullptr || on[0] == 0 || std::strcmp(on, "0") == 0) {
        return;
    }
    std::fputs(lpOutputString, stderr);
    std::fflush(stderr);
}
