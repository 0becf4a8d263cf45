// Reading the restart answer key by key.
#include "KeyPrompt.h"

#include <windows.h>

namespace {

bool IsAnswer(char c) {
    return c == 'Y' || c == 'y' || c == 'N' || c == 'n';
}

// One byte from standard input; false at its end or on an error, so a
// closed input ends the prompt instead of spinning on it.
bool ReadKey(HANDLE input, char& key) {
    DWORD mode = 0;
    bool console = GetConsoleMode(input, &mode) != FALSE;
    if (console) {
        // Raw for this read only; Ctrl+C keeps working.
        SetConsoleMode(input, mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    }
    DWORD count = 0;
    BOOL ok = ReadFile(input, &key, 1, &count, nullptr);
    if (console) {
        SetConsoleMode(input, mode);
    }
    return ok && count == 1;
}

} // namespace

char ReadYesNoKey() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char key = 0;
    while (ReadKey(input, key)) {
        if (IsAnswer(key)) {
            return key;
        }
    }
    return 0;
}
