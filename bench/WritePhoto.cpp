// zr80_photo FILE.png [WIDTH HEIGHT]: writes the benchmarks' photograph, by
// default at the A4 printable size, for runs of zr80print.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageIO.h"
#include "PhotoImage.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: zr80_photo FILE.png [WIDTH HEIGHT]\n");
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 2508;
    const int height = argc == 4 ? std::atoi(argv[3]) : 3134;
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000) {
        std::fprintf(stderr, "zr80_photo: the size must be 1 to 20000 dots each way\n");
        return 2;
    }
    const PhotoImage photo = MakePhoto(width, height);
    std::string error;
    if (!WritePng(argv[1], width, height, 3, photo.rgb.data(), error)) {
        std::fprintf(stderr, "zr80_photo: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
