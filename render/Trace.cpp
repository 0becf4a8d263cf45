#include "Trace.h"

#include <windows.h>

namespace {

// Appends text at out[at], keeping the end free for the NUL; returns the
// new length.
int Append(char* out, int at, int size, const char* text) {
    while (text != nullptr && *text != 0 && at < size - 1) {
        out[at++] = *text++;
    }
    out[at] = 0;
    return at;
}

} // namespace

void TraceFailure(const char* hook, const char* reason) {
    // Long enough for every hook name and reason; a longer one is cut short,
    // never overrun.
    char line[256];
    int at = Append(line, 0, int(sizeof line) - 1, "zr80rend: ");
    at = Append(line, at, int(sizeof line) - 1, hook);
    at = Append(line, at, int(sizeof line) - 1, ": ");
    at = Append(line, at, int(sizeof line) - 1, reason);
    line[at] = '\n';
    line[at + 1] = 0;
    OutputDebugStringA(line);
}
