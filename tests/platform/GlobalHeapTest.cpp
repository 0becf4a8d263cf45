// The global heap as Windows behaves, and its fault-injection hooks.
#include <windows.h>
#include <hosted/Faults.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Stored with SetLastError before a call, so that a later read tells a code the call wrote from
// one it left alone. No code expected in these tests has this value.
constexpr DWORD kSentinel = 0xDEADBEEF;

struct HeapCase {
    const char* name;
    UINT flags;
    bool movable;
    bool zeroed;
};

class GlobalHeapFlags : public testing::TestWithParam<HeapCase> {};

TEST_P(GlobalHeapFlags, AllocLockSizeFree) {
    const HeapCase& c = GetParam();
    // The live count is compared as a difference, so blocks that are already alive do not disturb
    // the test.
    const size_t before = hosted::LiveGlobalBlocks();
    HGLOBAL h = GlobalAlloc(c.flags, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 100u);
    EXPECT_EQ(hosted::LiveGlobalBlocks(), before + 1);

    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // A fixed block is its own pointer; a movable one is reached only by locking.
    EXPECT_EQ(p == h, !c.movable);
    // Only the zeroed kinds have their content checked; without zeroing, the bytes of a new block
    // are unspecified.
    if (c.zeroed) {
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(p[i], 0) << "byte " << i;
    }
    p[99] = 0x5A;
    // The lock count runs 1, 2, 1, 0 here. GlobalUnlock returns FALSE both when the last lock goes
    // and when there was none, so only the last error tells the two apart: NO_ERROR against
    // ERROR_NOT_LOCKED.
    if (c.movable) {
        EXPECT_EQ(GlobalLock(h), p);  // second lock, same data
        EXPECT_TRUE(GlobalUnlock(h)); // still locked once
        SetLastError(kSentinel);
        EXPECT_FALSE(GlobalUnlock(h)); // last lock gone
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
        SetLastError(kSentinel);
        EXPECT_FALSE(GlobalUnlock(h)); // not locked at all
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    }
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(hosted::LiveGlobalBlocks(), before);
}

// GPTR is fixed plus zeroed and GHND is moveable plus zeroed, so the four rows cover each pairing
// of the two properties.
INSTANTIATE_TEST_SUITE_P(Flags, GlobalHeapFlags,
                         testing::Values(HeapCase{"Fixed", GMEM_FIXED, false, false},
                                         HeapCase{"FixedZero", GPTR, false, true},
                                         HeapCase{"Moveable", GMEM_MOVEABLE, true, false},
                                         HeapCase{"MoveableZero", GHND, true, true}),
                         [](const testing::TestParamInfo<HeapCase>& info) {
                             return info.param.name;
                         });

TEST(GlobalHeap, StaleAndForeignHandlesFailCleanly) {
    int local = 0;
    HGLOBAL foreign = &local;
    HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(movable, nullptr);
    // Nothing is allocated between this free and the loop, so the stale handle value cannot have
    // been given to a new block.
    ASSERT_EQ(GlobalFree(movable), nullptr);

    for (HGLOBAL bad : {foreign, movable}) {
        SetLastError(kSentinel);
        // GlobalFree reports failure by returning the handle it was given, and success by
        // returning null. Freeing null therefore looks like success.
        EXPECT_EQ(GlobalFree(bad), bad);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GlobalSize(bad), 0u);
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalHeap, EmptyMoveableBlockHasNoData) {
    // A moveable block of zero bytes still gets a real handle. Its null lock result means that
    // there is no data, not that the handle is bad, and it still has to be freed.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalHeapFaults, NthAllocationFailsOnce) {
    // Counting starts at this call: the first allocation passes, the second fails, the third
    // passes again without a reset.
    hosted::FailNthAllocation(2);
    HGLOBAL first = GlobalAlloc(GMEM_FIXED, 4);
    SetLastError(kSentinel);
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 4);
    // Read at once, before the third allocation can change the last error.
    const DWORD error = GetLastError();
    HGLOBAL third = GlobalAlloc(GMEM_FIXED, 4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);
}

TEST(GlobalHeapFaults, FailFromThenOnUntilReset) {
    const unsigned long start = hosted::AllocationCount();
    // Fails the very next allocation and those after it until the reset.
    hosted::FailAllocationsFrom(1);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 4), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 4), nullptr);
    hosted::ResetAllocationFaults();
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4);
    EXPECT_NE(h, nullptr);
    GlobalFree(h);
    // Refused attempts count too: two failures and one success make 3.
    EXPECT_EQ(hosted::AllocationCount() - start, 3u);
}

TEST(LastError, IsPerThread) {
    SetLastError(1234);
    DWORD seen = kSentinel;
    std::thread other([&] {
        seen = GetLastError();
        SetLastError(99);
    });
    // The join must come before `seen` is read, because the thread writes it by reference.
    other.join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

} // namespace
