/*
 * Reads a picture file into packed 8-bit RGB memory and writes pixels out as PNG or binary PGM.
 * The PNG writers come in pairs: the one taking a path opens and closes the file through
 * WriteToPath and puts the path before the message, while the one taking an open stream does the
 * encoding and leaves the stream open. Ordinary failures return false with a message in error;
 * running out of memory is thrown as std::bad_alloc.
 */
#include "ImageIO.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <png.h>

#include "Picture.h"

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File Open(const std::string& path, const char* mode) {
    return File(fopen(path.c_str(), mode), fclose);
}

// A system call that ran out of memory fails the run as out of memory,
// not as a problem of the file it was about.
std::string SystemError(const std::string& path) {
    // Reads errno, so it has to be called right after the call that failed, before another one can
    // change it.
    if (errno == ENOMEM) {
        throw std::bad_alloc();
    }
    return path + ": " + std::strerror(errno);
}

// Opens path for writing, has write fill it and closes it; each failure
// names the path.
bool WriteToPath(const std::string& path,
                 const std::function<bool(std::FILE*, std::string&)>& write, std::string& error) {
    // Mode "wb" empties an existing file at once, before write has produced anything.
    File file = Open(path, "wb");
    if (!file) {
        error = SystemError(path);
        return false;
    }
    if (!write(file.get(), error)) {
        error = path + ": " + error;
        return false;
    }
    // Buffered bytes may reach the disk only now, so a full disk can first show here. release()
    // gives up ownership, or the File would close the stream a second time.
    if (fclose(file.release()) != 0) {
        error = SystemError(path);
        return false;
    }
    return true;
}

} // namespace

bool ReadImage(const std::string& path, RgbImage& image, std::string& error) {
    std::unique_ptr<PictureSource> source = OpenPicture(path, {}, error);
    if (source == nullptr) {
        return false;
    }
    image.width = source->Width();
    image.height = source->Height();
    // Widening before multiplying keeps the product out of int: 40000 x 30000 dots need
    // 3,600,000,000 bytes, beyond a 32-bit int's 2,147,483,647.
    image.pixels.resize(std::size_t(image.width) * image.height * 3);
    return source->ReadRows(image.pixels.data(), std::size_t(image.width) * 3, image.height,
                            error);
}

bool WritePng(const std::string& path, int width, int height, int channels,
              const std::uint8_t* pixels, std::string& error) {
    return WriteToPath(
        path,
        [&](std::FILE* file, std::string& e) {
            return WritePng(file, width, height, channels, pixels, e);
        },
        error);
}

bool WritePng(std::FILE* file, int width, int height, int channels, const std::uint8_t* pixels,
              std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    // Every channel count but 1 is written as RGB, so pixels must then hold three bytes a dot.
    png.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow each other without padding.
    if (!png_image_write_to_stdio(&png, file, 0, pixels, 0, nullptr)) {
        if (std::strstr(png.message, "memory") != nullptr) {
            throw std::bad_alloc(); // libpng's "Out of memory", "insufficient memory"
        }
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
    // The tests run in order and stop at the first failure. After a failed header or a short write
    // release() is not reached and the File closes the stream; otherwise fclose does, and its
    // result counts too.
    if (fprintf(file.get(), "P5\n%d %d\n255\n", width, height) < 0 ||
        fwrite(pixels, 1, bytes, file.get()) != bytes || fclose(file.release()) != 0) {
        error = SystemError(path);
        return false;
    }
    return true;
}

namespace {

struct PngWriteJump {
    std::jmp_buf jump;
    char message[256] = {};
    bool outOfMemory = false;
};

// libpng requires that an error handler does not return, so this one jumps back into WritePngRows.
// The text is copied first, cut to 255 characters, because the jump abandons the frames it may
// live in.
void PngWriteError(png_structp png, png_const_charp message) {
    auto* jump = static_cast<PngWriteJump*>(png_get_error_ptr(png));
    std::snprintf(jump->message, sizeof jump->message, "%s", message);
    jump->outOfMemory = std::strstr(message, "memory") != nullptr;
    std::longjmp(jump->jump, 1);
}
void PngWriteWarning(png_structp, png_const_charp) {}

} // namespace

bool WritePngRows(std::FILE* file, int width, int height,
                  const std::function<void(int, std::uint8_t*)>& makeRow, std::string& error) {
    // The row is made before libpng is: an allocation that fails throws
    // here, not across libpng's frames.
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    // libpng keeps this address as its error pointer, so jump has to outlive png.
    PngWriteJump jump;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &jump, PngWriteError,
                                              PngWriteWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    // Only C frames lie between here and the rows' maker: each row is made
    // before it is handed over, outside libpng's calls.
    if (setjmp(jump.jump)) {
        // Reached only by the jump from PngWriteError. png and info are not assigned after setjmp,
        // so their values still hold here.
        png_destroy_write_struct(&png, &info);
        if (jump.outOfMemory) {
            throw std::bad_alloc();
        }
        error = std::string("the PNG could not be written: ") + jump.message;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The same buffer serves each row, so makeRow has to fill all width x 3 bytes or dots of
        // the row before remain.
        makeRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Catches errors the stream has already recorded; bytes still buffered can fail later, when
    // the stream's owner flushes or closes it.
    if (std::ferror(file)) {
        error = std::string("the PNG could not be written: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool WritePngRows(const std::string& path, int width, int height,
                  const std::function<void(int, std::uint8_t*)>& makeRow, std::string& error) {
    return WriteToPath(
        path,
        [&](std::FILE* file, std::string& e) {
            return WritePngRows(file, width, height, makeRow, e);
        },
        error);
}
