#include "PageCheck.h"

#include <algorithm>
#include <cstdint>

namespace zr80app {

long Scaled(long dots, long toDpi, long fromDpi) {
    return (dots * toDpi + fromDpi / 2) / fromDpi;
}

std::string CheckRasterPage(const RasterPageHeader& header, unsigned page, int jobDpi,
                            const std::vector<SheetSize>& sheets) {
    const std::string name = "page " + std::to_string(page);
    if (header.yDpi != header.xDpi || header.xDpi < 72 || header.xDpi > 1200) {
        return name + " has a resolution of " + std::to_string(header.xDpi) + "x" +
               std::to_string(header.yDpi) + " dpi, which the printer cannot place";
    }
    const int dpi = int(header.xDpi);
    if (jobDpi != 0 && dpi != jobDpi) {
        return "the pages of one job must share one resolution";
    }
    // In 64 bits: a width near 2^32 / 3 must not match a wrapped line length.
    if (header.bitsPerColor != 8 || (header.bitsPerPixel != 24 && header.bitsPerPixel != 8) ||
        std::uint64_t(header.bytesPerLine) !=
            std::uint64_t(header.width) * (header.bitsPerPixel / 8)) {
        return name + " did not arrive as 8-bit grey or RGB";
    }
    // No page can be larger than the printer's largest sheet at the page's
    // resolution; a little over it is let through, for clients that round
    // the sheet up (PAPPL itself reads a page's lines until its stated
    // height, whatever the client still sends).
    long maxWidth = 0, maxHeight = 0;
    for (const SheetSize& s : sheets) {
        maxWidth = std::max(maxWidth, Scaled(s.width, dpi, s.dpiX));
        maxHeight = std::max(maxHeight, Scaled(s.height, dpi, s.dpiY));
    }
    maxWidth += maxWidth / 50;
    maxHeight += maxHeight / 50;
    if (header.width == 0 || header.height == 0 || header.width > maxWidth ||
        header.height > maxHeight) {
        return name + " is " + std::to_string(header.width) + " x " +
               std::to_string(header.height) + " dots at " + std::to_string(dpi) +
               " dpi, larger than any sheet of the printer (" + std::to_string(maxWidth) + " x " +
               std::to_string(maxHeight) + " at most)";
    }
    return "";
}

} // namespace zr80app
