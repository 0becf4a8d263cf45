// The main flow of drvremove and its console messages.
#include "DrvRemove.h"

#include "KeyPrompt.h"
#include "Uninstaller.h"

#include <windows.h>

#include <cstring>

namespace {

// Written as bytes to the standard output handle, so that every build and
// every kind of output (console, pipe, file) gets exactly these characters.
void Print(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
              &written, nullptr);
}

// Asks about the restart and restarts on yes. The end of the input answers
// no; the line is still ended so the shell prompt starts on its own line.
void OfferRestart(Uninstaller& uninstaller) {
    Print("Uninstallation was completed.\nIs a computer rebooted?(Y/N): ");
    char key = ReadYesNoKey();
    if (key == 0) {
        Print("\r\n");
        return;
    }
    char echo[] = {key, '\r', '\n', 0};
    Print(echo);
    if (key == 'Y' || key == 'y') {
        uninstaller.RestartSystem();
    }
}

} // namespace

int RunDrvRemove(int argc, char** argv) {
    Uninstaller uninstaller;
    if (argc < 2) {
        Print("The number of arguments is lacking.\n");
        return 1;
    }
    // The system check comes first: a wrong key on an unsupported system
    // reports the system.
    int os = uninstaller.GetOsCode();
    if (os != Uninstaller::kOsWindows2000 && os != Uninstaller::kOsNtOther) {
        Print("OS NG\n");
        return 1;
    }
    int model = uninstaller.FindModel(argv[1]);
    if (model < 0) {
        Print("Invalid driver name was appointed.\n");
        return 1;
    }
    if (!uninstaller.Uninstall(model)) {
        // A removal that stopped part way is a failure to whatever ran us
        // (a setup program, a script): exit 0 here would report it as done.
        Print("Uninstallation went wrong.\n");
        return 1;
    }
    if (!uninstaller.Changed()) {
        Print("Uninstallation was completed.\n");
        return 0;
    }
    OfferRestart(uninstaller);
    return 0;
}
