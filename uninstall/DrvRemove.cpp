// The main flow of drvremove and its console messages.
#include "DrvRemove.h"

#include "KeyPrompt.h"
#include "ModelTable.h"
#include "Uninstaller.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Written as bytes to the standard output handle, so that every build and
// every kind of output (console, pipe, file) gets exactly these characters.
void Write(DWORD handle, const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(handle), text, static_cast<DWORD>(std::strlen(text)), &written,
              nullptr);
}

void Print(const char* text) {
    Write(STD_OUTPUT_HANDLE, text);
}

// What stopped the removal, on standard error so that the program's own
// messages on standard output stay as they are: the step, and the system's
// code and text of the error it met, e.g.
// "drvremove: step 3 (language monitor registry key) failed: error 5: Access is denied."
void ReportFailure(const Uninstaller& uninstaller) {
    DWORD error = uninstaller.FailedError();
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    // The system's text ends in a line break, which the line supplies itself.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ')) {
        text[--length] = 0;
    }
    char line[400];
    std::snprintf(line, sizeof line, "drvremove: step %d (%s) failed: error %lu: %s\n",
                  uninstaller.FailedStep(), Uninstaller::StepName(uninstaller.FailedStep()),
                  static_cast<unsigned long>(error), length > 0 ? text : "no text for this error");
    Write(STD_ERROR_HANDLE, line);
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

// The 64-bit program as the INF installs it, from the model's x64 folder.
void PrintX64Pointer(int model) {
    char windows[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    const char* folder =
        ProfileValue(ModelTable[model].removalProfile[kPlatformX64], kProfileInstallFolder);
    char line[3 * MAX_PATH];
    std::snprintf(line, sizeof line,
                  "This drvremove removes the 32-bit driver. On 64-bit Windows run "
                  "%s\\%s\\drvremove.exe instead.\n",
                  length > 0 && length < MAX_PATH ? windows : "%SystemRoot%",
                  folder != nullptr ? folder : "");
    Print(line);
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
    // Decided: one drvremove.exe per architecture, each in its archive's
    // folder, and each removes its own platform's driver. The x64 driver is
    // removed by the 64-bit program, which the INF installs into the x64
    // installation folder; a 32-bit program would see SysWOW64 as system32
    // and would have to name the other environment in every call. Run on
    // 64-bit Windows, the 32-bit one says where the right one is and
    // touches nothing.
    if (uninstaller.RunsOn64BitWindowsAs32Bit()) {
        PrintX64Pointer(model);
        return 1;
    }
    if (!uninstaller.Uninstall(model)) {
        // A removal that stopped part way is a failure to whatever ran us
        // (a setup program, a script): exit 0 here would report it as done.
        Print("Uninstallation went wrong.\n");
        ReportFailure(uninstaller);
        return 1;
    }
    // Nothing was left to remove: the package is not (or no longer) on this
    // machine, which is what the user asked for, so this is a completed
    // removal with exit 0 and no restart question, not a failure. A second
    // run after a removal, or a run where none was installed, ends here,
    // and so does a script that reruns drvremove until it succeeds.
    if (!uninstaller.Changed()) {
        Print("Uninstallation was completed.\n");
        return 0;
    }
    OfferRestart(uninstaller);
    return 0;
}
