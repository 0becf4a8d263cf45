// The one model of this package and its removal data.
#include "ModelTable.h"

const RemovalProfileRow RemovalProfile[] = {
    {"DRIVER", "TITLE", "VESTRA ZR8000D(USB)"},
    {"LANGUAGE", "MONITOR", "VESTRA ZR8000 Language Monitor"},
    {"DRIVERSINF", "DRIVER", "VESTRA"},
    {"DRIVERSINF", "SOURCEDISKSFILES", "SourceDisksFiles"},
    {"INSTALL", "FOLDER", "system32\\spool\\drivers\\w32x86\\VESTRAZR8000D001B"},
    // The monitor's DLL: the SourceDisksFiles rows of this name are the
    // monitor's files, which stay with it while another driver uses it.
    {"LANGUAGE", "MONITORFILE", "zr80lm.DLL"},
    // The spooler's environment of the driver: every spooler call names it,
    // since the default one is the calling program's.
    {"DRIVER", "ENVIRONMENT", "Windows NT x86"},
    {nullptr, nullptr, nullptr},
};

// The x64 driver: the same names, its driver files and installation folder
// under spool\drivers\x64 (the INF's [ZR8000D.NTamd64] and
// [ZR8000D.Folder64]). The monitor's system-folder copy is the 64-bit
// system32, which the 64-bit program sees as it is.
const RemovalProfileRow RemovalProfileX64[] = {
    {"DRIVER", "TITLE", "VESTRA ZR8000D(USB)"},
    {"LANGUAGE", "MONITOR", "VESTRA ZR8000 Language Monitor"},
    {"DRIVERSINF", "DRIVER", "VESTRA"},
    {"DRIVERSINF", "SOURCEDISKSFILES", "SourceDisksFiles"},
    {"INSTALL", "FOLDER", "system32\\spool\\drivers\\x64\\VESTRAZR8000D001B"},
    {"LANGUAGE", "MONITORFILE", "zr80lm.DLL"},
    {"DRIVER", "ENVIRONMENT", "Windows x64"},
    {nullptr, nullptr, nullptr},
};

// The language monitor has two rows: the installer puts it in the driver
// folder and in the system folder.
const InfMatchRow InfMatchTable[] = {
    {"Version", "Provider", "%VESTRA%", nullptr},
    {"Version", "Class", "Printer", nullptr},
    {"VESTRA", "\"VESTRA ZR8000D(USB)\"", nullptr, nullptr},
    {"SourceDisksFiles", "zr80rend.DLL", nullptr, "system32\\spool\\drivers\\w32x86\\3"},
    {"SourceDisksFiles", "zr80ui.DLL", nullptr, "system32\\spool\\drivers\\w32x86\\3"},
    {"SourceDisksFiles", "zr80lm.DLL", nullptr, "system32\\spool\\drivers\\w32x86\\3"},
    {"SourceDisksFiles", "zr80lm.DLL", nullptr, "system32"},
    {nullptr, nullptr, nullptr, nullptr},
};

// One INF installs both platforms, so the first three rows, which recognise
// it, are the same; the files are in the x64 folders.
const InfMatchRow InfMatchTableX64[] = {
    {"Version", "Provider", "%VESTRA%", nullptr},
    {"Version", "Class", "Printer", nullptr},
    {"VESTRA", "\"VESTRA ZR8000D(USB)\"", nullptr, nullptr},
    {"SourceDisksFiles", "zr80rend.DLL", nullptr, "system32\\spool\\drivers\\x64\\3"},
    {"SourceDisksFiles", "zr80ui.DLL", nullptr, "system32\\spool\\drivers\\x64\\3"},
    {"SourceDisksFiles", "zr80lm.DLL", nullptr, "system32\\spool\\drivers\\x64\\3"},
    {"SourceDisksFiles", "zr80lm.DLL", nullptr, "system32"},
    {nullptr, nullptr, nullptr, nullptr},
};

const ModelEntry ModelTable[] = {
    {{RemovalProfile, RemovalProfileX64}, {InfMatchTable, InfMatchTableX64}},
    {{nullptr, nullptr}, {nullptr, nullptr}},
};

// FindModel ignores case and returns the position found here, which then indexes ModelTable, so
// each model needs its key at the same index.
const char* const ModelKeyTable[] = {
    "zr8000d",
    nullptr,
};

int ModelCount() {
    int count = 0;
    while (ModelTable[count].removalProfile[kPlatformX86] != nullptr) {
        ++count;
    }
    return count;
}

const char* ProfileValue(const RemovalProfileRow* profile, int index) {
    // Walking from the first row keeps a large index from reading beyond the null row: index 7
    // stops at row 5 and gives null.
    for (int i = 0; i <= index; ++i) {
        if (profile[i].section == nullptr && profile[i].key == nullptr &&
            profile[i].value == nullptr) {
            return nullptr;
        }
    }
    return profile[index].value;
}
