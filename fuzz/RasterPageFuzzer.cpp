// The printer application's check of a raster page when it starts, over
// any bytes taken as a PWG raster document's page headers one after the
// other (an optional RaS2 sync word first, no lines between them): a
// refused page gets a reason; an accepted page is 8-bit grey or RGB with
// whole lines, at one resolution the printer can place shared by the job's
// pages, and no larger than the largest sheet (and a little over) at that
// resolution, so that nothing a header says makes the job take more.
#include "FuzzCheck.h"
#include "PageCheck.h"
#include "PwgHeader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using zr80app::RasterPageHeader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The two sheets, A4 and 8.5 x 14 in at the device's 314 dpi: a
    // fixture here, the driver's own report in the app.
    static const std::vector<zr80app::SheetSize> sheets = {{2596, 3672, 314, 314},
                                                           {2669, 4396, 314, 314}};
    const double largestWidthIn = 2669.0 / 314, largestHeightIn = 4396.0 / 314;
    if (size >= 4 && std::memcmp(data, "RaS2", 4) == 0) {
        data += 4;
        size -= 4;
    }
    int jobDpi = 0;
    for (unsigned page = 1; size >= pwg::kHeaderSize; ++page) {
        RasterPageHeader h;
        h.xDpi = pwg::Get(data, pwg::kXDpi);
        h.yDpi = pwg::Get(data, pwg::kYDpi);
        h.width = pwg::Get(data, pwg::kWidth);
        h.height = pwg::Get(data, pwg::kHeight);
        h.bitsPerColor = pwg::Get(data, pwg::kBitsPerColor);
        h.bitsPerPixel = pwg::Get(data, pwg::kBitsPerPixel);
        h.bytesPerLine = pwg::Get(data, pwg::kBytesPerLine);
        data += pwg::kHeaderSize;
        size -= pwg::kHeaderSize;
        const std::string why = zr80app::CheckRasterPage(h, page, jobDpi, sheets);
        if (!why.empty()) {
            FUZZ_CHECK(why.find("page " + std::to_string(page) + " ") == 0 ||
                           (jobDpi != 0 && why.find("one resolution") != std::string::npos),
                       "a refusal names the page, or the job's earlier resolution");
            return 0; // the job ends at its first refused page
        }
        FUZZ_CHECK(h.xDpi == h.yDpi && h.xDpi >= 72 && h.xDpi <= 1200,
                   "an accepted page has one resolution the printer can place");
        FUZZ_CHECK(jobDpi == 0 || int(h.xDpi) == jobDpi, "a job's pages share one resolution");
        FUZZ_CHECK(h.bitsPerColor == 8 && (h.bitsPerPixel == 8 || h.bitsPerPixel == 24),
                   "an accepted page is 8-bit grey or RGB");
        FUZZ_CHECK(std::uint64_t(h.bytesPerLine) == std::uint64_t(h.width) * (h.bitsPerPixel / 8),
                   "an accepted page's lines hold its width");
        FUZZ_CHECK(h.width > 0 && h.height > 0, "an accepted page has dots");
        FUZZ_CHECK(h.width <= largestWidthIn * h.xDpi * 1.02 + 2 &&
                       h.height <= largestHeightIn * h.yDpi * 1.02 + 2,
                   "an accepted page fits the largest sheet, and a little over");
        jobDpi = int(h.xDpi);
    }
    return 0;
}
