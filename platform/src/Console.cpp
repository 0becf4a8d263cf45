// The console of the hosted build: the standard handles, and console modes
// mapped onto the terminal's settings (line input = canonical mode, echo =
// echo, processed input = signal keys), so that a program that switches
// the console to raw input gets single keystrokes without echo. A handle
// that is no terminal has no console mode, as a pipe on Windows has none.
#include <windows.h>

#include "MachineState.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

using hosted::detail::Fail;

#ifndef ERROR_READ_FAULT
#define ERROR_READ_FAULT 30L
#endif

namespace {

constexpr uintptr_t kStdBase = 0x5A520; // keeps the three handles apart from pointers

int StdFd(HANDLE handle) {
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    return v >= kStdBase && v < kStdBase + 3 ? static_cast<int>(v - kStdBase) : -1;
}

// The terminal as it was before the first mode change. A Windows console
// returns to its own mode when a program ends; a terminal does not, so it is
// put back at exit and when a signal ends the program in the middle of a
// raw read.
struct SavedTerminal {
    bool saved = false;
    int fd = -1;
    termios settings;
};
SavedTerminal savedTerminal;

void RestoreTerminal() {
    if (savedTerminal.saved) {
        tcsetattr(savedTerminal.fd, TCSANOW, &savedTerminal.settings);
    }
}

void RestoreAndRaise(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SaveTerminalOnce(int fd, const termios& settings) {
    if (savedTerminal.saved) {
        return;
    }
    savedTerminal.fd = fd;
    savedTerminal.settings = settings;
    savedTerminal.saved = true;
    std::atexit(RestoreTerminal);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        std::signal(s, RestoreAndRaise);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// GetStdHandle

extern "C" HANDLE WINAPI GetStdHandle(DWORD nStdHandle) {
    switch (nStdHandle) {
    case STD_INPUT_HANDLE:
        return reinterpret_cast<HANDLE>(kStdBase + 0);
    case STD_OUTPUT_HANDLE:
        return reinterpret_cast<HANDLE>(kStdBase + 1);
    case STD_ERROR_HANDLE:
        return reinterpret_cast<HANDLE>(kStdBase + 2);
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
}

// ---------------------------------------------------------------------------
// GetConsoleMode / SetConsoleMode

extern "C" BOOL WINAPI GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode) {
    int fd = StdFd(hConsoleHandle);
    termios t;
    if (fd < 0 || lpMode == nullptr || !isatty(fd) || tcgetattr(fd, &t) != 0) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    *lpMode = ((t.c_lflag & ICANON) ? ENABLE_LINE_INPUT : 0) |
              ((t.c_lflag & ECHO) ? ENABLE_ECHO_INPUT : 0) |
              ((t.c_lflag & ISIG) ? ENABLE_PROCESSED_INPUT : 0);
    return TRUE;
}

extern "C" BOOL WINAPI SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode) {
    int fd = StdFd(hConsoleHandle);
    termios t;
    if (fd < 0 || !isatty(fd) || tcgetattr(fd, &t) != 0) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    SaveTerminalOnce(fd, t);
    auto set = [&](tcflag_t flag, bool on) {
        t.c_lflag = on ? (t.c_lflag | flag) : (t.c_lflag & ~flag);
    };
    set(ICANON, dwMode & ENABLE_LINE_INPUT);
    set(ECHO, dwMode & ENABLE_ECHO_INPUT);
    set(ISIG, dwMode & ENABLE_PROCESSED_INPUT);
    if ((dwMode & ENABLE_LINE_INPUT) == 0) {
        t.c_cc[VMIN] = 1; // a read returns with the first key
        t.c_cc[VTIME] = 0;
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// ReadFile (standard input only)

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPVOID) {
    if (lpNumberOfBytesRead != nullptr) {
        *lpNumberOfBytesRead = 0;
    }
    int fd = StdFd(hFile);
    if (fd != 0) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (lpBuffer == nullptr || lpNumberOfBytesRead == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    ssize_t n;
    do {
        n = read(fd, lpBuffer, nNumberOfBytesToRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return Fail(ERROR_READ_FAULT);
    }
    *lpNumberOfBytesRead = static_cast<DWORD>(n); // 0 at the end of the input, as a pipe reports
    return TRUE;
}

// ---------------------------------------------------------------------------
// WriteFile (standard output and error only)

extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPVOID) {
    if (lpNumberOfBytesWritten != nullptr) {
        *lpNumberOfBytesWritten = 0;
    }
    int fd = StdFd(hFile);
    if (fd != 1 && fd != 2) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const char* bytes = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = write(fd, bytes + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (lpNumberOfBytesWritten != nullptr) {
                *lpNumberOfBytesWritten = done;
            }
            return Fail(ERROR_WRITE_FAULT);
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten != nullptr) {
        *lpNumberOfBytesWritten = done;
    }
    return TRUE;
}
