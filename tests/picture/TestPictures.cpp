/*
 * Builds the tests' pictures and colour profiles in memory. EncodePng8 and EncodePng16 only lay
 * out the samples and hand them to EncodePng, which drives libpng; EncodeJpeg drives libjpeg
 * itself. Both formats carry the same EXIF block from ExifTiff: PNG takes it bare in its eXIf
 * chunk, JPEG behind an "Exif" prefix in an APP1 marker. Both libraries need their settings before
 * the header is written, and the header before the first row. Nothing is shared between calls, so
 * each result depends on the arguments alone.
 */
#include "TestPictures.h"

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// High byte first, to match the "MM" byte order mark that ExifTiff writes.
void Put16(Bytes& out, unsigned v) { out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
void Put32(Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                           std::uint8_t(v)});
}

// The TIFF structure of an EXIF block (big-endian): Orientation, and the
// resolution in inches as cameras write it.
Bytes ExifTiff(int orientation, int dpi) {
    // A resolution takes three entries (X, Y and their unit), an orientation one. The count must
    // match the entries written below, because the offset of the rationals is derived from it.
    const unsigned entries = (orientation > 0 ? 1 : 0) + (dpi > 0 ? 3 : 0);
    // Header 8, entry count 2, 12 bytes an entry, then 4 for the link to the next IFD. With
    // orientation and resolution that is 8 + 2 + 48 + 4 = 62, counted from the first 'M'.
    const std::uint32_t data = 8 + 2 + 12 * entries + 4; // the rationals follow the IFD
    Bytes out = {'M', 'M', 0, 42, 0, 0, 0, 8};
    Put16(out, entries);
    if (orientation > 0) {
        // A SHORT sits in the first two bytes of the four-byte value field, so the value comes
        // first and the padding after it. TIFF wants the entries in ascending tag order, which the
        // order of these blocks keeps.
        Put16(out, 0x0112), Put16(out, 3), Put32(out, 1), Put16(out, unsigned(orientation)),
            Put16(out, 0);
    }
    if (dpi > 0) {
        // A rational takes eight bytes, too many for the value field, so the entry holds an
        // offset: X at data, Y eight bytes on.
        Put16(out, 0x011A), Put16(out, 5), Put32(out, 1), Put32(out, data);
        Put16(out, 0x011B), Put16(out, 5), Put32(out, 1), Put32(out, data + 8);
        Put16(out, 0x0128), Put16(out, 3), Put32(out, 1), Put16(out, 2), Put16(out, 0);
    }
    // No further IFD follows.
    Put32(out, 0);
    if (dpi > 0) {
        // The two rationals give the same value in different forms: 300 dpi is 3000/10 for X and
        // 300/1 for Y. A reader has to divide, not just take the numerator.
        Put32(out, std::uint32_t(dpi) * 10), Put32(out, 10);
        Put32(out, std::uint32_t(dpi)), Put32(out, 1);
    }
    return out;
}
Bytes ExifTiff(const PictureExtras& extras) { return ExifTiff(extras.orientation, extras.exifDpi); }

