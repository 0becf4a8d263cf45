// The app's own thread for the work that must not run inside PAPPL's main
// loop: saving the state after job events, and waking the jobs a restart
// restored. PAPPL 1.3.1 runs timer callbacks with the system's lock held for
// reading, and a save (or a pause and resume of a printer) takes a printer's
// lock under it. A raster request that fails after its job was made (a
// document answered server-error-busy, a client gone during the upload)
// holds its printer's lock for writing and then waits for the system's:
// the two together stop the main loop for good, and with it every new
// connection. This thread holds no lock of PAPPL's when it starts either.
// A second thread of its own stops the app on SIGTERM (see Stop).
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Picture.h"
#include "PrinterApp.h"

namespace zr80app {

namespace {

std::mutex g_lock;
std::condition_variable g_wake;
bool g_changed = false, g_stop = false;
std::vector<std::pair<int, int>> g_ended; // printer and job ids of jobs ended since the last look
std::thread g_thread, g_stopper;
sem_t g_stopSignal; // posted by the signal handler: sem_post is safe there

void OnStopSignal(int) { sem_post(&g_stopSignal); }

// By id, looked up again as each is used: a printer deleted meanwhile is
// gone from the system rather than freed under the keeper.
void AddPrinter(pappl_printer_t* printer, void* data) {
    static_cast<std::vector<int>*>(data)->push_back(papplPrinterGetID(printer));
}

} // namespace

bool AppTakesFormat(const char* format) {
    if (format == nullptr) {
        return true;
    }
    for (const char* type : kPictureMimeTypes) {
        if (std::strcmp(format, type) == 0) {
            return true;
        }
    }
    for (const char* type : {"image/pwg-raster", "image/urf", "application/pdf", kStreamFormat}) {
        if (std::strcmp(format, type) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

// PAPPL 1.3.1 takes a document of any format (Print-Job and Validate-Job
// answer successful-ok) and aborts the job when it finds no filter for it,
// saying only "Job aborted.": the message names the format once the job
// has ended. (The event callback cannot set it: PAPPL holds the job's lock
// there.)
void NameUnsupportedFormats(pappl_system_t* system, const std::vector<std::pair<int, int>>& ended) {
    for (const auto& [printerId, id] : ended) {
        pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
        pappl_job_t* job = printer != nullptr ? papplPrinterFindJob(printer, id) : nullptr;
        const char* format = job != nullptr ? papplJobGetFormat(job) : nullptr;
        if (format != nullptr && papplJobGetState(job) == IPP_JSTATE_ABORTED) {
            const std::string message = std::string("document-format ") + format +
                                        " is not supported";
            papplJobSetMessage(job, "%s", message.c_str());
            papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
        }
    }
}

void Keep(pappl_system_t* system, bool (*save)(pappl_system_t*, void*), void* data) {
    using namespace std::chrono_literals;
    // Its own lock is never held while it calls PAPPL: the event callback
    // takes it under PAPPL's locks.
    std::unique_lock<std::mutex> lock(g_lock);
    // PAPPL starts a restored pending job only when another job comes, and
    // only once the system runs: the printers are woken a second after that.
    for (bool running = false; !g_stop && !running;) {
        lock.unlock();
        running = papplSystemIsRunning(system);
        lock.lock();
        g_wake.wait_for(lock, running ? 1s : 100ms, [] { return g_stop; });
    }
    if (!g_stop) {
        lock.unlock();
        std::vector<int> printers;
        papplSystemIteratePrinters(system, AddPrinter, &printers);
        for (int id : printers) {
            if (pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr)) {
                papplPrinterPause(printer);
                papplPrinterResume(printer);
            }
        }
        lock.lock();
    }
    // At most one save a second, and within a second of a job's event; an
    // ended job's message at once.
    for (auto lastSave = std::chrono::steady_clock::now() - 1s; !g_stop;) {
        g_wake.wait(lock, [] { return g_stop || g_changed || !g_ended.empty(); });
        if (g_stop) {
            break;
        }
        if (!g_ended.empty()) {
            const auto ended = std::move(g_ended);
            g_ended.clear();
            lock.unlock();
            NameUnsupportedFormats(system, ended);
            lock.lock();
        }
        if (g_changed) {
            const auto due = lastSave + 1s;
            if (std::chrono::steady_clock::now() < due) {
                g_wake.wait_until(lock, due, [] { return g_stop || !g_ended.empty(); });
                continue;
            }
            g_changed = false;
            lock.unlock();
            save(system, data);
            lastSave = std::chrono::steady_clock::now();
            lock.lock();
        }
    }
}

bool AnyActiveJob(pappl_system_t* system) {
    std::vector<int> printers;
    papplSystemIteratePrinters(system, AddPrinter, &printers);
    for (int id : printers) {
        pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, id, nullptr);
        if (printer != nullptr && papplPrinterGetNumberOfActiveJobs(printer) > 0) {
            return true;
        }
    }
    return false;
}

// SIGTERM and SIGINT. PAPPL 1.3.1 stops its loop only once no job is
// active (pending ones count), or after 60 s, and a job waiting for a USB
// printer that is not there never ends. So with no active job PAPPL stops
// as usual; otherwise, or when PAPPL has not stopped 3 s after being told,
// the state is saved as it is and the process ends: the jobs that were
// waiting, and the one that was printing, print at the next start, as
// after a kill (its partial output and render are removed then).
void Stop(pappl_system_t* system, bool (*save)(pappl_system_t*, void*), void* data) {
    using namespace std::chrono_literals;
    while (sem_wait(&g_stopSignal) != 0) {
    }
    {
        std::unique_lock<std::mutex> lock(g_lock);
        if (g_stop) {
            return; // the main loop ended by itself
        }
    }
    if (!AnyActiveJob(system)) {
        papplSystemShutdown(system);
        std::unique_lock<std::mutex> lock(g_lock);
        if (g_wake.wait_for(lock, 3s, [] { return g_stop; })) {
            return;
        }
    }
    papplLog(system, PAPPL_LOGLEVEL_INFO,
             "Stopping with jobs active: they print when the app starts again.");
    // A save that does not come back (PAPPL wedged) does not keep the
    // process: the last second's save stands then.
    auto saved = std::make_shared<std::atomic<bool>>(false);
    std::thread([=] {
        save(system, data);
        *saved = true;
    }).detach();
    for (int i = 0; i < 50 && !*saved; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    _exit(0);
}

} // namespace

void StartStateKeeper(pappl_system_t* system, bool (*save)(pappl_system_t*, void*), void* data) {
    sem_init(&g_stopSignal, 0, 0);
    g_thread = std::thread(Keep, system, save, data);
    g_stopper = std::thread(Stop, system, save, data);
    TakeStopSignals();
}

void TakeStopSignals() {
    struct sigaction stop = {};
    stop.sa_handler = OnStopSignal;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
}

void NoteJobsChanged() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_changed = true;
    }
    g_wake.notify_one();
}

void NoteJobEnded(int printerId, int jobId) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_ended.emplace_back(printerId, jobId);
        g_changed = true;
    }
    g_wake.notify_all();
}

void StopStateKeeper() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_stop = true;
    }
    g_wake.notify_all();
    sem_post(&g_stopSignal);
    for (std::thread* t : {&g_thread, &g_stopper}) {
        if (t->joinable()) {
            t->join();
        }
    }
}

} // namespace zr80app
