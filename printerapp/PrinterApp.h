// The printer application's shared pieces: what it was started with, the
// driver it offers PAPPL, and the jobs that go through zr80rend.
#pragma once

#include <pappl/pappl.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <set>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>

#include "PrintOptions.h"

namespace zr80app {

// The IEEE 1284 device ID the printer's USB interface answers with, and the
// one the app's printer carries. Chosen here: manufacturer and model as the
// driver names them, and ZR80 as the command set of its stream.
inline constexpr const char* kDeviceId =
    "MFG:VESTRA;MDL:ZR8000D;CMD:ZR80;CLS:PRINTER;DES:VESTRA ZR8000D;";
inline constexpr const char* kDriverName = "vestra_zr8000d";
inline constexpr const char* kMakeAndModel = "VESTRA ZR8000D";
// What every job goes through: the driver built beside the app, on a
// printer named as the INF installs it.
inline const PrintDriver kPrintDriver{"zr80rend.dll", "VESTRA ZR8000D(USB)", "VESTRA ZR8000D(USB)"};
// The printer stream itself, for clients that send one made by zr80print.
inline constexpr const char* kStreamFormat = "application/vnd.vestra-zr8000d";

struct AppConfig {
    std::string spoolDir;
    std::string colorDir; // colour-adjustment files offered to jobs
    int threads = 0;      // a job's placement threads (PrintOptions::threads)
};

const AppConfig& Config();
void SetConfig(const AppConfig& config);

// The colour-adjustment files of Config().colorDir by the keyword that jobs
// and the web interface name them with ("none" is not among them).
std::map<std::string, std::string> ColorFiles();

// Page geometry of the driver for each of its papers, portrait, asked once.
struct Paper {
    const char* pwgName;
    bool letterLong;
    PageGeometry geometry;
};
bool LoadPapers(std::string& error);
const Paper* FindPaper(const char* pwgName);
const Paper& DefaultPaper();
int PaperCount();
const Paper& PaperAt(int index);

inline constexpr int kMaxCopies = 50; // the model's copy limit
int SharpnessIndex(const char* keyword); // -1 for none of the keywords

// Colour-adjustment file names (ColorNames.cpp). ColorKeyword: the keyword
// of a name, empty when it is not UTF-8. ColorFileStem: the name of a file
// of the colour folder without its .zrc, false for other files.
// CheckColorName: the name a user gave, trimmed, or why it cannot be one.
inline constexpr size_t kMaxColorNameLength = 64;
std::string ColorKeyword(const std::string& name);
bool ColorFileStem(const std::string& fileName, std::string& stem);
bool CheckColorName(const std::string& given, std::string& name, std::string& why);

// The web page that adds colour-adjustment files (a resource callback whose
// data is the printer), and the refresh of the choices it offers.
bool ColorPage(pappl_client_t* client, void* printer);
void RefreshColorChoices(pappl_printer_t* printer);

// The printer's device (Output.cpp): zr80:///KEY names an entry of the
// device table, looked up and opened only when a job's stream is ready.
inline constexpr const char* kDeviceScheme = "zr80";
struct DeviceTarget {
    // "auto", usb://..., file:///folder-or-file; for the printers added
    // while the app runs "usb" (the printer with serial, waited for) or
    // "folder" (a file per job in folder)
    std::string uri;
    std::string folder; // the file device of "auto" when no USB printer is there, or of "folder"
    std::string serial; // "auto": only the USB printer with this serial number
};
std::string DeviceUri(const std::string& key);
void SetDeviceTarget(const std::string& key, const DeviceTarget& target);
bool FindDeviceTarget(const char* printerUri, DeviceTarget& target);
void AddDeviceScheme();
// The printers of the model that are there now: the USB ones with our device
// ID, and the simulated ones of SetTestDevices (folders named by serial).
struct FoundPrinter {
    std::string serial;
    std::string uri; // usb://... or file:///folder
};
std::vector<FoundPrinter> FindOurPrinters();
void SetTestDevices(const std::string& folder);
// The URI of the printer with serial, or when serial is empty the first one
// whose serial is not in skip; "" when there is none.
std::string FindUsbPrinter(const std::string& serial, const std::set<std::string>& skip);
// The serial numbers that have a printer of their own (zr80:///usb/SN).
std::set<std::string> SerialsWithPrinters(pappl_system_t* system);

// One job's output, opened when its stream is ready: a device of its own
// (never the one PAPPL opened for the job) or a file.
class JobOutput {
public:
    JobOutput() = default;
    JobOutput(const JobOutput&) = delete;
    JobOutput& operator=(const JobOutput&) = delete;
    ~JobOutput();
    bool Open(pappl_job_t* job, std::string& error);
    ssize_t Write(const void* data, size_t size);
    // Closes; a per-job file gets its final name only here.
    bool Finish(std::string& error);
    // Closes and removes what a per-job file holds so far.
    void Abandon();

private:
    bool OpenFile(pappl_job_t* job, const std::string& path, std::string& error);
    pappl_device_t* device_ = nullptr;
    int fd_ = -1;
    std::string partial_, final_;
};

// A job among all printers' jobs: PAPPL numbers each printer's jobs on
// their own, so one id can be two printers' jobs.
using JobKey = std::pair<int, int>; // printer id, job id
inline JobKey KeyOfJob(pappl_job_t* job) {
    return {papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)};
}

