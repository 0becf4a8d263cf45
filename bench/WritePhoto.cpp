// zr80_photo FILE.png|FILE.jpg [WIDTH HEIGHT]: writes the benchmarks'
// photograph, by default at the A4 printable size, for runs of zr80print; a
// name ending in .jpg gets the camera's JPEG of it (CameraJpeg.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CameraJpeg.h"
#include "ImageIO.h"
#include "PhotoImage.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: zr80_photo FILE.png|FILE.jpg [WIDTH HEIGHT]\n");
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 2508;
    const int height = argc == 4 ? std::atoi(argv[3]) : 3134;
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000) {
        std::fprintf(stderr, "zr80_photo: the size must be 1 to 20000 dots each way\n");
        return 2;
    }
    const std::string path = argv[1];
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) {
        if (!WriteCameraJpeg(path, width, height)) {
            std::fprintf(stderr, "zr80_photo: cannot write %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    const PhotoImage photo = MakePhoto(width, height);
    std::string error;
    if (!WritePng(argv[1], width, height, 3, photo.rgb.data(), error)) {
        std::fprintf(stderr, "zr80_photo: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
