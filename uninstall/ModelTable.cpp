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

const ModelEntry ModelTable[] = {
    {RemovalProfile, InfMatchTable},
    {nullptr, nullptr},
};

const char* const ModelKeyTable[] = {
    "zr8000d",
    nullptr,
};

int ModelCount() {
    int count = 0;
    while (ModelTable[count].removalProfile != nullptr) {
        ++count;
    }
    return count;
}

const char* ProfileValue(const RemovalProfileRow* profile, int index) {
    for (int i = 0; i <= index; ++i) {
        if (profile[i].section == nullptr && profile[i].key == nullptr &&
            profile[i].value == nullptr) {
            return nullptr;
        }
    }
    return profile[index].value;
}
