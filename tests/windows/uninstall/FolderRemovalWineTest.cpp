// The installation-folder removal of drvremove (its Uninstaller, linked in)
// against Wine's file system: names outside the ANSI code page, the running
// installed copy, and a folder that is a link.
#include "DriverInstall.h"
#include "Uninstaller.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The installation folder of this build's platform, which its drvremove removes.
#ifdef _WIN64
constexpr char kInstallFolder[] = "system32\\spool\\drivers\\x64\\VESTRAZR8000D001B";
#else
constexpr char kInstallFolder[] = "system32\\spool\\drivers\\w32x86\\VESTRAZR8000D001B";
#endif

std::string WindowsFolder() {
    char path[MAX_PATH] = {};
    GetWindowsDirectoryA(path, MAX_PATH);
    return path;
}

std::wstring Wide(const std::string& text) {
    wchar_t buffer[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, MAX_PATH);
    return buffer;
}

bool MakeFileW(const std::wstring& path, const char* content = "data") {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    WriteFile(file, content, static_cast<DWORD>(std::strlen(content)), &written, nullptr);
    CloseHandle(file);
    return true;
}

bool ExistsW(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "\??\C:\x" as the pending list spells a path.
std::wstring PendingName(const std::wstring& path) {
    return L"\\??\\" + path;
}

// A Western code page turns the characters of "写真" into '?' for every
// ANSI call, so only the wide calls can name these entries.
TEST(FolderRemovalWine, NamesOutsideTheAnsiCodePageAreRemoved) {
    ASSERT_EQ(GetACP(), 1252u) << "the test needs a Western ANSI code page";
    // On the system drive: a fresh prefix may not have made its temp folder.
    std::string folder = WindowsFolder().substr(0, 3) + "zr80-names\\";
    std::wstring wide = Wide(folder);
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        << GetLastError();
    ASSERT_TRUE(MakeFileW(wide + L"\u5199\u771f 1.jpg"))
        << "error " << GetLastError() << " (Wine names files in its Unix locale's charset, "
        << "which must be UTF-8)";
    ASSERT_TRUE(CreateDirectoryW((wide + L"\u30a2\u30eb\u30d0\u30e0").c_str(), nullptr));
    ASSERT_TRUE(MakeFileW(wide + L"\u30a2\u30eb\u30d0\u30e0\\\u5199\u771f 2.jpg"));
    ASSERT_TRUE(MakeFileW(wide + L"plain.txt"));

    // What the ANSI calls make of the name: it cannot be deleted by it.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "* 1.jpg").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_STREQ(found.cFileName, "?? 1.jpg");
    EXPECT_FALSE(DeleteFileA((folder + found.cFileName).c_str()));

    Uninstaller uninstaller;
    EXPECT_TRUE(uninstaller.RemoveFolderTree(folder.c_str(), true));
    EXPECT_TRUE(uninstaller.Changed());
    EXPECT_FALSE(ExistsW(wide + L"\u5199\u771f 1.jpg"));
    EXPECT_FALSE(ExistsW(wide));
}

// The installed drvremove.exe runs from the installation folder, so its
// file is the image of a running process. Started suspended, the installed
// copy holds its file exactly as a running one does while the folder is
// removed; then the restart (wineboot, which runs the pending operations)
// must leave nothing of the folder.
TEST(FolderRemovalWine, RunningInstalledCopyIsLeftForTheRestartWithItsFolder) {
    std::string folder = WindowsFolder() + "\\" + kInstallFolder;
    std::wstring wideFolder = Wide(folder);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string source = self;
    source = source.substr(0, source.find_last_of('\\') + 1) + "drvremove.exe";
    std::string installed = folder + "\\drvremove.exe";
    ASSERT_TRUE(CopyFileA(source.c_str(), installed.c_str(), FALSE)) << GetLastError();
    ASSERT_TRUE(MakeFileW(wideFolder + L"\\readme.txt"));

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + installed + "\"";
    ASSERT_TRUE(CreateProcessA(installed.c_str(), command.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, folder.c_str(), &startup, &process))
        << GetLastError();

    Uninstaller uninstaller;
    bool removed = uninstaller.RemoveFolderTree((folder + "\\").c_str(), true);
    DWORD error = GetLastError();
    auto pending = driverinstall::PendingFileOperations();
    bool running = ExistsW(Wide(installed));
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);

    EXPECT_TRUE(removed) << "error " << error;
    EXPECT_TRUE(uninstaller.Changed());
    EXPECT_FALSE(ExistsW(wideFolder + L"\\readme.txt"));
    if (!running) {
        // This Wine deleted the image of the running program at once, so
        // the folder went with nothing left for the restart.
        std::printf("Wine deleted the running program's file at once\n");
        EXPECT_FALSE(ExistsW(wideFolder));
        return;
    }
    // The running copy is scheduled first, its folder after it.
    std::vector<std::wstring> ours;
    for (const auto& op : pending) {
        if (op.first.find(L"VESTRAZR8000D001B") != std::wstring::npos) {
            EXPECT_TRUE(op.second.empty());
            ours.push_back(op.first);
        }
    }
    std::vector<std::wstring> expected = {PendingName(Wide(installed)), PendingName(wideFolder)};
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(lstrcmpiW(ours[0].c_str(), expected[0].c_str()), 0);
    EXPECT_EQ(lstrcmpiW(ours[1].c_str(), expected[1].c_str()), 0);

    // The restart: wineboot runs the pending operations in their order.
    EXPECT_TRUE(driverinstall::RestartPrefix());
    EXPECT_FALSE(ExistsW(Wide(installed)));
    EXPECT_FALSE(ExistsW(wideFolder));
}

