// One A4 portrait page of the photograph through the print host and every
// hook of the built zr80rend, with the driver's default settings (sharpness
// " 0 : Normal"), into a printer whose output is thrown away; and the floor:
// the least a page must move, its picture read once into three planes of
// fresh memory.
#include <benchmark/benchmark.h>

#include <hosted/PrintHost.h>
#include <hosted/Spooler.h>

#include <cstring>
#include <memory>

#include "BenchPage.h"
#include "BenchRegistry.h"

namespace bench {
namespace {

const char kPrinter[] = "ZR8000D benchmark";
const char kDriverName[] = "VESTRA ZR8000D(USB)";

std::shared_ptr<const hosted::HostPicture> MakePagePicture() {
    auto picture = std::make_shared<hosted::HostPicture>();
    picture->Resize(kPageWidth, kPageHeight);
    const std::vector<std::uint8_t>& bgr = PageBgr();
    for (LONG y = 0; y < kPageHeight; ++y) {
        std::memcpy(picture->Row(y), &bgr[std::size_t(y) * kPageWidth * 3],
                    std::size_t(kPageWidth) * 3);
    }
    return picture;
}

// The picture the page prints, and its floor copies, one for both.
const std::shared_ptr<const hosted::HostPicture>& PagePicture() {
    static const std::shared_ptr<const hosted::HostPicture> picture = MakePagePicture();
    return picture;
}

void PrintPage(benchmark::State& state) {
    hosted::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = kDriverName;
    hosted::SpoolerAddPrinter(setup);
    if (!hosted::SpoolerSetSink(kPrinter, hosted::SinkKind::Null)) {
        state.SkipWithError("no printer");
        return;
    }
    hosted::PrintHost host;
    if (!host.Open(kPrinter, nullptr)) {
        state.SkipWithError(host.Error().c_str());
        return;
    }
    const LONG width = LONG(host.Caps().ulHorzRes), height = LONG(host.Caps().ulVertRes);
    if (width != kPageWidth || height != kPageHeight) {
        state.SkipWithError("the default page is not A4 portrait");
        return;
    }
    hosted::PageItem item;
    item.kind = hosted::PageItem::Kind::Picture;
    item.rect = {0, 0, width, height};
    item.picture = PagePicture();
    auto source = [&item](int, hosted::HostPage& page, std::string&) {
        page.items.push_back(item);
        return true;
    };
    const uint64_t before = hosted::SpoolerBytesWritten(kPrinter);
    for (auto _ : state) {
        if (!host.PrintDocument("benchmark page", 1, source)) {
            state.SkipWithError(host.Error().c_str());
            break;
        }
    }
    // Make sure the pages were printed rather than refused early.
    const uint64_t written = hosted::SpoolerBytesWritten(kPrinter) - before;
    if (state.iterations() > 0 && written / state.iterations() < uint64_t(kPageDots) * 3) {
        state.SkipWithError("the driver wrote less than a page's planes");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPageDots));
}

// The driver takes fresh memory for a page's planes and fills it from the
// picture; the floor does the same, the memory first touched by the copy.
void MemcpyPage(benchmark::State& state) {
    const hosted::HostPicture& picture = *PagePicture();
    const std::size_t rowBytes = std::size_t(kPageWidth) * 3;
    const std::size_t size = rowBytes * kPageHeight;
    for (auto _ : state) {
        std::unique_ptr<BYTE[]> planes(new BYTE[size]);
        for (LONG y = 0; y < kPageHeight; ++y) {
            std::memcpy(&planes[std::size_t(y) * rowBytes],
                        &picture.bits[std::size_t(y) * hosted::HostPicture::Stride(picture.width)],
                        rowBytes);
        }
        benchmark::DoNotOptimize(planes.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

const bool registered = [] {
    benchmark::RegisterBenchmark(kPageName, PrintPage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kMemcpyPageName, MemcpyPage)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace bench
