// The picture readers: JPEG through libjpeg-turbo, PNG through libpng's
// row interface, binary PPM/PGM by hand, each a PictureSource that decodes
// one band of rows at a time and hands it through the colour stage.
#include <algorithm>
#include <csetjmp>
#include <new>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <unistd.h>

#include "Picture.h"
#include "PictureColour.h"
#include "PictureReaders.h"

namespace {

} // namespace

namespace readers {

void DefaultWarn(const std::string& message) {
    std::fprintf(stderr, "warning: %s\n", message.c_str());
}

// ---- EXIF orientation -----------------------------------------------------

unsigned Get16(const std::uint8_t* p, bool big) {
    return big ? unsigned(p[0] << 8 | p[1]) : unsigned(p[1] << 8 | p[0]);
}
std::uint32_t Get32(const std::uint8_t* p, bool big) {
    return big ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | p[2] << 8 | p[3]
               : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
}

// What IFD0 of a TIFF structure (EXIF) says: the Orientation tag (0x0112;
// 1 when absent or out of range) and the resolution (XResolution 0x011A,
// YResolution 0x011B, ResolutionUnit 0x0128: 2 inch, the default, or 3
// centimetre; 0 when absent or unusable). Every offset is checked against
// the data's end.
ExifFacts ReadExif(const std::uint8_t* tiff, std::size_t size) {
    ExifFacts facts;
    if (size < 8 || !((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M'))) {
        return facts;
    }
    const bool big = tiff[0] == 'M';
    if (Get16(tiff + 2, big) != 42) {
        return facts;
    }
    const std::uint32_t ifd = Get32(tiff + 4, big);
    if (ifd > size - 2) {
        return facts;
    }
    // A RATIONAL is two 32-bit numbers elsewhere in the data.
    auto rational = [&](const std::uint8_t* entry) {
        const std::uint32_t at = Get32(entry + 8, big);
        if (Get16(entry + 2, big) != 5 || at > size - 8) {
            return 0.0;
        }
        const std::uint32_t num = Get32(tiff + at, big), den = Get32(tiff + at + 4, big);
        return den == 0 ? 0.0 : double(num) / den;
    };
    double x = 0, y = 0;
    unsigned unit = 2;
    const unsigned entries = Get16(tiff + ifd, big);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t at = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (at + 12 > size) {
            break;
        }
        const std::uint8_t* entry = tiff + at;
        const unsigned tag = Get16(entry, big);
        if (tag == 0x0112 && Get16(entry + 2, big) == 3) {
            const unsigned value = Get16(entry + 8, big);
            facts.orientation = value >= 1 && value <= 8 ? int(value) : 1;
        } else if (tag == 0x011A) {
            x = rational(entry);
        } else if (tag == 0x011B) {
            y = rational(entry);
        } else if (tag == 0x0128 && Get16(entry + 2, big) == 3) {
            unit = Get16(entry + 8, big);
        }
    }
    // Unit 1 says the numbers are an aspect only; beyond these a picture
    // is no print anyone asked for.
    if ((unit == 2 || unit == 3) && x >= 1 && y >= 1 && x <= 100000 && y <= 100000) {
        const double perInch = unit == 3 ? 2.54 : 1.0;
        facts.dpiX = x * perInch;
        facts.dpiY = y * perInch;
    }
    return facts;
}

bool CheckSize(const PictureInfo& info, std::string& error) {
    if (info.width < 1 || info.height < 1) {
        error = info.name + ": the picture has no dots";
        return false;
    }
    if (info.width > kMaxSide || info.height > kMaxSide) {
        error = info.name + ": the picture is too large (" + std::to_string(info.width) + " x " +
                std::to_string(info.height) + " dots; at most " + std::to_string(kMaxSide) +
                " on a side)";
        return false;
    }
    return true;
}

// Transparent parts laid on white, the paper's colour, in place: rows of
// channels + 1 samples become rows of channels samples.
void FlattenOnWhite(std::uint8_t* raw, int width, int channels, int bits) {
    const int c = channels;
    if (bits == 16) {
        auto* p = reinterpret_cast<std::uint16_t*>(raw);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = p[x * (c + 1) + c];
            for (int k = 0; k < c; ++k) {
                const std::uint32_t v = p[x * (c + 1) + k];
                p[x * c + k] = std::uint16_t((v * a + 65535u * (65535u - a) + 32767u) / 65535u);
            }
        }
    } else {
        std::uint8_t* p = raw;
        for (int x = 0; x < width; ++x) {
            const unsigned a = p[x * (c + 1) + c];
            for (int k = 0; k < c; ++k) {
                const unsigned v = p[x * (c + 1) + k];
                p[x * c + k] = std::uint8_t((v * a + 255u * (255u - a) + 127u) / 255u);
            }
        }
    }
}

ColourDescription Described(const PictureInfo& info, const PictureReadOptions& options) {
    ColourDescription description;
    description.assigned = !options.inputProfile.empty();
    description.icc = description.assigned ? options.inputProfile : info.iccProfile;
    return description;
}

DecodedSource::DecodedSource(const PictureInfo& picture, const NativeLayout& native,
                             bool hasAlpha, const std::uint8_t* pixels, std::size_t stride,
                             std::shared_ptr<void> owner)
    : layout(native), alpha(hasAlpha), rows(pixels), rowStride(stride), keep(std::move(owner)) {
    info = picture;
    width = info.width;
    height = info.height;
}

bool DecodedSource::Setup(const ColourDescription& description, const PictureReadOptions& options,
                          std::string& error) {
    raw.resize(std::size_t(width) * (layout.channels + (alpha ? 1 : 0)) * (layout.bits / 8));
    return colour.Setup(description, layout, options.intent, info.name,
                        options.warn ? options.warn : DefaultWarn, info.colourSpace, error);
}

bool DecodedSource::ReadRows(std::uint8_t* out, std::size_t stride, int count, std::string& error) {
    for (int i = 0; i < count; ++i) {
        if (rowsRead >= height) {
            error = info.name + ": read past the last row";
            return false;
        }
        std::memcpy(raw.data(), rows + rowStride * std::size_t(rowsRead), raw.size());
        if (alpha) {
            FlattenOnWhite(raw.data(), width, layout.channels, layout.bits);
        }
        colour.Convert(raw.data(), 0, out + stride * std::size_t(i), 0, width, 1);
        ++rowsRead;
    }
    return true;
}

} // namespace readers