// One job at a time on each printer (JobGate.cpp). PAPPL 1.3.1 can start a
// printer's jobs on several threads at once, and one job on two.
enum class Claim { Mine, AlreadyDone };
// Marks the job as this thread's. A second thread of a job that another
// thread is still printing never returns from here (see JobGate.cpp); one
// that comes after the job ended gets AlreadyDone and its result.
Claim ClaimJob(pappl_job_t* job, bool& result);
void EndClaim(pappl_job_t* job, bool result);
// Holds the job's printer for the scope: render and send one job at a time.
class PrinterTurn {
public:
    explicit PrinterTurn(pappl_job_t* job);
    ~PrinterTurn();
    PrinterTurn(const PrinterTurn&) = delete;
    PrinterTurn& operator=(const PrinterTurn&) = delete;

private:
    void* gate_;
};

// The app's thread that saves the state within a second of a job event
// (NoteJobsChanged, cheap enough for the event callback) and wakes the
// printers' restored jobs once the system runs (StateKeeper.cpp); stopped
// after the main loop ends, before the system is deleted.
// The keeper also stops the app on SIGTERM and SIGINT within seconds, also
// with jobs active; TakeStopSignals takes the signals back from PAPPL,
// which takes them when its main loop starts.
void StartStateKeeper(pappl_system_t* system, bool (*save)(pappl_system_t*, void*), void* data);
void NoteJobsChanged();
// A job of a document format the app does not take (AppTakesFormat) that
// ended (from the event callback): one PAPPL aborted is given a message
// that says so.
bool AppTakesFormat(const char* format);
void NoteJobEnded(int printerId, int jobId);
void StopStateKeeper();
void TakeStopSignals();

// Several printers (Printers.cpp). SetUpPrinter gives a printer what every
// printer of the app has (supplies, queue length, the colour page's link;
// no DNS-SD name when SetUpPrinters was told the app is this machine's
// only), once; PrinterCreated is PAPPL's create callback for it.
void SetUpPrinters(bool loopback);
void SetUpPrinter(pappl_printer_t* printer);
void PrinterCreated(pappl_printer_t* printer, void* data);
void RefreshAllColorChoices(pappl_system_t* system);
// A new printer of our driver on URI (zr80:///...), null with the reason.
pappl_printer_t* AddPrinter(pappl_system_t* system, const std::string& name,
                            const std::string& uri, const std::string& serial, std::string& error);
