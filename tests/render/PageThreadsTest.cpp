// A page's work shared over worker threads gives the bytes of the same work
// on one thread: the pool runs every task once and reports a failed one,
// and bands converted and sharpened over any number of threads equal the
// row-by-row conversion and the plane-by-plane filter. Runs in both builds
// (under Wine in the windows one, over the i686 runtime's threads).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "BandNode.h"
#include "ConversionKernels.h"
#include "PageContent.h"
#include "Sharpen.h"
#include "WorkerPool.h"

namespace {

using conversion_kernels::ConversionKernels;
using conversion_kernels::Kernels;

// Sets the worker count for one test and puts the default back.
class WorkerCount {
public:
    explicit WorkerCount(int n) : before(SetPageWorkers(n)) {}
    ~WorkerCount() { SetPageWorkers(before); }

private:
    int before;
};

// Many small runs one after another, as a page hands over band after band,
// so that a thread still leaving one run meets the start of the next.
TEST(WorkerPool, RunsEveryTaskOnceAndReportsAFailedOne) {
    for (int threads : {1, 2, 5, kMaxPageWorkers}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        WorkerCount count(threads);
        WorkerPool* pool = StartWorkerPool();
        EXPECT_EQ(PoolThreads(pool), threads);
        for (LONG tasks : {1, 3, 16, 517}) {
            for (int round = 0; round < 40; ++round) {
                std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
                const LONG failing = round % 2 != 0 ? tasks / 2 : -1;
                auto task = [&](LONG t) {
                    runs[size_t(t)].fetch_add(1, std::memory_order_relaxed);
                    return t != failing;
                };
                EXPECT_EQ(RunTasks(pool, tasks, task), failing < 0) << tasks << " tasks";
                int wrong = 0;
                for (const auto& r : runs) {
                    wrong += r.load() != 1;
                }
                EXPECT_EQ(wrong, 0) << tasks << " tasks, round " << round;
            }
        }
        StopWorkerPool(pool);
        EXPECT_EQ(pool, nullptr);
    }
}

// The band walk's band list over a page of BGR rows: a short band at the
// bottom, then full ones, each converted with ConvertBand over the pool, or
// for the reference (no pool) row by row with ConvertRow.
struct Page {
    BandNode* head = nullptr;
    BandNode* tail = nullptr;
    ~Page() { FreeBandList(head, tail); }
};

bool BuildPage(const PageTables& tables, const std::vector<BYTE>& bgr, LONG width,
               const std::vector<LONG>& heights, WorkerPool* pool, Page& page) {
    LONG top = 0;
    for (LONG rows : heights) {
        top += rows;
    }
    for (LONG rows : heights) {
        top -= rows;
        BandNode* node = AllocateBandNode(DWORD(width), DWORD(rows));
        if (node == nullptr) {
            return false;
        }
        AppendBandNode(page.head, page.tail, node);
        const BYTE* rgb = &bgr[size_t(top) * width * 3];
        if (pool != nullptr) {
            if (!ConvertBand(tables, rgb, width * 3, *node, pool)) {
                return false;
            }
            continue;
        }
        for (LONG r = 0; r < rows; ++r) {
            const size_t at = size_t(r) * width;
            if (!ConvertRow(tables, rgb + at * 3, width, node->plane1->Raster() + at,
                            node->plane2->Raster() + at, node->plane3->Raster() + at)) {
                return false;
            }
        }
    }
    return true;
}

std::vector<BYTE> Planes(const Page& page) {
    std::vector<BYTE> bytes;
    for (const BandNode* node = page.head; node != nullptr; node = node->next) {
        for (int p = 1; p <= 3; ++p) {
            const BYTE* raster = node->Plane(p)->Raster();
            bytes.insert(bytes.end(), raster, raster + size_t(node->rowBytes) * node->rows);
        }
    }
    return bytes;
}

// Against one thread's work: rows converted one by one, planes sharpened
// one after the other. Bands of one row, of fewer rows than a band lends
// its neighbours, and rows shorter than a vector step are in the table.
TEST_F(ConversionKernels, BandsAreTheSameBytesOnAnyNumberOfThreads) {
    const struct {
        LONG width;
        std::vector<LONG> heights; // bottom band first
    } layouts[] = {
        {517, {6, 40, 40, 40}},
        {64, {1, 2, 1, 17}},
        {9, {3, 3, 5}},
    };
    const int filterTypes[] = {0, 5, 9};
    for (bool adjust : {false, true}) {
        Load(adjust);
        for (Kernel k : Kernels()) {
            SelectKernel(k);
            BindRowKernel(tables_);
            for (const auto& layout : layouts) {
                LONG height = 0;
                for (LONG rows : layout.heights) {
                    height += rows;
                }
                const std::vector<BYTE> bgr = page_content::Photo(int(layout.width), int(height),
                                                                  unsigned(height + adjust));
                for (int direction : {2, 3}) {
                    const int filterType = filterTypes[(height + direction) % 3];
                    const std::string what = std::string(KernelName(k)) + ", " +
                                             std::to_string(layout.width) + " dots, filter " +
                                             std::to_string(filterType) + ", direction " +
                                             std::to_string(direction) + ", adjust " +
                                             std::to_string(adjust);
                    Page one;
                    ASSERT_TRUE(
                        BuildPage(tables_, bgr, layout.width, layout.heights, nullptr, one));
                    const std::vector<BYTE> converted = Planes(one);
                    for (int p = 1; p <= 3; ++p) {
                        ASSERT_TRUE(SharpenPlane(one.head, p, filterType, direction));
                    }
                    const std::vector<BYTE> sharpened = Planes(one);
                    for (int threads : {2, 3, kMaxPageWorkers}) {
                        WorkerCount count(threads);
                        WorkerPool* pool = StartWorkerPool();
                        Page many;
                        ASSERT_TRUE(
                            BuildPage(tables_, bgr, layout.width, layout.heights, pool, many));
                        EXPECT_TRUE(Planes(many) == converted)
                            << what << ": converted on " << threads << " threads";
                        EXPECT_TRUE(SharpenPage(many.head, filterType, direction, pool));
                        EXPECT_TRUE(Planes(many) == sharpened)
                            << what << ": sharpened on " << threads << " threads";
                        StopWorkerPool(pool);
                    }
                }
            }
        }
    }
}

} // namespace
