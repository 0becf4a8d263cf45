// drvremove on machines where not everything is the package's or where an
// earlier run stopped part way. Each scenario takes whole-tree snapshots of
// the image and of a folder outside it around the last run: afterwards
// exactly the entries the scenario names are gone and everything else is
// as it was, byte for byte and bit for bit.
#include "MachineFixture.h"
#include "Uninstaller.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace hosted;
using namespace zr80::test;

namespace {

constexpr char kAskNo[] = "Uninstallation was completed.\nIs a computer rebooted?(Y/N): n\r\n";
constexpr char kWrong[] = "Uninstallation went wrong.\n";

const std::string kMonitorKey = std::string(kMonitorsKey) + "\\" + kMonitorName;

// The package's entries as the image folder holds them.
const char kRendFile[] = "C/WINDOWS/system32/spool/drivers/w32x86/3/zr80rend.dll";
const char kUiFile[] = "C/WINDOWS/system32/spool/drivers/w32x86/3/zr80ui.dll";
const char kDriverMonitorFile[] = "C/WINDOWS/system32/spool/drivers/w32x86/3/zr80lm.dll";
const char kSystemMonitorFile[] = "C/WINDOWS/system32/zr80lm.dll";
const char kOemInf[] = "C/WINDOWS/Inf/oem3.inf";
const char kOemPnf[] = "C/WINDOWS/Inf/oem3.pnf";
const char kFolder[] = "C/WINDOWS/system32/spool/drivers/w32x86/VESTRAZR8000D001B";

const std::vector<std::string> kPackage = {kRendFile, kUiFile, kDriverMonitorFile,
                                           kSystemMonitorFile, kOemInf, kOemPnf, kFolder};

bool HasDriver(const std::string& name) {
    for (const DriverSetup& d : SpoolerDrivers()) {
        if (lstrcmpiA(d.name.c_str(), name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

bool HasMonitor() {
    for (const MonitorSetup& m : SpoolerMonitors()) {
        if (lstrcmpiA(m.name.c_str(), kMonitorName) == 0) {
            return true;
        }
    }
    return false;
}

std::string InInstallDir(const std::string& name) {
    return std::string(kInstallDir) + "\\" + name;
}

struct Scenario {
    const char* name;
    // Builds the machine (the package is installed first) and a folder
    // outside the image; may run drvremove itself, as an earlier run.
    std::function<void(MachineImage&, const std::string& outside)> setup;
    // Entries of the package (relative to the image) that the last run
    // leaves, with the folders on the way to them; the rest of it must go.
    std::vector<std::string> kept;
    // Further entries the last run removes.
    std::vector<std::string> alsoRemoved;
    std::string output;
    int exitCode;
    std::string errors;
    // Spooler, registry and pending operations after the last run.
    std::function<void(MachineImage&)> check;
};

// A run that was killed after `steps` steps: what they did stays done, as
// the spooler, the registry and the file system keep it on Windows.
std::function<void(MachineImage&, const std::string&)> KilledAfter(int steps) {
    return [steps](MachineImage&, const std::string&) {
        Uninstaller u;
        ASSERT_TRUE(u.SelectModel(0));
        u.GetOsCode();
        bool (Uninstaller::*const run[])() = {
            &Uninstaller::RemovePrintersAndDriver, &Uninstaller::RemoveMonitor,
            &Uninstaller::RemoveMonitorKey,        &Uninstaller::RemoveDriverFiles,
            &Uninstaller::RemoveOemInfs,
        };
        for (int i = 0; i < steps; ++i) {
            ASSERT_TRUE((u.*run[i])()) << "step " << i + 1;
        }
    };
}

void NothingLeft(MachineImage&) {
    EXPECT_FALSE(HasDriver(kDriverName));
    EXPECT_FALSE(HasMonitor());
    EXPECT_FALSE(RegistryHasKey(kMonitorKey));
    EXPECT_TRUE(RegistryHasKey(std::string(kMonitorsKey) + "\\Local Port"));
    EXPECT_TRUE(HasDriver("Other Printer Driver"));
    EXPECT_TRUE(MachinePendingOperations().empty());
}

// The entries were scheduled for the restart in this order, and the
// restart then leaves nothing of the package.
std::function<void(MachineImage&)> ScheduledThenGone(std::vector<std::string> paths) {
    return [paths](MachineImage& m) {
        auto pending = MachinePendingOperations();
        ASSERT_EQ(pending.size(), paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(lstrcmpiA(pending[i].source.c_str(), paths[i].c_str()), 0)
                << pending[i].source << " in place of " << paths[i];
            EXPECT_TRUE(pending[i].target.empty());
        }
        EXPECT_FALSE(HasDriver(kDriverName));
        MachineRestart();
        for (const std::string& path : paths) {
            EXPECT_FALSE(m.Exists(path)) << path;
        }
    };
}

constexpr char kOtherModel[] = "VESTRA ZR8000DX(USB)";

// A second model of the family, with a printer, that prints through the
// same language monitor; `sharesFile`: its files include zr80lm.dll.
void OtherModel(MachineImage& m, bool namesMonitor, bool sharesFile) {
    std::string dir = kDriverDir;
    m.File(dir + "\\zr80dx.dll", "other model");
    DriverSetup d;
    d.name = kOtherModel;
    d.files = {dir + "\\zr80dx.dll"};
    if (sharesFile) {
        d.files.push_back(dir + "\\zr80lm.dll");
    }
    if (namesMonitor) {
        d.monitorName = kMonitorName;
    }
    ASSERT_TRUE(SpoolerAddDriver(d));
    PrinterSetup p;
    p.name = "ZR8000DX";
    p.driverName = kOtherModel;
    ASSERT_TRUE(SpoolerAddPrinter(p));
    // The spooler answers that the monitor is in use while a printer
    // prints through it.
    auto monitors = SpoolerMonitors();
    auto printers = SpoolerPrinters();
    auto drivers = SpoolerDrivers();
    SpoolerReset();
    for (auto& one : printers) {
        SpoolerAddPrinter(one);
    }
    for (auto& one : drivers) {
        SpoolerAddDriver(one);
    }
    for (auto& one : monitors) {
        one.inUse = true;
        SpoolerAddMonitor(one);
    }
}

void MonitorKeptForTheOtherModel(MachineImage&) {
    EXPECT_FALSE(HasDriver(kDriverName));
    EXPECT_TRUE(HasDriver(kOtherModel));
    EXPECT_TRUE(SpoolerPrinter("ZR8000DX").has_value());
    EXPECT_TRUE(HasMonitor());
    EXPECT_TRUE(RegistryHasKey(kMonitorKey));
    EXPECT_TRUE(MachinePendingOperations().empty());
}

std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
    std::string out = text;
    out.replace(out.find(from), from.size(), to);
    return out;
}

std::vector<Scenario> Scenarios() {
    std::vector<Scenario> list = {
        {"RerunAfterTheMonitorKeyHadASubkey",
         [](MachineImage& m, const std::string&) {
             // The spooler lost the monitor, its key stayed with a subkey.
             EXPECT_TRUE(DeleteMonitorA(nullptr, nullptr, const_cast<LPSTR>(kMonitorName)));
             RegistryAddKey(kMonitorKey + "\\Ports");
             RunResult first = m.Run("zr8000d", "n");
             EXPECT_EQ(first.output, kWrong);
             EXPECT_EQ(first.exitCode, 1);
             EXPECT_EQ(first.errors, "drvremove: step 3 (language monitor registry key) failed: "
                                     "error 5: Access is denied.\n");
             EXPECT_FALSE(HasDriver(kDriverName));
             RegistryDeleteTree(kMonitorKey + "\\Ports");
         },
         {}, {}, kAskNo, 0, "", NothingLeft},
        // The user reads the manual in a program that opened it without
        // sharing: it and the folders holding it go at the restart.
        {"ManualOpenWithoutSharing",
         [](MachineImage&, const std::string&) {
             MachineHoldFile(InInstallDir("Manual\\readme.txt"), FileHold::OpenWithoutSharing);
         },
         {std::string(kFolder) + "/Manual/readme.txt"}, {}, kAskNo, 0, "",
         ScheduledThenGone({InInstallDir("Manual\\readme.txt"), InInstallDir("Manual"),
                            kInstallDir})},
        {"MonitorFileLocked",
         [](MachineImage&, const std::string&) {
             MachineHoldFile(kMonitorFile, FileHold::Locked);
         },
         {kSystemMonitorFile}, {}, kAskNo, 0, "", ScheduledThenGone({kMonitorFile})},
        // Another model's driver names the monitor and lists its file: the
        // monitor, its key and both copies of zr80lm.dll stay.
        {"MonitorAndItsFileOfAnotherModel",
         [](MachineImage& m, const std::string&) { OtherModel(m, true, true); },
         {kDriverMonitorFile, kSystemMonitorFile}, {}, kAskNo, 0, "",
         MonitorKeptForTheOtherModel},
        // Only its file: the other driver uses the monitor's DLL.
        {"MonitorFileOfAnotherDriver",
         [](MachineImage& m, const std::string&) { OtherModel(m, false, true); },
         {kDriverMonitorFile, kSystemMonitorFile}, {}, kAskNo, 0, "",
         MonitorKeptForTheOtherModel},
        // Only the monitor's name: the copy the spooler deleted with this
        // driver's files is gone, the one the monitor runs from stays.
        {"MonitorOfAnotherModel",
         [](MachineImage& m, const std::string&) { OtherModel(m, true, false); },
         {kSystemMonitorFile}, {}, kAskNo, 0, "", MonitorKeptForTheOtherModel},
        // The user's read-only photo hard-linked into the folder: its
        // read-only bit is the photo's, so the package's link is not made
        // writable; it stays, the step says so, and the photo stays
        // read-only. Once the user has taken it away a rerun finishes.
        {"ReadOnlyPhotoHardLinkedIntoTheFolder",
         [](MachineImage& m, const std::string&) {
             m.File("C:\\Users\\me\\photo.jpg", "photo", true);
             fs::create_hard_link(m.Host("C:\\Users\\me\\photo.jpg"),
                                  m.Host(InInstallDir("zz photo.jpg")));
         },
         {std::string(kFolder) + "/zz photo.jpg"}, {}, kWrong, 1,
         "drvremove: step 6 (installation folder) failed: error 5: Access is denied.\n",
         [](MachineImage& m) {
             EXPECT_TRUE(MachinePendingOperations().empty());
             EXPECT_EQ(GetFileAttributesA("C:\\Users\\me\\photo.jpg"),
                       DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
             fs::remove(m.Host(InInstallDir("zz photo.jpg")));
             RunResult rerun = m.Run("zr8000d", "n");
             EXPECT_EQ(rerun.output, kAskNo);
             EXPECT_FALSE(m.Exists(kInstallDir));
             EXPECT_TRUE(m.Exists("C:\\Users\\me\\photo.jpg"));
         }},
        // A writable one: only the package's link goes, at once.
        {"WritablePhotoHardLinkedIntoTheFolder",
         [](MachineImage& m, const std::string&) {
             m.File("C:\\Users\\me\\photo.jpg", "photo");
             fs::create_hard_link(m.Host("C:\\Users\\me\\photo.jpg"),
                                  m.Host(InInstallDir("photo.jpg")));
         },
         {}, {}, kAskNo, 0, "", NothingLeft},
        // An INF that also installs another model stays with its .pnf; one
        // of this model's x86 and x64 sections goes; a name with a dot
        // before .inf goes with its own .pnf, never with oem20.pnf.
        {"OemInfFiles",
         [](MachineImage& m, const std::string&) {
             std::string inf = PackageInf();
             std::string model = "\"VESTRA ZR8000D(USB)\" = ZR8000D, USBPRINT\\VESTRAZR8000D5C1A\r\n";
             m.File("C:\\WINDOWS\\Inf\\oem7.inf",
                    Replaced(inf, model,
                             model + "\"VESTRA ZR8000DX(USB)\" = ZR8000DX, USBPRINT\\VESTRAZR8000DX\r\n"));
             m.File("C:\\WINDOWS\\Inf\\oem7.pnf", "compiled oem7");
             m.File("C:\\WINDOWS\\Inf\\oem8.inf",
                    Replaced(inf, "[VESTRA]\r\n",
                             "[Manufacturer]\r\n%VESTRA%=VESTRA,NTx86,NTamd64\r\n[VESTRA.NTx86]\r\n" +
                                 model + "[VESTRA.NTamd64]\r\n" + model + "[VESTRA]\r\n"));
             m.File("C:\\WINDOWS\\Inf\\oem8.pnf", "compiled oem8");
             m.File("C:\\WINDOWS\\Inf\\oem20.old.inf", inf);
             m.File("C:\\WINDOWS\\Inf\\oem20.old.pnf", "compiled oem20.old");
             m.File("C:\\WINDOWS\\Inf\\oem20.pnf", "another vendor's");
         },
         {},
         {"C/WINDOWS/Inf/oem8.inf", "C/WINDOWS/Inf/oem8.pnf", "C/WINDOWS/Inf/oem20.old.inf",
          "C/WINDOWS/Inf/oem20.old.pnf"},
         kAskNo, 0, "", NothingLeft},
    };
    // A host file in the installation folder whose name cannot be a
    // Windows name: the step meets it and fails, and nothing outside the
    // folder (the user's photo that the first name spells) is touched.
    struct BadName {
        const char* scenario;
        const char* name;
        bool sortsLast; // the entries before it are removed first
    };
    static const BadName badNames[] = {
        {"NameWithBackslashes", "..\\..\\..\\..\\..\\..\\Users\\me\\victim.jpg", false},
        {"NameWithColon", "Manual:stream", true},
        {"NameWithControlCharacter", "\x01readme", false},
        {"NameNotUtf8", "\xff\xfe.txt", true},
    };
    for (const BadName& bad : badNames) {
        std::string name = bad.name;
        list.push_back(
            {bad.scenario,
             [name](MachineImage& m, const std::string&) {
                 m.File("C:\\Users\\me\\victim.jpg", "photo", true);
                 std::ofstream(m.Host(kInstallDir) + "/" + name) << "not a Windows name";
             },
             {bad.sortsLast ? std::string(kFolder) + "/" + name : std::string(kFolder)},
             {},
             kWrong,
             1,
             "drvremove: step 6 (installation folder) failed: error 123: The filename, "
             "directory name, or volume label syntax is incorrect.\n",
             [](MachineImage& m) {
                 EXPECT_TRUE(m.Exists("C:\\Users\\me\\victim.jpg"));
                 EXPECT_FALSE(HasDriver(kDriverName));
             }});
    }
    for (int steps = 1; steps <= 5; ++steps) {
        static const char* const names[] = {"", "KilledAfterStep1", "KilledAfterStep2",
                                            "KilledAfterStep3", "KilledAfterStep4",
                                            "KilledAfterStep5"};
        list.push_back({names[steps], KilledAfter(steps), {}, {}, kAskNo, 0, "", NothingLeft});
    }
    return list;
}

class DrvRemoveLeftovers : public ::testing::TestWithParam<Scenario> {};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

TEST_P(DrvRemoveLeftovers, OnlyThePackageGoes) {
    const Scenario& s = GetParam();
    MachineImage machine;
    machine.InstallPackage();
    // What belongs to others: a photo, a read-only album page, system files.
    machine.File("C:\\Decoy\\photo.jpg", "photo");
    machine.File("C:\\Decoy\\Album\\page.txt", "page", true);
    machine.File("C:\\WINDOWS\\system32\\kernel32.dll", "system");
    machine.File("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\other.dll", "vendor");
    std::string outside = machine.Root() + "-outside";
    fs::create_directories(outside + "/keep");
    std::ofstream(outside + "/keep/precious.txt") << "keep";
    s.setup(machine, outside);
    if (::testing::Test::HasFatalFailure()) {
        fs::remove_all(outside);
        return;
    }
    auto imageBefore = TreeSnapshot(machine.Root());
    auto outsideBefore = TreeSnapshot(outside);

    RunResult run = machine.Run("zr8000d", "n");

    EXPECT_EQ(run.output, s.output);
    EXPECT_EQ(run.errors, s.errors);
    EXPECT_EQ(run.exitCode, s.exitCode);
    std::vector<std::string> removed = s.alsoRemoved;
    removed.insert(removed.end(), kPackage.begin(), kPackage.end());
    ExpectOnlyRemoved(imageBefore, TreeSnapshot(machine.Root()), removed, s.kept);
    EXPECT_EQ(TreeSnapshot(outside), outsideBefore);
    if (s.check) {
        s.check(machine);
    }
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Machines, DrvRemoveLeftovers, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
