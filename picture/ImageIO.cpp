#include "ImageIO.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

#include "Picture.h"

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File Open(const std::string& path, const char* mode) {
    return File(fopen(path.c_str(), mode), fclose);
}

std::string SystemError(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

} // namespace

bool ReadImage(const std::string& path, RgbImage& image, std::string& error) {
    std::unique_ptr<PictureSource> source = OpenPicture(path, {}, error);
    if (source == nullptr) {
        return false;
    }
    image.width = source->Width();
    image.height = source->Height();
    image.pixels.resize(std::size_t(image.width) * image.height * 3);
    return source->ReadRows(image.pixels.data(), std::size_t(image.width) * 3, image.height,
                            error);
}

bool WritePng(const std::string& path, int width, int height, int channels,
              const std::uint8_t* pixels, std::string& error) {
    File file = Open(path, "wb");
    if (!file) {
        error = SystemError(path);
        return false;
    }
    if (!WritePng(file.get(), width, height, channels, pixels, error)) {
        error = path + ": " + error;
        return false;
    }
    if (fclose(file.release()) != 0) {
        error = SystemError(path);
        return false;
    }
    return true;
}

bool WritePng(std::FILE* file, int width, int height, int channels, const std::uint8_t* pixels,
              std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    if (!png_image_write_to_stdio(&png, file, 0, pixels, 0, nullptr)) {
        error = std::string("the PNG could not be written: ") + png.message;
        return false;
    }
    return true;
}

bool WritePgm(const std::string& path, int width, int height, const std::uint8_t* pixels,
              std::string& error) {
    File file = Open(path, "wb");
    if (!file) {
        error = SystemError(path);
        return false;
    }
    std::size_t bytes = std::size_t(width) * height;
    if (fprintf(file.get(), "P5\n%d %d\n255\n", width, height) < 0 ||
        fwrite(pixels, 1, bytes, file.get()) != bytes || fclose(file.release()) != 0) {
        error = SystemError(path);
        return false;
    }
    return true;
}
