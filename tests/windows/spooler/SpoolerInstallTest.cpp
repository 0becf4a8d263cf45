// Wine's spooler as the first real client of zr80ui: the driver installed as
// a user's installer installs it, a printer added on it, and then what the
// spooler and an application get back from our DLL through the system's own
// calls (the printer's default DEVMODE, DocumentProperties, DeviceCapabilities).
#include "DriverInstall.h"

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExpectedDevMode.h"
#include "PrivateDevMode.h"

namespace {

constexpr char kPrinter[] = "ZR8000D Spooler Test";
constexpr WCHAR kPrinterW[] = L"ZR8000D Spooler Test";

std::string Utf8(const WCHAR* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    return out;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class SpoolerInstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        installed = driverinstall::InstallDriver(driverinstall::ProgramFolder(), &error) &&
                    driverinstall::AddDriverPrinter(kPrinter, &error);
        installError = error;
    }
    static void TearDownTestSuite() { driverinstall::RemoveDriverPrinter(kPrinter); }

    void SetUp() override {
        ASSERT_TRUE(installed) << installError;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinterW), &printer, nullptr))
            << GetLastError();
    }
    void TearDown() override {
        if (printer != nullptr)
            ClosePrinter(printer);
    }

    // GetPrinterW level 2 with the two-call size protocol.
    std::vector<BYTE> PrinterInfo2() {
        DWORD needed = 0;
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        std::vector<BYTE> info(needed);
        if (needed == 0 || !GetPrinterW(printer, 2, info.data(), needed, &needed))
            info.clear();
        return info;
    }

    DWORD Capability(WORD index, void* out) {
        return static_cast<DWORD>(
            DeviceCapabilitiesW(kPrinterW, L"FILE:", index, static_cast<LPWSTR>(out), nullptr));
    }

    static inline bool installed = false;
    static inline std::string installError;
    HANDLE printer = nullptr;
};

// The spooler copied our files into its driver directory and records our
// DLLs as the printer's driver and configuration files.
TEST_F(SpoolerInstallTest, DriverFilesLandInTheSpoolersDriverDirectory) {
    const std::string folder = driverinstall::DriverDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(FileExists(folder + "3\\zr80rend.dll")) << folder;
    EXPECT_TRUE(FileExists(folder + "3\\zr80ui.dll")) << folder;

    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed));
    const auto& driver = *reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    EXPECT_EQ(Utf8(driver.pName), driverinstall::kDriverName);
    const std::string config = Utf8(driver.pConfigFile);
    EXPECT_EQ(config.substr(config.find_last_of('\\') + 1), "zr80ui.dll");
}

// AddPrinterA asked our DrvDocumentPropertySheets for the default settings:
// the stored DEVMODE is a whole PrivateDevMode with our defaults.
TEST_F(SpoolerInstallTest, PrintersDefaultDevModeIsOurs) {
    const std::vector<BYTE> info = PrinterInfo2();
    ASSERT_FALSE(info.empty()) << GetLastError();
    const auto& printerInfo = *reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    EXPECT_EQ(Utf8(printerInfo.pDriverName), driverinstall::kDriverName);
    ASSERT_NE(printerInfo.pDevMode, nullptr);
    const DEVMODEW& dm = *printerInfo.pDevMode;
    ASSERT_TRUE(HasDriverSignature(&dm));
    const auto end = reinterpret_cast<const BYTE*>(&dm) + dm.dmSize + dm.dmDriverExtra;
    ASSERT_LE(end, info.data() + info.size()) << "the private part came along";

    EXPECT_EQ(Utf8(dm.dmDeviceName), kPrinter);
    expected::ExpectDefaultDevMode(reinterpret_cast<const PrivateDevMode&>(dm));
}

// An application's DocumentProperties goes through the same export: the
// size first, then a copy of the printer's settings.
TEST_F(SpoolerInstallTest, DocumentPropertiesAnswersFromOurDll) {
    const LONG size =
        DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinterW), nullptr, nullptr, 0);
    ASSERT_EQ(size, 2336);
    std::vector<BYTE> buffer(size, 0);
    auto* out = reinterpret_cast<DEVMODEW*>(buffer.data());
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinterW), out, nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    EXPECT_TRUE(HasDriverSignature(out));
    EXPECT_EQ(reinterpret_cast<const PrivateDevMode*>(out)->paperId, 292);

    const std::vector<BYTE> info = PrinterInfo2();
    ASSERT_FALSE(info.empty());
    const auto* stored = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    EXPECT_EQ(std::memcmp(out, stored, sizeof(PrivateDevMode)), 0)
        << "the application gets the printer's stored settings";
}

// DeviceCapabilitiesW as an application calls it, answered by our
// DrvDeviceCapabilities (the program runs in an English locale).
TEST_F(SpoolerInstallTest, DeviceCapabilitiesAnswersFromOurDll) {
    WORD papers[8] = {};
    ASSERT_EQ(Capability(DC_PAPERS, nullptr), 2u);
    ASSERT_EQ(Capability(DC_PAPERS, papers), 2u);
    EXPECT_EQ(papers[0], 292);
    EXPECT_EQ(papers[1], 293);

    WCHAR names[2][64] = {};
    ASSERT_EQ(Capability(DC_PAPERNAMES, names), 2u);
    EXPECT_EQ(Utf8(names[0]), "A4");
    EXPECT_EQ(Utf8(names[1]), "Letter Long");

    EXPECT_EQ(Capability(DC_COPIES, nullptr), 50u);

    LONG resolutions[4] = {};
    ASSERT_EQ(Capability(DC_ENUMRESOLUTIONS, resolutions), 1u);
    EXPECT_EQ(resolutions[0], 314);
    EXPECT_EQ(resolutions[1], 314);

    POINT sizes[2] = {};
    ASSERT_EQ(Capability(DC_PAPERSIZE, sizes), 2u);
    EXPECT_EQ(sizes[1].x, 2160);
    EXPECT_EQ(sizes[1].y, 3560);
    EXPECT_EQ(Capability(DC_MODEL, nullptr), 0xFFFFFFFFu);
}

} // namespace
