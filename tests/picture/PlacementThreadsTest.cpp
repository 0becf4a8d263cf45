// The placed picture's threads: how many it starts for the CPUs the process
// may use, and that running out of memory while they start leaves none
// behind and the rows as they would be.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <string>
#include <thread>
#include <vector>

#include "FailingNew.h"
#include "Picture.h"
#include "TestPictures.h"
#include "UsableCpus.h"

namespace {

int ThreadsOfThisProcess() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* e = readdir(tasks)) {
            count += e->d_name[0] != '.';
        }
        closedir(tasks);
    }
    return count;
}

// The CPUs of this thread's mask, lowest first.
std::vector<int> AllowedCpus() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &mask)) {
                cpus.push_back(c);
            }
        }
    }
    return cpus;
}

// A 12 MP photograph's placement in small: a camera-shaped JPEG turned onto
// a portrait page, large enough for the placement to start threads.
const Bytes& Photo() {
    static const Bytes jpeg = EncodeJpeg(Noise(960, 720, 21));
    return jpeg;
}
const PicturePlacement kPage = {0, 0, 700, 933, 700, 933};

struct Placed {
    bool ok = false;
    bool threw = false;
    int threads = 0;
    std::vector<std::uint8_t> rows;
};

// failAfter >= 0: that allocation of the calling thread's within ReadAll
// fails.
Placed PlacePhoto(int threads, long failAfter = -1) {
    Placed r;
    std::string error;
    auto source = OpenPictureMemory(Photo().data(), Photo().size(), "photo", {}, error);
    PlacedPicture placed;
    placed.SetThreads(threads);
    if (source == nullptr || !placed.Start(*source, kPage, 8, PixelOrder::Bgr, error)) {
        ADD_FAILURE() << error;
        return r;
    }
    r.rows.assign(std::size_t(kPage.Width() * kPage.Height() * 3), 0);
    if (failAfter >= 0) {
        FailNewAfter(failAfter);
    }
    try {
        r.ok = placed.ReadAll(r.rows.data(), std::size_t(kPage.Width()) * 3, error);
    } catch (const std::bad_alloc&) {
        r.threw = true;
    }
    if (failAfter >= 0 && !StopFailingNew()) {
        r.threw = false;
        r.threads = -1; // the failure was never reached
    } else {
        r.threads = placed.ThreadsStarted();
    }
    return r;
}

// Left to itself a placement takes one thread besides the caller's at most,
// none when the process may use one CPU, whatever the machine has; a count
// asked for is kept to.
TEST(PlacementThreads, ThreadsFollowTheCpusTheProcessMayUse) {
    const std::vector<int> cpus = AllowedCpus();
    ASSERT_FALSE(cpus.empty());
    const Placed reference = PlacePhoto(1);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(reference.threads, 0);
    struct Case {
        std::size_t cpus; // pinned to this many of the allowed
        int asked;
        int started;
    } cases[] = {
        {1, 0, 0}, {2, 0, 1}, {cpus.size(), 0, cpus.size() > 1 ? 1 : 0},
        {1, 2, 1}, // asked for: kept to, even on one CPU
        {2, 4, 4}, // above two, stripes
    };
    for (const Case& c : cases) {
        if (c.cpus > cpus.size()) {
            continue; // a machine of one CPU has no two to pin to
        }
        int usable = 0;
        Placed got;
        std::thread pinned([&] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (std::size_t i = 0; i < c.cpus; ++i) {
                CPU_SET(cpus[i], &mask);
            }
            ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
            usable = UsableCpus();
            got = PlacePhoto(c.asked);
        });
        pinned.join();
        SCOPED_TRACE(testing::Message() << c.cpus << " CPUs, " << c.asked << " asked");
        EXPECT_EQ(usable, int(c.cpus)); // no CPU quota here that is tighter
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(got.threads, c.started);
        EXPECT_TRUE(got.rows == reference.rows);
    }
}

// Every allocation of the calling thread's in ReadAll fails in turn, the
// threads' own starts among them: the call either throws std::bad_alloc or
// gives the rows of a placement that never failed, and no thread outlives
// it (one left joinable would end the process).
TEST(PlacementThreads, RunningOutOfMemoryWhileThreadsStartLeavesNoneBehind) {
    const Placed reference = PlacePhoto(1);
    ASSERT_TRUE(reference.ok);
    const int before = ThreadsOfThisProcess();
    for (int threads : {2, 4}) {
        long n = 0;
        for (; n < 5000; ++n) {
            const Placed got = PlacePhoto(threads, n);
            if (got.threads < 0) {
                break; // the whole call ran without meeting the failure
            }
            SCOPED_TRACE(testing::Message() << threads << " threads, allocation " << n);
            EXPECT_EQ(ThreadsOfThisProcess(), before);
            if (!got.threw) {
                EXPECT_TRUE(got.ok);
                EXPECT_TRUE(got.rows == reference.rows);
            }
        }
        EXPECT_LT(n, 5000) << "the placement never ran to its end";
        EXPECT_GT(n, 0);
    }
}

} // namespace
