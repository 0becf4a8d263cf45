// The document sheet's INIT when memory runs out: the sheet's own code is
// compiled in, with an operator new that fails the Nth allocation made
// while it runs. Whichever allocation fails, INIT returns 0 with nothing
// thrown and every object it made freed; with enough memory it builds the
// sheet as always.

#include "DocumentSheetStep.h"
#include "DriverFolder.h"
#include "SheetHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

long armed = 0;      // allocations left before the failing one; 0 = none fails
long live = 0;       // objects of operator new not yet deleted
bool counting = false;
HMODULE uiModule = nullptr;

} // namespace

HMODULE UiModule() {
    return uiModule;
}

void* operator new(std::size_t size) {
    if (counting && armed > 0 && --armed == 0)
        throw std::bad_alloc();
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    if (counting)
        ++live;
    return block;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept {
    if (block != nullptr && counting)
        --live;
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace {

PFNCOMPROPSHEET hostFunction = nullptr;

// The host's own allocations are not the sheet's: they are left alone.
LONG_PTR CALLBACK Uncounted(HANDLE host, UINT function, LPARAM a, LPARAM b) {
    const bool was = counting;
    counting = false;
    LONG_PTR result = hostFunction(host, function, a, b);
    counting = was;
    return result;
}

LONG APIENTRY Step(PPROPSHEETUI_INFO info, LPARAM lParam) {
    if (info->Reason == PROPSHEETUI_REASON_INIT) {
        hostFunction = info->pfnComPropSheet;
        info->pfnComPropSheet = Uncounted;
    }
    counting = true;
    LONG result = DocumentSheetStep(info, lParam);
    counting = false;
    return result;
}

TEST(SheetMemory, EveryFailedAllocationFailsInitAndLeaksNothing) {
    DriverFolder folder("sheet-memory", {{"zr80ui.dll", "zr80ui.DLL"}});
    ASSERT_TRUE(folder.Ready());
    uiModule = folder.LoadUi();
    ASSERT_NE(uiModule, nullptr);
    DOCUMENTPROPERTYHEADER header = {};
    header.cbSize = sizeof(header);

    int failures = 0;
    for (long n = 1; n < 100; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        live = 0;
        armed = n;
        SheetHost host(Step, reinterpret_cast<LPARAM>(&header));
        LONG result = 0;
        EXPECT_NO_THROW(result = host.Init());
        const bool failedOne = armed == 0;
        armed = 0;
        if (!failedOne) {
            // Every allocation of INIT succeeded: the whole sheet is there.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(host.PageCount(), 3);
            EXPECT_EQ(host.Close(), 1);
            EXPECT_EQ(live, 0);
            break;
        }
        ++failures;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(host.Info().UserData, 0u);
        EXPECT_EQ(live, 0);
    }
    EXPECT_GE(failures, 5); // the record, the holder and the three pages at least
}

} // namespace
