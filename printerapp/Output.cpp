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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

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
bool List(pappl_device_cb_t, void*, pappl_deverror_cb_t, void*) { return false; }

struct FoundUsb {
    std::string serial; // empty: any of our printers
    std::string uri;
};

// The serial number of a USB URI (usb://MAKE/MODEL?serial=SN), empty if none.
std::string SerialOf(const std::string& uri) {
    const auto at = uri.find("serial=");
    if (at == std::string::npos) {
        return {};
    }
    const auto end = uri.find_first_of("&", at);
    return uri.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

bool FindUsb(const char*, const char* uri, const char* deviceId, void* data) {
    auto* found = static_cast<FoundUsb*>(data);
    if (AutoAddCallback(nullptr, uri, deviceId, nullptr) == nullptr) {
        return false;
    }
    if (!found->serial.empty() && SerialOf(uri) != found->serial) {
        return false;
    }
    found->uri = uri;
    return true;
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
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto found = g_table.find(KeyOf(printerUri));
    if (found == g_table.end()) {
        return false;
    }
    target = found->second;
    return true;
}

void AddDeviceScheme() {
    papplDeviceAddScheme(kDeviceScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, List, Open, Close, Read, Write,
                         Status, Id);
}

std::string FindUsbPrinter(const std::string& serial) {
    FoundUsb found{serial, {}};
    papplDeviceList(PAPPL_DEVTYPE_USB, FindUsb, &found, nullptr, nullptr);
    return found.uri;
}

JobOutput::~JobOutput() { Abandon(); }

bool JobOutput::Open(pappl_job_t* job, std::string& error) {
    DeviceTarget target;
    pappl_printer_t* printer = papplJobGetPrinter(job);
    if (!FindDeviceTarget(papplPrinterGetDeviceURI(printer), target)) {
        error = "the printer has no device";
        return false;
    }
    std::string uri = target.uri;
    if (uri == "auto") {
        // The USB printer if it is there now, else the file device.
        uri = FindUsbPrinter(target.serial);
        if (uri.empty()) {
            uri = "file://" + target.folder;
        }
    }
    if (uri.compare(0, 7, "file://") == 0) {
        const std::string path = uri.substr(7);
        if (IsFolder(path)) {
            // One file per job, named by its id so that nothing is ever
            // overwritten; written under a hidden name and renamed when the
            // whole stream is in, so a failed or cancelled job leaves none.
            const std::string id = std::to_string(papplJobGetID(job));
            final_ = path + "/job" + id + "-" + FileNamePart(papplJobGetName(job)) + ".prn";
            partial_ = path + "/.job" + id + ".part";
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
    // A USB printer may be off or busy for a while: the job waits for it,
    // as long as it is not cancelled and the app is not stopping.
    for (int tries = 0;; ++tries) {
        device_ = papplDeviceOpen(uri.c_str(), papplJobGetName(job), nullptr, nullptr);
        if (device_ != nullptr) {
            return true;
        }
        if (papplJobIsCanceled(job) || !papplSystemIsRunning(papplPrinterGetSystem(printer)) ||
            papplSystemIsShutdown(papplPrinterGetSystem(printer))) {
            error = "the printer could not be reached";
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
    if (!partial_.empty() && ::rename(partial_.c_str(), final_.c_str()) != 0) {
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
