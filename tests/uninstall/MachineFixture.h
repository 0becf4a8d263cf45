// A machine image in a temporary folder, attached in this process, with
// builders for what an installed package leaves on a machine and a runner
// for the real drvremove program on the same image.
#pragma once

#include "hosted/Machine.h"
#include "hosted/Spooler.h"

#include <map>
#include <string>
#include <vector>

namespace zr80::test {

inline constexpr char kDriverName[] = "VESTRA ZR8000D(USB)";
inline constexpr char kMonitorName[] = "VESTRA ZR8000 Language Monitor";
inline constexpr char kDriverDir[] = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
inline constexpr char kInstallDir[] =
    "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\VESTRAZR8000D001B";
inline constexpr char kMonitorFile[] = "C:\\WINDOWS\\system32\\zr80lm.dll";

inline hosted::PrinterSetup Printer(const std::string& name, const std::string& driver,
                                    const std::string& port = "USB001") {
    hosted::PrinterSetup p;
    p.name = name;
    p.driverName = driver;
    p.portName = port;
    return p;
}

// The text of an OEM INF file as the package's installer leaves it.
std::string PackageInf();

// Every entry under a host folder, links not followed: relative path to
// its type, permission bits and, for a file its content's checksum, for a
// link its target.
std::map<std::string, std::string> TreeSnapshot(const std::string& hostFolder);

// Compares two snapshots of one folder: every entry at or under one of
// `removed` (relative paths) is gone, apart from those at or under one of
// `kept` and the folders on the way to them; every other entry is the same
// and nothing was added. machine.txt, the image's own state, is not compared.
void ExpectOnlyRemoved(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after,
                       const std::vector<std::string>& removed,
                       const std::vector<std::string>& kept = {});

struct RunResult {
    std::string output; // standard output
    std::string errors; // standard error
    int exitCode = -1;
};

class MachineImage {
public:
    MachineImage();
    ~MachineImage();
    MachineImage(const MachineImage&) = delete;
    MachineImage& operator=(const MachineImage&) = delete;

    const std::string& Root() const { return root_; }
    // The host path of a Windows path on drive C:, spelled as given.
    std::string Host(const std::string& windowsPath) const;
    bool Exists(const std::string& windowsPath) const;

    void Folder(const std::string& windowsPath);
    void File(const std::string& windowsPath, const std::string& content = "data",
              bool readOnly = false);

    // Everything the package installs: driver files, the language monitor
    // in both folders, driver, monitor and its key, two printers of the
    // driver and one of another, oem3.inf with its .pnf and the
    // installation folder with a file and a subfolder.
    void InstallPackage();

    // Writes the in-process state into the image folder, runs drvremove with
    // `args` and `input` on standard input, then loads the image again.
    RunResult Run(const std::string& args, const std::string& input = "");

private:
    std::string root_;
};

} // namespace zr80::test
