// The models drvremove knows: for each, the values the removal works from
// (RemovalProfile), the INF entries that identify its installation and name
// its driver and files (InfMatchTable), and its command-line key
// (ModelKeyTable, same order).
#pragma once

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
};

// One row of an InfMatchTable; `expected` and `directory` may be null.
// Ended by a row whose section is null.
struct InfMatchRow {
    const char* section;
    const char* key;
    const char* expected;
    const char* directory;
};

struct ModelEntry {
    const RemovalProfileRow* removalProfile;
    const InfMatchRow* infMatchTable;
};

extern const RemovalProfileRow RemovalProfile[];
extern const InfMatchRow InfMatchTable[];
// Ended by an entry of nulls.
extern const ModelEntry ModelTable[];
extern const char* const ModelKeyTable[];

// The number of entries before the empty one.
int ModelCount();
// The value of row `index` of a profile; null when the profile ends before it.
const char* ProfileValue(const RemovalProfileRow* profile, int index);
