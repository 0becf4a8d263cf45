// The check of a raster page's header when the page starts, apart from
// PAPPL so that it can be fuzzed on its own.
#pragma once

#include <cups/raster.h>

#include <string>
#include <vector>

namespace zr80app {

// What the check looks at of a page header (cups_page_header2_t's fields).
struct RasterPageHeader {
    unsigned xDpi = 0, yDpi = 0;    // HWResolution
    unsigned bitsPerColor = 0;      // cupsBitsPerColor
    unsigned bitsPerPixel = 0;      // cupsBitsPerPixel
    unsigned bytesPerLine = 0;      // cupsBytesPerLine
    unsigned width = 0, height = 0; // cupsWidth, cupsHeight
};

// The fields the check looks at of the header PAPPL hands a page's start.
inline RasterPageHeader PageHeaderOf(const cups_page_header2_t& h) {
    RasterPageHeader header;
    header.xDpi = h.HWResolution[0];
    header.yDpi = h.HWResolution[1];
    header.bitsPerColor = h.cupsBitsPerColor;
    header.bitsPerPixel = h.cupsBitsPerPixel;
    header.bytesPerLine = h.cupsBytesPerLine;
    header.width = h.cupsWidth;
    header.height = h.cupsHeight;
    return header;
}

// One of the printer's sheets, in dots at its own resolution.
struct SheetSize {
    long width, height;
    long dpiX, dpiY;
};

// dots at fromDpi, rounded to the nearest dot at toDpi.
long Scaled(long dots, long toDpi, long fromDpi);

// Why page number `page` cannot be printed, or "" when it can. jobDpi is
// the resolution of the job's earlier pages (0 before the first).
std::string CheckRasterPage(const RasterPageHeader& header, unsigned page, int jobDpi,
                            const std::vector<SheetSize>& sheets);

} // namespace zr80app
