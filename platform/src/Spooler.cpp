// The hosted print spooler: local printers with their stored DEVMODE and
// output sink, installed drivers and monitors, and the spooler calls of the
// driver package (the printer handle calls, level-2 information with the
// two-call size protocol, enumeration of printers and drivers, and the
// deletions of drvremove).
#include <windows.h>
#include <winspool.h>

#include "MachineState.h"
#include "hosted/Machine.h"
#include "hosted/Spooler.h"
#include "hosted/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <strings.h>

using hosted::detail::Fail;

#ifndef ERROR_INVALID_ENVIRONMENT
#define ERROR_INVALID_ENVIRONMENT 1805L
#endif

namespace hosted {
namespace {

// ---------------------------------------------------------------------------
// Output sinks

class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Put(const BYTE* bytes, size_t count) = 0;
    virtual void Flush() {}
    // Ends the output; false when the last of it could not be kept.
    virtual bool Close() { return true; }
    // Why the sink failed (the system's words), empty while it has not.
    virtual std::string Error() const { return {}; }
    virtual std::vector<BYTE> Bytes() const { return {}; }
};

class MemorySink : public Sink {
public:
    bool Put(const BYTE* bytes, size_t count) override {
        data_.insert(data_.end(), bytes, bytes + count);
        return true;
    }
    std::vector<BYTE> Bytes() const override { return data_; }

private:
    std::vector<BYTE> data_;
};

// Counts only: a whole print run of large pages without holding it in memory.
class NullSink : public Sink {
public:
    bool Put(const BYTE*, size_t) override { return true; }
};

// A full disk or a device that went away shows in a write, a flush or only
// when the file is closed; the first cause is kept so that whoever printed
// can say why the output was lost.
class FileSink : public Sink {
public:
    // The driver writes a raster row per call; a large buffer turns those
    // into a few big writes, as a spool file would take them.
    explicit FileSink(FILE* file) : file_(file), buffer_(kBufferBytes) {
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    }
    ~FileSink() override { Close(); }
    bool Put(const BYTE* bytes, size_t count) override {
        return Check(std::fwrite(bytes, 1, count, file_) == count);
    }
    void Flush() override { Check(std::fflush(file_) == 0); }
    bool Close() override {
        if (file_ != nullptr) {
            Check(std::fclose(file_) == 0);
            file_ = nullptr;
        }
        return error_.empty();
    }
    std::string Error() const override { return error_; }

private:
    bool Check(bool ok) {
        if (!ok && error_.empty()) {
            error_ = std::strerror(errno != 0 ? errno : EIO);
        }
        return ok;
    }

