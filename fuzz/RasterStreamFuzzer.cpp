// The printer application's raster path as PAPPL 1.3.1 reads a client's
// document: any bytes through CUPS's raster reader, opened as PAPPL opens
// the request's body (cupsRasterOpenIO, which takes PWG raster's RaS2 and
// Apple raster's UNIRAST alike), one page header after the other
// (cupsRasterReadHeader2), each page PAPPL lets through handed to the app's
// page check as the app's start-of-page callback is given it, and the
// lines of an accepted page read as PAPPL reads them. What must hold: a
// refusal names the page (or the job's earlier resolution); an accepted
// page is 8-bit grey or RGB with whole lines, at one resolution of 72 to
// 1200 dpi for the whole job, and no larger than the largest sheet at that
// resolution and 2 % over, however CUPS turned the bytes into a header.
#include "FuzzCheck.h"
#include "PageCheck.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size, at;
};

ssize_t ReadBytes(void* context, unsigned char* buffer, size_t bytes) {
    Bytes& in = *static_cast<Bytes*>(context);
    const std::size_t n = std::min(bytes, in.size - in.at);
    std::memcpy(buffer, in.data + in.at, n);
    in.at += n;
    return ssize_t(n);
}

// PAPPL's own refusal of a page before the app sees it ("Bad raster data
// seen."), in its 32-bit arithmetic.
bool PapplTakes(const cups_page_header2_t& h) {
    // The colour order as the number the client sent: any value can come,
    // and C++ may not load one outside the enumeration.
    unsigned order;
    static_assert(sizeof order == sizeof h.cupsColorOrder);
    std::memcpy(&order, &h.cupsColorOrder, sizeof order);
    return h.cupsWidth != 0 && h.cupsHeight != 0 &&
           (h.cupsBitsPerColor == 1 || h.cupsBitsPerColor == 8) && order == CUPS_ORDER_CHUNKED &&
           h.cupsBytesPerLine == (h.cupsWidth * h.cupsBitsPerPixel + 7) / 8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The two sheets, A4 and 8.5 x 14 in at the device's 314 dpi: a
    // fixture here, the driver's own report in the app.
    static const std::vector<zr80app::SheetSize> sheets = {{2596, 3672, 314, 314},
                                                           {2669, 4396, 314, 314}};
    const double largestWidthIn = 2669.0 / 314, largestHeightIn = 4396.0 / 314;
    Bytes in{data, size, 0};
    cups_raster_t* raster = cupsRasterOpenIO(ReadBytes, &in, CUPS_RASTER_READ);
    if (raster == nullptr) {
        return 0;
    }
    cups_page_header2_t h;
    int jobDpi = 0;
    std::vector<unsigned char> line;
    for (unsigned page = 1; cupsRasterReadHeader2(raster, &h); ++page) {
        // PAPPL hands the app the client's header only for 8 bits a dot or
        // more; for fewer it hands the app its own header for the job, and
        // what the check sees is no longer this page.
        if (!PapplTakes(h) || h.cupsBitsPerPixel < 8) {
            break;
        }
        const zr80app::RasterPageHeader header = zr80app::PageHeaderOf(h);
        const std::string why = zr80app::CheckRasterPage(header, page, jobDpi, sheets);
        if (!why.empty()) {
            FUZZ_CHECK(why.find("page " + std::to_string(page) + " ") == 0 ||
                           (jobDpi != 0 && why.find("one resolution") != std::string::npos),
                       "a refusal names the page, or the job's earlier resolution");
            break; // the job ends at its first refused page
        }
        FUZZ_CHECK(h.HWResolution[0] == h.HWResolution[1] && h.HWResolution[0] >= 72 &&
                       h.HWResolution[0] <= 1200,
                   "an accepted page has one resolution the printer can place");
        FUZZ_CHECK(jobDpi == 0 || int(h.HWResolution[0]) == jobDpi,
                   "a job's pages share one resolution");
        FUZZ_CHECK(h.cupsBitsPerColor == 8 && (h.cupsBitsPerPixel == 8 || h.cupsBitsPerPixel == 24),
                   "an accepted page is 8-bit grey or RGB");
        FUZZ_CHECK(std::uint64_t(h.cupsBytesPerLine) ==
                       std::uint64_t(h.cupsWidth) * (h.cupsBitsPerPixel / 8),
                   "an accepted page's lines hold its width");
        FUZZ_CHECK(h.cupsWidth <= largestWidthIn * h.HWResolution[0] * 1.02 + 2 &&
                       h.cupsHeight <= largestHeightIn * h.HWResolution[1] * 1.02 + 2,
                   "an accepted page fits the largest sheet, and a little over");
        jobDpi = int(h.HWResolution[0]);
        // The page's lines, as PAPPL reads them until the stated height or
        // the end of the data.
        line.resize(h.cupsBytesPerLine);
        for (unsigned y = 0;
             y < h.cupsHeight && cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine) != 0;
             ++y) {
        }
    }
    cupsRasterClose(raster);
    return 0;
}
