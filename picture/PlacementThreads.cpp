// The placed picture's threads: a JPEG that can be read in parts is read
// in stripes of rows side by side, each from its own part reader; anything
// else is decoded on the calling thread into a ring of source rows while
// workers resample shares of its columns. Either way the threads are gone
// when the call returns, also when it fails.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "PlacedPictureState.h"

namespace {

// The source rows between the decoding thread and the workers: a fixed
// number of slots, refilled in batches once every share is done with them.
// Batches of many rows keep the threads from waking each other for every
// row; eight of them let the decoder run on while a worker is held up for a
// moment, and the slots stay within 8 MB also for the widest pictures.
struct SourceRing {
    explicit SourceRing(std::size_t bytes)
        : rowBytes(bytes),
          batch(int(std::clamp<std::size_t>((std::size_t(8) << 20) / (8 * bytes), 1, 16))),
          slots(8 * batch) {
        rows.resize(rowBytes * std::size_t(slots));
    }
    const std::size_t rowBytes;
    const int batch;
    const int slots;

    std::mutex lock;
    std::condition_variable decodedMore, takenMore;
    std::vector<std::uint8_t> rows;
    int decoded = 0;        // rows [0, decoded) are in the slots
    std::vector<int> taken; // per share: the rows below this are done with
    bool abandoned = false;

