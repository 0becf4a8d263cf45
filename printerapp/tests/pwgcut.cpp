// pwgcut IN.pwg LEFT TOP WIDTH HEIGHT OUT.ppm: the rectangle of the first
// page of a PWG raster file (8-bit sRGB) as a binary PPM, read with CUPS's
// own raster reader. The tests give zr80print what the app cut out itself.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: pwgcut IN.pwg LEFT TOP WIDTH HEIGHT OUT.ppm\n");
        return 2;
    }
    const unsigned left = unsigned(std::atoi(argv[2])), top = unsigned(std::atoi(argv[3]));
    const unsigned width = unsigned(std::atoi(argv[4])), height = unsigned(std::atoi(argv[5]));
    int fd = open(argv[1], O_RDONLY);
    cups_raster_t* raster = fd < 0 ? nullptr : cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    if (raster == nullptr || !cupsRasterReadHeader2(raster, &header)) {
        std::fprintf(stderr, "pwgcut: %s is not a raster file\n", argv[1]);
        return 1;
    }
    if (header.cupsBitsPerPixel != 24 || left + width > header.cupsWidth ||
        top + height > header.cupsHeight) {
        std::fprintf(stderr, "pwgcut: page is %ux%u at %u bits per dot\n", header.cupsWidth,
                     header.cupsHeight, header.cupsBitsPerPixel);
        return 1;
    }
    FILE* out = std::fopen(argv[6], "wb");
    if (out == nullptr) {
        std::perror(argv[6]);
        return 1;
    }
    std::fprintf(out, "P6\n%u %u\n255\n", width, height);
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (unsigned y = 0; y < top + height; ++y) {
        if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) == 0) {
            std::fprintf(stderr, "pwgcut: the page ends at line %u\n", y);
            return 1;
        }
        if (y >= top) {
            std::fwrite(line.data() + left * 3, 3, width, out);
        }
    }
    cupsRasterClose(raster);
    close(fd);
    return std::fclose(out) == 0 ? 0 : 1;
}