    static constexpr size_t kBufferBytes = 1 << 20;
    FILE* file_;
    std::vector<char> buffer_; // outlives file_: Close runs before it goes
    std::string error_;
};

// ---------------------------------------------------------------------------
// State

struct Printer {
    PrinterSetup setup;
    std::unique_ptr<Sink> sink = std::make_unique<MemorySink>();
    WriteFault fault;
    bool faulted = false;
    std::string sinkError; // why the last file sink failed, until the next is set
    uint64_t written = 0;
    uint64_t calls = 0;
};

constexpr uint32_t kHandleMagic = 0x5A525350; // "ZRSP"

struct PrinterHandle {
    uint32_t magic = kHandleMagic;
    std::string printer;
    DWORD access = 0;
};

struct State {
    std::mutex lock;
    std::map<std::string, Printer, detail::NoCaseLess> printers;
    std::vector<DriverSetup> drivers;
    std::map<std::string, MonitorSetup, detail::NoCaseLess> monitors;
    std::set<PrinterHandle*> handles;
};

State& Spool() {
    static State state;
    return state;
}

// Spooler object names compare without regard to case, as Windows does.
bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// ---------------------------------------------------------------------------
// Helpers under the lock

PrinterHandle* CheckHandle(State& s, HANDLE handle) {
    auto* h = static_cast<PrinterHandle*>(handle);
    if (h == nullptr || s.handles.count(h) == 0) {
        return nullptr;
    }
    return h;
}

Printer* HandlePrinter(State& s, HANDLE handle) {
    PrinterHandle* h = CheckHandle(s, handle);
    if (h == nullptr) {
        return nullptr;
    }
    auto it = s.printers.find(h->printer);
    return it == s.printers.end() ? nullptr : &it->second;
}

// The local server is named by a null or empty string; remote servers are
// not part of the hosted machine.
bool IsLocalServer(LPCSTR name) {
    return name == nullptr || name[0] == 0;
}

// The machines are 32-bit Windows unless a driver of the x64 environment is
// installed on them; a null or empty environment is the local one, "Windows
// NT x86", as the 32-bit programs of those machines see it.
constexpr char kLocalEnvironment[] = "Windows NT x86";
constexpr char kX64Environment[] = "Windows x64";

bool IsKnownEnvironment(LPCSTR environment) {
    return environment == nullptr || environment[0] == 0 ||
           SameName(environment, kLocalEnvironment) || SameName(environment, kX64Environment);
}

std::string EnvironmentOf(LPCSTR environment) {
    return environment == nullptr || environment[0] == 0 ? kLocalEnvironment : environment;
}

// What the deletions check before any lookup: a local server, a known
// environment and a name; 0 when all hold.
DWORD TargetError(LPCSTR server, LPCSTR environment, LPCSTR name) {
    if (!IsLocalServer(server)) {
        return ERROR_INVALID_NAME;
    }
    if (!IsKnownEnvironment(environment)) {
        return ERROR_INVALID_ENVIRONMENT;
    }
    return name == nullptr || name[0] == 0 ? ERROR_INVALID_PARAMETER : 0;
}

DWORD PrinterStatus(const PrinterSetup& p) {
    return p.pendingDeletion ? PRINTER_STATUS_PENDING_DELETION : 0;
}

size_t AlignUp(size_t n, size_t a) {
    return (n + a - 1) / a * a;
}

// A stored DEVMODE is usable when its header describes no more bytes than
// are stored.
bool StoredDevModeUsable(const std::vector<BYTE>& bytes) {
    if (bytes.size() < sizeof(DEVMODEW)) {
        return false;
    }
    DEVMODEW dm;
    std::memcpy(&dm, bytes.data(), sizeof dm);
    return dm.dmSize >= sizeof(DEVMODEW) && size_t(dm.dmSize) + dm.dmDriverExtra <= bytes.size();
}

// ---------------------------------------------------------------------------
// Level-2 records. Each record's strings and DEVMODE are packed behind the
// fixed part(s) in the caller's buffer, as the system spooler does, so the
// caller frees one block.

// Lays data out from an offset of the caller's buffer. Without a buffer it
// only counts: the size a call reports and the bytes it later writes come
// from the same walk, padding included, so they cannot disagree.
class Packer {
public:
    Packer(BYTE* buffer, size_t at) : buffer_(buffer), at_(at) {}

