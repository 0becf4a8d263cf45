// The removal of an installed driver package: printers, driver, language
// monitor and its registry key, driver files, OEM INF files and, on
// Windows XP and later, the installation folder. Each step either succeeds
// (possibly with nothing to remove, also when an earlier run removed it)
// or fails, and the first failure ends the removal; whatever a step removed
// or scheduled for removal sets `changed`, which decides whether a restart
// is offered. A run that stopped part way is finished by the next one.
#pragma once

#include "ModelTable.h"

#include <windows.h>

#include <string>
#include <vector>

class Uninstaller {
public:
    // Operating-system codes; only the NT platform codes can run the removal.
    static constexpr int kOsWindows2000 = 7;
    static constexpr int kOsNtOther = 8;

    Uninstaller() = default;

    int GetOsCode();
    int FindModel(const char* argument) const;
    bool Uninstall(int modelIndex, DriverPlatform platform = ThisProgramsPlatform());
    void RestartSystem();
    bool Changed() const { return changed_; }

    // The step that ended the last Uninstall (1 to 6, 0 when none failed),
    // its name ("language monitor") and the system's error code it left.
    int FailedStep() const { return failedStep_; }
    static const char* StepName(int step);
    DWORD FailedError() const { return failedError_; }

    // A 32-bit build running on 64-bit Windows, which removes nothing (the
    // x64 build removes the driver there).
    bool RunsOn64BitWindowsAs32Bit() const;

    // The operations the steps are built from, usable on their own once a
    // model is chosen with SelectModel (Uninstall selects it too, for this
    // program's own platform).
    bool SelectModel(int modelIndex, DriverPlatform platform = ThisProgramsPlatform());
    bool DeleteFileOrSchedule(const char* path);
    // Whether an OEM INF file is this model's: its entries of the match
    // table, and no model but this one in its models sections.
    bool InfMatches(const char* infPath) const;
    bool InstallsOnlyThisModel(const char* infPath) const;
    bool GetDriverName(std::string& name) const;
    bool FindPrinterByDriver(const char* driverName, std::string& printerName,
                             const std::vector<std::string>& skip = {}) const;
    bool RemoveFolderTree(const char* directory, bool removeSelf);
    // Sets `uses` when an installed driver other than this model's names
    // `monitor` as its language monitor or `file` (a file name, without
    // folder) among its files; either may be null. False, with the error
    // in the last error, when the installed drivers cannot be listed.
    bool AnotherDriverUses(const char* monitor, const char* file, bool& uses) const;

    // The removal steps in the order Uninstall runs them. A system whose
    // spooler refuses a step (Wine's refuses DPD_DELETE_ALL_FILES in step 1)
    // can still have the later ones run on their own.
    bool RemovePrintersAndDriver();
    bool RemoveMonitor();
    bool RemoveMonitorKey();
    bool RemoveDriverFiles();
    bool RemoveOemInfs();
    bool RemoveInstallFolder();

private:

    // The wide forms the ANSI ones above run on; `scheduled` (may be null)
    // is set when the entry was left for removal at the restart.
    bool DeleteFileOrSchedule(const WCHAR* path, bool* scheduled);
    bool RemoveFolderTree(const WCHAR* directory, bool removeSelf, bool* scheduled);
    bool ScheduleForRestart(const WCHAR* path, bool* scheduled);
    bool RunStep(int step); // 1 to 6, in the order Uninstall runs them

    const char* Profile(int index) const;
    LPSTR Environment() const;

    const RemovalProfileRow* profile_ = nullptr;
    const InfMatchRow* infTable_ = nullptr;
    int osCode_ = -1;
    bool changed_ = false;
    int failedStep_ = 0;
    DWORD failedError_ = 0;
};
