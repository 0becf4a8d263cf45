// zr80-printer-app: an IPP Everywhere printer for the VESTRA ZR8000D. IPP
// clients (CUPS, desktop and phone print dialogs) print to it without a
// driver; every page goes through the real zr80rend into the printer's
// stream, and the stream goes to the printer's USB device or to a file.
//
// The command line: PAPPL's main loop (papplMainloop) is not used. Its
// server keeps a control socket in /run (one per app name, whatever the
// spool), keeps its state under $XDG_CONFIG_HOME and refuses file:// device
// URIs, none of which a service with its own spool, or a test with its own
// folder, can move. The app runs its server as before (no sub-command, or
// "server", with the same options), and the main loop's other sub-commands
// (submit, status, jobs, cancel, printers, devices, drivers, options, add,
// delete, modify, default, shutdown, autoadd) are IPP requests to the
// running server's address (Client.cpp), so they are checked and logged in
// by the server like any client's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "AppArguments.h"
#include "JobHeap.h"
#include "Picture.h"
#include "PrinterApp.h"

namespace {

pappl_system_t* g_system = nullptr;
std::string g_uri;

// The first tick of the main loop: the listeners are bound and the printer
// takes jobs; scripts wait for this line. PAPPL took SIGTERM and SIGINT
// when its loop started; the app takes them back.
bool Announce(pappl_system_t*, void*) {
    zr80app::TakeStopSignals();
    std::printf("%s\n", g_uri.c_str());
    std::fflush(stdout);
    return false;
}

// Saves the state with every printer's job list held for reading. PAPPL
// 1.3.1 takes its locks in two orders: saving takes the system's and then
// each printer's, while a request that fails after its job was made (a
// raster document answered server-error-busy, a client gone during the
// upload) takes its printer's and then the system's; the two at once hang
// the whole app. With the printers' locks taken first, a save waits for
// such a request to finish instead. (A printer without any job yet has no
// job to hold its list by; nothing can be failing on it.) That order holds
// only where the caller holds none of PAPPL's locks: its save callback and
// the state keeper, never a timer callback (StateKeeper.cpp).
// Printers are kept by id and looked up as they are taken: one deleted
// meanwhile (its last job ended) is gone from the system, not a freed
// pointer here.
struct Saving {
    std::vector<int> printers;
    size_t next = 0;
    const char* path = nullptr;
    bool attempted = false, saved = false;
};
void SaveHolding(Saving& s);
void SaveWithJobs(pappl_job_t*, void* data) { SaveHolding(*static_cast<Saving*>(data)); }
void SaveHolding(Saving& s) {
    while (s.next < s.printers.size()) {
        pappl_printer_t* printer =
            papplSystemFindPrinter(g_system, nullptr, s.printers[s.next++], nullptr);
        if (printer != nullptr && papplPrinterGetNumberOfJobs(printer) > 0) {
            papplPrinterIterateAllJobs(printer, SaveWithJobs, &s, 1, 1);
            if (s.attempted) {
                return; // saved from inside
            }
        }
    }
    s.attempted = true;
    s.saved = papplSystemSaveState(g_system, s.path);
}
void AddPrinter(pappl_printer_t* printer, void* data) {
    static_cast<Saving*>(data)->printers.push_back(papplPrinterGetID(printer));
}
// PAPPL's main loop and the app's state keeper both save, to the same file.
std::mutex g_saveLock;
bool SaveState(pappl_system_t* system, void* data) {
    std::lock_guard<std::mutex> lock(g_saveLock);
    Saving s;
    s.path = static_cast<const char*>(data);
    papplSystemIteratePrinters(system, AddPrinter, &s);
    SaveHolding(s);
    return s.saved;
}

bool LockFor(const std::string& lockFile, const std::string& what) {
    const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "zr80-printer-app: %s: %s\n", lockFile.c_str(), std::strerror(errno));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr,
                     "zr80-printer-app: %s is already used by another zr80-printer-app "
                     "(stop it first, or give this one its own --spool and --state)\n",
                     what.c_str());
        close(fd);
        return false;
    }
    return true; // held until the process ends
}

