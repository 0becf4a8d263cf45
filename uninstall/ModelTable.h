// The models drvremove knows: for each, and for each platform its driver is
// built for, the values the removal works from (RemovalProfile), the INF
// entries that identify its installation and name its driver and files
// (InfMatchTable), and its command-line key (ModelKeyTable, same order).
#pragma once

// The platforms of the package: the 32-bit driver (the spooler's "Windows NT
// x86" environment, spool\drivers\w32x86) and the x64 one ("Windows x64",
// spool\drivers\x64).
enum DriverPlatform {
    kPlatformX86 = 0,
    kPlatformX64 = 1,
    kPlatformCount = 2,
};

// The platform whose driver this program removes: its own. Each archive
// carries a drvremove.exe of its own architecture, and the INF installs the
// x64 one into the x64 installation folder; the hosted build stands for the
// 32-bit systems its machine images model.
constexpr DriverPlatform ThisProgramsPlatform() {
#if defined(_WIN64)
    return kPlatformX64;
#else
    return kPlatformX86;
#endif
}

// One row of a RemovalProfile; the removal uses the values by position,
// the labels only say what each value is. Ended by a row of nulls.
struct RemovalProfileRow {
    const char* section;
    const char* key;
    const char* value;
};

// Positions of the RemovalProfile rows the removal reads.
enum RemovalProfileIndex {
    kProfileTitle = 0,
    kProfileMonitor = 1,
    kProfileDriverSection = 2,
    kProfileFilesSection = 3,
    kProfileInstallFolder = 4,
    kProfileMonitorFile = 5,
    kProfileEnvironment = 6,
};

// One row of an InfMatchTable; `expected` and `directory` may be null.
// Ended by a row whose section is null.
struct InfMatchRow {
    const char* section;
    const char* key;
    const char* expected;
    const char* directory;
};

// A model's removal data for each DriverPlatform.
struct ModelEntry {
    const RemovalProfileRow* removalProfile[kPlatformCount];
    const InfMatchRow* infMatchTable[kPlatformCount];
};

extern const RemovalProfileRow RemovalProfile[];
extern const InfMatchRow InfMatchTable[];
extern const RemovalProfileRow RemovalProfileX64[];
extern const InfMatchRow InfMatchTableX64[];
// Ended by an entry of nulls.
extern const ModelEntry ModelTable[];
extern const char* const ModelKeyTable[];

// The number of entries before the empty one.
int ModelCount();
// The value of row `index` of a profile; null when the profile ends before it.
const char* ProfileValue(const RemovalProfileRow* profile, int index);
