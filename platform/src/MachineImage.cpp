// The machine image: where its state lives, how it is saved in and loaded
// from machine.txt, and how Windows paths map onto the image folder.
#include "MachineState.h"

#include "hosted/Spooler.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hosted {
namespace detail {

// Holds the one machine state of the process and keeps it in step with a text file of
// tab-separated records. MachineAttach clears everything, feeds each line through SplitFields to
// LoadRecord and sets the root last; MachineSave writes back what StateText gathers from the
// state, the spooler and the registry. ResolvePath needs that root: it parses a Windows path and
// walks it folder by folder to a host path. The state's mutex is not recursive, so code holding it
// must not call a function here that takes it again, such as ResolvePath, MachineRoot or
// MachineHoldFile.
MachineState& Machine() {
    static MachineState state;
    return state;
}

std::string WindowsPath::Text() const {
    std::string text{drive, ':'};
    // The drive root keeps its backslash, "C:\", while longer paths end without one, as in
    // "C:\a\b".
    if (parts.empty()) {
        return text + "\\";
    }
    for (const std::string& part : parts) {
        text += "\\" + part;
    }
    return text;
}

// Splits at either kind of slash and applies dots as it goes: "c:\a\.\b\..\c.txt" gives drive C
// and the parts "a" and "c.txt". After a false return, out may hold the parts read before the bad
// character and must not be used.
bool ParseWindowsPath(const char* path, WindowsPath& out) {
    out = {};
    // The order of the tests keeps the reads inside the string: path[1] is read only after a
    // letter, path[2] only after the colon.
    if (path == nullptr || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
        (path[2] != '\\' && path[2] != '/')) {
        return false; // only absolute drive paths exist on the image
    }
    out.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string part;
    auto flush = [&]() {
        if (part == "..") {
            if (!out.parts.empty()) {
                out.parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            out.parts.push_back(part);
        }
        part.clear();
    };
    for (const char* p = path + 3;; ++p) {
        // The end of the string must be handled first, because strchr also finds the terminating
        // NUL and would report it as a forbidden character.
        if (*p == 0 || *p == '\\' || *p == '/') {
            flush();
            if (*p == 0) {
                break;
            }
        } else if (std::strchr("<>:\"|", *p) != nullptr || static_cast<unsigned char>(*p) < 32) {
            return false;
        } else {
            part += *p;
        }
    }
    return true;
}

// Works on the parsed path, so spellings that differ in case, slashes or dots share one key:
// "c:/a//b" and "C:\A\B" both give "C:\A\B".
std::string PathKey(const WindowsPath& path) {
    std::string key = path.Text();
    for (char& c : key) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

namespace {

// The name of `wanted` inside host folder `dir`: the exact name when it
// exists, else the first entry equal to it without regard to case.
std::string FindEntryName(const std::string& dir, const std::string& wanted) {
    struct stat st;
    // lstat does not follow links, so a link counts as an existing entry even when its target is
    // gone.
    if (lstat((dir + "/" + wanted).c_str(), &st) == 0) {
        return wanted;
    }
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return wanted;
    }
    std::string found = wanted;
    while (dirent* e = readdir(d)) {
        // If several entries differ only in case, the first one the folder listing yields wins.
        // Without a match the wanted name comes back unchanged, which gives a file about to be
        // created its name.
        if (strcasecmp(e->d_name, wanted.c_str()) == 0) {
            // The name is copied here because the entry belongs to the open folder and is gone
            // after closedir.
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

bool InsideRoot(const std::string& hostDir, const std::string& realRoot) {
    char buffer[PATH_MAX];
    if (realpath(hostDir.c_str(), buffer) == nullptr) {
        return true; // a missing folder reaches nothing
    }
    std::string real = buffer;
    // The slash is part of the comparison so that a sibling with a longer name does not match:
    // with the root "/img", "/img/C" is inside, but "/img2" is not.
    return real == realRoot || real.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
}

} // namespace

// Builds the host path one component at a time, taking the spelling found on disk. With the root
// "/img", "c:\windows\new.txt" starts at "/img/C", becomes "/img/C/Windows" if the folder is
// spelled so, and ends in "new.txt" even if no such file exists. Error 0 therefore does not mean
// that the file is there. On an error host stays empty.
Resolved ResolvePath(const char* windowsPath, bool followLast) {
    Resolved r;
    MachineState& m = Machine();
    std::string root, realRoot;
    {
        // The roots are copied so that the lock is not held during the disk accesses below.
        std::lock_guard guard(m.lock);
        root = m.root;
        realRoot = m.realRoot;
    }
    if (root.empty()) {
        r.error = ERROR_PATH_NOT_FOUND;
        return r;
    }
    // Length is tested before syntax, so a path that is both too long and malformed reports the
    // length.
    if (windowsPath != nullptr && std::strlen(windowsPath) >= MAX_PATH) {
        r.error = ERROR_FILENAME_EXCED_RANGE;
        return r;
    }
    if (!ParseWindowsPath(windowsPath, r.path)) {
        r.error = windowsPath == nullptr ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME;
        return r;
    }
    // The drive folder's name is the upper-case letter itself; it is not searched for without
    // regard to case as the later components are.
    std::string host = root + "/" + std::string(1, r.path.drive);
    for (size_t i = 0; i < r.path.parts.size(); ++i) {
        struct stat st;
        // Each pass checks the folder reached so far, before a name is added to it. stat follows
        // links, so a link to a folder passes here and InsideRoot then judges where it leads.
        if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            r.error = ERROR_PATH_NOT_FOUND;
            return r;
        }
        if (!InsideRoot(host, realRoot)) {
            r.error = ERROR_ACCESS_DENIED;
            return r;
        }
        host += "/" + FindEntryName(host, r.path.parts[i]);
    }
    // The loop has not checked the final path. A bare drive root never enters the loop, so it is
    // checked here whatever followLast says.
    if ((r.path.parts.empty() || followLast) && !InsideRoot(host, realRoot)) {
        r.error = ERROR_ACCESS_DENIED;
        return r;
    }
    r.host = host;
    return r;
}

} // namespace detail

using detail::Machine;
using detail::MachineState;

namespace {

constexpr char kStateFile[] = "machine.txt";

// Fields are tab-separated; a field's own tabs, line breaks and percent
// signs are written as %XX.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The percent sign must be escaped too, or Unescape could not tell a literal one from a
        // code. A percent sign followed by a tab becomes "%25%09".
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign with fewer than two characters after it is no code and is kept as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits first and unescapes afterwards, so a tab written as %09 stays inside its field. The
// result has at least one field, which lets LoadRecord read f[0] unchecked.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // In the last field tab is npos; the count is then still larger than the rest of the line,
        // and substr stops at its end.
        fields.push_back(Unescape(line.substr(start, tab - start)));
        if (tab == std::string::npos) {
            return fields; // a trailing empty field counts too
        }
        start = tab + 1;
    }
}

// Writes the high half of each byte first, as Unhex reads it: the bytes 10 and 255 become "0aff".
std::string Hex(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Empty text is valid and gives no bytes, as for a printer without a devMode. After a false
// return, out may hold the pairs read so far.
bool Unhex(const std::string& text, std::vector<BYTE>& out) {
    out.clear();
    if (text.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        std::string pair = text.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        // strtol must have used both characters; "1g" stops after one and is refused.
        if (end != pair.c_str() + 2) {
            return false;
        }
        out.push_back(static_cast<BYTE>(v));
    }
    return true;
}

DWORD Number(const std::string& text) {
    // Base 0 takes the notation from the prefix: "16" and "0x10" are both 16, but "010" is octal
    // 8. Text that is no number gives 0.
    return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 0));
}
bool Flag(const std::string& text) {
    return text == "1";
}

// How machine.txt names a file's hold; a record without one is a running
// program's.
const char* HoldText(FileHold hold) {
    switch (hold) {
    case FileHold::Running:
        return "running";
    case FileHold::OpenWithoutSharing:
        return "unshared";
    case FileHold::Locked:
        return "locked";
    case FileHold::None:
        break;
    }
    return "";
}

// Compares against HoldText, so the words are spelled in one place. A new kind of hold needs a
// case there and an entry in this list; an unknown word gives None, which LoadRecord rejects.
FileHold HoldFromText(const std::string& text) {
    for (FileHold hold : {FileHold::Running, FileHold::OpenWithoutSharing, FileHold::Locked}) {
        if (text == HoldText(hold)) {
            return hold;
        }
    }
    return FileHold::None;
}

void ClearState() {
    MachineState& m = Machine();
    {
        std::lock_guard guard(m.lock);
        m.root.clear();
        m.realRoot.clear();
        m.version = {};
        // The same default as in the declaration of MachineState; the two have to change together.
        m.windowsDirectory = "C:\\WINDOWS";
        m.held.clear();
        m.pending.clear();
        m.restarts.clear();
        m.tokenFaults = {};
    }
    SpoolerReset();
    for (const std::string& key : RegistryKeys()) {
        RegistryDeleteTree(key);
    }
}

// One record of machine.txt; false names a malformed line.
bool LoadRecord(const std::vector<std::string>& f) {
    MachineState& m = Machine();
    const std::string& kind = f[0];
    auto need = [&](size_t n) { return f.size() >= n; };
    if (kind == "zr80-machine") {
        return true;
    }
    if (kind == "windows" && need(2)) {
        std::lock_guard guard(m.lock);
        m.windowsDirectory = f[1];
    } else if (kind == "version" && need(8)) {
        std::lock_guard guard(m.lock);
        // The file has the csd text last, in field 7, but the structure takes it before the two
        // flags, hence the order 7, 5, 6.
        m.version = {Number(f[1]), Number(f[2]), Number(f[3]), Number(f[4]),
                     f[7],         Flag(f[5]),   Flag(f[6])};
    } else if (kind == "printer" && need(10)) {
        PrinterSetup p;
        p.name = f[1];
        p.driverName = f[2];
        p.portName = f[3];
        p.attributes = Number(f[4]);
        p.jobs = Number(f[5]);
        p.failOpen = Flag(f[6]);
        p.failDelete = Flag(f[7]);
        p.pendingDeletion = Flag(f[8]);
        // The bytes are decoded first, so a printer with malformed hex never reaches the spooler.
        return Unhex(f[9], p.devMode) && SpoolerAddPrinter(p);
    } else if (kind == "driver" && need(6)) {
        DriverSetup d;
        d.name = f[1];
        d.environment = f[2];
        d.version = Number(f[3]);
        d.refuseDeleteAllFiles = Flag(f[4]);
        d.monitorName = f[5];
        // The fields from 6 on are the driver's files. need(6) makes this start at most the end,
        // so a driver without files gets an empty list.
        d.files.assign(f.begin() + 6, f.end());
        return SpoolerAddDriver(d);
    } else if (kind == "monitor" && need(3)) {
        return SpoolerAddMonitor({f[1], Flag(f[2])});
    } else if (kind == "key" && need(2)) {
        RegistryAddKey(f[1]);
    } else if (kind == "inuse" && need(2)) {
        FileHold hold = HoldFromText(f.size() > 2 ? f[2] : "running");
        if (hold == FileHold::None) {
            return false;
        }
        MachineHoldFile(f[1], hold);
    } else if (kind == "pending" && need(3)) {
        std::lock_guard guard(m.lock);
        m.pending.push_back({f[1], f[2]});
    } else if (kind == "restart" && need(3)) {
        std::lock_guard guard(m.lock);
        m.restarts.push_back({Number(f[1]), Number(f[2])});
    } else if (kind == "tokenfaults" && need(4)) {
        std::lock_guard guard(m.lock);
        m.tokenFaults = {Flag(f[1]), Flag(f[2]), Flag(f[3])};
    } else {
        return false;
    }
    return true;
}

// A separator is added only once the line has text, so the first field must not be empty; the
// callers pass the record's kind there.
std::string Line(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : "\t") + Escape(field);
    }
    return line + "\n";
}