namespace {

using namespace readers;

// ---- JPEG -----------------------------------------------------------------

constexpr char kJpegCutShort[] = "the JPEG data ends early (the file is cut short)";

// A progressive JPEG is decoded whole before its first row: libjpeg keeps
// every DCT coefficient of the picture, 2 bytes each, 64 to a block of 8 x 8
// samples (6 bytes a dot at 4:4:4, 3 at 4:2:0). Beyond this it is refused
// before the memory is taken: 1 GiB holds 178 MP at 4:4:4, 357 MP at 4:2:0,
// far more than a page of the printer needs (A4 is 7.9 million dots).
constexpr std::uint64_t kMaxCoefficientBytes = std::uint64_t(1) << 30;

// What libjpeg's whole-picture coefficient buffer takes: per component its
// blocks, rounded up to whole MCUs, as the decoder allocates them.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& jpeg) {
    std::uint64_t bytes = 0;
    for (int c = 0; c < jpeg.num_components; ++c) {
        const jpeg_component_info& comp = jpeg.comp_info[c];
        const std::uint64_t h = std::max(comp.h_samp_factor, 1), v = std::max(comp.v_samp_factor, 1);
        const std::uint64_t across = (comp.width_in_blocks + h - 1) / h * h;
        const std::uint64_t down = (comp.height_in_blocks + v - 1) / v * v;
        bytes += across * down * sizeof(JBLOCK);
    }
    return bytes;
}

struct JpegInput {
    jpeg_source_mgr manager;
    ByteInput* input;
    bool ended; // the bytes ran out: what libjpeg trips over next is the cut
    JOCTET buffer[1 << 16];
};

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool damaged = false;
    bool outOfMemory = false; // libjpeg's allocation failed: not the picture's fault
    std::string damage;
};

void JpegExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, err->message);
    err->outOfMemory = info->err->msg_code == JERR_OUT_OF_MEMORY;
    std::longjmp(err->jump, 1);
}

