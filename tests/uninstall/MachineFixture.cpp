/*
 * Builds a pretend Windows machine inside a temporary host folder, runs the program named by
 * ZR80_DRVREMOVE against it and checks what the run did to the folder tree. The constructor makes
 * the folder and attaches the hosted state to it, and InstallPackage fills in files, registry keys
 * and spooler entries. Run saves that state, starts the program as a child process with the folder
 * in ZR80_MACHINE, then attaches again. A TreeSnapshot taken before and one taken after go to
 * ExpectOnlyRemoved, which works on paths relative to the folder.
 */
#include "MachineFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace zr80::test {

// The DLL extensions are upper case here while InstallPackage creates lower-case files, so
// matching the two takes a comparison that ignores case.
std::string PackageInf() {
    return "[Version]\r\n"
           "Signature=\"$Windows NT$\"\r\n"
           "Provider=%VESTRA%\r\n"
           "Class=Printer\r\n"
           "\r\n"
           "[VESTRA]\r\n"
           "\"VESTRA ZR8000D(USB)\" = ZR8000D, USBPRINT\\VESTRAZR8000D5C1A\r\n"
           "\r\n"
           "[SourceDisksFiles]\r\n"
           "zr80rend.DLL=1\r\n"
           "zr80ui.DLL=1\r\n"
           "zr80lm.DLL=1\r\n";
}

// Maps each relative path to a string of file type, permission bits in decimal (mode 0644 gives
// 420) and a link target or content hash. std::hash is only repeatable within one execution, so
// compare snapshots from the same test process and don't store them.
std::map<std::string, std::string> TreeSnapshot(const std::string& hostFolder) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(hostFolder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Reads the link itself, so a dangling link still gets an entry and a retargeted one shows
        // up as changed.
        fs::file_status status = it->symlink_status();
        std::string entry = std::to_string(static_cast<int>(status.type())) + " " +
                            std::to_string(static_cast<unsigned>(status.permissions()));
        if (fs::is_symlink(status)) {
            entry += " -> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            entry += " " + std::to_string(std::hash<std::string>()(content.str()));
        }
        tree[it->path().lexically_relative(hostFolder).string()] = entry;
    }
    EXPECT_FALSE(error) << hostFolder << ": " << error.message();
    return tree;
}

// Entries in kept override those in removed, and whatever neither list covers must survive
// unchanged.
void ExpectOnlyRemoved(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after,
                       const std::vector<std::string>& removed,
                       const std::vector<std::string>& kept) {
    auto under = [](const std::string& path, const std::string& folder) {
        // The added slash stops a folder from claiming siblings that share its prefix: "C/App"
        // covers "C/App/x" but not "C/App2".
        return path == folder || path.rfind(folder + "/", 0) == 0;
    };
    auto isRemoved = [&](const std::string& path) {
        for (const std::string& k : kept) {
            // The second test protects the parents of a kept path. With "C/App" removed and
            // "C/App/log.txt" kept, "C/App" must stay too, while "C/App/a.dll" must go.
            if (under(path, k) || under(k, path)) {
                return false;
            }
        }
        for (const std::string& p : removed) {
            if (under(path, p)) {
                return true;
            }
        }
        return false;
    };
    for (const auto& [path, entry] : before) {
        // machine.txt may change, appear or vanish without failing the comparison.
        if (path == "machine.txt") {
            continue;
        }
        auto found = after.find(path);
        if (isRemoved(path)) {
            EXPECT_TRUE(found == after.end()) << path << " is still there";
        } else if (found == after.end()) {
            ADD_FAILURE() << path << " was removed";
        } else {
            EXPECT_EQ(found->second, entry) << path << " changed";
        }
    }
    for (const auto& [path, entry] : after) {
        EXPECT_TRUE(path == "machine.txt" || before.count(path) != 0) << path << " was added";
    }
}

MachineImage::MachineImage() {
    std::string pattern = (fs::temp_directory_path() / "zr80-machine-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer, and the result points
    // into pattern and must be copied out.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return;
    }
    root_ = made;
    std::string error;
    EXPECT_TRUE(hosted::MachineAttach(root_, &error)) << error;
}

