// The app's own thread for the work that must not run inside PAPPL's main
// loop: saving the state after job events, and waking the jobs a restart
// restored. PAPPL 1.3.1 runs timer callbacks with the system's lock held for
// reading, and a save (or a pause and resume of a printer) takes a printer's
// lock under it. A raster request that fails after its job was made (a
// document answered server-error-busy, a client gone during the upload)
// holds its printer's lock for writing and then waits for the system's:
// the two together stop the main loop for good, and with it every new
// connection. This thread holds no lock of PAPPL's when it starts either.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "PrinterApp.h"

namespace zr80app {

namespace {

std::mutex g_lock;
std::condition_variable g_wake;
bool g_changed = false, g_stop = false;
std::thread g_thread;

void AddPrinter(pappl_printer_t* printer, void* data) {
    static_cast<std::vector<pappl_printer_t*>*>(data)->push_back(printer);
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
        std::vector<pappl_printer_t*> printers;
        papplSystemIteratePrinters(system, AddPrinter, &printers);
        for (pappl_printer_t* printer : printers) {
            papplPrinterPause(printer);
            papplPrinterResume(printer);
        }
        lock.lock();
    }
    // At most one save a second, and within a second of a job's event.
    while (!g_stop) {
        g_wake.wait(lock, [] { return g_stop || g_changed; });
        if (g_stop) {
            break;
        }
        g_changed = false;
        lock.unlock();
        save(system, data);
        lock.lock();
        g_wake.wait_for(lock, 1s, [] { return g_stop; });
    }
}

} // namespace

void StartStateKeeper(pappl_system_t* system, bool (*save)(pappl_system_t*, void*), void* data) {
    g_thread = std::thread(Keep, system, save, data);
}

void NoteJobsChanged() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_changed = true;
    }
    g_wake.notify_one();
}

void StopStateKeeper() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_stop = true;
    }
    g_wake.notify_one();
    if (g_thread.joinable()) {
        g_thread.join();
    }
}

} // namespace zr80app
