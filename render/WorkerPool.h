// The threads a page's work is shared over: the rows of each band as it is
// converted, and the bands of the three planes as the page is sharpened.
//
// A pool belongs to one device and lives from the start of a page's output
// to the end of that page (or of the document, or of the device, when the
// page is abandoned), so no thread outlives the job or the DLL, and none is
// started or joined from DllMain, under the loader lock. The threads sleep
// between bands; handing a band over wakes them, it starts nothing.
//
// Work never depends on a thread: a pool that could not be had, or that got
// fewer threads than asked, runs the same tasks on fewer threads, down to the
// calling one alone, and every task writes bytes of its own, so the page is
// the same whatever the count.
#pragma once

#include <windows.h>

constexpr int kMaxPageWorkers = 8;

// The threads, the calling one included, that share a page's work by
// default: the processor's hardware threads, at most kMaxPageWorkers.
int DefaultPageWorkers();

// The count for a page starting now: the one SetPageWorkers chose, else
// ZR80_WORKERS from the environment (1 to kMaxPageWorkers; anything else is
// ignored), else the default.
int PageWorkers();

// For tests and benchmarks that compare counts within one process: n threads
// (clamped to 1..kMaxPageWorkers) for pools started from now on, or 0 for
// the environment's or default count again. Returns the previous setting
// (0 when none was made).
int SetPageWorkers(int n);

class WorkerPool;

// A pool of PageWorkers() - 1 threads beside the caller's, or null when one
// thread is wanted or not even the pool's own memory could be had.
WorkerPool* StartWorkerPool();

// Wakes and joins the pool's threads, frees it and leaves the pointer null;
// nothing on a null pool. Never call with tasks running.
void StopWorkerPool(WorkerPool*& pool);

// The threads that run a pool's tasks, the caller's included: 1 for null.
int PoolThreads(const WorkerPool* pool);

// One task of a run: does share `task` of the work; false when it could not
// (the run's result then says so).
using WorkerTask = bool (*)(void* context, LONG task);

// Runs tasks 0 to count - 1, each exactly once, on the pool's threads and the
// calling one, and returns when every one has finished: true when all
// returned true. Every task runs even after one has failed, as a loop over
// them would. A null pool runs them in order on the calling thread. One run
// at a time per pool (a device's hooks come one at a time).
bool RunTasks(WorkerPool* pool, LONG count, WorkerTask task, void* context);

// The same with a callable bool(LONG task), which must outlive the call.
template <typename Fn> bool RunTasks(WorkerPool* pool, LONG count, Fn& fn) {
    return RunTasks(
        pool, count, [](void* context, LONG task) { return (*static_cast<Fn*>(context))(task); },
        &fn);
}