// A file of the installation folder that a program (this test) holds open
// without sharing: Wine, as Windows, refuses its deletion with
// ERROR_SHARING_VIOLATION, not with the ERROR_ACCESS_DENIED of a running
// program. The step leaves it and its folder for the restart and succeeds,
// and the restart removes both.
TEST(FolderRemovalWine, AFileOpenWithoutSharingIsLeftForTheRestartWithItsFolder) {
    std::string folder = WindowsFolder() + "\\" + kInstallFolder;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    std::wstring wideFolder = Wide(folder);
    std::wstring held = wideFolder + L"\\manual.txt";
    std::wstring plain = wideFolder + L"\\notes.txt";
    ASSERT_TRUE(MakeFileW(held));
    ASSERT_TRUE(MakeFileW(plain));
    HANDLE open = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_FALSE(DeleteFileW(held.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));

    Uninstaller uninstaller;
    ASSERT_TRUE(uninstaller.SelectModel(0));
    ASSERT_EQ(uninstaller.GetOsCode(), Uninstaller::kOsNtOther);
    bool removed = uninstaller.RemoveInstallFolder();
    DWORD error = GetLastError();
    auto pending = driverinstall::PendingFileOperations();
    bool heldLeft = ExistsW(held);
    CloseHandle(open);

    EXPECT_TRUE(removed) << "error " << error;
    EXPECT_TRUE(uninstaller.Changed());
    EXPECT_FALSE(ExistsW(plain));
    EXPECT_TRUE(heldLeft);
    std::vector<std::wstring> ours;
    for (const auto& op : pending) {
        if (op.first.find(L"VESTRAZR8000D001B") != std::wstring::npos) {
            EXPECT_TRUE(op.second.empty());
            ours.push_back(op.first);
        }
    }
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(lstrcmpiW(ours[0].c_str(), PendingName(held).c_str()), 0);
    EXPECT_EQ(lstrcmpiW(ours[1].c_str(), PendingName(wideFolder).c_str()), 0);

    EXPECT_TRUE(driverinstall::RestartPrefix());
    EXPECT_FALSE(ExistsW(held));
    EXPECT_FALSE(ExistsW(wideFolder));
}

// A read-only file of the installation folder that has a second name
// outside it (a user's photo hard-linked into the folder): clearing its
// read-only bit would clear it for the user's name too, so the step leaves
// it, fails with ERROR_ACCESS_DENIED, and the photo stays read-only. (Left
// for the restart instead, this Wine's restart kept the read-only name.)
TEST(FolderRemovalWine, AReadOnlyFileWithAnotherLinkIsNotMadeWritable) {
    std::string folder = WindowsFolder() + "\\" + kInstallFolder;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    std::wstring wideFolder = Wide(folder);
    std::wstring photo = Wide(WindowsFolder().substr(0, 3) + "zr80-photo.jpg");
    std::wstring link = wideFolder + L"\\photo.jpg";
    ASSERT_TRUE(MakeFileW(photo, "photo"));
    ASSERT_TRUE(SetFileAttributesW(photo.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), photo.c_str(), nullptr)) << GetLastError();

    Uninstaller uninstaller;
    ASSERT_TRUE(uninstaller.SelectModel(0));
    ASSERT_EQ(uninstaller.GetOsCode(), Uninstaller::kOsNtOther);
    bool removed = uninstaller.RemoveInstallFolder();
    DWORD error = GetLastError();

    EXPECT_FALSE(removed);
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(ExistsW(link));
    EXPECT_NE(GetFileAttributesW(photo.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(photo.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(link.c_str());
    DeleteFileW(photo.c_str());
    RemoveDirectoryW(wideFolder.c_str());
}

// A folder that is a link (made by the test's CMake script on the Unix side,
// since Wine's CreateSymbolicLinkA makes nothing usable): what it points at
// survives. ZR80_LINKED_FOLDER names the link, ZR80_LINK_TARGET a file
// inside the target.
TEST(FolderLinkWine, TheTargetSurvives) {
    const char* link = std::getenv("ZR80_LINKED_FOLDER");
    const char* kept = std::getenv("ZR80_LINK_TARGET_FILE");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(kept, nullptr);
    std::string path = std::string(link) + "\\";
    DWORD attributes = GetFileAttributesA(link);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    ASSERT_TRUE(GetFileAttributesA(kept) != INVALID_FILE_ATTRIBUTES);

    Uninstaller uninstaller;
    bool removed = uninstaller.RemoveFolderTree(path.c_str(), true);
    DWORD error = GetLastError();

    // The link is never searched through: the target keeps every entry.
    EXPECT_NE(GetFileAttributesA(kept), INVALID_FILE_ATTRIBUTES);
    if (removed) {
        EXPECT_EQ(GetFileAttributesA(link), INVALID_FILE_ATTRIBUTES);
    } else {
        // Wine's RemoveDirectoryA refuses a Unix symlink to a folder with
        // ERROR_DIR_NOT_EMPTY, so the link stays and the step fails.
        std::printf("Wine refused to remove the link with error %lu\n",
                    static_cast<unsigned long>(error));
        EXPECT_EQ(error, DWORD(ERROR_DIR_NOT_EMPTY));
        EXPECT_NE(GetFileAttributesA(link), INVALID_FILE_ATTRIBUTES);
    }
}

} // namespace
