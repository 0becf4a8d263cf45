// A folder of driver files for one test: copies of the built DLLs (and of
// the fixture DLLs) under the names the driver looks for, so a test can
// choose which files sit beside zr80ui. The folder is made anew in the
// test's build folder; LoadUi loads its zr80ui copy as the spooler would.
//
//   DriverFolder folder("no-monitor", {{"zr80ui.dll", "zr80ui.DLL"},
//                                      {"zr80rend.dll", "zr80rend.DLL"}});
//   HMODULE ui = folder.LoadUi();
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class DriverFolder {
public:
    // Each pair: a file of the built driver-files folder, and its name here.
    DriverFolder(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& files);
    ~DriverFolder();
    DriverFolder(const DriverFolder&) = delete;
    DriverFolder& operator=(const DriverFolder&) = delete;

    bool Ready() const { return ready; }
    const std::string& Path() const { return path; }
    // Loads zr80ui.DLL of this folder; null if it cannot.
    HMODULE LoadUi();
    FARPROC Export(const char* name);

    // The folder beside the test program that the build fills.
    static std::string BuiltFiles();

private:
    std::string path;
    HMODULE ui = nullptr;
    bool ready = true;
};