std::string B(bool v) {
    return v ? "1" : "0";
}
std::string N(DWORD v) {
    return std::to_string(v);
}

// The field order of each record must match the indices LoadRecord reads. The lock covers only the
// fields of MachineState and is released before the spooler and the registry are asked.
std::string StateText() {
    MachineState& m = Machine();
    std::string out = Line({"zr80-machine", "1"});
    {
        std::lock_guard guard(m.lock);
        const OsVersion& v = m.version;
        out += Line({"windows", m.windowsDirectory});
        out += Line({"version", N(v.platformId), N(v.major), N(v.minor), N(v.build), B(v.acceptsEx),
                     B(v.fails), v.csd});
        // The paths are PathKey texts, so a held file is saved in upper case however it was named.
        for (const auto& [path, hold] : m.held) {
            out += Line({"inuse", path, HoldText(hold)});
        }
        for (const PendingOperation& op : m.pending) {
            out += Line({"pending", op.source, op.target});
        }
        for (const RestartRequest& r : m.restarts) {
            out += Line({"restart", N(r.flags), N(r.reason)});
        }
        const TokenFaults& t = m.tokenFaults;
        out += Line({"tokenfaults", B(t.failOpen), B(t.failLookup), B(t.failAdjust)});
    }
    for (const PrinterSetup& p : SpoolerPrinters()) {
        out += Line({"printer", p.name, p.driverName, p.portName, N(p.attributes), N(p.jobs),
                     B(p.failOpen), B(p.failDelete), B(p.pendingDeletion), Hex(p.devMode)});
    }
    for (const DriverSetup& d : SpoolerDrivers()) {
        std::string line =
            Line({"driver", d.name, d.environment, N(d.version), B(d.refuseDeleteAllFiles),
                  d.monitorName});
        // Takes off the line break Line added, so that the files, whose number varies, can follow
        // on the same line.
        line.pop_back();
        for (const std::string& file : d.files) {
            line += "\t" + Escape(file);
        }
        out += line + "\n";
    }
    for (const MonitorSetup& mon : SpoolerMonitors()) {
        out += Line({"monitor", mon.name, B(mon.inUse)});
    }
    for (const std::string& key : RegistryKeys()) {
        out += Line({"key", key});
    }
    return out;
}

