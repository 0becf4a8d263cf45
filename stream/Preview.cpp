/*
 * Builds an RGB picture of the whole sheet from a decoded page's three ink planes. RenderPreview
 * sizes the image to the paper, then has RenderPreviewRow fill it one paper row at a time, from
 * the top down.
 */
#include "Preview.h"

#include <cstring>

void RenderPreviewRow(const DecodedPage& page, const std::vector<std::uint8_t> planes[3], int py,
                      std::uint8_t* out) {
    const PagePaper paper = page.Paper();
    std::memset(out, 255, std::size_t(paper.physWidth) * 3);
    // Shifts the paper row to a page row. With A4 portrait's top margin of 197 dots, paper row 197
    // is page row 0, while row 196 gives -1 and stays white.
    const int y = py - paper.offsetY;
    if (y < 0 || y >= page.pageHeight) {
        return;
    }
    for (int x = 0; x < page.pageWidth; ++x) {
        const int px = x + paper.offsetX;
        if (px < 0 || px >= paper.physWidth) {
            continue;
        }
        const std::size_t dot = std::size_t(y) * page.pageWidth + x;
        std::uint8_t* dotOut = out + std::size_t(px) * 3;
        dotOut[0] = 255 - planes[2][dot]; // cyan takes red
        dotOut[1] = 255 - planes[1][dot]; // magenta takes green
        dotOut[2] = 255 - planes[0][dot]; // yellow takes blue
    }
}

RgbImage RenderPreview(const DecodedPage& page, const std::vector<std::uint8_t> planes[3]) {
    const PagePaper paper = page.Paper();
    RgbImage image;
    image.width = paper.physWidth;
    image.height = paper.physHeight;
    image.pixels.resize(std::size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        RenderPreviewRow(page, planes, y, image.Row(y));
    }
    return image;
}