MachineImage::~MachineImage() {
    hosted::MachineDetach();
    std::error_code ignored;
    // remove_all removes links, never what they point at.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(root_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // fs::permissions follows links, so without this check cleanup could change the mode of a
        // target outside the folder.
        if (!it->is_symlink()) {
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(root_, ignored);
}

// Turns "C:\WINDOWS\Inf" into root_ + "/C/WINDOWS/Inf", leaving letter case as given.
std::string MachineImage::Host(const std::string& windowsPath) const {
    std::string host = root_ + "/" + windowsPath.substr(0, 1);
    std::string part;
    // Starts past the drive letter and colon and runs one step beyond the end to flush the last
    // part. Empty parts are dropped, so doubled or trailing backslashes do no harm.
    for (size_t i = 2; i <= windowsPath.size(); ++i) {
        if (i == windowsPath.size() || windowsPath[i] == '\\') {
            if (!part.empty()) {
                host += "/" + part;
            }
            part.clear();
        } else {
            part += windowsPath[i];
        }
    }
    return host;
}

bool MachineImage::Exists(const std::string& windowsPath) const {
    std::error_code ignored;
    // A dangling link counts as existing, and so does a path whose status can't be read for a
    // reason other than absence.
    return fs::symlink_status(Host(windowsPath), ignored).type() != fs::file_type::not_found;
}

void MachineImage::Folder(const std::string& windowsPath) {
    fs::create_directories(Host(windowsPath));
}

void MachineImage::File(const std::string& windowsPath, const std::string& content, bool readOnly) {
    fs::path host = Host(windowsPath);
    fs::create_directories(host.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written before
    // write permission is taken away.
    std::ofstream(host, std::ios::binary) << content;
    if (readOnly) {
        fs::permissions(host,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
}

// A failed ASSERT_TRUE leaves only this function, so the calling test carries on with a partly
// filled machine.
void MachineImage::InstallPackage() {
    using namespace hosted;
    std::string driverDir = kDriverDir;
    std::vector<std::string> driverFiles;
    for (const char* name : {"zr80rend.dll", "zr80ui.dll", "zr80lm.dll"}) {
        File(driverDir + "\\" + name);
        driverFiles.push_back(driverDir + "\\" + name);
    }
    File(kMonitorFile);
    File("C:\\WINDOWS\\Inf\\oem3.inf", PackageInf());
    File("C:\\WINDOWS\\Inf\\oem3.pnf");
    File(std::string(kInstallDir) + "\\drvremove.exe");
    File(std::string(kInstallDir) + "\\Manual\\readme.txt");

    DriverSetup driver;
    driver.name = kDriverName;
    driver.files = driverFiles;
    ASSERT_TRUE(SpoolerAddDriver(driver));
    // This driver, the "Local Port" key and the "Office Laser" printer use none of the package's
    // names, which lets a test see whether a run touches unrelated entries.
    ASSERT_TRUE(SpoolerAddDriver({"Other Printer Driver", "Windows NT x86", 3, {}, false}));
    ASSERT_TRUE(SpoolerAddMonitor({kMonitorName, false}));
    RegistryAddKey(std::string(kMonitorsKey) + "\\" + kMonitorName);
    RegistryAddKey(std::string(kMonitorsKey) + "\\Local Port");
    ASSERT_TRUE(SpoolerAddPrinter(Printer("ZR8000D", kDriverName)));
    ASSERT_TRUE(SpoolerAddPrinter(Printer("ZR8000D (Copy 2)", kDriverName, "USB002")));
    ASSERT_TRUE(SpoolerAddPrinter(Printer("Office Laser", "Other Printer Driver", "LPT1:")));
}

// args reaches the shell unquoted, so the caller must quote spaces and special characters in it.
RunResult MachineImage::Run(const std::string& args, const std::string& input) {
    RunResult result;
    std::string error;
    EXPECT_TRUE(hosted::MachineSave(&error)) << error;
    const char* program = std::getenv("ZR80_DRVREMOVE");
    if (program == nullptr) {
        ADD_FAILURE() << "ZR80_DRVREMOVE names no program";
        return result;
    }
    // The capture files sit beside root_, not inside it, so they can't appear in a TreeSnapshot.
    std::string in = root_ + ".in";
    std::string out = root_ + ".out";
    std::string err = root_ + ".err";
    std::ofstream(in, std::ios::binary) << input;
    std::string command = "ZR80_MACHINE='" + root_ + "' '" + program + "' " + args + " <'" + in +
                          "' >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. A program the shell can't find gives
    // 127, and -1 means the shell couldn't be started or didn't exit normally.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto read = [](const std::string& path) {
        std::ifstream captured(path, std::ios::binary);
        std::ostringstream text;
        text << captured.rdbuf();
        return text.str();
    };
    result.output = read(out);
    result.errors = read(err);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    EXPECT_TRUE(hosted::MachineAttach(root_, &error)) << error;
    return result;
}

} // namespace zr80::test
