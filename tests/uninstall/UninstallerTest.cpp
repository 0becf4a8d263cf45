// The Uninstaller's operations, run in this process on a machine image.
#include "MachineFixture.h"
#include "Uninstaller.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using namespace hosted;
using namespace zr80::test;

namespace {

// Builds a machine state, runs operations of the Uninstaller on it in this process, and reads the
// result back from the image, the spooler, the registry and the list of pending file operations.
// The Uninstaller gets no reference to the image: the two meet in the hosted state, so that state
// is set up first. Operations that work on a chosen model need SelectModel beforehand, which the
// shared fixture does; Uninstall is given the model's index itself. Tables of cases cover system
// codes and INF matching, and one test carries out a whole removal for each platform.
struct OsCase {
    DWORD platform, major, minor;
    const char* csd;
    bool acceptsEx;
    int code;
};

TEST(UninstallerOsCode, ClassifiesTheSystem) {
    // Code 0 means a system that was not recognised, as for minor version 20 or Win32s. On 4.0 and
    // 4.10 of the Windows 9x line the letter in the service text, written with blanks beside it,
    // decides; B and C share code 2. On NT only 5.0 has a code of its own here; 4.0, 5.1 and 6.1
    // all give 8.
    const OsCase cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, " A", true, 1}, // Windows 95
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, " B", true, 2}, // OSR2
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, " C", true, 2},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "", true, 3},    // Windows 98
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, " A ", true, 4}, // Second Edition
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "", true, 5},    // Me
        {VER_PLATFORM_WIN32_WINDOWS, 4, 20, "", true, 0},
        {VER_PLATFORM_WIN32_NT, 5, 0, "Service Pack 4", true, 7},
        {VER_PLATFORM_WIN32_NT, 5, 1, "Service Pack 3", true, 8},
        {VER_PLATFORM_WIN32_NT, 4, 0, "Service Pack 3", false, 8}, // only the short form
        {VER_PLATFORM_WIN32_NT, 6, 1, "", true, 8},
        {VER_PLATFORM_WIN32s, 3, 1, "", true, 0},
    };
    for (const OsCase& c : cases) {
        OsVersion v;
        v.platformId = c.platform;
        v.major = c.major;
        v.minor = c.minor;
        v.csd = c.csd;
        v.acceptsEx = c.acceptsEx;
        MachineSetVersion(v);
        Uninstaller u;
        EXPECT_EQ(u.GetOsCode(), c.code)
            << c.platform << " " << c.major << "." << c.minor << " '" << c.csd << "'";
    }
    OsVersion failing;
    failing.fails = true;
    MachineSetVersion(failing);
    EXPECT_EQ(Uninstaller().GetOsCode(), 0);
    // The version belongs to the process and this test has no image of its own, so the default is
    // put back for the tests after it.
    MachineSetVersion({});
}

TEST(UninstallerModel, KeyComparesWithoutCase) {
    Uninstaller u;
    EXPECT_EQ(u.FindModel("zr8000d"), 0);
    EXPECT_EQ(u.FindModel("ZR8000D"), 0);
    EXPECT_EQ(u.FindModel("Zr8000D"), 0);
    EXPECT_EQ(u.FindModel("zr8000"), -1);
    EXPECT_EQ(u.FindModel("zr8000d "), -1);
    EXPECT_EQ(u.FindModel(""), -1);
    // Index 0 is the model found above. Both 1 and -1, the answer for an unknown key, are refused,
    // so a failed lookup can be passed on without removing anything.
    EXPECT_FALSE(u.Uninstall(1));
    EXPECT_FALSE(u.Uninstall(-1));
}

TEST(UninstallerModel, DriverNameLosesItsQuotes) {
    Uninstaller u;
    std::string name = "stale";
    EXPECT_FALSE(u.GetDriverName(name)); // no model chosen
    ASSERT_TRUE(u.SelectModel(0));
    ASSERT_TRUE(u.GetDriverName(name));
    EXPECT_EQ(name, "VESTRA ZR8000D(USB)");
}

// The image is declared before the Uninstaller, so it is attached first and torn down last. A
// failed assertion in SetUp skips the test body, so each test here can count on model 0 being
// selected.
class UninstallerOnImage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(u.SelectModel(0)); }
    MachineImage machine;
    Uninstaller u;
};