// A null error means that the caller does not want the text.
void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

} // namespace

// Clears first, so a failed attach leaves no image attached, not even the previous one. A folder
// without a state file is accepted and keeps the defaults.
bool MachineAttach(const std::string& folder, std::string* error) {
    ClearState();
    struct stat st;
    char real[PATH_MAX];
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        realpath(folder.c_str(), real) == nullptr) {
        SetError(error, "machine image folder not found: " + folder);
        return false;
    }
    std::ifstream in(folder + "/" + kStateFile);
    std::string line;
    // Empty lines are counted as well, so the number in the message is the line's place in the
    // file.
    for (int number = 1; in && std::getline(in, line); ++number) {
        if (line.empty()) {
            continue;
        }
        if (!LoadRecord(SplitFields(line))) {
            SetError(error, folder + "/" + kStateFile + " line " + std::to_string(number) +
                                ": malformed record");
            // Drops the records loaded before the malformed one, so no half-loaded machine
            // remains.
            ClearState();
            return false;
        }
    }
    MachineState& m = Machine();
    // Locked only now, because LoadRecord takes the same lock during the loop.
    std::lock_guard guard(m.lock);
    m.root = folder;
    m.realRoot = real;
    return true;
}

// Writes a temporary file beside the real one and renames it over that, so a failed write leaves
// the previous state file in place.
bool MachineSave(std::string* error) {
    std::string root = MachineRoot();
    if (root.empty()) {
        SetError(error, "no machine image attached");
        return false;
    }
    std::string path = root + "/" + kStateFile;
    std::string temporary = path + ".new";
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << StateText();
        // Flushing brings out errors of buffered writes, which the stream's destructor would not
        // report.
        if (!out.flush()) {
            SetError(error, "cannot write " + temporary);
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        SetError(error, "cannot replace " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Writes nothing: changes since the last MachineSave are dropped.
void MachineDetach() {
    ClearState();
}

std::string MachineRoot() {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    return m.root;
}

// An empty result means that the path does not map into the image. A result does not promise that
// the file exists, and a link in the last component has not been followed.
std::string MachineHostPath(const std::string& windowsPath) {
    detail::Resolved r = detail::ResolvePath(windowsPath.c_str());
    return r.error == 0 ? r.host : std::string();
}

void MachineSetVersion(const OsVersion& version) {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    m.version = version;
}

OsVersion MachineVersion() {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    return m.version;
}

void MachineSetWindowsDirectory(const std::string& windowsPath) {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    m.windowsDirectory = windowsPath;
}

// A path that does not parse is ignored. The file need not exist and no image need be attached,
// which LoadRecord relies on, since the root is set after the records are read.
void MachineHoldFile(const std::string& windowsPath, FileHold hold) {
    detail::WindowsPath path;
    if (!detail::ParseWindowsPath(windowsPath.c_str(), path)) {
        return;
    }
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    if (hold == FileHold::None) {
        // None is stored as absence, so every entry in the map is a real hold and StateText has a
        // word for it.
        m.held.erase(detail::PathKey(path));
    } else {
        m.held[detail::PathKey(path)] = hold;
    }
}

FileHold MachineFileHold(const std::string& windowsPath) {
    detail::WindowsPath path;
    if (!detail::ParseWindowsPath(windowsPath.c_str(), path)) {
        return FileHold::None;
    }
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    auto it = m.held.find(detail::PathKey(path));
    return it == m.held.end() ? FileHold::None : it->second;
}

// True replaces whatever hold the file had with Running; false removes a hold of any kind, Locked
// included.
void MachineSetFileInUse(const std::string& windowsPath, bool inUse) {
    MachineHoldFile(windowsPath, inUse ? FileHold::Running : FileHold::None);
}

bool MachineFileInUse(const std::string& windowsPath) {
    return MachineFileHold(windowsPath) != FileHold::None;
}

// Plays a restart: the holds end, then the pending operations run in the order they were queued.
// An operation that cannot be done is dropped, not queued again.
void MachineRestart() {
    MachineState& m = Machine();
    std::vector<PendingOperation> pending;
    {
        std::lock_guard guard(m.lock);
        m.held.clear();
        // The swap empties the shared list and takes its contents in one step. The loop must run
        // after the lock is released, because ResolvePath takes it.
        pending.swap(m.pending);
    }
    for (const PendingOperation& op : pending) {
        detail::Resolved from = detail::ResolvePath(op.source.c_str());
        struct stat st;
        // lstat looks at a link itself, so the link is deleted or moved and not what it points at.
        if (from.error != 0 || lstat(from.host.c_str(), &st) != 0) {
            continue;
        }
        // An empty target asks for deletion. rmdir removes only an empty folder, so one that still
        // has contents stays.
        if (op.target.empty()) {
            if (S_ISDIR(st.st_mode)) {
                rmdir(from.host.c_str());
            } else {
                unlink(from.host.c_str());
            }
            continue;
        }
        // Resolved only when its turn comes, so it sees the folders as the earlier operations left
        // them.
        detail::Resolved to = detail::ResolvePath(op.target.c_str());
        if (to.error == 0) {
            std::rename(from.host.c_str(), to.host.c_str());
        }
    }
}

std::vector<PendingOperation> MachinePendingOperations() {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    return m.pending;
}

void MachineSetTokenFaults(const TokenFaults& faults) {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    m.tokenFaults = faults;
}

// Returns a copy. Neither reading the list nor MachineRestart empties it; ClearState does.
std::vector<RestartRequest> MachineRestarts() {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    return m.restarts;
}

} // namespace hosted