    void Align(size_t a) { at_ = AlignUp(at_, a); }
    BYTE* Put(const void* bytes, size_t count) {
        BYTE* dst = buffer_ ? buffer_ + at_ : nullptr;
        if (dst != nullptr) {
            std::memcpy(dst, bytes, count);
        }
        at_ += count;
        return dst;
    }
    BYTE* Put(const std::vector<BYTE>& bytes) { return Put(bytes.data(), bytes.size()); }
    size_t Size() const { return at_; }

private:
    BYTE* buffer_;
    size_t at_;
};

// A record's strings, each with its terminating NUL, in the text form of the
// call: UTF-16 for the W form, the stored bytes for the A form.
struct Level2Texts {
    std::vector<BYTE> name, port, driver, empty, processor, datatype;
};

std::vector<BYTE> Terminated(const std::string& text) {
    return std::vector<BYTE>(text.c_str(), text.c_str() + text.size() + 1);
}

std::vector<BYTE> TerminatedWide(const std::string& text) {
    const std::u16string wide = ::hosted::ToUtf16(text);
    const auto* bytes = reinterpret_cast<const BYTE*>(wide.c_str());
    return std::vector<BYTE>(bytes, bytes + (wide.size() + 1) * sizeof(char16_t));
}

template <typename Encode> Level2Texts TextsOf(const PrinterSetup& p, Encode encode) {
    return {encode(p.name), encode(p.portName), encode(p.driverName),
            encode(""),     encode("WinPrint"), encode("RAW")};
}

// Packs the DEVMODE (on a pointer boundary) and the strings of one printer,
// then fills its fixed record when the packer writes.
template <typename Info>
void PackLevel2(Packer& out, const PrinterSetup& p, const std::vector<BYTE>& devMode,
                const Level2Texts& t, size_t textAlign, Info* info) {
    using Text = decltype(info->pPrinterName);
    BYTE* dm = nullptr;
    if (!devMode.empty()) {
        out.Align(sizeof(void*));
        dm = out.Put(devMode);
    }
    out.Align(textAlign);
    auto put = [&](const std::vector<BYTE>& text) { return reinterpret_cast<Text>(out.Put(text)); };
    const Text name = put(t.name), port = put(t.port), driver = put(t.driver);
    const Text empty = put(t.empty), processor = put(t.processor), datatype = put(t.datatype);
    if (info == nullptr) {
        return;
    }
    std::memset(info, 0, sizeof *info);
    info->pDevMode = reinterpret_cast<decltype(info->pDevMode)>(dm);
    info->pPrinterName = name;
    info->pPortName = port;
    info->pDriverName = driver;
    info->pShareName = info->pComment = info->pLocation = info->pSepFile = empty;
    info->pParameters = empty;
    info->pPrintProcessor = processor;
    info->pDatatype = datatype;
    info->Attributes = p.attributes;
    info->Priority = 1;
    info->Status = PrinterStatus(p);
    info->cJobs = p.jobs;
}

// The stored DEVMODE as GetPrinterW hands it out; empty for none.
std::vector<BYTE> DevModeW(const PrinterSetup& p) {
    return StoredDevModeUsable(p.devMode) ? p.devMode : std::vector<BYTE>{};
}

// Writes (or, with a null buffer, only measures) the level-2 record of one
// printer; the size the record takes.
size_t PackLevel2W(const PrinterSetup& p, BYTE* buffer) {
    Packer out(buffer, sizeof(PRINTER_INFO_2W));
    PackLevel2(out, p, DevModeW(p), TextsOf(p, TerminatedWide), sizeof(WCHAR),
               reinterpret_cast<PRINTER_INFO_2W*>(buffer));
    return out.Size();
}

void NarrowName(BYTE* dst, const WCHAR* src, size_t count) {
    WCHAR copy[CCHDEVICENAME + 1] = {};
    std::memcpy(copy, src, count * sizeof(WCHAR));
    std::string text = ::hosted::ToUtf8(copy);
    std::memset(dst, 0, count);
    std::memcpy(dst, text.data(), std::min(text.size(), count - 1));
}

// The ANSI DEVMODE: both names narrowed, the private part carried along;
// empty for none.
std::vector<BYTE> DevModeA(const PrinterSetup& p) {
    if (!StoredDevModeUsable(p.devMode)) {
        return {};
    }
    DEVMODEW w;
    std::memcpy(&w, p.devMode.data(), sizeof w);
    DEVMODEA a;
    std::memset(&a, 0, sizeof a);
    NarrowName(a.dmDeviceName, w.dmDeviceName, CCHDEVICENAME);
    // The fields between the two names have the same layout in both forms.
    std::memcpy(&a.dmSpecVersion, &w.dmSpecVersion,
                offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
    NarrowName(a.dmFormName, w.dmFormName, CCHFORMNAME);
    std::memcpy(&a.dmLogPixels, &w.dmLogPixels, sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels));
    a.dmSize = static_cast<WORD>(w.dmSize - (sizeof(DEVMODEW) - sizeof(DEVMODEA)));
    std::vector<BYTE> out(reinterpret_cast<const BYTE*>(&a),
                          reinterpret_cast<const BYTE*>(&a) + sizeof a);
    const BYTE* rest = p.devMode.data() + sizeof(DEVMODEW);
    out.insert(out.end(), rest, rest + (size_t(w.dmSize) - sizeof(DEVMODEW) + w.dmDriverExtra));
    return out;
}

// ---------------------------------------------------------------------------
// Driver file removal for DeletePrinterDriverEx.

bool FileInUse(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && MachineFileInUse(path);
}

void RemoveDriverFiles(const DriverSetup& driver) {
    for (const std::string& file : driver.files) {
        if (!DeleteFileA(file.c_str()) && GetLastError() == ERROR_ACCESS_DENIED) {
            MoveFileExA(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up API

void SpoolerReset() {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    s.printers.clear();
    s.drivers.clear();
    s.monitors.clear();
    // Handles stay valid objects so a late ClosePrinter is not a wild free;
    // they no longer reach a printer.
}

bool SpoolerAddPrinter(const PrinterSetup& printer) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    if (printer.name.empty() || s.printers.count(printer.name) != 0) {
        return false;
    }
    s.printers[printer.name].setup = printer;
    return true;
}

bool SpoolerAddDriver(const DriverSetup& driver) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    for (const DriverSetup& d : s.drivers) {
        if (SameName(d.name, driver.name) && SameName(d.environment, driver.environment) &&
            d.version == driver.version) {
            return false;
        }
    }
    s.drivers.push_back(driver);
    return true;
}

bool SpoolerAddMonitor(const MonitorSetup& monitor) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    return !monitor.name.empty() && s.monitors.emplace(monitor.name, monitor).second;
}

std::vector<PrinterSetup> SpoolerPrinters() {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    std::vector<PrinterSetup> out;
    for (auto& [name, p] : s.printers) {
        out.push_back(p.setup);
    }
    return out;
}

std::vector<DriverSetup> SpoolerDrivers() {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    return s.drivers;
}

std::vector<MonitorSetup> SpoolerMonitors() {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    std::vector<MonitorSetup> out;
    for (auto& [name, m] : s.monitors) {
        out.push_back(m);
    }
    return out;
}

std::optional<PrinterSetup> SpoolerPrinter(const std::string& name) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(name);
    if (it == s.printers.end()) {
        return std::nullopt;
    }
    return it->second.setup;
}

bool SpoolerSetSink(const std::string& printer, SinkKind kind, const std::string& filePath) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(printer);
    if (it == s.printers.end()) {
        return false;
    }
    std::unique_ptr<Sink> sink;
    switch (kind) {
    case SinkKind::Memory:
        sink = std::make_unique<MemorySink>();
        break;
    case SinkKind::Null:
        sink = std::make_unique<NullSink>();
        break;
    case SinkKind::File: {
        FILE* file = std::fopen(filePath.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        sink = std::make_unique<FileSink>(file);
        break;
    }
    }
    Printer& p = it->second;
    if (!p.sink->Close()) {
        p.sinkError = p.sink->Error();
    }
    if (kind == SinkKind::File) {
        p.sinkError.clear();
    }
    p.sink = std::move(sink);
    p.written = 0;
    p.calls = 0;
    p.faulted = false;
    return true;
}

bool SpoolerSetWriteFault(const std::string& printer, WriteFault fault) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(printer);
    if (it == s.printers.end()) {
        return false;
    }
    it->second.fault = fault;
    it->second.faulted = false;
    return true;
}

