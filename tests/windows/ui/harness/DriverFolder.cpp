/*
 * Makes a folder of chosen driver files below the test program's own folder and loads the driver's
 * UI DLL from it. The constructor creates the folder, deletes the files an earlier run left there
 * and copies the new ones; a copy that fails only clears ready, so a test has to ask Ready()
 * before it goes on. LoadUi loads on the first call and returns the same module afterwards, and
 * Export looks functions up through it. The destructor unloads the module, so handles and function
 * pointers must not outlive the object.
 */
#include "DriverFolder.h"

#include "Environment.h"

namespace {

std::string ProgramFolder() {
    char file[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, file, MAX_PATH);
    std::string path(file, n);
    size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

void EmptyFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // Only plain files are deleted; subfolders, with the "." and ".." entries, are passed
        // over.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

} // namespace

std::string DriverFolder::BuiltFiles() {
    return ProgramFolder() + "\\driver-files";
}

DriverFolder::DriverFolder(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& files) {
    // One root per language: the English and Japanese runs may run at once.
    std::string root = ProgramFolder() + "\\driver-folders-" + UiLanguageTag();
    // This fails when the folder already exists, which is fine, so the result is not looked at.
    CreateDirectoryA(root.c_str(), nullptr);
    path = root + "\\" + name;
    CreateDirectoryA(path.c_str(), nullptr);
    EmptyFolder(path);
    for (const auto& [from, to] : files) {
        if (!CopyFileA((BuiltFiles() + "\\" + from).c_str(), (path + "\\" + to).c_str(), FALSE))
            ready = false;
    }
}

DriverFolder::~DriverFolder() {
    if (ui != nullptr)
        FreeLibrary(ui);
}

HMODULE DriverFolder::LoadUi() {
    if (ui == nullptr)
        ui = LoadLibraryA((path + "\\zr80ui.DLL").c_str());
    return ui;
}

FARPROC DriverFolder::Export(const char* name) {
    HMODULE module = LoadUi();
    return module != nullptr ? GetProcAddress(module, name) : nullptr;
}