// Binary mode keeps the CRLF line ends. A file that cannot be opened gives an empty string, which
// the caller has to check.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(UninstallerOnImage, TheShippedInfIsRecognised) {
    const char* inf = std::getenv("ZR80_INF");
    ASSERT_NE(inf, nullptr);
    std::string text = ReadText(inf);
    ASSERT_FALSE(text.empty());
    machine.File("C:\\WINDOWS\\Inf\\oem9.inf", text);
    EXPECT_TRUE(u.InfMatches("C:\\WINDOWS\\Inf\\oem9.inf"));
}

TEST_F(UninstallerOnImage, InfMatchNeedsEveryEntry) {
    struct Case {
        const char* name;
        std::string from, to;
        bool matches;
    };
    // A maker's line names a section and its platform variants: VESTRA,NTx86,NTamd64 stands for
    // [VESTRA], [VESTRA.NTx86] and [VESTRA.NTamd64]. A model other than this one in any of them
    // spoils the match, also under a second maker, while a named section that is missing does not.
    // The driver key is compared with its quotes, and a file entry must have a value.
    const Case cases[] = {
        {"as installed", "", "", true},
        {"provider in other case", "%VESTRA%", "%vestra%", true},
        {"other provider", "%VESTRA%", "%OTHER%", false},
        {"other class", "Class=Printer", "Class=Image", false},
        {"no class", "Class=Printer\r\n", "", false},
        {"driver key without quotes", "\"VESTRA ZR8000D(USB)\"", "VESTRA ZR8000D(USB)", false},
        {"other model", "ZR8000D(USB)\"", "ZR7000D(USB)\"", false},
        {"empty file entry", "zr80ui.DLL=1", "zr80ui.DLL=", false},
        {"missing file entry", "zr80lm.DLL=1\r\n", "", false},
        {"file section renamed", "[SourceDisksFiles]", "[SourceDisksFiles.x86]", false},
        // Every model the INF installs must be this one.
        {"a second model", "ZR8000D5C1A\r\n",
         "ZR8000D5C1A\r\n\"VESTRA ZR8000DX(USB)\" = ZR8000DX, USBPRINT\\VESTRAZR8000DX\r\n", false},
        {"x86 and x64 sections of this model", "[VESTRA]",
         "[Manufacturer]\r\n%VESTRA%=VESTRA,NTx86,NTamd64\r\n[VESTRA.NTx86]\r\n"
         "\"VESTRA ZR8000D(USB)\" = ZR8000D, USBPRINT\\VESTRAZR8000D5C1A\r\n"
         "[VESTRA.NTamd64]\r\n\"VESTRA ZR8000D(USB)\" = ZR8000D, USBPRINT\\VESTRAZR8000D5C1A\r\n"
         "[VESTRA]",
         true},
        {"another model in the x64 section", "[VESTRA]",
         "[Manufacturer]\r\n%VESTRA%=VESTRA, NTamd64\r\n[VESTRA.NTamd64]\r\n"
         "\"VESTRA ZR8000DX(USB)\" = ZR8000DX, USBPRINT\\VESTRAZR8000DX\r\n[VESTRA]",
         false},
        {"another maker's section", "[VESTRA]",
         "[Manufacturer]\r\n%VESTRA%=VESTRA\r\nOther=OTHER\r\n[OTHER]\r\n"
         "\"Other Photo Printer\" = OTHER1\r\n[VESTRA]",
         false},
        {"a section named but missing", "[VESTRA]",
         "[Manufacturer]\r\n%VESTRA%=VESTRA,NTx86\r\n[VESTRA]", true},
    };
    for (const Case& c : cases) {
        std::string text = PackageInf();
        if (!c.from.empty()) {
            // If the passage is no longer in the INF text, find gives npos and replace throws
            // std::out_of_range, so an outdated case cannot pass by testing the unchanged text.
            text.replace(text.find(c.from), c.from.size(), c.to);
        }
        machine.File("C:\\WINDOWS\\Inf\\oem1.inf", text);
        EXPECT_EQ(u.InfMatches("C:\\WINDOWS\\Inf\\oem1.inf"), c.matches) << c.name;
    }
    EXPECT_FALSE(u.InfMatches("C:\\WINDOWS\\Inf\\missing.inf"));
}

