// Where a printer's stream goes. A printer's device URI is one of the app's
// own, zr80:///KEY, and never changes: PAPPL 1.3.1 cannot move a printer to
// another device, and a printer saved with a USB URI would be a stranger
// when the app starts with the file device (or the other way round). The
// key names an entry of the device table, filled at start from --device;
// what the entry stands for (the USB printer with our IEEE 1284 ID, a
// folder of per-job files, a file) is looked up when a job's stream is
// ready, and only then opened. Several printers can share the scheme, each
// with its own key.
//
// The device PAPPL opens for a job (zr80:///KEY) is therefore only a name:
// it takes no data. The job writes to a device of its own, opened and
// closed under the printer's job gate, so that a device PAPPL closes for
// one job can never be the one another job is writing to.
#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <vector>
#include <cctype>

#include "PrinterApp.h"

namespace zr80app {

namespace {

std::mutex g_tableLock;
std::map<std::string, DeviceTarget> g_table;

bool Open(pappl_device_t*, const char*, const char*) { return true; }
void Close(pappl_device_t*) {}
ssize_t Read(pappl_device_t*, void*, size_t) { return 0; }
ssize_t Write(pappl_device_t* device, const void*, size_t) {
    papplDeviceError(device, "the printer's name takes no data");
    return -1;
}
pappl_preason_t Status(pappl_device_t*) { return PAPPL_PREASON_NONE; }
char* Id(pappl_device_t*, char* buffer, size_t size) {
    std::snprintf(buffer, size, "%s", kDeviceId);
    return buffer;
}

std::mutex g_testLock;
std::string g_testDevices; // folder of simulated printers, empty when off

// The serial number of a USB URI (usb://MAKE/MODEL?serial=SN), empty if none.
std::string SerialOf(const std::string& uri) {
    const auto at = uri.find("serial=");
    if (at == std::string::npos) {
        return {};
    }
    const auto end = uri.find_first_of("&", at);
    return uri.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

bool AddUsb(const char*, const char* uri, const char* deviceId, void* data) {
    if (AutoAddCallback(nullptr, uri, deviceId, nullptr) != nullptr) {
        static_cast<std::vector<FoundPrinter>*>(data)->push_back({SerialOf(uri), uri});
    }
    return false; // all of them
}

// What serial numbers may be: they go into device URIs and printer names.
bool PlainSerial(const std::string& serial) {
    if (serial.empty() || serial.size() > 64) {
        return false;
    }
    for (unsigned char c : serial) {
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') {
            return false;
        }
    }
    return serial.front() != '.';
}

// PAPPL's device list asks each scheme for its devices: ours are the
// printers of the model, each by its serial number.
bool List(pappl_device_cb_t cb, void* data, pappl_deverror_cb_t, void*) {
    for (const FoundPrinter& p : FindOurPrinters()) {
        if (!PlainSerial(p.serial)) {
            continue;
        }
        const std::string uri = DeviceUri("usb/" + p.serial);
        const std::string info = std::string(kMakeAndModel) + " (" + p.serial + ")";
        const std::string id = std::string(kDeviceId) + "SN:" + p.serial + ";";
        if (cb(info.c_str(), uri.c_str(), id.c_str(), data)) {
            return true;
        }
    }
    return false;
}

std::string KeyOf(const char* uri) {
    const std::string u = uri != nullptr ? uri : "";
    const std::string prefix = std::string(kDeviceScheme) + ":///";
    return u.compare(0, prefix.size(), prefix) == 0 ? u.substr(prefix.size()) : std::string();
}

// The job's name as part of a file name: letters, digits, '-', '_' and '.',
// never a path.
std::string FileNamePart(const char* name) {
    std::string out;
    for (const char* p = name; p != nullptr && *p != '\0' && out.size() < 64; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        out += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? char(c) : '_';
    }
    while (!out.empty() && out.front() == '.') {
        out.erase(0, 1);
    }
    return out.empty() ? "job" : out;
}

// Gives FROM the name TO, or TO-2, TO-3 ... before its extension when TO
// is taken (two printers of one folder can have jobs of the same id and
// name): an output is never replaced.
bool NameWithoutReplacing(const std::string& from, const std::string& to) {
    const auto dot = to.rfind('.');
    for (int n = 1; n < 1000; ++n) {
        const std::string name =
            n == 1 ? to : to.substr(0, dot) + "-" + std::to_string(n) + to.substr(dot);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string DeviceUri(const std::string& key) {
    return std::string(kDeviceScheme) + ":///" + key;
}

void SetDeviceTarget(const std::string& key, const DeviceTarget& target) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_table[key] = target;
}

bool FindDeviceTarget(const char* printerUri, DeviceTarget& target) {
    const std::string key = KeyOf(printerUri);
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        auto found = g_table.find(key);
        if (found != g_table.end()) {
            target = found->second;
            return true;
        }
    }
    // The printers added while the app runs carry their device in the key,
    // so that nothing but the printer itself has to remember it.
    if (key.compare(0, 4, "usb/") == 0 && PlainSerial(key.substr(4))) {
        target = {"usb", {}, key.substr(4)};
        return true;
    }
    // A folder of files, by its absolute path; none with ".." in it.
    const std::string path = "/" + key.substr(std::min<size_t>(key.size(), 5)) + "/";
    if (key.compare(0, 5, "file/") == 0 && key.size() > 5 &&
        path.find("/../") == std::string::npos) {
        target = {"folder", "/" + key.substr(5), {}};
        return true;
    }
    return false;
}

void SetTestDevices(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_testLock);
    g_testDevices = folder;
}

std::vector<FoundPrinter> FindOurPrinters() {
    std::vector<FoundPrinter> found;
    papplDeviceList(PAPPL_DEVTYPE_USB, AddUsb, &found, nullptr, nullptr);
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_testLock);
        folder = g_testDevices;
    }
    if (!folder.empty()) {
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (PlainSerial(name) && IsFolder(folder + "/" + name)) {
                    found.push_back({name, "file://" + folder + "/" + name});
                }
            }
            closedir(d);
        }
    }
    return found;
}

