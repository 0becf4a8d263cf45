// drvremove.exe against Wine's spooler, registry and file system: the
// messages and exit codes of the checks, and the removal of the package
// installed through the spooler's own calls.
#include "DriverInstall.h"

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kOtherDriver[] = "ZR8000D Test Other Driver";
const char* const kDriverPrinters[] = {"ZR8000D Removal A", "ZR8000D Removal B"};
constexpr char kOtherPrinter[] = "ZR8000D Removal Other";

// Runs drvremove.exe from the test's folder with an empty standard input
// (so the restart question is answered by the end of the input).
driverinstall::ProgramRun RunDrvRemove(const std::string& arguments) {
    return driverinstall::RunProgram(driverinstall::ProgramFolder() + "drvremove.exe", arguments);
}

bool Listed(const std::string& name) {
    for (const auto& printer : driverinstall::LocalPrinters()) {
        if (lstrcmpiA(printer.first.c_str(), name.c_str()) == 0) {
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
    driverinstall::ProgramRun none = RunDrvRemove("");
    EXPECT_EQ(none.output, "The number of arguments is lacking.\n");
    EXPECT_EQ(none.exitCode, 1u);
    driverinstall::ProgramRun wrong = RunDrvRemove("zr9000");
    EXPECT_EQ(wrong.output, "Invalid driver name was appointed.\n");
    EXPECT_EQ(wrong.exitCode, 1u);
}

// drvremove.exe carries a version resource like the DLLs of the package,
// read here with Windows' own version functions.
TEST(DrvRemoveWine, CarriesAVersionResource) {
    std::string path = driverinstall::ProgramFolder() + "drvremove.exe";
    DWORD handle = 0xdeadbeef;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));

    const struct {
        const char* key;
        const char* value;
    } strings[] = {{"FileVersion", "1.0.0.0"},
                   {"OriginalFilename", "drvremove.EXE"},
                   {"InternalName", "drvremove"},
                   {"ProductName", "VESTRA ZR8000D(USB) Printer Driver"}};
    for (const auto& entry : strings) {
        SCOPED_TRACE(entry.key);
        char* text = nullptr;
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + entry.key;
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text),
                                   &length));
        EXPECT_STREQ(text, entry.value);
    }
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

    driverinstall::ProgramRun run = RunDrvRemove("ZR8000D");

    for (const char* name : kDriverPrinters) {
        EXPECT_FALSE(Listed(name)) << name;
    }
    EXPECT_TRUE(Listed(kOtherPrinter));
    EXPECT_EQ(run.exitCode, deletesAllFiles ? 0u : 1u);
    if (deletesAllFiles) {
        // A spooler that deletes the driver with its files lets every step
        // pass; the restart question is answered by the end of the input.
        EXPECT_EQ(run.output, "Uninstallation was completed.\nIs a computer rebooted?(Y/N): \r\n");
    } else {
        // Wine's spooler refuses DPD_DELETE_ALL_FILES (error 87), so the
        // removal stops at the driver, after the printers went.
        EXPECT_EQ(refusal, DWORD(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(run.output, "Uninstallation went wrong.\n");
        // The step and the system's code and text follow on standard error.
        std::string failure = "drvremove: step 1 (printers and driver) failed: error 87: ";
        EXPECT_EQ(run.errors.rfind(failure, 0), 0u) << run.errors;
        EXPECT_GT(run.errors.size(), failure.size() + 1) << "no text for the error";
    }
    // The other driver names the package's files: left installed, it
    // would keep them from every later removal in this prefix.
    driverinstall::RemoveDriverPrinter(kOtherPrinter);
    std::string other = kOtherDriver;
    EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, other.data(), 0, 0)) << GetLastError();
}

// The 32-bit drvremove.exe of the x86 archive run on 64-bit Windows (a 32-bit
// process in this 64-bit prefix): it names the x64 one and changes nothing,
// the installed x64 driver and its printer included. ZR80_X86_DRVREMOVE
// names the x86 tree's program; the x64 tree's test sets it.
TEST(DrvRemoveWine, The32BitProgramOn64BitWindowsPointsToTheX64One) {
    const char* program = std::getenv("ZR80_X86_DRVREMOVE");
    if (program == nullptr || *program == '\0') {
        GTEST_SKIP() << "no 32-bit drvremove.exe given (ZR80_X86_DRVREMOVE): not a 64-bit prefix";
    }
    ASSERT_NE(GetFileAttributesA(program), INVALID_FILE_ATTRIBUTES)
        << program << " is missing: build the windows tree first";
    std::string error;
    ASSERT_TRUE(driverinstall::InstallDriver(driverinstall::ProgramFolder(), &error)) << error;
    const char* printer = kDriverPrinters[0];
    ASSERT_TRUE(driverinstall::AddDriverPrinter(printer, &error)) << error;

    driverinstall::ProgramRun run = driverinstall::RunProgram(program, "ZR8000D");

    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_EQ(run.output, std::string("This drvremove removes the 32-bit driver. On 64-bit "
                                      "Windows run ") +
                              windows +
                              "\\system32\\spool\\drivers\\x64\\VESTRAZR8000D001B\\drvremove.exe "
                              "instead.\n");
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(Listed(printer));
    std::string model = driverinstall::kDriverName;
    driverinstall::RemoveDriverPrinter(printer);
    EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, model.data(), 0, 0))
        << "the driver was not left installed: error " << GetLastError();
}

} // namespace