void AddId(pappl_job_t* job, void* data) {
    static_cast<std::set<zr80app::JobKey>*>(data)->insert(zr80app::KeyOfJob(job));
}

// What no job owns: documents of jobs the state does not know (a kill came
// before the save), renders and temporaries of jobs cut short, partial
// outputs of the file devices.
void RemoveOrphans(const std::vector<pappl_printer_t*>& printers, const std::string& spool) {
    std::set<zr80app::JobKey> owned;
    std::set<std::string> outputs;
    for (pappl_printer_t* printer : printers) {
        papplPrinterIterateAllJobs(printer, AddId, &owned, 1, 0);
        zr80app::DeviceTarget target;
        if (zr80app::FindDeviceTarget(papplPrinterGetDeviceURI(printer), target)) {
            if (!target.folder.empty()) {
                outputs.insert(target.folder);
            } else if (target.uri.compare(0, 7, "file://") == 0) {
                outputs.insert(target.uri.substr(7));
            }
        }
    }
    auto sweep = [](const std::string& dir, auto&& orphan) {
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (orphan(name, dir + "/" + name)) {
                    unlink((dir + "/" + name).c_str());
                }
            }
            closedir(d);
        }
    };
    auto startsWith = [](const std::string& s, const char* p) { return s.rfind(p, 0) == 0; };
    sweep(spool, [&](const std::string& name, const std::string&) {
        unsigned printerId = 0, jobId = 0;
        const bool document = std::sscanf(name.c_str(), "p%5uj%9u-", &printerId, &jobId) == 2;
        return (document && owned.count({int(printerId), int(jobId)}) == 0) ||
               startsWith(name, "zr80-job") || startsWith(name, ".zr80print-");
    });
    for (const std::string& out : outputs) {
        sweep(out, [&](const std::string& name, const std::string&) {
            return startsWith(name, ".job") && name.size() > 5 &&
                   name.compare(name.size() - 5, 5, ".part") == 0;
        });
    }
}
// Jobs the state kept from a run that ended without stopping them. A
// pending one prints as any other (PAPPL starts nothing until a job comes,
// so the printer is woken). One that was printing is cancelled with the
// reason: its stream may have reached the printer in part, and a photo
// printed twice costs a sheet and ribbon, which is the user's to decide.
// Jobs the state kept from a run that ended without stopping them: one that
// was printing is made pending again, and prints again from its kept
// document. Its stream went to the printer only if it had rendered whole,
// and a photo printed twice costs a sheet where a lost one costs the
// photo. (PAPPL 1.3.1 restores such a job as processing for ever, and has
// no call to change a job's state, so the state file is changed before it
// is read.)
void RequeueInterrupted(const std::string& state) {
    FILE* in = std::fopen(state.c_str(), "r");
    if (in == nullptr) {
        return;
    }
    std::string text, line;
    bool changed = false;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
        line = buffer;
        if (line.rfind("Job ", 0) == 0) {
            const auto at = line.find(" state=\"5\"");
            if (at != std::string::npos) {
                line.replace(at, 10, " state=\"3\"");
                const auto p = line.find(" processing=\"");
                if (p != std::string::npos) {
                    line.erase(p, line.find('"', p + 13) + 1 - p);
                }
                changed = true;
            }
        }
        text += line;
    }
    std::fclose(in);
    if (!changed) {
        return;
    }
    const std::string temp = state + ".new";
    if (FILE* out = std::fopen(temp.c_str(), "w")) {
        const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (std::fclose(out) == 0 && ok) {
            std::rename(temp.c_str(), state.c_str());
        }
    }
}

// Job ids are kept past the state: a job accepted after the last save and
// lost in a kill must not give its id to another.
// PAPPL 1.3.1 saves its state when a setting changes, not when a job comes
// or ends: the state keeper saves it within a second of any job event, so
// a kill loses at most that second's jobs.

void NoteEvent(pappl_system_t*, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event,
               void*) {
    if (job != nullptr && (event & PAPPL_EVENT_JOB_CREATED) != 0) {
        zr80app::NoteJobId(zr80app::Config().spoolDir, papplJobGetID(job));
    }
    if (job != nullptr && printer != nullptr && (event & PAPPL_EVENT_JOB_COMPLETED) != 0 &&
        !zr80app::AppTakesFormat(papplJobGetFormat(job))) {
        zr80app::NoteJobEnded(papplPrinterGetID(printer), papplJobGetID(job));
    }
    if (job != nullptr) {
        zr80app::NoteJobsChanged();
    }
}

