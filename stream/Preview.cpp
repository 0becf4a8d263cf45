#include "Preview.h"

RgbImage RenderPreview(const DecodedPage& page, const std::vector<std::uint8_t> planes[3]) {
    const PagePaper paper = page.Paper();
    RgbImage image;
    image.width = paper.physWidth;
    image.height = paper.physHeight;
    image.pixels.assign(std::size_t(image.width) * image.height * 3, 255);
    for (int y = 0; y < page.pageHeight; ++y) {
        const int py = y + paper.offsetY;
        if (py < 0 || py >= image.height) {
            continue;
        }
        for (int x = 0; x < page.pageWidth; ++x) {
            const int px = x + paper.offsetX;
            if (px < 0 || px >= image.width) {
                continue;
            }
            const std::size_t dot = std::size_t(y) * page.pageWidth + x;
            std::uint8_t* out = image.Row(py) + std::size_t(px) * 3;
            out[0] = 255 - planes[2][dot]; // cyan takes red
            out[1] = 255 - planes[1][dot]; // magenta takes green
            out[2] = 255 - planes[0][dot]; // yellow takes blue
        }
    }
    return image;
}