// libpng hands over the file in pieces, so each call appends to the Bytes registered with
// png_set_write_fn.
void PngWriteTo(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Must be given although it does nothing: with a null flush function libpng falls back to its own,
// which takes the io pointer for a FILE.
void PngFlush(png_structp) {}

Bytes EncodePng(int width, int height, int depth, const std::uint8_t* rows, std::size_t stride,
                const PictureExtras& extras) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here. The structures
    // are freed and the failure becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(png, &out, PngWriteTo, PngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth,
                 extras.grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (extras.gamma > 0) {
        png_set_gAMA(png, info, extras.gamma);
    }
    if (!extras.icc.empty()) {
        png_set_iCCP(png, info, "test", 0, extras.icc.data(), png_uint_32(extras.icc.size()));
    }
    if (extras.dpi > 0) {
        // pHYs counts whole pixels per metre, hence the rounding: 300 dpi is 11811.02 and becomes
        // 11811, 72 dpi is 2834.65 and becomes 2835.
        const auto perMetre = png_uint_32(extras.dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    Bytes exif;
    if (extras.orientation > 0 || extras.exifDpi > 0) {
        exif = ExifTiff(extras);
        png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and is the caller's, so it has to fit both the depth and the
        // number of components.
        png_write_row(png, rows + stride * std::size_t(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

Bytes EncodeJpeg(const RgbImage& image, const PictureExtras& extras) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself and enlarges it as needed. The caller has
    // to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = extras.ycck ? 4 : 3;
    info.in_color_space = extras.ycck ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, so it comes after the input fields, and it resets the parameters, so
    // every choice of ours comes after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, extras.quality, TRUE);
    if (extras.ycck) {
        jpeg_set_colorspace(&info, JCS_YCCK); // with Adobe's marker: inverted inks
    } else if (extras.grey) {
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    } else {
        // Only the plain colour case uses the luma factors; jpeg_set_colorspace puts its own in
        // the other two.
        info.comp_info[0].h_samp_factor = extras.lumaH;
        info.comp_info[0].v_samp_factor = extras.lumaV;
    }
    if (extras.progressive) {
        // The scan script is built from the components and their colour space, so this follows the
        // choice of both.
        jpeg_simple_progression(&info);
    }
    info.restart_in_rows = extras.restartRows;
    if (extras.dpi > 0) {
        // Unit 1 is dots per inch. The density travels in the JFIF header, which libjpeg leaves
        // out for YCCK, so dpi has no effect there.
        info.density_unit = 1;
        info.X_density = info.Y_density = UINT16(extras.dpi);
    }
    jpeg_start_compress(&info, TRUE);
    if (extras.orientation > 0 || extras.exifDpi > 0) {
        // The prefix is not part of the TIFF structure: the offsets inside count from the byte
        // after it.
        Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
        Bytes tiff = ExifTiff(extras);
        app1.insert(app1.end(), tiff.begin(), tiff.end());
        // Extra markers may be written only between jpeg_start_compress and the first scanline;
        // the ICC profile below is bound by the same rule.
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    }
    if (!extras.icc.empty()) {
        jpeg_write_icc_profile(&info, extras.icc.data(), unsigned(extras.icc.size()));
    }
    Bytes inks(std::size_t(image.width) * 4);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(int(info.next_scanline)));
        if (extras.ycck) {
            // Inverted, ink C = 255 - R is stored as R; no black ink.
            for (int x = 0; x < image.width; ++x) {
                std::memcpy(&inks[std::size_t(x) * 4], row + 3 * x, 3);
                inks[std::size_t(x) * 4 + 3] = 255;
            }
            row = inks.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer pointer and size are final only after jpeg_finish_compress, and destroying the
    // compressor does not free the buffer.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes EncodePng16(int width, int height, const std::vector<std::uint16_t>& samples,
                  const PictureExtras& extras) {
    // PNG stores 16-bit samples big-endian.
    Bytes rows(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // 0x1234 becomes the bytes 0x12, 0x34.
        rows[2 * i] = std::uint8_t(samples[i] >> 8);
        rows[2 * i + 1] = std::uint8_t(samples[i]);
    }
    // Three samples of two bytes make six bytes a pixel.
    return EncodePng(width, height, 16, rows.data(), std::size_t(width) * 6, extras);
}

Bytes EncodePng8(const RgbImage& image, const PictureExtras& extras) {
    if (extras.grey) {
        Bytes grey(std::size_t(image.width) * image.height);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            // Takes the red sample of each pixel. The index runs over the whole picture, which
            // relies on rows lying without padding, as Solid makes them.
            grey[i] = image.pixels[3 * i];
        }
        return EncodePng(image.width, image.height, 8, grey.data(), std::size_t(image.width),
                         extras);
    }
    return EncodePng(image.width, image.height, 8, image.pixels.data(),
                     std::size_t(image.width) * 3, extras);
}

Bytes LinearRgbProfile() {
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // Freed once, although the array names the same curve three times.
    cmsFreeToneCurve(linear);
    cmsUInt32Number size = 0;
    // With no buffer the call only reports the size; the second call fills a buffer of just that
    // size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}

RgbImage Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
    }
    return image;
}

void SaveBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        throw std::runtime_error("cannot write " + path);
    }
    std::fclose(file);
}

RgbImage Noise(int width, int height, unsigned seed) {
    RgbImage image = Solid(width, height, 0, 0, 0);
    // A linear congruential generator in wrapping unsigned arithmetic. The sample is taken from
    // bits 23 to 30, since the low bits of such a generator repeat after short periods. Seed 1
    // gives 1103527590 first, and so the sample 131.
    for (std::uint8_t& v : image.pixels) {
        seed = seed * 1103515245u + 12345u;
        v = std::uint8_t(seed >> 23);
    }
    return image;
}

Bytes SrgbProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}