std::string SpoolerSinkError(const std::string& printer) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(printer);
    if (it == s.printers.end()) {
        return {};
    }
    const std::string now = it->second.sink->Error();
    return now.empty() ? it->second.sinkError : now;
}

bool SpoolerFlushSink(const std::string& printer) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(printer);
    if (it == s.printers.end()) {
        return false;
    }
    it->second.sink->Flush();
    return it->second.sink->Error().empty();
}

std::vector<BYTE> SpoolerWritten(const std::string& printer) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(printer);
    return it == s.printers.end() ? std::vector<BYTE>{} : it->second.sink->Bytes();
}

uint64_t SpoolerBytesWritten(const std::string& printer) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(printer);
    return it == s.printers.end() ? 0 : it->second.written;
}

uint64_t SpoolerWriteCalls(const std::string& printer) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(printer);
    return it == s.printers.end() ? 0 : it->second.calls;
}

size_t SpoolerOpenHandles() {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    return s.handles.size();
}

} // namespace hosted

using namespace hosted;

namespace {

BOOL OpenPrinterByName(const std::string& name, LPHANDLE phPrinter, DWORD access) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    auto it = s.printers.find(name);
    if (it == s.printers.end()) {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    if (it->second.setup.failOpen) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    auto* h = new PrinterHandle;
    h->printer = it->first;
    h->access = access == 0 ? PRINTER_ACCESS_USE : access;
    s.handles.insert(h);
    *phPrinter = h;
    return TRUE;
}

} // namespace