void AddDeviceScheme() {
    papplDeviceAddScheme(kDeviceScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, List, Open, Close, Read, Write,
                         Status, Id);
}

std::string FindUsbPrinter(const std::string& serial, const std::set<std::string>& skip) {
    for (const FoundPrinter& p : FindOurPrinters()) {
        if ((serial.empty() && skip.count(p.serial) == 0) || (!serial.empty() && p.serial == serial)) {
            return p.uri;
        }
    }
    return {};
}

JobOutput::~JobOutput() { Abandon(); }

namespace {
void AddOwnSerial(pappl_printer_t* printer, void* data) {
    const std::string key = KeyOf(papplPrinterGetDeviceURI(printer));
    if (key.compare(0, 4, "usb/") == 0) {
        static_cast<std::set<std::string>*>(data)->insert(key.substr(4));
    }
}
} // namespace

std::set<std::string> SerialsWithPrinters(pappl_system_t* system) {
    std::set<std::string> serials;
    papplSystemIteratePrinters(system, AddOwnSerial, &serials);
    return serials;
}

bool JobOutput::OpenFile(pappl_job_t* job, const std::string& path, std::string& error) {
    if (IsFolder(path)) {
        // One file per job, named by its id so that nothing is ever
        // overwritten; written under a hidden name and renamed when the
        // whole stream is in, so a failed or cancelled job leaves none.
        // (Two printers may share a folder: the hidden name has the
        // printer's id too.)
        const std::string id = std::to_string(papplJobGetID(job));
        final_ = path + "/job" + id + "-" + FileNamePart(papplJobGetName(job)) + ".prn";
        partial_ = path + "/.job" + id + "-" +
                   std::to_string(papplPrinterGetID(papplJobGetPrinter(job))) + ".part";
        fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } else {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd_ < 0) {
        error = std::string("the output file cannot be made: ") + std::strerror(errno);
        partial_.clear();
        return false;
    }
    return true;
}

bool JobOutput::Open(pappl_job_t* job, std::string& error) {
    DeviceTarget target;
    pappl_printer_t* printer = papplJobGetPrinter(job);
    pappl_system_t* system = papplPrinterGetSystem(printer);
    if (!FindDeviceTarget(papplPrinterGetDeviceURI(printer), target)) {
        error = "the printer has no device";
        return false;
    }
    // A USB printer may be off, unplugged or busy for a while: the job waits
    // for it, as long as it is not cancelled and the app is not stopping.
    for (int tries = 0;; ++tries) {
        std::string uri = target.uri;
        if (uri == "auto") {
            // The USB printer if it is there now, else the file device. A
            // printer that has a queue of its own is that queue's: two jobs
            // at once on one device would mix their streams.
            uri = FindUsbPrinter(target.serial, SerialsWithPrinters(system));
            if (uri.empty()) {
                uri = "file://" + target.folder;
            }
        } else if (uri == "usb") {
            uri = FindUsbPrinter(target.serial, {});
        } else if (uri == "folder") {
            // An added printer's folder of files, made when it is missing.
            if (mkdir(target.folder.c_str(), 0700) != 0 && errno != EEXIST) {
                error = "the printer's folder cannot be made: " + std::string(std::strerror(errno));
                return false;
            }
            uri = "file://" + target.folder;
        }
        if (uri.compare(0, 7, "file://") == 0) {
            return OpenFile(job, uri.substr(7), error);
        }
        if (!uri.empty()) {
            device_ = papplDeviceOpen(uri.c_str(), papplJobGetName(job), nullptr, nullptr);
            if (device_ != nullptr) {
                return true;
            }
        }
        if (papplJobIsCanceled(job) || !papplSystemIsRunning(system) ||
            papplSystemIsShutdown(system)) {
            error = "the printer could not be reached";
            return false;
        }
        // PAPPL deletes a printer that is printing only when its job ends.
        if (papplPrinterIsDeleted(printer)) {
            error = "the printer was deleted";
            return false;
        }
        if (tries == 0) {
            papplJobSetMessage(job, "Waiting for the printer.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

ssize_t JobOutput::Write(const void* data, size_t size) {
    if (device_ != nullptr) {
        return papplDeviceWrite(device_, data, size);
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

bool JobOutput::Finish(std::string& error) {
    if (device_ != nullptr) {
        papplDeviceFlush(device_);
        papplDeviceClose(device_);
        device_ = nullptr;
        return true;
    }
    bool ok = ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS;
    const int saved = errno;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (!ok) {
        error = std::string("the output file could not be written: ") + std::strerror(saved);
        Abandon();
        return false;
    }
    if (!partial_.empty() && !NameWithoutReplacing(partial_, final_)) {
        error = std::string("the output file could not be named: ") + std::strerror(errno);
        Abandon();
        return false;
    }
    partial_.clear();
    return true;
}

void JobOutput::Abandon() {
    if (device_ != nullptr) {
        papplDeviceClose(device_);
        device_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!partial_.empty()) {
        ::unlink(partial_.c_str());
        partial_.clear();
    }
}

} // namespace zr80app
