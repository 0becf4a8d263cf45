// One job at a time on each printer, whatever PAPPL's scheduling does.
// PAPPL 1.3.1 starts a pending job on a new thread and marks the printer
// busy only once that thread runs, so two requests arriving together can
// start two jobs of one printer at once, or the same job twice; a raster
// document sent while the printer looks idle is printed on the client's
// own thread beside them. The job callbacks therefore claim their job and
// take their printer's turn before they render or send anything.
#include <chrono>
#include <cstdio>
#include <string>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "PrinterApp.h"

namespace zr80app {

namespace {

struct Owner {
    std::thread::id thread;
    bool done = false;
    bool result = false;
};

std::mutex g_claimsLock;
std::map<JobKey, Owner> g_claims; // ids are never reused on a printer

std::mutex g_gatesLock;
std::map<pappl_printer_t*, std::unique_ptr<std::mutex>> g_gates;

std::mutex& GateOf(pappl_printer_t* printer) {
    std::lock_guard<std::mutex> lock(g_gatesLock);
    auto& gate = g_gates[printer];
    if (!gate) {
        gate = std::make_unique<std::mutex>();
    }
    return *gate;
}

} // namespace

Claim ClaimJob(pappl_job_t* job, bool& result) {
    const JobKey id = KeyOfJob(job);
    {
        std::lock_guard<std::mutex> lock(g_claimsLock);
        auto [it, fresh] = g_claims.try_emplace(id, Owner{std::this_thread::get_id()});
        if (fresh || it->second.thread == std::this_thread::get_id()) {
            it->second = Owner{std::this_thread::get_id()};
            return Claim::Mine;
        }
        if (it->second.done) {
            result = it->second.result;
            return Claim::AlreadyDone;
        }
    }
    // A second thread for a job that the first is still printing. Were it to
    // return, PAPPL would end the job a second time beside the first thread
    // (with whatever state this thread reports) and list it twice among the
    // completed jobs. It holds no lock of PAPPL's here, so it is kept here
    // until the process ends; PAPPL's own bookkeeping goes on with the first.
    papplLogJob(job, PAPPL_LOGLEVEL_WARN,
                "PAPPL started this job a second time; the second start is kept idle.");
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void EndClaim(pappl_job_t* job, bool result) {
    std::lock_guard<std::mutex> lock(g_claimsLock);
    Owner& owner = g_claims[KeyOfJob(job)];
    owner.done = true;
    owner.result = result;
}

PrinterTurn::PrinterTurn(pappl_job_t* job) : gate_(&GateOf(papplJobGetPrinter(job))) {
    static_cast<std::mutex*>(gate_)->lock();
}

PrinterTurn::~PrinterTurn() { static_cast<std::mutex*>(gate_)->unlock(); }

PrintDriver DriverFor(pappl_job_t* job) {
    const int id = papplPrinterGetID(papplJobGetPrinter(job));
    PrintDriver driver = kPrintDriver;
    if (id != 1) {
        driver.printer += " " + std::to_string(id);
    }
    return driver;
}

} // namespace zr80app

namespace zr80app {

namespace {
std::mutex g_idLock;
int g_lastId = 0;
std::string IdFile(const std::string& spool) { return spool + "/last-job-id"; }
} // namespace

int LastJobId(const std::string& spool) {
    std::lock_guard<std::mutex> lock(g_idLock);
    if (FILE* f = std::fopen(IdFile(spool).c_str(), "r")) {
        int id = 0;
        if (std::fscanf(f, "%d", &id) == 1 && id > g_lastId) {
            g_lastId = id;
        }
        std::fclose(f);
    }
    return g_lastId;
}

void NoteJobId(const std::string& spool, int id) {
    std::lock_guard<std::mutex> lock(g_idLock);
    if (id <= g_lastId) {
        return;
    }
    g_lastId = id;
    // Written whole under another name and renamed, so a kill leaves the old
    // number or the new one.
    const std::string file = IdFile(spool), temp = file + ".new";
    if (FILE* f = std::fopen(temp.c_str(), "w")) {
        const bool ok = std::fprintf(f, "%d\n", id) > 0;
        if (std::fclose(f) == 0 && ok) {
            std::rename(temp.c_str(), file.c_str());
        }
    }
}

} // namespace zr80app
