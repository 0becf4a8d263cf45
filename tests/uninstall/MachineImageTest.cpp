// The machine image under drvremove: Windows file semantics over the image
// folder, confinement to it, and the state that survives a save and load.
#include "MachineFixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace hosted;
using namespace zr80::test;

namespace {

// Calls the hosted Windows functions on a machine image in a temporary folder and checks the
// results and the error codes they leave. The functions take no image argument: they work on the
// one attached to this process, so a test builds its MachineImage first and then reaches the same
// state in two ways, through the image's builders and through the Windows calls. The file tests
// share this fixture; those of registry, tokens, version and saved state hold an image of their
// own. The last test saves the state, attaches the folder again and compares.
class MachineFiles : public ::testing::Test {
protected:
    MachineImage machine;
};

TEST_F(MachineFiles, NamesResolveWithoutRegardToCase) {
    machine.File("C:\\WINDOWS\\System32\\Spool\\zr80rend.dll");
    EXPECT_EQ(GetFileAttributesA("c:\\windows\\SYSTEM32\\spool\\ZR80REND.DLL"),
              DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("C:/WINDOWS/System32/./Spool/zr80rend.dll"),
              DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\System32"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\none.dll"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A missing last part gives ERROR_FILE_NOT_FOUND, a missing folder on the way to it
    // ERROR_PATH_NOT_FOUND; callers can tell the two apart by this.
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\none\\x.dll"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(MachineFiles, PathsCannotLeaveTheImage) {
    // The outside folder's host path begins with the image root's own characters, so a check that
    // only compared prefixes would take it for part of the image.
    std::string outside = machine.Root() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/victim.txt") << "keep";
    std::ofstream(machine.Root() + "/machine.txt.keep") << "keep";
    machine.Folder("C:\\WINDOWS");
    // By its spelling a path through this link stays inside the image; only resolving the link
    // shows that it leads out.
    fs::create_directory_symlink(outside, machine.Host("C:\\WINDOWS\\escape"));

    // ".." stops at the drive root; the image's own files are not on a drive.
    EXPECT_FALSE(DeleteFileA("C:\\..\\..\\machine.txt.keep"));
    EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\escape\\victim.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    WIN32_FIND_DATAA found;
    EXPECT_EQ(FindFirstFileA("C:\\WINDOWS\\escape\\*", &found), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileA((outside + "/victim.txt").c_str())); // a host path is no Windows path
    EXPECT_FALSE(DeleteFileA("\\\\server\\share\\victim.txt"));
    EXPECT_TRUE(fs::exists(outside + "/victim.txt"));
    EXPECT_TRUE(fs::exists(machine.Root() + "/machine.txt.keep"));

    // The link itself is an entry of the image and can go.
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\escape"),
              DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_TRUE(SetFileAttributesA("C:\\WINDOWS\\escape", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(RemoveDirectoryA("C:\\WINDOWS\\escape"));
    EXPECT_TRUE(fs::exists(outside + "/victim.txt"));
    EXPECT_TRUE(fs::status(outside).permissions() != fs::perms::none);
    fs::remove_all(outside);
}

TEST_F(MachineFiles, DeletionFollowsWindowsRules) {
    machine.File("C:\\a\\ro.txt", "x", true);
    machine.File("C:\\a\\busy.txt");
    machine.File("C:\\a\\sub\\f.txt");
    // The hold is set under another spelling than the file was made with, so the refusals below
    // also show that holds are looked up without regard to case.
    MachineSetFileInUse("c:\\A\\BUSY.TXT", true);

    SetLastError(0);
    EXPECT_FALSE(DeleteFileA("C:\\a\\ro.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetFileAttributesA("C:\\a\\ro.txt"),
              DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
    // SetFileAttributesA replaces the whole set, so passing the archive bit alone drops read-only,
    // and the same delete that was refused now succeeds.
    EXPECT_TRUE(SetFileAttributesA("C:\\a\\ro.txt", FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(DeleteFileA("C:\\a\\ro.txt"));

    EXPECT_FALSE(DeleteFileA("C:\\a\\busy.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // A delayed move to a null target records a deletion for the next start, which works on a file
    // in use; the file itself stays in place until then.
    EXPECT_TRUE(MoveFileExA("C:\\a\\busy.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(machine.Exists("C:\\a\\busy.txt"));

    // A file open without sharing and one with a locked range are refused
    // with their own errors, and a move of them too.
    const std::pair<FileHold, DWORD> holds[] = {
        {FileHold::OpenWithoutSharing, ERROR_SHARING_VIOLATION},
        {FileHold::Locked, ERROR_LOCK_VIOLATION},
    };
    // Each pass makes the file anew, because the last step of the pass before deleted it. The
    // failed delete and move must leave the hold in place; lifting it lets the deletion through.
    for (const auto& [hold, error] : holds) {
        machine.File("C:\\a\\held.txt");
        MachineHoldFile("C:\\a\\held.txt", hold);
        EXPECT_FALSE(DeleteFileA("C:\\A\\HELD.TXT"));
        EXPECT_EQ(GetLastError(), error);
        EXPECT_FALSE(MoveFileExA("C:\\a\\held.txt", "C:\\a\\moved.txt", 0));
        EXPECT_EQ(GetLastError(), error);
        EXPECT_EQ(MachineFileHold("c:\\a\\held.txt"), hold);
        MachineHoldFile("C:\\a\\held.txt", FileHold::None);
        EXPECT_TRUE(DeleteFileA("C:\\a\\held.txt"));
    }

    EXPECT_FALSE(DeleteFileA("C:\\a\\sub"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(RemoveDirectoryA("C:\\a\\sub"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryA("C:\\"));

    // MAX_PATH is 260 with the NUL, so 259 characters are the most that fit: 3 for the root plus
    // 257 is one too many.
    std::string longPath = "C:\\" + std::string(257, 'x'); // 260 characters
    EXPECT_FALSE(DeleteFileA(longPath.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

// A host name that cannot be a Windows name is never handed out: the search
// stops at it with ERROR_INVALID_NAME, after the names before it.
TEST_F(MachineFiles, SearchRefusesNamesThatCannotBeWindowsNames) {
    // Each name begins with m and so sorts between a.txt and z.txt, which lets the test see that
    // the search gives the first and stops before the second. The names hold a separator, a stream
    // colon, a control character, a byte that is not valid UTF-8, or a wildcard or other reserved
    // character.
    const char* const refused[] = {"m\\..\\..\\x.txt", "m:stream", "m\x01", "m\xff.txt",
                                   "m*", "m?", "m\"", "m<", "m>", "m|"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        fs::remove_all(machine.Host("C:\\d"));
        machine.File("C:\\d\\a.txt");
        machine.File("C:\\d\\z.txt");
        // The file is written through the host path, as a Windows path could not spell it: the
        // backslashes of the first name would be read as folders.
        std::ofstream(machine.Host("C:\\d") + "/" + name) << "x";
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA("C:\\d\\*", &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        std::vector<std::string> names;
        do {
            names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        // FindNextFileA returns FALSE both at the end and on an error, so only the code tells a
        // full listing from one cut short; it is read before FindClose can change it.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
        EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt"}));
        FindClose(search);
        SetLastError(0);
        EXPECT_EQ(FindFirstFileA("C:\\d\\m*", &found), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    }
    // A name outside the ANSI code page is a Windows name.
    fs::remove_all(machine.Host("C:\\d"));
    machine.File("C:\\d\\\xe5\x86\x99\xe7\x9c\x9f.txt");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("C:\\d\\*", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
}

TEST_F(MachineFiles, SearchMatchesWildcardsInNameOrder) {
    // Of these, oem1.pnf, xoem3.inf and oem3.inf.bak must not match, as the pattern covers the
    // whole name. The star may stand for nothing, which admits oem.inf. Order is by character
    // without case, not by number: '.' comes before '1', so oem.inf is followed by oem10.inf, then
    // OEM2.INF.
    for (const char* name :
         {"oem10.inf", "OEM2.INF", "oem1.pnf", "oem.inf", "xoem3.inf", "oem3.inf.bak"}) {
        machine.File(std::string("C:\\WINDOWS\\Inf\\") + name);
    }
    machine.Folder("C:\\WINDOWS\\Inf\\oemdir.inf");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("C:\\WINDOWS\\INF\\oem*.inf", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(names, (std::vector<std::string>{"oem.inf", "oem10.inf", "OEM2.INF", "oemdir.inf"}));

    EXPECT_EQ(FindFirstFileA("C:\\WINDOWS\\Inf\\zz*.inf", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("C:\\WINDOWS\\None\\*", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

    // A folder lists "." and ".." first, as NTFS does.
    search = FindFirstFileA("C:\\WINDOWS\\Inf\\oemdir.inf\\*", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, ".");
    FindClose(search);
}

TEST_F(MachineFiles, ProfileStringsReadLikeWindows) {
    // The Version section comes in two parts, spelled with different case, with another section
    // between them; lookups must join the parts.
    machine.File("C:\\x.inf", "; comment\r\n"
                              "[Version]\r\n"
                              "  Provider = %VESTRA%  \r\n"
                              "Signature=\"$Windows NT$\"\r\n"
                              "[Other]\r\n"
                              "Class=Image\r\n"
                              "[version]\r\n"
                              "\"Quoted Key\" = 7\r\n"
                              "bare\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Values lose their outer blanks and the quotes around them, but quotes around a key belong to
    // the key. Class stands only in Other, so asking Version for it gives the fallback, while the
    // bare line counts as a key with an empty value and does not.
    const Case cases[] = {
        {"Version", "Provider", "%VESTRA%"},
        {"VERSION", "provider", "%VESTRA%"},
        {"Version", "Signature", "$Windows NT$"},
        {"Version", "Class", "fallback"},
        {"version", "\"Quoted Key\"", "7"},
        {"Version", "Quoted Key", "fallback"},
        {"Version", "bare", ""},
        {"Missing", "Provider", "fallback"},
    };
    for (const Case& c : cases) {
        char value[MAX_PATH] = "sentinel";
        DWORD n =
            GetPrivateProfileStringA(c.section, c.key, "fallback", value, MAX_PATH, "C:\\x.inf");
        EXPECT_STREQ(value, c.value) << c.section << "/" << c.key;
        EXPECT_EQ(n, strlen(c.value));
    }
    char small[4];
    EXPECT_EQ(GetPrivateProfileStringA("Version", "Provider", "", small, 4, "C:\\x.inf"), 3u);
    EXPECT_STREQ(small, "%VE");
    char none[8] = "x";
    EXPECT_EQ(GetPrivateProfileStringA("Version", "Provider", "", none, 8, "C:\\none.inf"), 0u);
    EXPECT_STREQ(none, "");

    // A null key lists the keys of every part of the section, as written,
    // each ended by a NUL and the list by one more; cut short, the list
    // ends in two NULs and the count is the size less two.
    const char keys[] = "Provider\0Signature\0\"Quoted Key\"\0bare\0";
    char list[64];
    std::memset(list, 'x', sizeof list);
    // The four keys take 9 + 10 + 13 + 5 = 37 characters with their NULs, which is the count; the
    // literal's own NUL is the 38th, the one that ends the list.
    DWORD n = GetPrivateProfileStringA("VERSION", nullptr, "", list, sizeof list, "C:\\x.inf");
    EXPECT_EQ(n, sizeof keys - 1);
    EXPECT_EQ(std::string(list, n + 1), std::string(keys, sizeof keys));
    std::memset(list, 'x', sizeof list);
    // Of 12 characters, Provider and its NUL take 9 and one letter of the next key fits; two NULs
    // fill the rest, and 12 - 2 = 10 is returned.
    EXPECT_EQ(GetPrivateProfileStringA("Version", nullptr, "", list, 12, "C:\\x.inf"), 10u);
    EXPECT_EQ(std::string(list, 12), std::string("Provider\0S\0\0", 12));
    EXPECT_EQ(GetPrivateProfileStringA("Missing", nullptr, "", list, sizeof list, "C:\\x.inf"), 0u);
    EXPECT_EQ(list[0], 0);
}

TEST_F(MachineFiles, WindowsDirectorySizeProtocol) {
    char buffer[MAX_PATH];
    // On success the length comes without the NUL, 10; when the buffer is too small the size
    // needed comes back with it, 11. A caller that gets a result not below its buffer size has no
    // path.
    EXPECT_EQ(GetWindowsDirectoryA(buffer, MAX_PATH), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 10), 11u); // no room for the NUL: size needed
}

TEST(MachineRegistry, KeysOpenAndDeleteAsOnNt) {
    MachineImage machine;
    // Adding the key makes its parents too, so Mon exists with one subkey and has to be emptied
    // from below.
    RegistryAddKey(std::string(kMonitorsKey) + "\\Mon\\Ports");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(key, "Mon"), ERROR_ACCESS_DENIED); // it has a subkey
    EXPECT_EQ(RegDeleteKeyA(key, "Mon\\Ports"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(key, "mon"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(key, "Mon"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\None", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
}

TEST(MachineTokens, RestartNeedsTheEnabledPrivilege) {
    MachineImage machine;
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 4));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
    HANDLE token = nullptr;
    ASSERT_TRUE(
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES tp = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &tp.Privileges[0].Luid));
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 4));
    // One entry means that the refused attempt above was not recorded as a restart.
    ASSERT_EQ(MachineRestarts().size(), 1u);
    ASSERT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_FALSE(CloseHandle(token));
}

TEST(MachineVersion, BothStructureSizes) {
    MachineImage machine;
    OSVERSIONINFOEXA ex = {};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 5u);
    EXPECT_EQ(ex.dwMinorVersion, 1u);
    EXPECT_EQ(ex.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_STREQ(ex.szCSDVersion, "Service Pack 3");
    EXPECT_EQ(ex.wServicePackMajor, 3);
    OsVersion nt4;
    nt4.major = 4;
    nt4.minor = 0;
    // Such a system refuses the longer structure, so the caller has to ask again with the short
    // one.
    nt4.acceptsEx = false;
    MachineSetVersion(nt4);
    EXPECT_FALSE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
    OSVERSIONINFOA plain = {};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(GetVersionExA(&plain));
    EXPECT_EQ(plain.dwMajorVersion, 4u);
    plain.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&plain));
}

// Everything that is not a file survives the trip through machine.txt.
TEST(MachineState, SaveAndAttachRoundTrip) {
    MachineImage machine;
    OsVersion v;
    v.major = 4;
    v.minor = 0;
    // machine.txt separates its fields with tabs, so a tab or percent sign inside a value, here
    // and in the printer name, must come through intact.
    v.csd = "Service\tPack %6";
    v.acceptsEx = false;
    MachineSetVersion(v);
    MachineSetWindowsDirectory("C:\\WINNT");
    PrinterSetup p;
    p.name = "P\t1";
    p.driverName = "D";
    p.devMode = {1, 2, 0xFF};
    p.jobs = 3;
    p.failDelete = true;
    ASSERT_TRUE(SpoolerAddPrinter(p));
    ASSERT_TRUE(SpoolerAddDriver({"D", "Windows NT x86", 3, {"C:\\a.dll", "C:\\b.dll"}, true}));
    ASSERT_TRUE(SpoolerAddMonitor({"M", true}));
    RegistryAddKey("HKEY_LOCAL_MACHINE\\Software\\X");
    MachineSetFileInUse("C:\\a.dll", true);
    machine.File("C:\\a.dll");
    MachineHoldFile("C:\\b.dll", FileHold::OpenWithoutSharing);
    MachineHoldFile("C:\\c.dll", FileHold::Locked);
    ASSERT_TRUE(MoveFileExA("C:\\a.dll", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    MachineSetTokenFaults({true, false, true});

    // Saving writes the process's state to the image folder and attaching reads it back in its
    // place, so what is checked below comes from the file.
    ASSERT_TRUE(MachineSave());
    ASSERT_TRUE(MachineAttach(machine.Root()));

    OsVersion w = MachineVersion();
    EXPECT_EQ(w.major, 4u);
    EXPECT_EQ(w.csd, v.csd);
    EXPECT_FALSE(w.acceptsEx);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_STREQ(windows, "C:\\WINNT");
    auto q = SpoolerPrinter("P\t1");
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->devMode, p.devMode);
    EXPECT_EQ(q->jobs, 3u);
    EXPECT_TRUE(q->failDelete);
    ASSERT_EQ(SpoolerDrivers().size(), 1u);
    EXPECT_EQ(SpoolerDrivers()[0].files, (std::vector<std::string>{"C:\\a.dll", "C:\\b.dll"}));
    EXPECT_TRUE(SpoolerDrivers()[0].refuseDeleteAllFiles);
    ASSERT_EQ(SpoolerMonitors().size(), 1u);
    EXPECT_TRUE(SpoolerMonitors()[0].inUse);
    EXPECT_TRUE(RegistryHasKey("HKEY_LOCAL_MACHINE\\Software\\X"));
    EXPECT_TRUE(RegistryHasKey("HKEY_LOCAL_MACHINE\\Software"));
    EXPECT_EQ(MachineFileHold("c:\\A.DLL"), FileHold::Running);
    EXPECT_EQ(MachineFileHold("C:\\b.dll"), FileHold::OpenWithoutSharing);
    EXPECT_EQ(MachineFileHold("C:\\c.dll"), FileHold::Locked);
    ASSERT_EQ(MachinePendingOperations().size(), 1u);
    // The token faults were saved as well, so opening the token fails now.
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));

    // An unknown line makes attaching fail with a message that mentions a line, and the printers
    // loaded before are gone, not half kept.
    std::ofstream(machine.Root() + "/machine.txt", std::ios::app) << "nonsense\t1\n";
    std::string error;
    EXPECT_FALSE(MachineAttach(machine.Root(), &error));
    EXPECT_NE(error.find("line"), std::string::npos);
    EXPECT_TRUE(SpoolerPrinters().empty());
}

} // namespace