// ---------------------------------------------------------------------------
// OpenPrinterA / OpenPrinterW

extern "C" BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter,
                                    LPPRINTER_DEFAULTSA pDefault) {
    if (phPrinter == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *phPrinter = nullptr;
    // A null name would open the print server itself, which nothing here needs.
    if (pPrinterName == nullptr || pPrinterName[0] == 0) {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    return OpenPrinterByName(pPrinterName, phPrinter, pDefault ? pDefault->DesiredAccess : 0);
}

extern "C" BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter,
                                    LPPRINTER_DEFAULTSW pDefault) {
    if (phPrinter == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *phPrinter = nullptr;
    if (pPrinterName == nullptr || pPrinterName[0] == 0) {
        return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    return OpenPrinterByName(::hosted::ToUtf8(pPrinterName), phPrinter,
                             pDefault ? pDefault->DesiredAccess : 0);
}

// ---------------------------------------------------------------------------
// ClosePrinter

extern "C" BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    PrinterHandle* h = CheckHandle(s, hPrinter);
    if (h == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    auto it = s.printers.find(h->printer);
    if (it != s.printers.end()) {
        it->second.sink->Flush();
    }
    s.handles.erase(h);
    delete h;
    return TRUE;
}

// ---------------------------------------------------------------------------
// GetPrinterW

extern "C" BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                                   LPDWORD pcbNeeded) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    Printer* p = HandlePrinter(s, hPrinter);
    if (p == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (Level != 2) {
        return Fail(ERROR_INVALID_LEVEL);
    }
    if (pcbNeeded == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    size_t needed = PackLevel2W(p->setup, nullptr);
    *pcbNeeded = static_cast<DWORD>(needed);
    if (pPrinter == nullptr || cbBuf < needed) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    PackLevel2W(p->setup, pPrinter);
    return TRUE;
}

// ---------------------------------------------------------------------------
// WritePrinter

extern "C" BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    Printer* p = HandlePrinter(s, hPrinter);
    if (p == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (pcWritten == nullptr || (pBuf == nullptr && cbBuf != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *pcWritten = 0;
    ++p->calls;
    if (p->faulted) {
        return Fail(ERROR_WRITE_FAULT);
    }
    DWORD count = cbBuf;
    const WriteFault& f = p->fault;
    if (f.kind != WriteFault::None && p->written + cbBuf > f.atByte) {
        // The device goes away at that byte and stays away.
        p->faulted = true;
        if (f.kind == WriteFault::Fail) {
            return Fail(ERROR_WRITE_FAULT);
        }
        count = static_cast<DWORD>(f.atByte - p->written);
    }
    if (!p->sink->Put(static_cast<const BYTE*>(pBuf), count)) {
        p->faulted = true;
        return Fail(ERROR_WRITE_FAULT);
    }
    p->written += count;
    *pcWritten = count;
    return TRUE;
}

// ---------------------------------------------------------------------------
// EnumPrintersA

extern "C" BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum,
                                     DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (pcbNeeded == nullptr || pcReturned == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *pcReturned = 0;
    *pcbNeeded = 0;
    if (Level != 2) {
        return Fail(ERROR_INVALID_LEVEL);
    }
    if (!IsLocalServer(Name)) {
        return Fail(ERROR_INVALID_NAME);
    }
    if ((Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME | PRINTER_ENUM_DEFAULT)) == 0) {
        return TRUE; // connections only: the hosted machine has none
    }
    State& s = Spool();
    std::lock_guard guard(s.lock);
    size_t count = s.printers.size();
    // One walk measures (no buffer), the same walk then writes.
    auto pack = [&](BYTE* buffer) {
        Packer out(buffer, count * sizeof(PRINTER_INFO_2A));
        auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer);
        for (auto& [name, p] : s.printers) {
            PackLevel2(out, p.setup, DevModeA(p.setup), TextsOf(p.setup, Terminated), 1,
                       info != nullptr ? info++ : nullptr);
        }
        return AlignUp(out.Size(), sizeof(void*));
    };
    size_t needed = pack(nullptr);
    *pcbNeeded = static_cast<DWORD>(needed);
    if (count == 0) {
        return TRUE;
    }
    if (pPrinterEnum == nullptr || cbBuf < needed) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    pack(pPrinterEnum);
    *pcReturned = static_cast<DWORD>(count);
    return TRUE;
}

// ---------------------------------------------------------------------------
// EnumPrinterDriversA

// Level 3 only. A driver's first file is its driver path and the others are
// its dependent files; it names no separate data, configuration or help
// file. The local environment (a null one) is "Windows NT x86", "Windows
// x64" lists the x64 drivers, "all" every environment.
extern "C" BOOL WINAPI EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level,
                                           LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded,
                                           LPDWORD pcReturned) {
    if (pcbNeeded == nullptr || pcReturned == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *pcReturned = 0;
    *pcbNeeded = 0;
    if (Level != 3) {
        return Fail(ERROR_INVALID_LEVEL);
    }
    if (!IsLocalServer(pName)) {
        return Fail(ERROR_INVALID_NAME);
    }
    bool all = pEnvironment != nullptr && SameName(pEnvironment, "all");
    if (!all && !IsKnownEnvironment(pEnvironment)) {
        return Fail(ERROR_INVALID_ENVIRONMENT);
    }
    State& s = Spool();
    std::lock_guard guard(s.lock);
    std::vector<const DriverSetup*> listed;
    const std::string wanted = all ? std::string() : EnvironmentOf(pEnvironment);
    for (const DriverSetup& d : s.drivers) {
        if (all || SameName(d.environment, wanted)) {
            listed.push_back(&d);
        }
    }
    auto pack = [&](BYTE* buffer) {
        Packer out(buffer, listed.size() * sizeof(DRIVER_INFO_3A));
        auto* info = reinterpret_cast<DRIVER_INFO_3A*>(buffer);
        for (const DriverSetup* d : listed) {
            auto put = [&](const std::string& text) {
                return reinterpret_cast<LPSTR>(out.Put(Terminated(text)));
            };
            std::vector<BYTE> dependent;
            for (size_t i = 1; i < d->files.size(); ++i) {
                std::vector<BYTE> one = Terminated(d->files[i]);
                dependent.insert(dependent.end(), one.begin(), one.end());
            }
            dependent.push_back(0);
            LPSTR name = put(d->name), environment = put(d->environment);
            LPSTR path = put(d->files.empty() ? std::string() : d->files[0]);
            LPSTR empty = put(""), monitor = put(d->monitorName), datatype = put("RAW");
            auto* files = reinterpret_cast<LPSTR>(out.Put(dependent));
            if (info != nullptr) {
                *info = {d->version, name,  environment, path,    empty,
                         empty,      empty, files,       monitor, datatype};
                ++info;
            }
        }
        return AlignUp(out.Size(), sizeof(void*));
    };
    size_t needed = pack(nullptr);
    *pcbNeeded = static_cast<DWORD>(needed);
    if (listed.empty()) {
        return TRUE;
    }
    if (pDriverInfo == nullptr || cbBuf < needed) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    pack(pDriverInfo);
    *pcReturned = static_cast<DWORD>(listed.size());
    return TRUE;
}

// ---------------------------------------------------------------------------
// DeletePrinter

extern "C" BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
    State& s = Spool();
    std::lock_guard guard(s.lock);
    PrinterHandle* h = CheckHandle(s, hPrinter);
    if (h == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    auto it = s.printers.find(h->printer);
    if (it == s.printers.end()) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // Deleting needs the DELETE right, which PRINTER_ALL_ACCESS carries
    // and the plain "use" access of a null default does not.
    if ((h->access & 0x00010000L) == 0 || it->second.setup.failDelete) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (it->second.setup.jobs != 0) {
        // A printer with queued jobs is only marked; it goes when they are done.
        it->second.setup.pendingDeletion = true;
        return TRUE;
    }
    s.printers.erase(it);
    return TRUE;
}

// ---------------------------------------------------------------------------
// DeletePrinterDriverExA

extern "C" BOOL WINAPI DeletePrinterDriverExA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName,
                                              DWORD dwDeleteFlag, DWORD dwVersionFlag) {
    if (DWORD error = TargetError(pName, pEnvironment, pDriverName)) {
        return Fail(error);
    }
    State& s = Spool();
    std::unique_lock guard(s.lock);
    const std::string environment = EnvironmentOf(pEnvironment);
    auto match = [&](const DriverSetup& d) {
        return SameName(d.name, pDriverName) && SameName(d.environment, environment) &&
               ((dwDeleteFlag & DPD_DELETE_SPECIFIC_VERSION) == 0 || d.version == dwVersionFlag);
    };
    auto it = std::find_if(s.drivers.begin(), s.drivers.end(), match);
    if (it == s.drivers.end()) {
        return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    }
    for (auto& [name, p] : s.printers) {
        if (SameName(p.setup.driverName, pDriverName)) {
            return Fail(ERROR_PRINTER_DRIVER_IN_USE);
        }
    }
    if ((dwDeleteFlag & DPD_DELETE_ALL_FILES) != 0 && it->refuseDeleteAllFiles) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    DriverSetup driver = *it;
    // The files another installed driver lists too: DPD_DELETE_ALL_FILES
    // then deletes nothing, DPD_DELETE_UNUSED_FILES keeps them.
    std::set<std::string, detail::NoCaseLess> shared;
    for (const DriverSetup& other : s.drivers) {
        if (&other != &*it) {
            shared.insert(other.files.begin(), other.files.end());
        }
    }
    guard.unlock();
    bool removeFiles = (dwDeleteFlag & (DPD_DELETE_ALL_FILES | DPD_DELETE_UNUSED_FILES)) != 0;
    if ((dwDeleteFlag & DPD_DELETE_ALL_FILES) != 0) {
        // All files or nothing: a driver whose file is loaded somewhere, or
        // is another driver's too, stays.
        for (const std::string& file : driver.files) {
            if (FileInUse(file) || shared.count(file) != 0) {
                return Fail(ERROR_PRINTER_DRIVER_IN_USE);
            }
        }
    }
    if (removeFiles) {
        auto used = [&](const std::string& file) { return shared.count(file) != 0; };
        driver.files.erase(std::remove_if(driver.files.begin(), driver.files.end(), used),
                           driver.files.end());
        RemoveDriverFiles(driver);
    }
    guard.lock();
    it = std::find_if(s.drivers.begin(), s.drivers.end(), match);
    if (it != s.drivers.end()) {
        s.drivers.erase(it);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// ---------------------------------------------------------------------------
// DeleteMonitorA

extern "C" BOOL WINAPI DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName) {
    if (DWORD error = TargetError(pName, pEnvironment, pMonitorName)) {
        return Fail(error);
    }
    State& s = Spool();
    std::unique_lock guard(s.lock);
    auto it = s.monitors.find(pMonitorName);
    if (it == s.monitors.end()) {
        return Fail(ERROR_UNKNOWN_PRINT_MONITOR);
    }
    if (it->second.inUse) {
        return Fail(ERROR_PRINT_MONITOR_IN_USE);
    }
    std::string name = it->first;
    s.monitors.erase(it);
    guard.unlock();
    // The spooler keeps a monitor's settings under its key and drops them with it.
    RegistryDeleteTree(std::string(kMonitorsKey) + "\\" + name);
    return TRUE;
}
