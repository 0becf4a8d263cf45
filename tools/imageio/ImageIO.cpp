/*
 * Loads PNG, JPEG and binary PPM/PGM pictures into packed 8-bit RGB, and writes PNG and PGM files
 * from packed samples. ReadImage picks the decoder from the leading bytes, so the file's extension
 * plays no part. Failure is reported by returning false with a message in error. A decoder may
 * already have resized or partly filled the image by then, so callers must not use it after a
 * failure.
 */
#include "ImageIO.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// A failed fopen gives an empty File, which callers test; unique_ptr does not run fclose on a null
// handle.
File Open(const std::string& path, const char* mode) {
    return File(fopen(path.c_str(), mode), fclose);
}

// Reads errno, so call it straight after the failing operation, before another library call can
// change it.
std::string SystemError(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

// Pictures beyond this many dots on a side are refused rather than allocated:
// no page of the printer comes near it.
constexpr long kMaxSide = 65535;

bool ReadPng(const std::string& path, RgbImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": " + png.message;
        return false;
    }
    // The header has been read but no pixel memory allocated yet. libpng already holds its read
    // state here, so refusing the picture has to free it.
    if (png.width > kMaxSide || png.height > kMaxSide) {
        png_image_free(&png);
        error = path + ": picture too large";
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which depends on the format: a 10 x 4 picture needs 120 bytes.
    // libpng converts palette, grey and 16-bit input to this format.
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // The output has no alpha channel, so libpng blends transparent pixels onto this background.
    png_color white = {255, 255, 255};
    if (!png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr)) {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// The manager must stay the first member: JpegExit casts libjpeg's pointer to it back to the whole
// struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default handler ends the process, and a replacement must not return. This one saves
// the message, then jumps back into ReadJpeg.
void JpegExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

bool ReadJpeg(FILE* file, const std::string& path, RgbImage& image, std::string& error) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = JpegExit;
    // Set before the first call that can fail. Later libjpeg errors resume here with a nonzero
    // result; the caller still owns the file and closes it.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        error = path + ": " + err.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        error = path + ": CMYK JPEG pictures are not supported";
        return false;
    }
    // Has to come after jpeg_read_header, which fills in defaults, and before
    // jpeg_start_decompress, which fixes the output size. Greyscale files are expanded to RGB as
    // well.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = int(info.output_width);
    image.height = int(info.output_height);
    image.pixels.assign(std::size_t(image.width) * image.height * 3, 0);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and selects the next
    // row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.Row(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// One header number of a PNM file, skipping white space and comments.
bool PnmNumber(FILE* file, long& value) {
    int c = fgetc(file);
    while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        if (c == '#') {
            while (c != '\n' && c != EOF) {
                c = fgetc(file);
            }
        }
        c = fgetc(file);
    }
    if (c < '0' || c > '9') {
        return false;
    }
    value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        // Stops long before the multiplication could overflow. The limit lies above kMaxSide, so a
        // width of 70000 is still parsed and reported as too large, not as a damaged header.
        if (value > 1000000) {
            return false;
        }
        c = fgetc(file);
    }
    // Exactly one white-space byte ends the header's last number.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool ReadPnm(FILE* file, const std::string& path, bool grey, RgbImage& image, std::string& error) {
    long width = 0, height = 0, maxval = 0;
    if (!PnmNumber(file, width) || !PnmNumber(file, height) || !PnmNumber(file, maxval) ||
        width < 1 || height < 1 || maxval < 1 || maxval > 65535) {
        error = path + ": damaged PPM/PGM header";
        return false;
    }
    if (width > kMaxSide || height > kMaxSide) {
        error = path + ": picture too large";
        return false;
    }
    const int channels = grey ? 1 : 3;
    const int sampleBytes = maxval > 255 ? 2 : 1;
    // The samples are read in full before the image is touched, so a short file leaves it
    // unchanged.
    std::vector<std::uint8_t> raw(std::size_t(width) * height * channels * sampleBytes);
    if (fread(raw.data(), 1, raw.size(), file) != raw.size()) {
        error = path + ": PPM/PGM data ends early";
        return false;
    }
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(std::size_t(width) * height * 3);
    const std::size_t samples = std::size_t(width) * height * channels;
    for (std::size_t i = 0; i < samples; ++i) {
        // Two-byte samples are stored high byte first.
        long v = sampleBytes == 2 ? (raw[2 * i] << 8 | raw[2 * i + 1]) : raw[i];
        // Scales to 0..255, rounding to nearest: with maxval 1023, sample 512 gives (130560 + 511)
        // / 1023 = 128, where plain division would give 127. Samples above maxval are clamped so
        // the result fits a byte.
        auto level = std::uint8_t((std::min(v, maxval) * 255 + maxval / 2) / maxval);
        if (grey) {
            std::memset(&image.pixels[i * 3], level, 3);
        } else {
            image.pixels[i] = level;
        }
    }
    return true;
}

} // namespace

bool ReadImage(const std::string& path, RgbImage& image, std::string& error) {
    File file = Open(path, "rb");
    if (!file) {
        error = SystemError(path);
        return false;
    }
    // Files shorter than eight bytes are fine, since each test below first checks how many bytes
    // arrived.
    unsigned char magic[8] = {};
    std::size_t got = fread(magic, 1, sizeof magic, file.get());
    if (got >= 8 && png_sig_cmp(magic, 0, 8) == 0) {
        // ReadPng opens the file again by its path, so this handle is closed first.
        file.reset();
        return ReadPng(path, image, error);
    }
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        rewind(file.get());
        return ReadJpeg(file.get(), path, image, error);
    }
    if (got >= 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6')) {
        // Continues just after the two magic bytes, where PnmNumber expects the width.
        fseek(file.get(), 2, SEEK_SET);
        return ReadPnm(file.get(), path, magic[1] == '5', image, error);
    }
    error = path + ": not a PNG, JPEG or binary PPM/PGM picture";
    return false;
}

// One channel is written as grey, any other count as RGB. Rows must be packed without padding,
// because the stride is passed as 0.
bool WritePng(const std::string& path, int width, int height, int channels,
              const std::uint8_t* pixels, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, pixels, 0, nullptr)) {
        error = path + ": " + png.message;
        return false;
    }
    return true;
}

// Same pixel layout as the path version, but the stream stays open and belongs to the caller.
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
    // Buffered data may only fail to reach the disk at fclose, so its result counts too. release()
    // gives up ownership first, preventing a second close; if an earlier step fails, File closes
    // the handle on return.
    if (fprintf(file.get(), "P5\n%d %d\n255\n", width, height) < 0 ||
        fwrite(pixels, 1, bytes, file.get()) != bytes || fclose(file.release()) != 0) {
        error = SystemError(path);
        return false;
    }
    return true;
}
