// The page's worker threads. A run publishes its task function under the
// pool's lock and bumps the run number; every thread, the caller's included,
// then takes task numbers from one atomic counter until none is left, so a
// slow or preempted thread holds up only the task it has. The caller waits
// for the count of finished tasks; a thread still leaving the run (it found
// no task left) is waited for by the next run or by the stop, before the
// run's fields change.
#include "WorkerPool.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace {

int Clamped(int n) {
    return n < 1 ? 1 : n > kMaxPageWorkers ? kMaxPageWorkers : n;
}

int FromEnvironment() {
    const char* text = std::getenv("ZR80_WORKERS");
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (*end == '\0' && n >= 1 && n <= kMaxPageWorkers) {
            return int(n);
        }
    }
    // Unset or not a count: the default, as a user would want.
    return DefaultPageWorkers();
}

constexpr int kUnset = 0;
std::atomic<int> chosen{kUnset};

} // namespace

int DefaultPageWorkers() {
    // 0 when the library cannot tell; one thread is then the safe count.
    const unsigned hardware = std::thread::hardware_concurrency();
    return Clamped(hardware == 0 ? 1 : int(hardware > unsigned(kMaxPageWorkers) ? kMaxPageWorkers
                                                                              : hardware));
}

int PageWorkers() {
    const int n = chosen.load(std::memory_order_relaxed);
    // The environment is read afresh for every page, so that a process can
    // print page after page with different counts (the tests and
    // benchmarks that reach the driver through its DLL do; the DLL's own
    // setting is out of their reach).
    return n != kUnset ? n : FromEnvironment();
}

int SetPageWorkers(int n) {
    return chosen.exchange(n == 0 ? kUnset : Clamped(n), std::memory_order_relaxed);
}

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts up to `wanted` threads; a thread the system refuses ends the
    // starting, and the pool works with those it got.
    void Start(int wanted) {
        for (int i = 0; i < wanted && i < kMaxThreads; ++i) {
            try {
                threads[i] = std::thread([this] { Serve(); });
            } catch (...) {
                break;
            }
            ++started;
        }
    }

    void Stop() {
        {
            std::unique_lock<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (int i = 0; i < started; ++i) {
            threads[i].join();
        }
        started = 0;
    }

    int Threads() const { return started + 1; }

    bool Run(LONG count, WorkerTask task, void* context) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            idle.wait(lock, [this] { return inside == 0; });
            run.task = task;
            run.context = context;
            run.count = count;
            next.store(0, std::memory_order_relaxed);
            finished.store(0, std::memory_order_relaxed);
            failed.store(false, std::memory_order_relaxed);
            ++runNumber;
        }
        wake.notify_all();
        Work();
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock,
                  [this, count] { return finished.load(std::memory_order_acquire) == count; });
        return !failed.load(std::memory_order_relaxed);
    }

private:
    static constexpr int kMaxThreads = kMaxPageWorkers - 1;

    struct Current {
        WorkerTask task = nullptr;
        void* context = nullptr;
        LONG count = 0;
    };

    // Tasks of the current run until none is left.
    void Work() {
        for (;;) {
            const LONG t = next.fetch_add(1, std::memory_order_relaxed);
            if (t >= run.count) {
                return;
            }
            if (!run.task(run.context, t)) {
                failed.store(true, std::memory_order_relaxed);
            }
            // The release publishes the task's bytes to the caller, which
            // reads the count with acquire.
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == run.count) {
                std::lock_guard<std::mutex> lock(mutex);
                done.notify_one();
            }
        }
    }

    void Serve() {
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this, seen] { return stopping || runNumber != seen; });
            if (stopping) {
                return;
            }
            seen = runNumber;
            ++inside;
            lock.unlock();
            Work();
            lock.lock();
            if (--inside == 0) {
                idle.notify_all();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake; // a run was published, or the pool stops
    std::condition_variable done; // the run's last task finished
    std::condition_variable idle; // no thread is inside a run any more
    bool stopping = false;
    unsigned runNumber = 0;
    int inside = 0; // threads between taking a run and leaving it
    Current run;    // changed only under the lock with inside == 0
    std::atomic<LONG> next{0};
    std::atomic<LONG> finished{0};
    std::atomic<bool> failed{false};
    int started = 0;
    std::thread threads[kMaxThreads];
};

// GMEM_FIXED blocks are aligned for 8 bytes in the 32-bit build.
static_assert(alignof(WorkerPool) <= 8);

WorkerPool* StartWorkerPool() {
    const int threads = PageWorkers() - 1;
    if (threads < 1) {
        return nullptr;
    }
    // From the global heap as all of the driver's memory, so that a shortage
    // there (or an injected one) finds this path too: the page then runs on
    // the caller's thread.
    void* memory = GlobalAlloc(GMEM_FIXED, sizeof(WorkerPool));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* pool = new (memory) WorkerPool;
    pool->Start(threads);
    return pool;
}

void StopWorkerPool(WorkerPool*& pool) {
    if (pool == nullptr) {
        return;
    }
    pool->Stop();
    pool->~WorkerPool();
    GlobalFree(pool);
    pool = nullptr;
}

int PoolThreads(const WorkerPool* pool) {
    return pool != nullptr ? pool->Threads() : 1;
}

bool RunTasks(WorkerPool* pool, LONG count, WorkerTask task, void* context) {
    if (count <= 0) {
        return true;
    }
    if (pool == nullptr || pool->Threads() == 1 || count == 1) {
        bool ok = true;
        for (LONG t = 0; t < count; ++t) {
            ok = task(context, t) && ok;
        }
        return ok;
    }
    return pool->Run(count, task, context);
}