TEST_F(UninstallerOnImage, DeleteFileOrScheduleReportsWhy) {
    machine.File("C:\\WINDOWS\\plain.dll");
    machine.File("C:\\WINDOWS\\locked.dll", "data", true);
    machine.File("C:\\WINDOWS\\busy.dll");
    MachineSetFileInUse("C:\\WINDOWS\\busy.dll", true);

    EXPECT_TRUE(u.DeleteFileOrSchedule("C:\\WINDOWS\\plain.dll"));
    EXPECT_FALSE(machine.Exists("C:\\WINDOWS\\plain.dll"));
    // A plain delete of a read-only file is refused, so the operation must lift the attribute
    // first; success here shows that it does.
    EXPECT_TRUE(u.DeleteFileOrSchedule("C:\\WINDOWS\\LOCKED.DLL"));
    EXPECT_FALSE(machine.Exists("C:\\WINDOWS\\locked.dll"));
    // True covers two outcomes: the file is gone, or, as here, it is still there and its deletion
    // is pending for the next start.
    EXPECT_TRUE(u.DeleteFileOrSchedule("C:\\WINDOWS\\busy.dll"));
    EXPECT_TRUE(machine.Exists("C:\\WINDOWS\\busy.dll"));
    ASSERT_EQ(MachinePendingOperations().size(), 1u);
    EXPECT_EQ(MachinePendingOperations()[0].source, "C:\\WINDOWS\\busy.dll");
    EXPECT_TRUE(u.Changed());

    // The reason for the failure must still be readable after the call returns, so the last error
    // is given another value first.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(u.DeleteFileOrSchedule("C:\\WINDOWS\\gone.dll"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(UninstallerOnImage, RemoveFolderTreeArguments) {
    machine.File("C:\\Tree\\a\\b\\c.txt");
    EXPECT_FALSE(u.RemoveFolderTree("C:\\Tree", true));     // no trailing backslash
    EXPECT_FALSE(u.RemoveFolderTree("", true));             // would be the current folder
    EXPECT_TRUE(u.RemoveFolderTree("C:\\Nowhere\\", true)); // nothing to remove
    EXPECT_FALSE(u.Changed());
    EXPECT_TRUE(machine.Exists("C:\\Tree\\a\\b\\c.txt"));

    EXPECT_TRUE(u.RemoveFolderTree("C:\\Tree\\", false));
    EXPECT_TRUE(machine.Exists("C:\\Tree"));
    EXPECT_FALSE(machine.Exists("C:\\Tree\\a"));
    EXPECT_TRUE(u.RemoveFolderTree("C:\\Tree\\", true));
    EXPECT_FALSE(machine.Exists("C:\\Tree"));
    EXPECT_TRUE(u.Changed());
}

TEST_F(UninstallerOnImage, RemoveFolderTreeFailsOnAPathTooLongToBuild) {
    // The folder path itself fits; "<folder>\<entry>" would need 262 characters.
    std::string folder = "C:\\" + std::string(240, 'd') + "\\";
    // The folder takes 3 + 240 + 1 = 244 characters and the entry 18 more, 262 in all, above the
    // 259 that MAX_PATH leaves beside the NUL. The entry cannot be deleted by its path, so the
    // call must report failure.
    std::string entry = std::string(18, 'e');
    machine.File(folder + entry);
    EXPECT_FALSE(u.RemoveFolderTree(folder.c_str(), true));
    EXPECT_TRUE(machine.Exists(folder + entry));
}

