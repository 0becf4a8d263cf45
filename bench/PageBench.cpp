// One A4 portrait page of the photograph through the print host and every
// hook of the built zr80rend, with the driver's default settings (sharpness
// " 0 : Normal"), into a printer whose output is thrown away; and the floor:
// one memcpy of the page's RGB and of its three planes.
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

std::shared_ptr<const hosted::HostPicture> PagePicture() {
    auto picture = std::make_shared<hosted::HostPicture>();
    picture->Resize(kPageWidth, kPageHeight);
    const std::vector<std::uint8_t>& bgr = PageBgr();
    for (LONG y = 0; y < kPageHeight; ++y) {
        std::memcpy(picture->Row(y), &bgr[std::size_t(y) * kPageWidth * 3],
                    std::size_t(kPageWidth) * 3);
    }
    return picture;
}

void PrintPage(benchmark::State& state) {
    zr80::hosted::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = kDriverName;
    zr80::hosted::SpoolerAddPrinter(setup);
    if (!zr80::hosted::SpoolerSetSink(kPrinter, zr80::hosted::SinkKind::Null)) {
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
    const uint64_t before = zr80::hosted::SpoolerBytesWritten(kPrinter);
    for (auto _ : state) {
        if (!host.PrintDocument("benchmark page", 1, source)) {
            state.SkipWithError(host.Error().c_str());
            break;
        }
    }
    // Make sure the pages were printed rather than refused early.
    const uint64_t written = zr80::hosted::SpoolerBytesWritten(kPrinter) - before;
    if (state.iterations() > 0 && written / state.iterations() < uint64_t(kPageDots) * 3) {
        state.SkipWithError("the driver wrote less than a page's planes");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPageDots));
}

void MemcpyPage(benchmark::State& state) {
    const std::vector<std::uint8_t>& bgr = PageBgr();
    const std::vector<BYTE>& plane = YellowPlane();
    std::vector<std::uint8_t> rgbOut(bgr.size());
    std::vector<BYTE> planesIn(plane.size() * 3), planesOut(planesIn.size());
    for (int p = 0; p < 3; ++p) {
        std::memcpy(&planesIn[plane.size() * p], plane.data(), plane.size());
    }
    for (auto _ : state) {
        std::memcpy(rgbOut.data(), bgr.data(), bgr.size());
        for (int p = 0; p < 3; ++p) {
            std::memcpy(&planesOut[plane.size() * p], &planesIn[plane.size() * p], plane.size());
        }
        benchmark::DoNotOptimize(rgbOut.data());
        benchmark::DoNotOptimize(planesOut.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bgr.size() + planesIn.size()));
}

const bool registered = [] {
    benchmark::RegisterBenchmark(kPageName, PrintPage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kMemcpyPageName, MemcpyPage)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace bench
