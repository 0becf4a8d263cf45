// The real drvremove program on machine images: what it removes, what it
// leaves, its messages and exit codes.
#include "MachineFixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace hosted;
using namespace zr80::test;

namespace {

// Ends right after the prompt because the program's echo of the answer follows on the same line: a
// y gives this text plus "y\r\n", and end of input gives just "\r\n".
constexpr char kAsk[] = "Uninstallation was completed.\nIs a computer rebooted?(Y/N): ";
// The whole output of a run that found nothing to remove, as on an empty machine or in a second
// run: the restart question is left out and the exit code is still 0.
constexpr char kCompleted[] = "Uninstallation was completed.\n";
constexpr char kWrong[] = "Uninstallation went wrong.\n";
constexpr char kNoArgument[] = "The number of arguments is lacking.\n";
constexpr char kBadKey[] = "Invalid driver name was appointed.\n";
// The system is judged before the driver name: Windows 98 with a wrong key expects this text, not
// kBadKey.
constexpr char kOsNg[] = "OS NG\n";

const std::string kMonitorKey = std::string(kMonitorsKey) + "\\" + kMonitorName;

// Sorted, so that comparisons with a fixed list do not depend on the order in which the spooler
// holds its printers.
std::vector<std::string> PrinterNames() {
    std::vector<std::string> names;
    for (const PrinterSetup& p : SpoolerPrinters()) {
        names.push_back(p.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HasDriver() {
    for (const DriverSetup& d : SpoolerDrivers()) {
        if (d.name == kDriverName) {
            return true;
        }
    }
    return false;
}

// True for a monitor of whatever name. This works because the package's monitor is the one monitor
// on the installed machine; a setup that adds another must compare names instead.
bool HasMonitor() {
    return !SpoolerMonitors().empty();
}

std::string InDriverDir(const char* name) {
    return std::string(kDriverDir) + "\\" + name;
}
std::string InInstallDir(const char* name) {
    return std::string(kInstallDir) + "\\" + name;
}

// A pending operation with an empty target is a deletion at the restart; one with a target would
// be a rename and does not count. Paths are compared without regard to case, as Windows does.
bool Pending(const std::string& path) {
    for (const PendingOperation& op : MachinePendingOperations()) {
        if (lstrcmpiA(op.source.c_str(), path.c_str()) == 0 && op.target.empty()) {
            return true;
        }
    }
    return false;
}

// Rebuilds the spooler after `edit` changed its contents.
void EditSpooler(const std::function<void(std::vector<PrinterSetup>&, std::vector<DriverSetup>&,
                                          std::vector<MonitorSetup>&)>& edit) {
    // The three lists are copies, so they survive the reset below and can be edited freely. What
    // `edit` drops from a list is gone from the rebuilt spooler, and what it leaves alone comes
    // back as it was.
    auto printers = SpoolerPrinters();
    auto drivers = SpoolerDrivers();
    auto monitors = SpoolerMonitors();
    edit(printers, drivers, monitors);
    SpoolerReset();
    for (auto& p : printers) {
        SpoolerAddPrinter(p);
    }
    for (auto& d : drivers) {
        SpoolerAddDriver(d);
    }
    for (auto& m : monitors) {
        SpoolerAddMonitor(m);
    }
}

// The name must match exactly. An unknown name changes nothing and reports nothing, so a misspelt
// one shows up just as a scenario that runs without its fault.
void ChangePrinter(const std::string& name, const std::function<void(PrinterSetup&)>& change) {
    EditSpooler([&](auto& printers, auto&, auto&) {
        for (auto& p : printers) {
            if (p.name == name) {
                change(p);
            }
        }
    });
}

// The whole package is gone, apart from what the scenario expects to stay.
void ExpectPackageRemoved(MachineImage& m) {
    // The unrelated printer and the Local Port key must survive, which catches a removal that
    // takes too much. The installation folder is left to the callers, since on Windows 2000 it
    // stays although the rest of the package goes.
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Office Laser"});
    EXPECT_FALSE(HasDriver());
    EXPECT_FALSE(HasMonitor());
    EXPECT_FALSE(RegistryHasKey(kMonitorKey));
    EXPECT_TRUE(RegistryHasKey(std::string(kMonitorsKey) + "\\Local Port"));
    for (const char* f : {"zr80rend.dll", "zr80ui.dll", "zr80lm.dll"}) {
        EXPECT_FALSE(m.Exists(InDriverDir(f))) << f;
    }
    EXPECT_FALSE(m.Exists(kMonitorFile));
    EXPECT_FALSE(m.Exists("C:\\WINDOWS\\Inf\\oem3.inf"));
    EXPECT_FALSE(m.Exists("C:\\WINDOWS\\Inf\\oem3.pnf"));
}

// Nothing of the package was touched.
void ExpectUntouched(MachineImage& m) {
    // The three are Office Laser and the package's own ZR8000D and ZR8000D (Copy 2). The checks
    // below take one sample from most removal steps, enough to show that a refused run stopped
    // before the first of them.
    EXPECT_EQ(PrinterNames().size(), 3u);
    EXPECT_TRUE(HasDriver());
    EXPECT_TRUE(HasMonitor());
    EXPECT_TRUE(RegistryHasKey(kMonitorKey));
    EXPECT_TRUE(m.Exists(InDriverDir("zr80rend.dll")));
    EXPECT_TRUE(m.Exists("C:\\WINDOWS\\Inf\\oem3.inf"));
    EXPECT_TRUE(m.Exists(kInstallDir));
}

// One run of the program: `setup` builds the machine, `args` and `input` are the command line and
// the typed keys, and the output, error text and exit code must match exactly. `check` may be
// empty when the messages say enough.
struct Scenario {
    // Becomes part of the test's name, so it must be unique and made of letters and digits without
    // spaces or punctuation, or GoogleTest rejects it.
    const char* name;
    std::function<void(MachineImage&)> setup;
    const char* args;
    const char* input;
    std::string output;
    int exitCode;
    std::function<void(MachineImage&)> check;
    std::string errors = ""; // standard error: empty, or the failure's line
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

void Installed(MachineImage& m) {
    m.InstallPackage();
}

// The build number is the same for each version made here, so scenarios differ in platform, major
// and minor number, service pack text and acceptsEx alone.
OsVersion Version(DWORD platform, DWORD major, DWORD minor, const char* csd = "",
                  bool acceptsEx = true) {
    OsVersion v;
    v.platformId = platform;
    v.major = major;
    v.minor = minor;
    v.build = 1381;
    v.csd = csd;
    v.acceptsEx = acceptsEx;
    return v;
}

// The error lines number the removal steps: 1 printers and driver, 3 monitor key, 4 driver files,
// 6 installation folder, with the monitor as 2 and the INF files as 5 between them. A failing step
// ends the run with kWrong, exit code 1 and no question, so the checks of such scenarios look for
// things that later steps would have removed.
std::vector<Scenario> Scenarios() {
    return {
        {"FullRemovalAndRestart", Installed, "zr8000d", "y", std::string(kAsk) + "y\r\n", 0,
         [](MachineImage& m) {
             ExpectPackageRemoved(m);
             EXPECT_FALSE(m.Exists(kInstallDir));
             // The parent of the installation folder belongs to the spooler and must outlive it.
             EXPECT_TRUE(m.Exists("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86"));
             // An ASSERT, because the next lines index the first element and would read past an
             // empty list.
             ASSERT_EQ(MachineRestarts().size(), 1u);
             // The flags are compared as a whole, so a restart that also forced programs to close
             // would fail here.
             EXPECT_EQ(MachineRestarts()[0].flags, UINT(EWX_REBOOT));
             EXPECT_EQ(MachineRestarts()[0].reason, 4u);
         }},
        {"OtherKeysBeforeTheAnswer", Installed, "ZR8000D", "x\n 1Y", std::string(kAsk) + "Y\r\n", 0,
         [](MachineImage&) { EXPECT_EQ(MachineRestarts().size(), 1u); }},
        {"AnswerNo", Installed, "zr8000d", "qn", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage& m) {
             // The removal is complete before the question is asked, so a no gives up the restart
             // and nothing else. The q typed before it is dropped and does not appear in the
             // expected output.
             ExpectPackageRemoved(m);
             EXPECT_TRUE(MachineRestarts().empty());
         }},
        {"EndOfInputAnswersNo", Installed, "zr8000d", "abc", std::string(kAsk) + "\r\n", 0,
         [](MachineImage&) { EXPECT_TRUE(MachineRestarts().empty()); }},
        {"RestartRefusedQuietly",
         [](MachineImage& m) {
             m.InstallPackage();
             // With this fault the run looks just like a successful one, with the same text and
             // exit code 0. The empty restart list in the check is the sole sign that no restart
             // was made.
             MachineSetTokenFaults({false, false, true});
         },
         "zr8000d", "y", std::string(kAsk) + "y\r\n", 0,
         [](MachineImage&) { EXPECT_TRUE(MachineRestarts().empty()); }},
        {"NoArgument", Installed, "", "", kNoArgument, 1, ExpectUntouched},
        {"WrongKey", Installed, "zr8000", "", kBadKey, 1, ExpectUntouched},
        {"ExtraArgumentsIgnored", Installed, "zr8000d more", "n", std::string(kAsk) + "n\r\n", 0,
         ExpectPackageRemoved},
        {"Windows98WithWrongKey",
         [](MachineImage& m) {
             m.InstallPackage();
             MachineSetVersion(Version(VER_PLATFORM_WIN32_WINDOWS, 4, 10, " A "));
         },
         "nothing", "", kOsNg, 1, ExpectUntouched},
        {"VersionUnknown",
         [](MachineImage& m) {
             m.InstallPackage();
             OsVersion v;
             // A version that cannot be read is treated like an unsupported system: the run stops
             // with kOsNg before it touches the machine.
             v.fails = true;
             MachineSetVersion(v);
         },
         "zr8000d", "", kOsNg, 1, ExpectUntouched},
        {"Nt4PassesAndRemovesTheFolder",
         [](MachineImage& m) {
             m.InstallPackage();
             // Compare with the Windows 2000 scenario after this one: both systems pass the
             // version check and lose the package, but version 4.0 also loses the installation
             // folder while 5.0 keeps it.
             MachineSetVersion(Version(VER_PLATFORM_WIN32_NT, 4, 0, "Service Pack 5", false));
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage& m) {
             ExpectPackageRemoved(m);
             EXPECT_FALSE(m.Exists(kInstallDir));
         }},
        {"Windows2000KeepsTheFolder",
         [](MachineImage& m) {
             m.InstallPackage();
             MachineSetVersion(Version(VER_PLATFORM_WIN32_NT, 5, 0, "Service Pack 4"));
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage& m) {
             ExpectPackageRemoved(m);
             // Looks for a file inside the folder, so a run that emptied the folder but left it
             // standing would fail too.
             EXPECT_TRUE(m.Exists(InInstallDir("drvremove.exe")));
         }},
        {"SecondRunFindsNothingLeft",
         [](MachineImage& m) {
             m.InstallPackage();
             // A complete first run as part of the setup. Its results stay in the image, so the
             // run under test meets a machine without the package and must end without the
             // question, which is why it is given no input.
             EXPECT_EQ(m.Run("zr8000d", "n").exitCode, 0);
         },
         "zr8000d", "", kCompleted, 0, ExpectPackageRemoved},
        {"EmptyMachine", [](MachineImage&) {}, "zr8000d", "", kCompleted, 0, {}},
        {"OpeningAPrinterFails",
         [](MachineImage& m) {
             m.InstallPackage();
             ChangePrinter("ZR8000D (Copy 2)", [](PrinterSetup& p) { p.failOpen = true; });
         },
         "zr8000d", "", kWrong, 1,
         [](MachineImage& m) {
             // Printers are deleted one by one and not put back: ZR8000D is already gone although
             // the step failed on the copy. The driver stays, as a printer still depends on it.
             EXPECT_EQ(PrinterNames(),
                       (std::vector<std::string>{"Office Laser", "ZR8000D (Copy 2)"}));
             EXPECT_TRUE(HasDriver());
             EXPECT_TRUE(HasMonitor());
             EXPECT_TRUE(m.Exists(InDriverDir("zr80ui.dll")));
         },
         "drvremove: step 1 (printers and driver) failed: error 5: Access is denied.\n"},
        {"DeletingAPrinterFails",
         [](MachineImage& m) {
             m.InstallPackage();
             ChangePrinter("ZR8000D", [](PrinterSetup& p) { p.failDelete = true; });
         },
         "zr8000d", "", kWrong, 1,
         [](MachineImage& m) {
             // These four belong to steps 1, 2, 3 and 5, so together they show that nothing after
             // the failed deletion was attempted.
             EXPECT_TRUE(HasDriver());
             EXPECT_TRUE(HasMonitor());
             EXPECT_TRUE(RegistryHasKey(kMonitorKey));
             EXPECT_TRUE(m.Exists("C:\\WINDOWS\\Inf\\oem3.inf"));
         },
         "drvremove: step 1 (printers and driver) failed: error 5: Access is denied.\n"},
        {"PrinterWithJobsIsTriedOnce",
         [](MachineImage& m) {
             m.InstallPackage();
             ChangePrinter("ZR8000D", [](PrinterSetup& p) { p.jobs = 2; });
         },
         "zr8000d", "", kWrong, 1,
         [](MachineImage&) {
             auto p = SpoolerPrinter("ZR8000D");
             ASSERT_TRUE(p.has_value());
             // Deleting a printer that has jobs succeeds but just marks it, and it stays listed
             // until the jobs are done. It therefore still uses the driver, and the step fails
             // with error 3001 from the driver's removal, not with a printer error. The copy,
             // which has no jobs, goes at once.
             EXPECT_TRUE(p->pendingDeletion);
             EXPECT_FALSE(SpoolerPrinter("ZR8000D (Copy 2)").has_value());
             EXPECT_TRUE(HasDriver());
         },
         "drvremove: step 1 (printers and driver) failed: error 3001: The specified printer driver is currently in use.\n"},
        {"NothingButTheDriverInstalled",
         [](MachineImage&) {
             // A driver with no files, printers, monitor or INF beside it. Finding the other parts
             // absent is no failure, and the driver alone is enough to make the run ask about the
             // restart, unlike the empty machine.
             ASSERT_TRUE(SpoolerAddDriver({kDriverName, "Windows NT x86", 3, {}, false}));
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage&) { EXPECT_FALSE(HasDriver()); }},
        {"MonitorNeverInstalledButKeyLeft",
         [](MachineImage&) {
             ASSERT_TRUE(SpoolerAddDriver({kDriverName, "Windows NT x86", 3, {}, false}));
             // The key is left without its monitor, so step 2 has nothing to delete. Step 3 must
             // look for the key on its own and not depend on step 2 having found a monitor.
             RegistryAddKey(kMonitorKey);
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage&) { EXPECT_FALSE(RegistryHasKey(kMonitorKey)); }},
        {"MonitorKeyThatCannotBeDeleted",
         [](MachineImage& m) {
             m.InstallPackage();
             // Empties the spooler so that steps 1 and 2 have just the driver to deal with and the
             // run reaches the key.
             SpoolerReset();
             ASSERT_TRUE(SpoolerAddDriver({kDriverName, "Windows NT x86", 3, {}, false}));
             // The subkey is what makes step 3 fail: the monitor key is not deleted together with
             // what lies below it, and the refusal comes back as error 5.
             RegistryAddKey(kMonitorKey + "\\Ports");
         },
         "zr8000d", "", kWrong, 1,
         [](MachineImage& m) {
             EXPECT_TRUE(RegistryHasKey(kMonitorKey));
             EXPECT_TRUE(m.Exists(InDriverDir("zr80rend.dll")));
         },
         "drvremove: step 3 (language monitor registry key) failed: error 5: Access is denied.\n"},
        {"MonitorInUseCountsAsRemoved",
         [](MachineImage& m) {
             m.InstallPackage();
             EditSpooler([](auto&, auto&, auto& monitors) { monitors[0].inUse = true; });
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage&) {
             EXPECT_TRUE(HasMonitor());
             // A monitor in use stays in the spooler, yet its key goes and the run counts as
             // complete. This holds when no other driver needs the monitor.
             EXPECT_FALSE(RegistryHasKey(kMonitorKey));
             EXPECT_FALSE(HasDriver());
         }},
        {"ReadOnlyDriverFile",
         [](MachineImage& m) {
             m.InstallPackage();
             // The spooler kept no file list: the files are left to drvremove.
             EditSpooler([](auto&, auto& drivers, auto&) {
                 for (auto& d : drivers) {
                     d.files.clear();
                 }
             });
             // The last argument makes the file read-only. Windows refuses to delete such a file,
             // so the removal has to clear the attribute first for these two to go.
             m.File(InDriverDir("zr80rend.dll"), "data", true);
             m.File(kMonitorFile, "data", true);
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0, ExpectPackageRemoved},
        {"MonitorFileInUseIsScheduled",
         [](MachineImage& m) {
             m.InstallPackage();
             MachineSetFileInUse(kMonitorFile, true);
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage& m) {
             // ExpectPackageRemoved would fail here, because the file remains until the restart.
             // The missing installation folder shows that the run went on to its last step after
             // scheduling the file.
             EXPECT_TRUE(m.Exists(kMonitorFile));
             EXPECT_TRUE(Pending(kMonitorFile));
             EXPECT_FALSE(m.Exists(kInstallDir));
         }},
        {"InstallFolderThatCannotGoForAnotherReason",
         [](MachineImage& m) {
             // The running copy is scheduled, but the folder itself refuses
             // removal (read-only here): that is not left to the restart.
             m.InstallPackage();
             MachineSetFileInUse(InInstallDir("drvremove.exe"), true);
             fs::permissions(m.Host(kInstallDir), fs::perms::owner_write,
                             fs::perm_options::remove);
         },
         "zr8000d", "", kWrong, 1,
         [](MachineImage& m) {
             EXPECT_TRUE(Pending(InInstallDir("drvremove.exe")));
             // A folder is scheduled when it merely waits for a file in use inside it. This one
             // refuses for a reason that a restart would not cure, so the step fails, while the
             // program's file stays scheduled and the Manual subfolder is already gone.
             EXPECT_FALSE(Pending(kInstallDir));
             EXPECT_TRUE(m.Exists(kInstallDir));
             EXPECT_FALSE(m.Exists(InInstallDir("Manual")));
         },
         "drvremove: step 6 (installation folder) failed: error 5: Access is denied.\n"},
        {"ReadOnlySubfolderInTheInstallFolder",
         [](MachineImage& m) {
             m.InstallPackage();
             // The file has to be written before its folder loses write permission, or it could
             // not be created. Unlike the read-only installation folder above, a read-only
             // subfolder must not stop the removal.
             m.File(InInstallDir("Data\\table.bin"), "data", true);
             fs::permissions(m.Host(InInstallDir("Data")), fs::perms::owner_write,
                             fs::perm_options::remove);
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage& m) { EXPECT_FALSE(m.Exists(kInstallDir)); }},
        {"OemInfVariants",
         [](MachineImage& m) {
             m.InstallPackage();
             std::string inf = PackageInf();
             // Changes the first occurrence in a fresh copy of the INF text. If `from` is not
             // found, replace throws std::out_of_range, so a variant cannot silently equal the
             // package's own INF.
             auto replaced = [&](const std::string& from, const std::string& to) {
                 std::string text = inf;
                 text.replace(text.find(from), from.size(), to);
                 return text;
             };
             // Each variant differs in one point. oem4 has another manufacturer entry and oem5
             // lacks the zr80lm.DLL line, so both stay, oem4 with its .pnf. OEM6.INF matches
             // despite its capitals and goes, its missing .pnf being no error. printer.inf has the
             // right text but not an oem name, so it stays.
             m.File("C:\\WINDOWS\\Inf\\oem4.inf", replaced("%VESTRA%", "%OTHER%"));
             m.File("C:\\WINDOWS\\Inf\\oem4.pnf");
             m.File("C:\\WINDOWS\\Inf\\oem5.inf", replaced("zr80lm.DLL=1\r\n", ""));
             m.File("C:\\WINDOWS\\Inf\\OEM6.INF", inf); // no .pnf beside it
             m.File("C:\\WINDOWS\\Inf\\printer.inf", inf);
         },
         "zr8000d", "n", std::string(kAsk) + "n\r\n", 0,
         [](MachineImage& m) {
             ExpectPackageRemoved(m);
             EXPECT_TRUE(m.Exists("C:\\WINDOWS\\Inf\\oem4.inf"));
             EXPECT_TRUE(m.Exists("C:\\WINDOWS\\Inf\\oem4.pnf"));
             EXPECT_TRUE(m.Exists("C:\\WINDOWS\\Inf\\oem5.inf"));
             EXPECT_FALSE(m.Exists("C:\\WINDOWS\\Inf\\OEM6.INF"));
             EXPECT_TRUE(m.Exists("C:\\WINDOWS\\Inf\\printer.inf"));
         }},
        {"LongWindowsDirectoryFailsInsteadOfCutting",
         [](MachineImage& m) {
             // 3 + 236 characters: the driver folder fits, its files do not.
             std::string windows = "C:\\" + std::string(236, 'W');
             MachineSetWindowsDirectory(windows);
             ASSERT_TRUE(SpoolerAddDriver({kDriverName, "Windows NT x86", 3, {}, false}));
             // The full path has 239 characters for the Windows directory, 32 for the folders
             // below it and 13 for the backslash and file name: 284, beyond MAX_PATH (260). Step 4
             // must report error 206 and leave the file, because a shortened path could name
             // something else.
             m.File(windows + "\\system32\\spool\\drivers\\w32x86\\3\\zr80rend.dll");
         },
         "zr8000d", "", kWrong, 1,
         [](MachineImage& m) {
             EXPECT_TRUE(m.Exists("C:\\" + std::string(236, 'W') +
                                  "\\system32\\spool\\drivers\\w32x86\\3\\zr80rend.dll"));
         },
         "drvremove: step 4 (driver files) failed: error 206: The filename or extension is too long.\n"},
    };
}

class DrvRemove : public ::testing::TestWithParam<Scenario> {};

// The setup must finish before the program starts, as the program works on the image the setup
// leaves behind. The check then reads the spooler, registry and files as the program left them.
TEST_P(DrvRemove, Scenario) {
    const Scenario& s = GetParam();
    MachineImage machine;
    s.setup(machine);
    RunResult run = machine.Run(s.args, s.input);
    EXPECT_EQ(run.output, s.output);
    EXPECT_EQ(run.errors, s.errors);
    EXPECT_EQ(run.exitCode, s.exitCode);
    // Calling an empty std::function throws, and the EmptyMachine scenario has no check.
    if (s.check) {
        s.check(machine);
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, DrvRemove, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

// A link inside the installation folder to folders elsewhere, inside and
// outside the image, goes as a link; what it points at stays whole.
TEST(DrvRemoveSafety, LinksInTheInstallFolderAreRemovedNotFollowed) {
    MachineImage machine;
    machine.InstallPackage();
    // A sibling of the image's root, not a folder in it, so the test has to delete it itself at
    // the end.
    std::string outside = machine.Root() + "-outside";
    fs::create_directories(outside + "/keep");
    std::ofstream(outside + "/keep/precious.txt") << "keep";
    machine.File("C:\\Data\\photo.jpg");
    // A removal that walked into this link would delete precious.txt. The next two links cover a
    // folder inside the image and a single file.
    fs::create_directory_symlink(outside, machine.Host(InInstallDir("outside")));
    fs::create_directory_symlink(machine.Host("C:\\Data"), machine.Host(InInstallDir("data")));
    fs::create_symlink(outside + "/keep/precious.txt", machine.Host(InInstallDir("file.lnk")));

    RunResult run = machine.Run("zr8000d", "n");

    EXPECT_EQ(run.output, std::string(kAsk) + "n\r\n");
    EXPECT_FALSE(machine.Exists(kInstallDir));
    EXPECT_TRUE(fs::exists(outside + "/keep/precious.txt"));
    EXPECT_TRUE(machine.Exists("C:\\Data\\photo.jpg"));
    fs::remove_all(outside);
}

// The installed copy runs from the installation folder, so its own file
// is held open; so may be any other file of the folder. What cannot go now
// is scheduled, the folders holding it after it, the run finishes with the
// restart question, and the restart leaves nothing of the package.
TEST(DrvRemoveInstalledCopy, FinishesAndTheRestartLeavesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> inUse;
        std::vector<std::string> scheduled; // in the order they must run
    };
    const std::string exe = InInstallDir("drvremove.exe");
    const std::string manual = InInstallDir("Manual");
    const std::string readme = InInstallDir("Manual\\readme.txt");
    const Case cases[] = {
        {"the running program", {exe}, {exe, kInstallDir}},
        {"a file in a subfolder too", {exe, readme}, {exe, readme, manual, kInstallDir}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage machine;
        machine.InstallPackage();
        for (const std::string& path : c.inUse) {
            // Marks the file as a running program's file would be: it cannot be deleted now, but
            // its deletion can be scheduled.
            MachineSetFileInUse(path, true);
        }

        RunResult run = machine.Run("zr8000d", "y");

        EXPECT_EQ(run.output, std::string(kAsk) + "y\r\n");
        EXPECT_EQ(MachineRestarts().size(), 1u);
        std::vector<std::string> scheduled;
        for (const PendingOperation& op : MachinePendingOperations()) {
            // Keeps the entries whose path starts with the installation folder, in their scheduled
            // order. The order matters because a folder can be deleted at the restart only once it
            // is empty: with readme.txt in use the list must be the program, readme.txt, Manual
            // and then the installation folder.
            if (op.source.rfind(kInstallDir, 0) == 0) {
                scheduled.push_back(op.source);
            }
        }
        EXPECT_EQ(scheduled, c.scheduled);
        EXPECT_TRUE(machine.Exists(exe));

        // The y answer merely recorded a request for a restart; this call carries out the
        // scheduled deletions. Until then the program's file must still exist, as checked just
        // above.
        MachineRestart();

        ExpectPackageRemoved(machine);
        EXPECT_FALSE(machine.Exists(kInstallDir));
        EXPECT_TRUE(machine.Exists("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86"));
    }
}

// A link at any path the removal deletes (the installation folder, a driver
// file, the monitor file, an OEM INF file or its .pnf) goes as a link: the
// whole image and a folder outside it are the same afterwards, apart from
// exactly the package's own entries.
TEST(DrvRemoveSafety, LinksAtRemovedPathsAreRemovedNotFollowed) {
    struct Case {
        const char* name;
        // Puts links in place; returns the Windows paths the run removes
        // beyond the package's ordinary files.
        std::function<void(MachineImage&, const std::string& outside)> link;
    };
    // The real folder has to go first, since a link cannot be created at a path that exists. The
    // snapshot taken later therefore holds the link alone in the folder's place.
    auto linkFolder = [](MachineImage& m, const std::string& target) {
        fs::remove_all(m.Host(kInstallDir));
        fs::create_directory_symlink(target, m.Host(kInstallDir));
    };
    auto linkFile = [](MachineImage& m, const std::string& path, const std::string& target) {
        fs::remove(m.Host(path));
        fs::create_symlink(target, m.Host(path));
    };
    const Case cases[] = {
        {"install folder to a decoy folder",
         [&](MachineImage& m, const std::string&) { linkFolder(m, m.Host("C:\\Decoy")); }},
        {"install folder to a folder outside the image",
         [&](MachineImage& m, const std::string& outside) { linkFolder(m, outside); }},
        {"install folder to system32",
         [&](MachineImage& m, const std::string&) {
             // The hardest target: the monitor's file lies in system32 itself and must go by its
             // own path, while kernel32.dll and the rest, now also reachable through the
             // installation folder, must stay.
             linkFolder(m, m.Host("C:\\WINDOWS\\system32"));
         }},
        {"driver files to a file and a folder",
         [&](MachineImage& m, const std::string& outside) {
             linkFile(m, InDriverDir("zr80rend.dll"), m.Host("C:\\Decoy\\photo.jpg"));
             // Here a link to a folder stands where the removal expects a file, so it must go as a
             // link even though its target is a directory.
             fs::remove(m.Host(InDriverDir("zr80ui.dll")));
             fs::create_directory_symlink(m.Host("C:\\Decoy"), m.Host(InDriverDir("zr80ui.dll")));
             linkFile(m, InDriverDir("zr80lm.dll"), outside + "/keep/precious.txt");
         }},
        {"monitor file outside the image",
         [&](MachineImage& m, const std::string& outside) {
             linkFile(m, kMonitorFile, outside + "/keep/precious.txt");
         }},
        {"OEM INF and .pnf",
         [&](MachineImage& m, const std::string&) {
             // Inside the image: the image lets nothing read through a link
             // that leads out of it, so such an INF would not match at all.
             m.File("C:\\Decoy\\package.inf", PackageInf());
             // The INF is read through the link, so it matches as the package's, but deleting it
             // must take the link and leave package.inf in the decoy folder.
             linkFile(m, "C:\\WINDOWS\\Inf\\oem3.inf", m.Host("C:\\Decoy\\package.inf"));
             linkFile(m, "C:\\WINDOWS\\Inf\\oem3.pnf", m.Host("C:\\Decoy\\photo.jpg"));
         }},
    };
    // What the removal takes away, as paths relative to the image folder.
    const std::vector<std::string> package = {
        "C/WINDOWS/system32/spool/drivers/w32x86/3/zr80rend.dll",
        "C/WINDOWS/system32/spool/drivers/w32x86/3/zr80ui.dll",
        "C/WINDOWS/system32/spool/drivers/w32x86/3/zr80lm.dll",
        "C/WINDOWS/system32/zr80lm.dll",
        "C/WINDOWS/Inf/oem3.inf",
        "C/WINDOWS/Inf/oem3.pnf",
        "C/WINDOWS/system32/spool/drivers/w32x86/VESTRAZR8000D001B",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage machine;
        machine.InstallPackage();
        // The spooler kept no file list: the files are left to drvremove.
        EditSpooler([](auto&, auto& drivers, auto&) {
            for (auto& d : drivers) {
                d.files.clear();
            }
        });
        machine.File("C:\\Decoy\\photo.jpg", "photo");
        machine.File("C:\\Decoy\\Album\\page.txt", "page", true);
        machine.File("C:\\WINDOWS\\system32\\kernel32.dll", "system");
        // A neighbour in the very folder the driver files are deleted from, to catch a removal
        // that goes by folder and not by name.
        machine.File("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\other.dll", "vendor");
        std::string outside = machine.Root() + "-outside";
        fs::create_directories(outside + "/keep/deeper");
        std::ofstream(outside + "/keep/precious.txt") << "keep";
        std::ofstream(outside + "/keep/deeper/more.txt") << "more";
        c.link(machine, outside);
        // Taken after the links are in place, so that the changes made by the setup are not
        // counted as the program's.
        auto imageBefore = TreeSnapshot(machine.Root());
        auto outsideBefore = TreeSnapshot(outside);

        RunResult run = machine.Run("zr8000d", "n");

        EXPECT_EQ(run.output, std::string(kAsk) + "n\r\n");
        ExpectOnlyRemoved(imageBefore, TreeSnapshot(machine.Root()), package);
        EXPECT_EQ(TreeSnapshot(outside), outsideBefore);
        EXPECT_TRUE(MachinePendingOperations().empty());
        fs::remove_all(outside);
    }
}

// Reads from a terminal until `until` has arrived or the terminal closes;
// gives up after ten seconds so that a prompt that waits for a whole line
// fails the test instead of hanging it.
std::string ReadTerminal(int master, const std::string& until) {
    // Returns what has arrived so far, also when time runs out, so the caller must check the text.
    // An empty `until` means reading on until the terminal closes.
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Searches the whole text and not just the last piece, because the awaited words may be split
    // between two reads.
    while (until.empty() || text.find(until) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p = {master, POLLIN, 0};
        // The remaining time is worked out anew for each wait, so the ten seconds cover the whole
        // call. It must be checked before poll, which takes a negative timeout to mean waiting
        // forever.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[256];
        ssize_t n = read(master, buffer, sizeof buffer);
        // On Linux, reading the master side after the program has closed its terminal gives an
        // error and not an end of file, so both count as the end.
        if (n <= 0) {
            break; // the program ended and closed the terminal
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Waits until the program has put its terminal into single-key mode
// without echo, as it does for each read; false after ten seconds. A key
// typed before that would be echoed by the terminal itself, which is the
// user typing ahead, not the prompt showing it.
bool WaitForRawInput(int master) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    termios t;
    // Goes on while either flag is still set: line mode would hold the keys back until a line end,
    // and echo would show them. The settings are polled because a change of mode sends no notice.
    while (tcgetattr(master, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// On a terminal the answer is a single key: no line end is typed, other
// keys are neither taken nor shown.
TEST(DrvRemovePrompt, TerminalKeysAreReadOneByOneWithoutEcho) {
    const char* program = std::getenv("ZR80_DRVREMOVE");
    ASSERT_NE(program, nullptr);
    MachineImage machine;
    machine.InstallPackage();
    // The program is started by hand here and not through machine.Run, so the prepared state must
    // be written to the image before the child process reads it.
    ASSERT_TRUE(MachineSave());

    int master = -1;
    // Gives the child a real terminal for its input and output; with a pipe the single-key reading
    // would not be exercised.
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child after the fork, so the test process keeps its own environment.
        setenv("ZR80_MACHINE", machine.Root().c_str(), 1);
        execl(program, program, "zr8000d", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child at once, so this copy of the test
        // program does not go on running tests, and 127 fails the exit code check below.
        _exit(127);
    }
    std::string before = ReadTerminal(master, "(Y/N): ");
    ASSERT_NE(before.find("Is a computer rebooted?(Y/N): "), std::string::npos) << before;
    // Both keys arrive while the first read waits in raw mode, so the
    // terminal echoes neither; what shows is the program's own echo.
    ASSERT_TRUE(WaitForRawInput(master));
    // Two keys and no line end: the program must drop the q and act on the y without waiting for
    // Enter.
    ASSERT_EQ(write(master, "qy", 2), 2);
    std::string after = ReadTerminal(master, "");
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << after;
    // An ASSERT, because the next line looks at the first character.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0], 'y') << after;
    EXPECT_EQ(after.find('q'), std::string::npos) << after;
    // Loads the state the child left in the image, so that the restart it requested can be counted
    // in this process.
    ASSERT_TRUE(MachineAttach(machine.Root()));
    EXPECT_EQ(MachineRestarts().size(), 1u);
}

TEST(DrvRemoveSafety, RefusesToRunWithoutAMachineImage) {
    const char* program = std::getenv("ZR80_DRVREMOVE");
    ASSERT_NE(program, nullptr);
    // Runs the program with the variable taken out of its environment alone. The quotes allow
    // spaces in the path, and 2>&1 is needed because popen captures standard output but not
    // standard error.
    std::string command = std::string("env -u ZR80_MACHINE '") + program + "' zr8000d 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The message must name the missing variable, so that the user learns what to set.
    EXPECT_NE(std::string(buffer, n).find("ZR80_MACHINE"), std::string::npos);
}

} // namespace