// A 64-bit machine may hold the driver of both platforms under one name (the
// x64 one, and the x86 one a user added for 32-bit clients); each platform's
// removal takes its own driver, files and installation folder and leaves
// the other's, which lives in its own environment and folders.
TEST(UninstallerPlatforms, EachPlatformRemovesItsOwnDriverOnly) {
    struct Side {
        DriverPlatform platform;
        const char* environment;
        const char* folder; // under C:\WINDOWS\system32\spool\drivers
    };
    const Side sides[] = {{kPlatformX86, "Windows NT x86", "w32x86"},
                          {kPlatformX64, "Windows x64", "x64"}};
    auto driverDir = [](const Side& side) {
        return std::string("C:\\WINDOWS\\system32\\spool\\drivers\\") + side.folder + "\\3";
    };
    auto installDir = [](const Side& side) {
        return std::string("C:\\WINDOWS\\system32\\spool\\drivers\\") + side.folder +
               "\\VESTRAZR8000D001B";
    };
    // The first call only asks for the size; none needed means no driver in this environment. The
    // extra byte keeps the buffer from being empty. The environment is copied because the function
    // takes a pointer to non-const characters.
    auto installed = [](const Side& side) {
        DWORD needed = 0, returned = 0;
        std::string environment = side.environment;
        EnumPrinterDriversA(nullptr, environment.data(), 3, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed + 1);
        if (needed == 0 || !EnumPrinterDriversA(nullptr, environment.data(), 3, buffer.data(),
                                                needed, &needed, &returned)) {
            return false;
        }
        return returned == 1 && std::string(reinterpret_cast<DRIVER_INFO_3A*>(buffer.data())
                                                ->pName) == kDriverName;
    };
    // The first pass removes x86 and keeps x64, the second the other way round, each on a new
    // image.
    for (int removed = 0; removed < 2; ++removed) {
        const Side& ours = sides[removed];
        const Side& other = sides[1 - removed];
        SCOPED_TRACE(ours.environment);
        MachineImage image;
        for (const Side& side : sides) {
            DriverSetup driver;
            driver.name = kDriverName;
            driver.environment = side.environment;
            for (const char* name : {"zr80rend.dll", "zr80ui.dll", "zr80lm.dll"}) {
                image.File(driverDir(side) + "\\" + name);
                driver.files.push_back(driverDir(side) + "\\" + name);
            }
            image.File(installDir(side) + "\\drvremove.exe");
            ASSERT_TRUE(SpoolerAddDriver(driver));
        }
        image.File(kMonitorFile);
        image.File("C:\\WINDOWS\\Inf\\oem3.inf", PackageInf());
        ASSERT_TRUE(SpoolerAddMonitor({kMonitorName, false}));
        RegistryAddKey(std::string(kMonitorsKey) + "\\" + kMonitorName);
        ASSERT_TRUE(SpoolerAddPrinter(Printer("ZR8000D", kDriverName)));

        Uninstaller remover;
        ASSERT_TRUE(remover.Uninstall(0, ours.platform))
            << "step " << remover.FailedStep() << ", error " << remover.FailedError();
        EXPECT_FALSE(installed(ours));
        EXPECT_TRUE(installed(other));
        for (const char* name : {"zr80rend.dll", "zr80ui.dll", "zr80lm.dll"}) {
            EXPECT_FALSE(image.Exists(driverDir(ours) + "\\" + name)) << name;
            EXPECT_TRUE(image.Exists(driverDir(other) + "\\" + name)) << name;
        }
        EXPECT_FALSE(image.Exists(installDir(ours)));
        EXPECT_TRUE(image.Exists(installDir(other) + "\\drvremove.exe"));
        // The monitor file, the INF and the monitor's key exist once for both platforms and go
        // with either removal, even though the other driver stays.
        EXPECT_FALSE(image.Exists(kMonitorFile));
        EXPECT_FALSE(image.Exists("C:\\WINDOWS\\Inf\\oem3.inf"));
        EXPECT_FALSE(RegistryHasKey(std::string(kMonitorsKey) + "\\" + kMonitorName));
    }
}

TEST_F(UninstallerOnImage, FindPrinterByDriverSkipsPrintersAlreadyTried) {
    SpoolerAddPrinter(Printer("B", kDriverName));
    SpoolerAddPrinter(Printer("A", "Other"));
    SpoolerAddPrinter(Printer("C", kDriverName));
    std::string found;
    ASSERT_TRUE(u.FindPrinterByDriver(kDriverName, found));
    EXPECT_EQ(found, "B");
    // The names already tried are passed in so that a printer still present after an attempt is
    // not found again: B is skipped and the search goes on to C, with the driver name compared
    // without case. With both excluded nothing is left, and the call returns false.
    ASSERT_TRUE(u.FindPrinterByDriver("vestra zr8000d(usb)", found, {"B"}));
    EXPECT_EQ(found, "C");
    EXPECT_FALSE(u.FindPrinterByDriver(kDriverName, found, {"B", "C"}));
    EXPECT_FALSE(u.FindPrinterByDriver("Nobody's Driver", found));
}

} // namespace