// A printer for each printer of the model that has none; AutoAdder does
// it every two seconds while it lives.
void AddAppeared(pappl_system_t* system);
class AutoAdder {
public:
    explicit AutoAdder(pappl_system_t* system);
    ~AutoAdder();
    AutoAdder(const AutoAdder&) = delete;
    AutoAdder& operator=(const AutoAdder&) = delete;

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
// The web interface's Add Printer page, and /zr80/devices: the printers
// of the model found now (resource callbacks).
bool AddPrinterPage(pappl_client_t* client, void* data);
bool DevicesResource(pappl_client_t* client, void* data);

// The driver as a job of printer runs it: the hosted driver keeps its
// spooler state (the stream's sink, the bytes written) by the driver's
// printer name, so each printer of the app has a name of its own there
// ("VESTRA ZR8000D(USB)" for the first, then "VESTRA ZR8000D(USB) 2", ...)
// and two printers' jobs render at once without mixing their streams.
PrintDriver DriverFor(pappl_job_t* job);

// The highest job id ever given on this spool, kept in the spool so that no
// id is given twice, also across a kill; NoteJobId records a new one.
int LastJobId(const std::string& spool);
void NoteJobId(const std::string& spool, int id);

// Sharing (Sharing.cpp): the TLS keys in SPOOL/.cups/ssl; whether
// LISTEN is this machine only; the DNS-SD name (none for this machine only,
// else NAME or, when the network has a printer of that name, NAME (2) and
// so on, said on standard error); the URI other machines print to.
bool KeepTlsKeys(pappl_system_t* system, const std::string& spool, std::string& error);
bool IsLoopback(const std::string& listen);
void Advertise(pappl_system_t* system, pappl_printer_t* printer, const std::string& listen,
               const std::string& name);
std::string PrinterUri(pappl_system_t* system, const std::string& listen, int port);
std::string BaseUrl(pappl_system_t* system, const std::string& listen, int port);

// Logins of changes through the PAM SERVICE for members of ADMINGROUP
// (Login.cpp); SERVICE must outlive the system.
bool SetUpLogins(pappl_system_t* system, const char* service, const char* adminGroup,
                 std::string& error);

// The strings files in English and Japanese (printerapp/strings/) under
// BASEURL (http://host:port), and the web pages' footer with the labels of
// the driver's settings; before the printer is made.
void AddStrings(pappl_system_t* system, const char* footer, const std::string& baseUrl);

// PAPPL's driver callback for the one driver.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs,
                    void* context);
// PAPPL's auto-add callback: the driver for a device whose ID names our model.
const char* AutoAddCallback(const char* deviceInfo, const char* deviceUri, const char* deviceId,
                            void* context);

// The filter of JPEG and PNG documents (zr80print's picture front-end).
bool PictureFilter(pappl_job_t* job, pappl_device_t* device, void* context);
// A ready printer stream, passed on unchanged.
bool StreamFilter(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// The filter of PDF documents (PdfJob.cpp): each page rendered by
// Ghostscript onto the job's sheet, its printable area printed as a raster
// page is.
bool PdfFilter(pappl_job_t* job, pappl_device_t* device, void* context);

// Shared by the document paths (Job.cpp). FailJob: ends the job with the
// reason and message. JobSettings: the job's settings in zr80print's terms,
// or why they cannot be. SpoolPath: a file of the job in the spool.
// ForClients: a message without the server's paths. PrintPages: renders
// the pages and sends the stream (PAGES: impressions to report done).
void FailJob(pappl_job_t* job, pappl_jreason_t reason, const std::string& message);
// Makes PAGE a binary PPM of WIDTH x HEIGHT dots, all paper white, as the
// job reads a page from memory; returns where its dots start.
std::size_t WhitePage(std::vector<std::uint8_t>& page, long width, long height);
bool JobSettings(pappl_job_t* job, const pappl_pr_options_t* options, PrintOptions& o,
                 const Paper*& paper, std::string& error);
std::string SpoolPath(pappl_job_t* job, const std::string& what);
std::string ForClients(pappl_job_t* job, std::string message);
bool PrintPages(pappl_job_t* job, const PrintOptions& o, int pages);
// A document filter's frame: the job claimed once, the printer's turn held
// while PRINT prints it, the claim ended with its result.
bool RunDocumentFilter(pappl_job_t* job, bool (*print)(pappl_job_t*));
// The job's document file and settings, or nullptr when it is not to print
// (cancelled, or settings that cannot be: the job has failed with why).
const char* DocumentToPrint(pappl_job_t* job, PrintOptions& o, const Paper*& paper);

// Raster callbacks.
bool RasterStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool RasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned page);
bool RasterWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned y, const unsigned char* line);
bool RasterEndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                   unsigned page);
bool RasterEndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

} // namespace zr80app