    int LeastTaken() const { return *std::min_element(taken.begin(), taken.end()); }
    void Take(int share, int below) {
        {
            std::lock_guard<std::mutex> hold(lock);
            taken[std::size_t(share)] = below;
        }
        takenMore.notify_one();
    }
    void Abandon() {
        {
            std::lock_guard<std::mutex> hold(lock);
            abandoned = true;
        }
        decodedMore.notify_all();
    }
};

class RingFeed final : public RowFeed {
public:
    RingFeed(SourceRing& r, int i) : ring(r), index(i) {}
    const std::uint8_t* Row(int row) override {
        if (row >= known) {
            std::unique_lock<std::mutex> hold(ring.lock);
            ring.taken[std::size_t(index)] = row;
            told = row;
            hold.unlock();
            ring.takenMore.notify_one();
            hold.lock();
            ring.decodedMore.wait(hold, [&] { return ring.decoded > row || ring.abandoned; });
            if (ring.decoded <= row) {
                return nullptr;
            }
            known = ring.decoded;
        } else if (row - told >= ring.batch) {
            // Slots free as the share goes, so the decoder need not wait for
            // it to catch up completely.
            ring.Take(index, row);
            told = row;
        }
        return ring.rows.data() + std::size_t(row % ring.slots) * ring.rowBytes;
    }

private:
    SourceRing& ring;
    int index;
    int known = 0; // rows known to be decoded
    int told = 0;  // rows last told done with
};

// Asynchronous signals go to the thread that starts the workers (the
// program's handlers run there); a thread starts with its creator's mask.
class SignalsHeldBack {
public:
    SignalsHeldBack() {
        sigset_t set;
        sigfillset(&set);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) {
            sigdelset(&set, sig);
        }
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t old;
};

// The threads of one call, waited for whatever ends it (a thread left
// joinable would end the process); unless the call finished, the ring's
// readers are told to give up first.
class Running {
public:
    Running(std::size_t count, SourceRing* ring) : ring(ring) { threads.reserve(count); }
    ~Running() {
        if (ring != nullptr && !finished) {
            ring->Abandon();
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Starts work on a thread of its own; false when none can be started,
    // for want of threads or of the memory a thread's start takes.
    template <typename Work> bool Start(Work&& work) {
        try {
            threads.emplace_back(std::forward<Work>(work));
            return true;
        } catch (...) {
            return false;
        }
    }
    void Finished() { finished = true; }

private:
    SourceRing* ring;
    std::vector<std::thread> threads;
    bool finished = false;
};

} // namespace

// The whole window in stripes of stored rows, each on its own thread
// from its own part reader, straight into out. A picture that cannot be
// read in parts, a part that meets damage or a thread that cannot start
// make this false; out is then written again in order from the source,
// which nothing here has read, so that the whole read reports what it
// finds as it always does.
bool PlacedPicture::State::Striped(int stripes, std::uint8_t* out, std::size_t stride,
                                   long firstRow) {
    struct Stripe {
        std::unique_ptr<PictureSource> part;
        Share share;
        std::vector<std::uint8_t> row;
        std::string error;
        bool ok = false;
    };
    std::vector<Stripe> parts(static_cast<std::size_t>(stripes));
    const long rows = storedY1 - storedY0, columns = storedX1 - storedX0;
    // A later stripe passes over more rows before its own, so each is
    // shorter than the one above by the same factor, for all to end at
    // about the same time. A row passed over (entropy decoding only)
    // costs a fraction of one decoded and resampled; on a 12 MP picture
    // turned onto A4, factors from 0.7 to 1.0 timed alike within the
    // noise of a shared machine, and 0.9 is kept.
    constexpr double kShorter = 0.9;
    std::vector<long> bounds(std::size_t(stripes) + 1, storedY0);
    double total = 0, length = 1;
    for (int i = 0; i < stripes; ++i, length *= kShorter) {
        total += length;
    }
    double at = 0;
    length = 1;
    for (int i = 1; i < stripes; ++i, length *= kShorter) {
        at += length;
        bounds[std::size_t(i)] = storedY0 + std::lround(double(rows) * at / total);
    }
    bounds[std::size_t(stripes)] = storedY1;
    // The first stripe's part, opened here, tells whether the picture
    // can be read in parts at all; the others open their own on their
    // threads, since opening reads the picture's header and markers.
    // The source is only read from while they do.
    std::string why;
    parts[0].part = source->OpenPart(down[0].first, why);
    if (parts[0].part == nullptr) {
        return false;
    }
    for (int i = 0; i < stripes; ++i) {
        Stripe& st = parts[std::size_t(i)];
        const long from = bounds[std::size_t(i)], to = bounds[std::size_t(i) + 1];
        MakeShare(st.share, 0, columns);
        st.share.nextStored = from;
        st.share.endStored = to;
        st.share.rowsTaken = down[std::size_t(from - storedY0)].first;
        st.row.resize(std::size_t(source->Width()) * 3);
    }
    bool launched = true;
    {
        Running running(parts.size(), nullptr);
        SignalsHeldBack held;
        for (Stripe& st : parts) {
            launched = running.Start([this, &st, out, stride, firstRow] {
                // Whatever goes wrong in a stripe, running out of memory
                // included, is a failed stripe.
                try {
                    if (st.part == nullptr) {
                        st.part = source->OpenPart(st.share.rowsTaken, st.error);
                    }
                    if (st.part == nullptr) {
                        return;
                    }
                    SourceFeed feed(*st.part, st.row, st.error);
                    st.ok = ProduceShare(st.share, feed, out, stride, firstRow);
                } catch (...) {
                    st.ok = false;
                }
            });
            if (!launched) {
                break;
            }
            ++started;
        }
    } // the stripes that started have ended here
    if (!launched) {
        return false;
    }
    return std::all_of(parts.begin(), parts.end(), [](const Stripe& st) { return st.ok; });
}

// The whole window with workers shares of its columns; this thread
// decodes. 1 done, 0 failed with a message, -1 no worker could start
// (nothing read yet).
int PlacedPicture::State::Threaded(int workers, std::uint8_t* out, std::size_t stride,
                                   long firstRow, std::string& error) {
    // Everything the workers touch is allocated here, before any starts:
    // running out of memory is this thread's, as without workers.
    std::vector<Share> shares(static_cast<std::size_t>(workers));
    const long columns = storedX1 - storedX0;
    for (int i = 0; i < workers; ++i) {
        MakeShare(shares[std::size_t(i)], columns * i / workers, columns * (i + 1) / workers);
    }
    SourceRing ring(std::size_t(source->Width()) * 3);
    ring.taken.assign(std::size_t(workers), 0);
    std::vector<RingFeed> feeds;
    feeds.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i) {
        feeds.emplace_back(ring, i);
    }
    // Whatever ends this call, the workers are told and waited for.
    Running running(std::size_t(workers), &ring);
    {
        SignalsHeldBack held;
        for (int i = 0; i < workers; ++i) {
            const bool launched = running.Start([this, &shares, &feeds, &ring, i, out, stride,
                                                 firstRow] {
                ProduceShare(shares[std::size_t(i)], feeds[std::size_t(i)], out, stride, firstRow);
                ring.Take(i, std::numeric_limits<int>::max());
            });
            if (!launched) {
                return -1; // those that started are told and waited for
            }
            ++started;
        }
    }
    const int needed = RowsNeeded();
    for (int from = 0; from < needed; from += ring.batch) {
        const int count = std::min(ring.batch, needed - from);
        {
            std::unique_lock<std::mutex> hold(ring.lock);
            ring.takenMore.wait(hold,
                                [&] { return ring.LeastTaken() >= from + count - ring.slots; });
        }
        std::uint8_t* slot = ring.rows.data() + std::size_t(from % ring.slots) * ring.rowBytes;
        if (!source->ReadRows(slot, ring.rowBytes, count, error)) {
            return 0;
        }
        {
            std::lock_guard<std::mutex> hold(ring.lock);
            ring.decoded = from + count;
        }
        ring.decodedMore.notify_all();
    }
    running.Finished();
    return 1;
}
