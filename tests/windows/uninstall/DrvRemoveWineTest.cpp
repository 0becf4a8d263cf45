// drvremove.exe against Wine's spooler, registry and file system: the
// messages and exit codes of the checks, and the removal of the package
// installed through the spooler's own calls.
#include "DriverInstall.h"

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kOtherDriver[] = "ZR8000D Test Other Driver";
const char* const kDriverPrinters[] = {"ZR8000D Removal A", "ZR8000D Removal B"};
constexpr char kOtherPrinter[] = "ZR8000D Removal Other";

struct RunResult {
    std::string output;
    DWORD exitCode = 0xdeadbeef;
};

// Runs drvremove.exe from the test's folder with an empty standard input
// (so the restart question is answered by the end of the input).
RunResult RunDrvRemove(const std::string& arguments) {
    RunResult run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&inRead, &inWrite, &inherit, 0)) {
        ADD_FAILURE() << driverinstall::Failure("CreatePipe", GetLastError());
        return run;
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    CloseHandle(inWrite);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    std::string program = driverinstall::ProgramFolder() + "drvremove.exe";
    std::string command = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &process);
    CloseHandle(outWrite);
    CloseHandle(inRead);
    if (!started) {
        ADD_FAILURE() << driverinstall::Failure("CreateProcessA", GetLastError());
        CloseHandle(outRead);
        return run;
    }
    char buffer[512];
    DWORD n = 0;
    while (ReadFile(outRead, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        run.output.append(buffer, n);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(outRead);
    return run;
}

std::vector<std::string> PrinterNames() {
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed + 1);
    std::vector<std::string> names;
    if (needed != 0 &&
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
        auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            names.push_back(printers[i].pPrinterName);
        }
    }
    return names;
}

bool Listed(const std::string& name) {
    for (const std::string& n : PrinterNames()) {
        if (lstrcmpiA(n.c_str(), name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// Whether this spooler deletes a driver with DPD_DELETE_ALL_FILES; Wine 8's
// refuses the flag with ERROR_INVALID_PARAMETER. Asked of a throwaway
// driver so the package itself stays for drvremove; *error gets the refusal.
bool SpoolerDeletesAllFiles(DWORD* error) {
    std::string probe = "ZR8000D Test Probe Driver";
    std::string ignored;
    if (!driverinstall::InstallDriver(driverinstall::ProgramFolder(), &ignored, probe.c_str())) {
        return false;
    }
    if (DeletePrinterDriverExA(nullptr, nullptr, probe.data(), DPD_DELETE_ALL_FILES, 3)) {
        return true;
    }
    *error = GetLastError();
    DeletePrinterDriverExA(nullptr, nullptr, probe.data(), 0, 0);
    return false;
}

TEST(DrvRemoveWine, ArgumentAndKeyChecks) {
    RunResult none = RunDrvRemove("");
    EXPECT_EQ(none.output, "The number of arguments is lacking.\n");
    EXPECT_EQ(none.exitCode, 1u);
    RunResult wrong = RunDrvRemove("zr9000");
    EXPECT_EQ(wrong.output, "Invalid driver name was appointed.\n");
    EXPECT_EQ(wrong.exitCode, 1u);
}

TEST(DrvRemoveWine, RemovesThePrintersOfTheDriverOnly) {
    std::string error;
    ASSERT_TRUE(driverinstall::InstallDriver(driverinstall::ProgramFolder(), &error)) << error;
    // The same files under another name: a driver whose printer stays.
    ASSERT_TRUE(driverinstall::InstallDriver(driverinstall::ProgramFolder(), &error, kOtherDriver))
        << error;
    for (const char* name : kDriverPrinters) {
        ASSERT_TRUE(driverinstall::AddDriverPrinter(name, &error)) << error;
    }
    ASSERT_TRUE(driverinstall::AddDriverPrinter(kOtherPrinter, &error, kOtherDriver)) << error;
    DWORD refusal = 0;
    bool deletesAllFiles = SpoolerDeletesAllFiles(&refusal);
    if (!deletesAllFiles) {
        std::printf("this spooler refuses DPD_DELETE_ALL_FILES with error %lu\n",
                    static_cast<unsigned long>(refusal));
    }

    RunResult run = RunDrvRemove("ZR8000D");

    for (const char* name : kDriverPrinters) {
        EXPECT_FALSE(Listed(name)) << name;
    }
    EXPECT_TRUE(Listed(kOtherPrinter));
    EXPECT_EQ(run.exitCode, 0u);
    if (deletesAllFiles) {
        // A spooler that deletes the driver with its files lets every step
        // pass; the restart question is answered by the end of the input.
        EXPECT_EQ(run.output, "Uninstallation was completed.\nIs a computer rebooted?(Y/N): \r\n");
    } else {
        // Wine's spooler refuses DPD_DELETE_ALL_FILES (error 87), so the
        // removal stops at the driver, after the printers went.
        EXPECT_EQ(refusal, DWORD(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(run.output, "Uninstallation went wrong.\n");
    }
    driverinstall::RemoveDriverPrinter(kOtherPrinter);
}

} // namespace