// libjpeg's warnings are damage in the data (a cut file, a broken entropy
// segment) that it papers over with grey: the reader decides what to do.
void JpegMessage(j_common_ptr info, int level) {
    auto* err = reinterpret_cast<JpegErrors*>(info->err);
    if (level >= 0 || err->damaged) {
        return; // trace messages; only the first damage is told
    }
    err->damaged = true;
    const auto* src = reinterpret_cast<const JpegInput*>(reinterpret_cast<j_decompress_ptr>(info)->src);
    // A marker inside the entropy-coded data is the end of a cut file only
    // when the bytes did run out (the end marker is ours); otherwise it is
    // a damaged byte that looks like a marker.
    if (info->err->msg_code == JWRN_JPEG_EOF ||
        (info->err->msg_code == JWRN_HIT_MARKER && src != nullptr && src->ended)) {
        err->damage = kJpegCutShort;
    } else {
        char text[JMSG_LENGTH_MAX];
        info->err->format_message(info, text);
        err->damage = std::string("the JPEG data is damaged (") + text + ")";
    }
}

void JpegInit(j_decompress_ptr) {}
boolean JpegFill(j_decompress_ptr info) {
    auto* src = reinterpret_cast<JpegInput*>(info->src);
    std::size_t got = src->input->Read(src->buffer, sizeof src->buffer);
    if (got == 0) {
        // The end of the data inside the picture: as libjpeg's own sources,
        // a warning and an end marker, so the rows still come (grey).
        src->ended = true;
        WARNMS(info, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->manager.next_input_byte = src->buffer;
    src->manager.bytes_in_buffer = got;
    return TRUE;
}
void JpegSkip(j_decompress_ptr info, long count) {
    auto* src = reinterpret_cast<JpegInput*>(info->src);
    if (count <= 0) {
        return;
    }
    while (count > long(src->manager.bytes_in_buffer)) {
        count -= long(src->manager.bytes_in_buffer);
        JpegFill(info);
    }
    src->manager.next_input_byte += count;
    src->manager.bytes_in_buffer -= std::size_t(count);
}
void JpegTerm(j_decompress_ptr) {}

class JpegSource : public PictureSource {
public:
    JpegSource(std::unique_ptr<ByteInput> in, const std::string& name,
               const PictureReadOptions& o)
        : input(std::move(in)), options(o) {
        info.name = name;
        info.format = "JPEG";
    }
    ~JpegSource() override {
        if (created) {
            jpeg_destroy_decompress(&jpeg);
        }
    }

    bool Open(std::string& error) {
        jpeg.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = JpegExit;
        errors.manager.emit_message = JpegMessage;
        if (setjmp(errors.jump)) {
            if (errors.outOfMemory) {
                throw std::bad_alloc();
            }
            // A cut file shows as whatever libjpeg trips over after the end.
            error = info.name + ": " +
                    (errors.damaged ? errors.damage
                                    : "not a readable JPEG picture (" + std::string(errors.message) +
                                          ")");
            return false;
        }
        jpeg_create_decompress(&jpeg);
        created = true;
        source.input = input.get();
        source.manager.init_source = JpegInit;
        source.manager.fill_input_buffer = JpegFill;
        source.manager.skip_input_data = JpegSkip;
        source.manager.resync_to_restart = jpeg_resync_to_restart;
        source.manager.term_source = JpegTerm;
        source.manager.bytes_in_buffer = 0;
        source.manager.next_input_byte = nullptr;
        jpeg.src = &source.manager;
        jpeg_save_markers(&jpeg, JPEG_APP0 + 1, 0xFFFF); // EXIF
        jpeg_save_markers(&jpeg, JPEG_APP0 + 2, 0xFFFF); // ICC
        jpeg_read_header(&jpeg, TRUE);
        if (errors.damaged && !options.acceptDamaged) {
            error = info.name + ": " + errors.damage;
            return false;
        }
        info.width = int(jpeg.image_width);
        info.height = int(jpeg.image_height);
        if (!CheckSize(info, error)) {
            return false;
        }
        if (jpeg_has_multiple_scans(&jpeg) && CoefficientBytes(jpeg) > kMaxCoefficientBytes) {
            error = info.name + ": a progressive JPEG of " + std::to_string(info.width) + " x " +
                    std::to_string(info.height) + " dots takes " +
                    std::to_string((CoefficientBytes(jpeg) + (1 << 20) - 1) >> 20) +
                    " MiB to decode, more than the " +
                    std::to_string(kMaxCoefficientBytes >> 20) +
                    " MiB allowed (a baseline JPEG of it is read in rows)";
            return false;
        }
        if (jpeg.saw_JFIF_marker && jpeg.density_unit != 0 && jpeg.X_density > 0 &&
            jpeg.Y_density > 0) {
            const double perInch = jpeg.density_unit == 2 ? 2.54 : 1.0;
            info.dpiX = jpeg.X_density * perInch;
            info.dpiY = jpeg.Y_density * perInch;
        }
        for (jpeg_saved_marker_ptr m = jpeg.marker_list; m != nullptr; m = m->next) {
            if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 &&
                std::memcmp(m->data, "Exif\0\0", 6) == 0) {
                const ExifFacts exif = ReadExif(m->data + 6, m->data_length - 6);
                info.orientation = exif.orientation;
                // Cameras and phones state the resolution here; a JFIF
                // density, where there is one, says it first.
                if (info.dpiX <= 0) {
                    info.dpiX = exif.dpiX;
                    info.dpiY = exif.dpiY;
                }
                break;
            }
        }
        JOCTET* icc = nullptr;
        unsigned int iccSize = 0;
        if (jpeg_read_icc_profile(&jpeg, &icc, &iccSize) && icc != nullptr) {
            info.iccProfile.assign(icc, icc + iccSize);
            std::free(icc);
        }
        const bool grey = jpeg.num_components == 1;
        // YCCK comes out of libjpeg as CMYK; both as Adobe's software writes
        // them, inverted, when its marker says so.
        const bool cmyk = jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK;
        layout.channels = grey ? 1 : cmyk ? 4 : 3;
        layout.inverted = cmyk && jpeg.saw_Adobe_marker;
        ColourDescription description = Described(info, options);
        if (!colour.Setup(description, layout, options.intent, info.name,
                          options.warn ? options.warn : DefaultWarn, info.colourSpace, error)) {
            return false;
        }
        width = info.width;
        height = info.height;
        return true;
    }

    void ReduceTo(int minWidth, int minHeight) override {
        if (started) {
            return;
        }
        // Only the SIMD-backed scalings: 1/2, 1/4 and 1/8 are both fast and a
        // proper average; the scalings in eighths in between are slower than
        // decoding in full and resampling.
        for (int denom : {8, 4, 2}) {
            const long w = (long(info.width) + denom - 1) / denom;
            const long h = (long(info.height) + denom - 1) / denom;
            if (w >= minWidth && h >= minHeight) {
                jpeg.scale_num = 1;
                jpeg.scale_denom = unsigned(denom);
                width = int(w);
                height = int(h);
                return;
            }
        }
    }

    std::unique_ptr<PictureSource> OpenPart(int row, std::string& error) override {
        // A progressive picture is decoded whole before its first row, so a
        // part reader would cost a whole decode and a picture's memory.
        if (started || row < 0 || row >= height || jpeg_has_multiple_scans(&jpeg)) {
            return nullptr;
        }
        std::unique_ptr<ByteInput> again = input->ReadAgain();
        if (again == nullptr) {
            return nullptr;
        }
        PictureReadOptions quiet = options;
        quiet.acceptDamaged = false;
        quiet.warn = [](const std::string&) {};
        auto part = std::make_unique<JpegSource>(std::move(again), info.name, quiet);
        if (!part->Open(error)) {
            return nullptr;
        }
        part->jpeg.scale_num = jpeg.scale_num;
        part->jpeg.scale_denom = jpeg.scale_denom;
        part->width = width;
        part->height = height;
        part->passOver = row;
        part->rowsRead = row;
        // The same file read twice must be the same picture.
        if (part->info.width != info.width || part->info.height != info.height ||
            part->layout.channels != layout.channels || part->info.iccProfile != info.iccProfile) {
            error = info.name + ": the picture changed while it was read";
            return nullptr;
        }
        return part;
    }

    bool ReadRows(std::uint8_t* out, std::size_t stride, int count, std::string& error) override {
        if (setjmp(errors.jump)) {
            if (errors.outOfMemory) {
                throw std::bad_alloc();
            }
            error = info.name + ": " +
                    (errors.damaged ? errors.damage
                                    : "the JPEG data is damaged (" + std::string(errors.message) +
                                          ")");
            return false;
        }
        if (!started) {
            Start();
            // A part reader passes over the rows above its first on the
            // thread that reads it, where the time it takes is spent anyway.
            if (passOver > 0 && !PassOver(error)) {
                return false;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (rowsRead >= height) {
                error = info.name + ": read past the last row";
                return false;
            }
            std::uint8_t* row = out + std::size_t(i) * stride;
            JSAMPROW target = colour.Identity() ? row : scratch.data();
            if (jpeg_read_scanlines(&jpeg, &target, 1) != 1) {
                error = info.name + ": " + kJpegCutShort;
                return false;
            }
            if (!colour.Identity()) {
                colour.Convert(scratch.data(), 0, row, 0, width, 1);
            }
            ++rowsRead;
            // The data after the last row is read to its end marker: damage
            // there (bytes where a marker belongs) is damage of the picture,
            // even though every row came.
            if (rowsRead == height) {
                jpeg_finish_decompress(&jpeg);
            }
            if (errors.damaged && !DamageAccepted(error)) {
                return false;
            }
        }
        return true;
    }

private:
    void Start() {
        jpeg.out_color_space = layout.channels == 1   ? JCS_GRAYSCALE
                               : layout.channels == 4 ? JCS_CMYK
                                                      : JCS_RGB;
        jpeg_start_decompress(&jpeg);
        started = true;
        width = int(jpeg.output_width);
        height = int(jpeg.output_height);
        if (!colour.Identity()) {
            scratch.resize(layout.RowBytes(width));
        }
    }

    // The rows above a part's first, entropy-decoded only, which is what
    // makes a part cheap. Inside ReadRows, whose setjmp catches libjpeg's
    // errors.
    bool PassOver(std::string& error) {
        const JDIMENSION rows = JDIMENSION(passOver);
        passOver = 0;
        if (jpeg_skip_scanlines(&jpeg, rows) != rows) {
            error = info.name + ": " + kJpegCutShort;
            return false;
        }
        if (errors.damaged) {
            error = info.name + ": " + errors.damage;
            return false;
        }
        return true;
    }

    bool DamageAccepted(std::string& error) {
        if (!options.acceptDamaged) {
            error = info.name + ": " + errors.damage;
            return false;
        }
        if (!warned) {
            (options.warn ? options.warn : DefaultWarn)(info.name + ": " + errors.damage +
                                                        "; printed as far as it goes");
            warned = true;
        }
        return true;
    }

    std::unique_ptr<ByteInput> input;
    PictureReadOptions options;
    jpeg_decompress_struct jpeg = {};
    JpegErrors errors;
    JpegInput source = {};
    bool created = false;
    bool started = false;
    bool warned = false;
    int passOver = 0; // a part reader's rows above its first, not yet passed
    NativeLayout layout;
    ColourStage colour;
    std::vector<std::uint8_t> scratch;
};

// ---- PNG ------------------------------------------------------------------

struct PngJump {
    std::jmp_buf jump;
    char message[256] = {};
    bool outOfMemory = false;
};

// Kept in the jump's own buffer: a string assigned here could not be
// allocated when memory is what ran out. libpng says "Out of memory" or
// "insufficient memory" when its allocation failed, which is no damage.
void PngError(png_structp png, png_const_charp message) {
    auto* jump = static_cast<PngJump*>(png_get_error_ptr(png));
    std::snprintf(jump->message, sizeof jump->message, "%s", message);
    jump->outOfMemory = std::strstr(message, "memory") != nullptr;
    std::longjmp(jump->jump, 1);
}
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* input = static_cast<ByteInput*>(png_get_io_ptr(png));
    if (input->Read(out, n) != n) {
        png_error(png, input->Failed() ? "the file could not be read"
                                       : "the PNG data ends early (the file is cut short)");
    }
}

class PngSource : public PictureSource {
public:
    PngSource(std::unique_ptr<ByteInput> in, const std::string& name, const PictureReadOptions& o)
        : input(std::move(in)), options(o) {
        info.name = name;
        info.format = "PNG";
    }
    ~PngSource() override {
        if (png != nullptr) {
            png_destroy_read_struct(&png, &pngInfo, nullptr);
        }
    }

    bool Open(std::string& error) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &jump, PngError, PngWarning);
        if (png == nullptr || (pngInfo = png_create_info_struct(png)) == nullptr) {
            throw std::bad_alloc();
        }
        if (setjmp(jump.jump)) {
            if (jump.outOfMemory) {
                throw std::bad_alloc();
            }
            error = info.name + ": not a readable PNG picture (" + jump.message + ")";
            return false;
        }
        png_set_read_fn(png, input.get(), PngRead);
        png_set_sig_bytes(png, 8);
        // Large pictures are the point; the limits are the reader's own.
        png_set_user_limits(png, kMaxSide, kMaxSide);
        png_read_info(png, pngInfo);
        png_uint_32 w = 0, h = 0;
        int depth = 0, type = 0, interlace = 0;
        png_get_IHDR(png, pngInfo, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
        info.width = int(w);
        info.height = int(h);
        info.bitsPerSample = depth == 16 ? 16 : 8;
        if (!CheckSize(info, error)) {
            return false;
        }
        png_uint_32 resX = 0, resY = 0;
        int unit = 0;
        if (png_get_pHYs(png, pngInfo, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER &&
            resX > 0 && resY > 0) {
            info.dpiX = resX * 0.0254;
            info.dpiY = resY * 0.0254;
        }
        png_uint_32 exifSize = 0;
        png_bytep exif = nullptr;
        if (png_get_eXIf_1(png, pngInfo, &exifSize, &exif) && exif != nullptr) {
            const ExifFacts facts = ReadExif(exif, exifSize);
            info.orientation = facts.orientation;
            if (info.dpiX <= 0) { // pHYs first
                info.dpiX = facts.dpiX;
                info.dpiY = facts.dpiY;
            }
        }
        ColourDescription description;
        png_charp iccName = nullptr;
        png_bytep icc = nullptr;
        png_uint_32 iccSize = 0;
        int compression = 0;
        if (png_get_iCCP(png, pngInfo, &iccName, &compression, &icc, &iccSize) && icc != nullptr) {
            info.iccProfile.assign(icc, icc + iccSize);
            description.icc = info.iccProfile;
        }
        int srgbIntent = 0;
        description.srgb = png_get_sRGB(png, pngInfo, &srgbIntent) != 0;
        double gamma = 0;
        if (png_get_gAMA(png, pngInfo, &gamma) && gamma > 0) {
            description.gamma = gamma;
        }
        double c[8];
        if (png_get_cHRM(png, pngInfo, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) {
            description.haveChromaticities = true;
            description.white[0] = c[0], description.white[1] = c[1];
            description.red[0] = c[2], description.red[1] = c[3];
            description.green[0] = c[4], description.green[1] = c[5];
            description.blue[0] = c[6], description.blue[1] = c[7];
        }

        // Everything becomes grey or RGB, 8 or 16 bits, with or without alpha.
        if (type == PNG_COLOR_TYPE_PALETTE) {
            png_set_palette_to_rgb(png);
        }
        if (type == PNG_COLOR_TYPE_GRAY && depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        if (png_get_valid(png, pngInfo, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
        }
        if (depth == 16) {
            png_set_swap(png); // host order for the colour stage
        }
        passes = png_set_interlace_handling(png);
        png_read_update_info(png, pngInfo);
        const int channels = png_get_channels(png, pngInfo);
        alpha = channels == 2 || channels == 4;
        layout.channels = alpha ? channels - 1 : channels;
        layout.bits = depth == 16 ? 16 : 8;
        if (!options.inputProfile.empty()) {
            description.icc = options.inputProfile;
            description.assigned = true;
        }
        if (!colour.Setup(description, layout, options.intent, info.name,
                          options.warn ? options.warn : DefaultWarn, info.colourSpace, error)) {
            return false;
        }
        raw.resize(png_get_rowbytes(png, pngInfo));
        width = info.width;
        height = info.height;
        return true;
    }

    bool ReadRows(std::uint8_t* out, std::size_t stride, int count, std::string& error) override {
        for (int i = 0; i < count; ++i) {
            if (rowsRead >= height) {
                error = info.name + ": read past the last row";
                return false;
            }
            std::uint8_t* row = out + std::size_t(i) * stride;
            if (!NextRaw(error)) {
                return false;
            }
            if (!broken) {
                Flatten();
                colour.Convert(raw.data(), 0, row, 0, width, 1);
            } else {
                std::memset(row, 0xFF, std::size_t(width) * 3);
            }
            ++rowsRead;
        }
        return true;
    }

private:
    // The next decoded row into raw. An interlaced picture has to be decoded
    // whole before its first row is complete, so it is kept in memory.
    bool NextRaw(std::string& error) {
        if (broken) {
            return true;
        }
        if (setjmp(jump.jump)) {
            if (jump.outOfMemory) {
                throw std::bad_alloc();
            }
            if (!options.acceptDamaged) {
                error = info.name + ": " + DamageText();
                return false;
            }
            (options.warn ? options.warn : DefaultWarn)(info.name + ": " + DamageText() +
                                                        "; printed as far as it goes");
            broken = true;
            return true;
        }
        if (passes <= 1) {
            png_read_row(png, raw.data(), nullptr);
            return true;
        }
        if (whole.empty()) {
            const std::size_t bytes = raw.size();
            whole.resize(bytes * std::size_t(height));
            // A member, not a local: libpng's error jumps over this frame.
            wholeRows.assign(static_cast<std::size_t>(height), nullptr);
            for (int y = 0; y < height; ++y) {
                wholeRows[std::size_t(y)] = whole.data() + bytes * std::size_t(y);
            }
            png_read_image(png, wholeRows.data());
        }
        std::memcpy(raw.data(), whole.data() + raw.size() * std::size_t(rowsRead), raw.size());
        return true;
    }

    std::string DamageText() const {
        if (std::strstr(jump.message, "ends early") != nullptr) {
            return jump.message;
        }
        return std::string("the PNG data is damaged (") + jump.message + ")";
    }

    void Flatten() {
        if (alpha) {
            FlattenOnWhite(raw.data(), width, layout.channels, layout.bits);
        }
    }

    std::unique_ptr<ByteInput> input;
    PictureReadOptions options;
    png_structp png = nullptr;
    png_infop pngInfo = nullptr;
    PngJump jump;
    int passes = 1;
    bool alpha = false;
    bool broken = false;
    NativeLayout layout;
    ColourStage colour;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> whole;
    std::vector<png_bytep> wholeRows;
};

// ---- PPM/PGM --------------------------------------------------------------

class PnmSource : public PictureSource {
public:
    PnmSource(std::unique_ptr<ByteInput> in, const std::string& name, bool isGrey,
              const PictureReadOptions& o)
        : input(std::move(in)), grey(isGrey), options(o) {
        info.name = name;
        info.format = grey ? "PGM" : "PPM";
    }

    bool Open(std::string& error) {
        long w = 0, h = 0;
        if (!Number(w) || !Number(h) || !Number(maxval) || w < 1 || h < 1 || maxval < 1 ||
            maxval > 65535) {
            error = info.name + ": damaged " + info.format + " header";
            return false;
        }
        if (w > kMaxSide || h > kMaxSide) {
            info.width = int(std::min(w, kMaxSide + 1));
            info.height = int(std::min(h, kMaxSide + 1));
            return CheckSize(info, error);
        }
        info.width = width = int(w);
        info.height = height = int(h);
        info.bitsPerSample = maxval > 255 ? 16 : 8;
        raw.resize(std::size_t(width) * (grey ? 1 : 3) * (maxval > 255 ? 2 : 1));
        layout.channels = grey ? 1 : 3;
        layout.bits = 8;
        return colour.Setup(Described(info, options), layout, options.intent, info.name,
                            options.warn ? options.warn : DefaultWarn, info.colourSpace, error);
    }

    bool ReadRows(std::uint8_t* out, std::size_t stride, int count, std::string& error) override {
        const int samples = width * (grey ? 1 : 3);
        for (int i = 0; i < count; ++i) {
            std::uint8_t* row = out + std::size_t(i) * stride;
            if (rowsRead >= height) {
                error = info.name + ": read past the last row";
                return false;
            }
            if (!broken && input->Read(raw.data(), raw.size()) != raw.size()) {
                std::string what = info.name + ": the " + info.format +
                                   " data ends early (the file is cut short)";
                if (!options.acceptDamaged) {
                    error = what;
                    return false;
                }
                (options.warn ? options.warn : DefaultWarn)(what + "; printed as far as it goes");
                broken = true;
            }
            if (broken) {
                std::memset(row, 0xFF, std::size_t(width) * 3);
                ++rowsRead;
                continue;
            }
            // Levels to 8 bits in place, then widened by the colour stage.
            for (int s = 0; s < samples; ++s) {
                long v = maxval > 255 ? (raw[2 * s] << 8 | raw[2 * s + 1]) : raw[s];
                raw[s] = maxval == 255 ? raw[s]
                                       : std::uint8_t((std::min(v, maxval) * 255 + maxval / 2) /
                                                      maxval);
            }
            colour.Convert(raw.data(), 0, row, 0, width, 1);
            ++rowsRead;
        }
        return true;
    }

private:
    // One header number, skipping white space and comments.
    bool Number(long& value) {
        int c = Byte();
        while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (c == '#') {
                while (c != '\n' && c != EOF) {
                    c = Byte();
                }
            }
            c = Byte();
        }
        if (c < '0' || c > '9') {
            return false;
        }
        value = 0;
        while (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 1000000) {
                return false;
            }
            c = Byte();
        }
        // Exactly one white-space byte ends the header's last number.
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }
    int Byte() {
        std::uint8_t b;
        return input->Read(&b, 1) == 1 ? b : EOF;
    }

    std::unique_ptr<ByteInput> input;
    bool grey;
    PictureReadOptions options;
    long maxval = 255;
    bool broken = false;
    NativeLayout layout;
    ColourStage colour;
    std::vector<std::uint8_t> raw;
};

std::unique_ptr<PictureSource> Open(std::unique_ptr<ByteInput> input, const std::string& name,
                                    const PictureReadOptions& options, std::string& error) {
    std::uint8_t magic[16] = {};
    const std::size_t got = input->Read(magic, sizeof magic);
    if (input->Failed()) {
        error = name + ": " + std::strerror(errno);
        return nullptr;
    }
    if (got >= 8 && png_sig_cmp(magic, 0, 8) == 0) {
        input->PutBack(magic + 8, got - 8); // libpng is told it has seen the signature
        auto png = std::make_unique<PngSource>(std::move(input), name, options);
        return png->Open(error) ? std::move(png) : nullptr;
    }
    input->PutBack(magic, got);
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        auto jpeg = std::make_unique<JpegSource>(std::move(input), name, options);
        return jpeg->Open(error) ? std::move(jpeg) : nullptr;
    }
    if (got >= 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6')) {
        input->PutBack(magic + 2, got - 2);
        auto pnm = std::make_unique<PnmSource>(std::move(input), name, magic[1] == '5', options);
        return pnm->Open(error) ? std::move(pnm) : nullptr;
    }
    if (got >= 4 && (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0)) {
        return OpenTiff(std::move(input), name, options, error);
    }
    if (got >= 12 && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WEBP", 4) == 0) {
        return OpenWebp(std::move(input), name, options, error);
    }
    if (got >= 12 && std::memcmp(magic + 4, "ftyp", 4) == 0) {
        return OpenHeif(std::move(input), name, options, error);
    }
    error = got == 0 ? name + ": the file is empty"
                     : name + ": not a picture in a format that can be read (" +
                           kPictureFormatNames + ")";
    return nullptr;
}

} // namespace

std::unique_ptr<PictureSource> OpenPicture(const std::string& path,
                                           const PictureReadOptions& options, std::string& error) {
    if (path == "-") {
        return OpenPictureStream(stdin, "standard input", options, error);
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto input = std::make_unique<ByteInput>(file, true);
    input->SetFromStart();
    return Open(std::move(input), path, options, error);
}

std::unique_ptr<PictureSource> OpenPictureStream(std::FILE* file, const std::string& name,
                                                 const PictureReadOptions& options,
                                                 std::string& error) {
    return Open(std::make_unique<ByteInput>(file, false), name, options, error);
}

std::unique_ptr<PictureSource> OpenPictureMemory(const std::uint8_t* data, std::size_t size,
                                                 const std::string& name,
                                                 const PictureReadOptions& options,
                                                 std::string& error) {
    return Open(std::make_unique<ByteInput>(data, size), name, options, error);
}