void NextIdAfter(pappl_printer_t* printer, void* data) {
    const int next = *static_cast<int*>(data);
    if (papplPrinterGetNextJobID(printer) < next) {
        papplPrinterSetNextJobID(printer, next);
    }
}

// The state keeper's save. PAPPL numbers each printer's jobs on its own;
// first the printers go on from the highest id any of them gave, so that an
// id names one job for users, except for jobs that came to two printers
// within the same second (the app itself tells jobs apart by printer and
// id).
void Collect(pappl_printer_t* printer, void* data) {
    static_cast<std::vector<pappl_printer_t*>*>(data)->push_back(printer);
}
void CollectIds(pappl_printer_t* printer, void* data) {
    static_cast<std::vector<int>*>(data)->push_back(papplPrinterGetID(printer));
}

// (The printers are changed outside PAPPL's iteration, which holds the
// system's lock: a printer's lock taken under it is the order that hangs
// with a failing raster request, see SaveState.)
bool SaveWithIds(pappl_system_t* system, void* data) {
    int next = zr80app::LastJobId(zr80app::Config().spoolDir) + 1;
    std::vector<int> printers; // by id: one deleted meanwhile is not found
    papplSystemIteratePrinters(system, CollectIds, &printers);
    for (int id : printers) {
        if (pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr)) {
            NextIdAfter(printer, &next);
        }
    }
    return SaveState(system, data);
}

// The key of the one printer in the device table.
constexpr const char* kDeviceKey = "default";

pappl_loglevel_t LogLevel(const std::string& name) {
    if (name == "debug") return PAPPL_LOGLEVEL_DEBUG;
    if (name == "warn") return PAPPL_LOGLEVEL_WARN;
    if (name == "error") return PAPPL_LOGLEVEL_ERROR;
    return PAPPL_LOGLEVEL_INFO;
}


// Everything after the command line: the folders, the locks, PAPPL's system
// and the printer, and the main loop until a signal stops it.
int Run(AppArguments& a) {
    // Rendered photographs, documents and the state are the app's user's
    // alone: folders 0700, files 0600, also where the folder was there before.
    umask(077);
    auto makeDir = [](const std::string& dir) {
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "zr80-printer-app: %s: %s\n", dir.c_str(), std::strerror(errno));
            return false;
        }
        chmod(dir.c_str(), 0700);
        return true;
    };
    if (!makeDir(a.spool)) {
        return 1;
    }
    if (a.colorDir.empty()) {
        a.colorDir = a.spool + "/color";
        if (!makeDir(a.colorDir)) {
            return 1;
        }
    }
    zr80app::SetConfig({a.spool, a.colorDir, a.threads});
    // One app per spool and state: a second would share their files and
    // hand out the same job ids. The lock goes with the process, however it ends.
    if (!LockFor(a.spool + "/.lock", a.spool) ||
        (a.state.rfind(a.spool + "/", 0) != 0 && !LockFor(a.state + ".lock", a.state))) {
        return 1;
    }
    std::string error;
    if (!zr80app::LoadPapers(error)) {
        std::fprintf(stderr, "zr80-printer-app: the driver did not load: %s\n", error.c_str());
        return 1;
    }

    // Every change needs a login, from localhost too. On the network TLS
    // carries them (PAPPL sends remote logins to https, and the login check
    // takes no password in the clear); on loopback the password never leaves
    // the machine, and PAPPL 1.3.1 would offer no ipps URI there anyway.
    const bool shared = !zr80app::IsLoopback(a.listen);
    pappl_soptions_t options = PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
    if (!shared) {
        options |= PAPPL_SOPTIONS_NO_TLS;
    }
    // Several printers, each at /ipp/print/NAME; /ipp/print is the default
    // printer's too, as before.
    options |= PAPPL_SOPTIONS_MULTI_QUEUE;
    zr80app::SetUpPrinters(!shared);
    g_system = papplSystemCreate(options, "ZR8000D Printer Application", a.port, "_print,_universal",
                                 a.spool.c_str(), a.logFile.c_str(), LogLevel(a.level),
                                 a.authService.c_str(), false);
    if (g_system == nullptr) {
        std::fprintf(stderr, "zr80-printer-app: PAPPL could not create the system\n");
        return 1;
    }
    if (!zr80app::SetUpLogins(g_system, a.authService.c_str(), a.adminGroup.c_str(), error) ||
        (shared && !zr80app::KeepTlsKeys(g_system, a.spool, error))) {
        std::fprintf(stderr, "zr80-printer-app: %s\n", error.c_str());
        papplSystemDelete(g_system);
        return 1;
    }
    if (!papplSystemAddListeners(g_system, a.listen == "*" ? nullptr : a.listen.c_str())) {
        std::fprintf(stderr, "zr80-printer-app: cannot listen on %s port %d\n", a.listen.c_str(),
                     a.port);
        papplSystemDelete(g_system);
        return 1;
    }
    static pappl_pr_driver_t drivers[] = {
        {zr80app::kDriverName, zr80app::kMakeAndModel, zr80app::kDeviceId, nullptr}};
    papplSystemSetPrinterDrivers(g_system, 1, drivers, zr80app::AutoAddCallback,
                                 zr80app::PrinterCreated, zr80app::DriverCallback, nullptr);
    // Every format zr80print reads is a document format here too: PAPPL
    // lists each filter's type in document-format-supported, which is also
    // what CUPS's queues choose to send.
    for (const char* type : kPictureMimeTypes) {
        papplSystemAddMIMEFilter(g_system, type, zr80app::kStreamFormat, zr80app::PictureFilter,
                                 nullptr);
    }
    // PDF too, for copies through CUPS: CUPS 2.4 writes cupsManualCopies True
    // into an everywhere queue's PPD whenever document-format-supported has
    // no application/pdf, and then never sends copies (its backend keeps
    // copies within the PPD's limit, 1 for manual copies); a JPEG passed on
    // as it is then printed once, a PDF as repeated pages. With PDF listed
    // the queue sends PDF as PDF, and copies with every document.
    papplSystemAddMIMEFilter(g_system, "application/pdf", zr80app::kStreamFormat,
                             zr80app::PdfFilter, nullptr);
    // PAPPL registers its own schemes when first asked for devices, and not
    // at all once an application has added one: its own go first.
    papplDeviceIsSupported("usb://");
    zr80app::AddDeviceScheme();
    zr80app::AddStrings(g_system, "VESTRA ZR8000D printer application " ZR80_VERSION,
                        zr80app::BaseUrl(g_system, a.listen, a.port));

    // The printer's URI names an entry of the app's device table, never the
    // device itself: started again with another device, or with "auto"
    // finding another, it is the same printer with its settings and queue.
    zr80app::DeviceTarget target{a.device, {}, {}};
    if (a.device == "auto") {
        if (a.output.empty()) {
            a.output = a.spool + "/out";
        }
        if (!makeDir(a.output)) {
            papplSystemDelete(g_system);
            return 1;
        }
        char real[PATH_MAX];
        target.folder = realpath(a.output.c_str(), real) ? real : a.output;
    } else if (!papplDeviceIsSupported(a.device.c_str())) {
        std::fprintf(stderr, "zr80-printer-app: unsupported device URI %s\n", a.device.c_str());
        papplSystemDelete(g_system);
        return 2;
    }
    zr80app::SetDeviceTarget(kDeviceKey, target);
    if (!a.testDevices.empty()) {
        char real[PATH_MAX];
        zr80app::SetTestDevices(realpath(a.testDevices.c_str(), real) ? real : a.testDevices);
    }
    const std::string printerUri = zr80app::DeviceUri(kDeviceKey);
    pappl_printer_t* printer = nullptr;
    RequeueInterrupted(a.state);
    std::vector<pappl_printer_t*> printers;
    if (papplSystemLoadState(g_system, a.state.c_str())) {
        papplSystemIteratePrinters(g_system, Collect, &printers);
        // A printer saved by an older version, with the device itself as
        // its URI, cannot be given ours (PAPPL 1.3.1 has no way to change a
        // printer's URI): it is made again.
        for (auto it = printers.begin(); it != printers.end();) {
            if (std::strncmp(papplPrinterGetDeviceURI(*it), "zr80:", 5) != 0) {
                papplPrinterDelete(*it);
                it = printers.erase(it);
            } else {
                printer = printerUri == papplPrinterGetDeviceURI(*it) ? *it : printer;
                ++it;
            }
        }
    }
    if (printer == nullptr) {
        printer = papplPrinterCreate(g_system, 0, a.name.c_str(), zr80app::kDriverName,
                                     zr80app::kDeviceId, printerUri.c_str());
        if (printer != nullptr) {
            printers.push_back(printer);
            papplSystemSetDefaultPrinterID(g_system, papplPrinterGetID(printer));
        }
    }
    if (printer == nullptr) {
        std::fprintf(stderr, "zr80-printer-app: the printer could not be created\n");
        papplSystemDelete(g_system);
        return 1;
    }
    if (papplSystemFindPrinter(g_system, nullptr, papplSystemGetDefaultPrinterID(g_system),
                               nullptr) == nullptr) {
        papplSystemSetDefaultPrinterID(g_system, papplPrinterGetID(printer));
    }
    RemoveOrphans(printers, a.spool);
    const int nextId = zr80app::LastJobId(a.spool) + 1;
    for (pappl_printer_t* p : printers) {
        zr80app::SetUpPrinter(p);
        papplPrinterSetNextJobID(p, std::max(papplPrinterGetNextJobID(p), nextId));
    }
    papplSystemSetEventCallback(g_system, NoteEvent, nullptr);
    papplSystemAddResourceCallback(g_system, "/zr80/color", "text/html", zr80app::ColorPage,
                                   printer);
    // Ours instead of PAPPL's (see Printers.cpp): the first page added for
    // a path is the one served.
    papplSystemRemoveResource(g_system, "/addprinter");
    papplSystemAddResourceCallback(g_system, "/addprinter", "text/html", zr80app::AddPrinterPage,
                                   nullptr);
    papplSystemAddResourceCallback(g_system, "/zr80/devices", "text/plain",
                                   zr80app::DevicesResource, nullptr);
    papplSystemSetSaveCallback(g_system, SaveState, const_cast<char*>(a.state.c_str()));

    zr80app::Advertise(g_system, printer, a.listen, a.name);
    g_uri = zr80app::PrinterUri(g_system, a.listen, a.port);
    // A second after the start, so that no client sees a printer-up-time of
    // 0, which IPP does not allow.
    papplSystemAddTimerCallback(g_system, time(nullptr) + 1, 0, Announce, nullptr);
    zr80app::StartStateKeeper(g_system, SaveWithIds, const_cast<char*>(a.state.c_str()));
    {
        std::unique_ptr<zr80app::AutoAdder> autoAdd;
        if (a.autoAdd) {
            autoAdd = std::make_unique<zr80app::AutoAdder>(g_system);
        }
        papplSystemRun(g_system);
    }
    zr80app::StopStateKeeper();
    // What changed in the main loop's last second (a printer added or a
    // setting changed just before a shutdown) would be lost otherwise:
    // PAPPL 1.3.1 can leave its loop before it saves a change.
    SaveState(g_system, const_cast<char*>(a.state.c_str()));
    papplSystemDelete(g_system);
    return 0;
}

} // namespace

namespace zr80app {
int RunClient(const std::string& command, const ClientArguments& arguments);
}

int main(int argc, char** argv) {
    PrepareJobHeap(); // the heap zr80print's jobs run in
    CLI::App app;
    AppArguments a;
    DefineAppOptions(app, a);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::fprintf(stderr, "zr80-printer-app: %s\nRun with --help for the options.\n", e.what());
        return 2;
    }
    const std::string problem = CheckAppOptions(a);
    if (!problem.empty()) {
        std::fprintf(stderr, "zr80-printer-app: %s\n", problem.c_str());
        return 2;
    }
    if (a.command != "server") {
        return zr80app::RunClient(a.command, a.client);
    }
    return Run(a);
}
