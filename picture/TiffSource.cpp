// TIFF through libtiff, the photographer's master format: 8 or 16 bits,
// grey, RGB or CMYK, any compression libtiff has, in strips or tiles, with
// its orientation, resolution and embedded profile. Rows are read as the
// page asks for them (a tiled picture a row of tiles at a time), so memory
// follows the page here too.
#include <tiffio.h>

#include <cstdarg>
#include <new>

#include "PictureReaders.h"

namespace readers {

namespace {

// No block a TIFF is read through (a row, a row of tiles, libtiff's own
// tables and strips) needs more than this for a picture of at most 65535
// dots a side; a file that states more is refused, not read.
constexpr std::uint64_t kLargestBlock = std::uint64_t(256) << 20;

// The bytes libtiff reads, at any offset: a file by its descriptor, or a
// buffer (standard input is read into one first).
struct TiffBytes {
    // A descriptor of 0 or more selects the file; otherwise reads come from data and size. The
    // callbacks below all branch on this one field.
    int fd = -1;
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    // Filled only when the input offers neither a descriptor nor a buffer. data then points into
    // it, so it must not be resized while libtiff is reading.
    std::vector<std::uint8_t> owned;
    // libtiff's messages, kept without allocating (memory may be short).
    char message[256] = {};
    bool outOfMemory = false;
};

tmsize_t TiffRead(thandle_t handle, void* out, tmsize_t n) {
    auto* b = static_cast<TiffBytes*>(handle);
    if (b->fd >= 0) {
        // pread takes its offset from pos and leaves the descriptor's own position alone, so the
        // lseek calls in TiffSeek and TiffSize, which move that position to the end, do not
        // disturb reading.
        const ssize_t got = pread(b->fd, out, std::size_t(n), off_t(b->pos));
        if (got > 0) {
            b->pos += std::uint64_t(got);
        }
        return got;
    }
    // A read that crosses the end is cut short: with size 100 and pos 90, a request for 20 gives
    // 10. At or past the end it gives 0.
    const std::uint64_t take = b->pos >= b->size ? 0 : std::min<std::uint64_t>(b->size - b->pos, n);
    std::memcpy(out, b->data + b->pos, take);
    b->pos += take;
    return tmsize_t(take);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* b = static_cast<TiffBytes*>(handle);
    std::uint64_t size = b->size;
    if (b->fd >= 0) {
        const off_t end = lseek(b->fd, 0, SEEK_END);
        size = end < 0 ? 0 : std::uint64_t(end);
    }
    // offset is unsigned, so a backward seek arrives as a huge number and the 64-bit addition
    // wraps round to the smaller position.
    b->pos = whence == SEEK_SET ? offset : whence == SEEK_CUR ? b->pos + offset : size + offset;
    return b->pos;
}
// Nothing to close: the descriptor came from the ByteInput, which TiffSource holds for as long as
// the TIFF is open.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) {
    auto* b = static_cast<TiffBytes*>(handle);
    if (b->fd >= 0) {
        const off_t end = lseek(b->fd, 0, SEEK_END);
        return end < 0 ? 0 : toff_t(end);
    }
    return b->size;
}

int TiffError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* b = static_cast<TiffBytes*>(user);
    // Taken before vsnprintf, which may change errno itself.
    const int cause = errno; // a failed allocation leaves ENOMEM; errno is cleared before each call
    if (b->message[0] == '\0') { // the first says what went wrong
        std::vsnprintf(b->message, sizeof b->message, format, args);
        (void)module;
        // libtiff's failed allocations say so; they are no damage. A request
        // beyond the limit below is the file's stated sizes, not a shortage.
        // (libtiff also says "Failed to allocate memory" for a table of no
        // entries, which is damage: only a failure with ENOMEM counts.)
        b->outOfMemory = cause == ENOMEM &&
                         (std::strstr(b->message, "memory") != nullptr ||
                          std::strstr(b->message, "No space") != nullptr) &&
                         std::strstr(b->message, "beyond") == nullptr &&
                         std::strstr(b->message, "(0 elements") == nullptr;
    }
    // A nonzero return tells libtiff the message is dealt with, so its global handler does not
    // print it as well.
    return 1;
}
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // unknown tags and the like: the pixels are good
}

// One TIFF being read: Open is called once, then ReadRows hands out the rows from the top, with
// rowsRead as the place reached. libtiff keeps the address of bytes from Open until TIFFClose, so
// the object has to stay where it is in between.
class TiffSource : public PictureSource {
public:
    TiffSource(std::unique_ptr<ByteInput> in, const std::string& name, const PictureReadOptions& o)
        : input(std::move(in)), options(o) {
        info.name = name;
        info.format = "TIFF";
    }
    // The destructor's body runs before the members go, so bytes and input still exist when
    // TIFFClose calls back through them. tiff is null if the open failed or never happened.
    ~TiffSource() override {
        if (tiff != nullptr) {
            TIFFClose(tiff);
        }
    }

    bool Open(std::string& error) {
        // The bytes come from the first of three that the input can give: a descriptor, a buffer
        // already in memory, or everything left to read, copied into owned.
        bytes.fd = input->Descriptor();
        if (bytes.fd < 0) {
            std::size_t n = 0;
            bytes.data = input->Buffer(n);
            bytes.size = n;
            if (bytes.data == nullptr) {
                if (!input->ReadRest(bytes.owned)) {
                    error = info.name + ": " + std::strerror(errno);
                    return false;
                }
                bytes.data = bytes.owned.data();
                bytes.size = bytes.owned.size();
            }
        }
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        if (opts == nullptr) {
            throw std::bad_alloc();
        }
        // The handlers go into the options rather than onto the open TIFF, because opening already
        // reads the header and its messages must reach bytes too.
        TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffError, &bytes);
        // No block libtiff takes for a file (strip tables, a strip, a tile)
        // needs more; a file that asks for more is refused, not read.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kLargestBlock));
        TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarning, &bytes);
        errno = 0;
        // "r" reads and "m" turns memory mapping off, which is why the two mapping callbacks can
        // be null and the bytes are fetched through TiffRead.
        tiff = TIFFClientOpenExt(info.name.c_str(), "rm", &bytes, TiffRead, TiffWrite, TiffSeek,
                                 TiffClose, TiffSize, nullptr, nullptr, opts);
        // libtiff has taken over the settings by now, and freeing them before the check covers
        // both success and failure.
        TIFFOpenOptionsFree(opts);
        if (tiff == nullptr) {
            return Failed("not a readable TIFF picture", error);
        }
        std::uint32_t w = 0, h = 0;
        std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
                      format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        // Asked without defaults so that a missing tag shows: three or more samples are then taken
        // as RGB, fewer as grey with black at 0.
        if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
            photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        }
        // The tags are 32 bits wide, and a width of 4,000,000,000 would turn negative as an int.
        // Cut to kMaxSide + 1 it still counts as too large when CheckSize looks at it.
        info.width = int(std::min<std::uint32_t>(w, kMaxSide + 1));
        info.height = int(std::min<std::uint32_t>(h, kMaxSide + 1));
        info.bitsPerSample = bits;
        if (!CheckSize(info, error)) {
            return false;
        }
        // JPEG-compressed YCbCr is handed over as RGB by libtiff's codec.
        if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
            // Has to come before the row and tile sizes are asked for below: in this mode libtiff
            // counts three full samples a dot instead of subsampled colour.
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            photometric = PHOTOMETRIC_RGB;
        }
        // 0 stands for a kind of picture that is not supported, and is turned into a refusal
        // below.
        int channels = 0;
        if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
            channels = 1;
            minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        } else if (photometric == PHOTOMETRIC_RGB) {
            channels = 3;
        } else if (photometric == PHOTOMETRIC_SEPARATED) {
            std::uint16_t inks = INKSET_CMYK;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
            channels = inks == INKSET_CMYK ? 4 : 0;
        }
        // The first reason that applies is the one reported. Past these checks bits is 8 or 16, so
        // bits / 8 is a whole 1 or 2, and each dot has at least channels samples lying side by
        // side. A single-sample picture passes with either planar setting, since one plane is the
        // same as interleaved.
        const char* refused = nullptr;
        if (channels == 0 || samples < channels) {
            refused = "only grey, RGB and CMYK TIFF pictures are supported (not palette, "
                      "YCbCr without JPEG, Lab or other inks)";
        } else if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT) {
            refused = "only TIFF pictures of 8 or 16-bit whole-number samples are supported";
        } else if (planar != PLANARCONFIG_CONTIG && samples > 1) {
            refused = "TIFF pictures with each colour in a plane of its own are not supported";
        }
        if (refused != nullptr) {
            error = info.name + ": " + refused;
            return false;
        }
        samplesPerPixel = samples;
        // The first extra sample is transparency when it says so; other
        // extra samples (and transparency of CMYK, whose white is no ink)
        // are left out.
        std::uint16_t extraCount = 0;
        std::uint16_t* extraKinds = nullptr;
        if (samples > channels && channels != 4 &&
            TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount > 0) {
            // alpha can be set only where samples exceeds channels, so the channels + 1 samples
            // that NextRaw keeps are present in each dot.
            alpha = extraKinds[0] == EXTRASAMPLE_UNASSALPHA || extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
            premultiplied = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
        layout.channels = channels;
        layout.bits = bits;

        std::uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
        // Values outside the eight defined orientations count as 1, the upright one.
        info.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
        float xres = 0, yres = 0;
        std::uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Both resolutions must be present, at least 1 and in a real unit; otherwise info keeps
        // the values it had. Dots per centimetre become dots per inch: 118.11 x 2.54 is about 300.
        if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) &&
            TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres) && xres >= 1 && yres >= 1 &&
            (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
            info.dpiX = xres * (unit == RESUNIT_CENTIMETER ? 2.54 : 1.0);
            info.dpiY = yres * (unit == RESUNIT_CENTIMETER ? 2.54 : 1.0);
        }
        std::uint32_t iccSize = 0;
        void* icc = nullptr;
        // The profile's memory belongs to libtiff, so it is copied. This comes before
        // colour.Setup, which is given info and the layout filled in above.
        if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc != nullptr) {
            const auto* p = static_cast<const std::uint8_t*>(icc);
            info.iccProfile.assign(p, p + iccSize);
        }
        if (!colour.Setup(Described(info, options), layout, options.intent, info.name,
                          options.warn ? options.warn : DefaultWarn, info.colourSpace, error)) {
            return false;
        }
        // Counts the extra samples too, since it describes rows as they lie in the file: 1000 dots
        // of RGB with transparency make 4000 samples, or 8000 bytes at 16 bits.
        rowSamples = std::size_t(info.width) * samples;
        tiled = TIFFIsTiled(tiff) != 0;
        if (tiled) {
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
            const std::uint64_t bandBytes =
                std::uint64_t(rowSamples) * (bits / 8) * std::uint64_t(tileLength);
            // tileLength has a limit of its own because a huge one could make the 64-bit product
            // above wrap to something small. An ordinary band is modest: 10000 dots of 8-bit RGB
            // in tiles 256 high take 7,680,000 bytes.
            if (tileWidth == 0 || tileLength == 0 || tileLength > 65536 ||
                TIFFTileSize64(tiff) == 0 || TIFFTileSize64(tiff) > kLargestBlock ||
                bandBytes > kLargestBlock) {
                error = info.name + ": the TIFF's tiles are of no size or too large to read";
                return false;
            }
            // band holds one row of tiles joined into full picture rows, without the padding at
            // the right edge; tile holds one decoded tile with its padding.
            band.resize(rowSamples * (bits / 8) * tileLength);
            tile.resize(std::size_t(TIFFTileSize(tiff)));
        } else {
            if (TIFFScanlineSize64(tiff) == 0 || TIFFScanlineSize64(tiff) > kLargestBlock) {
                error = info.name + ": the TIFF's rows are of no size or too large to read";
                return false;
            }
            // NextRaw copies out of scan by rowSamples, whatever row size libtiff reports, so the
            // buffer takes the larger of the two.
            scan.resize(std::max<std::size_t>(std::size_t(TIFFScanlineSize(tiff)),
                                              rowSamples * (bits / 8)));
        }
        raw.resize(rowSamples * (bits / 8));
        width = info.width;
        height = info.height;
        return true;
    }

    // Writes count rows of three bytes a dot, stride bytes apart, going on from where the last
    // call stopped. False comes with error filled in; a shortage of memory is thrown instead, so
    // that it is not taken for a damaged picture.
    bool ReadRows(std::uint8_t* out, std::size_t stride, int count, std::string& error) override {
        for (int i = 0; i < count; ++i) {
            if (rowsRead >= height) {
                error = info.name + ": read past the last row";
                return false;
            }
            std::uint8_t* row = out + std::size_t(i) * stride;
            errno = 0;
            // Once broken is set the decoder is not called again, and the warning below is given
            // just once.
            if (!broken && !NextRaw()) {
                if (bytes.outOfMemory) {
                    throw std::bad_alloc();
                }
                const std::string what = info.name + ": the TIFF data is damaged (" +
                                         (bytes.message[0] ? bytes.message : "a row cannot be read") +
                                         ")";
                if (!options.acceptDamaged) {
                    error = what;
                    return false;
                }
                (options.warn ? options.warn : DefaultWarn)(what + "; printed as far as it goes");
                broken = true;
            }
            if (broken) {
                // White paper, beginning with the row that failed. In a tiled picture a bad tile
                // fails at the first row of its band, so the whole band turns white, including
                // tiles that were decoded before it.
                std::memset(row, 0xFF, std::size_t(width) * 3);
            } else {
                colour.Convert(raw.data(), 0, row, 0, width, 1);
            }
            ++rowsRead;
        }
        return true;
    }

private:
    // For a failed libtiff call during Open: adds libtiff's own message when there is one, and
    // returns false so that the caller can return it directly.
    bool Failed(const char* what, std::string& error) {
        if (bytes.outOfMemory) {
            throw std::bad_alloc();
        }
        error = info.name + ": " + what + (bytes.message[0] ? std::string(" (") + bytes.message + ")" : "");
        return false;
    }

    // The next row into raw as the colour stage takes it: channels samples
    // a dot, dark at 0, laid on white.
    bool NextRaw() {
        const std::size_t sampleBytes = std::size_t(layout.bits / 8);
        const std::uint8_t* from = nullptr;
        if (tiled) {
            const std::uint32_t y = std::uint32_t(rowsRead);
            // A new band is decoded only at its first row, so this relies on rowsRead going up one
            // at a time. With tiles 256 high, row 0 loads the band that serves rows 0 to 255, and
            // row 256 loads the next.
            if (y % tileLength == 0) {
                for (std::uint32_t x = 0; x < std::uint32_t(width); x += tileWidth) {
                    if (TIFFReadTile(tiff, tile.data(), x, y, 0, 0) < 0) {
                        return false;
                    }
                    // Tiles at the right edge reach past the picture: at width 1000 and tiles 256
                    // wide, the last starts at 768 and gives 232 dots. The row loop stops at the
                    // picture's height in the same way.
                    const std::size_t across = std::min<std::uint32_t>(tileWidth, std::uint32_t(width) - x);
                    const std::size_t dotBytes = std::size_t(samplesPerPixel) * sampleBytes;
                    for (std::uint32_t r = 0; r < tileLength && y + r < std::uint32_t(height); ++r) {
                        // The two sides have different row lengths: rowSamples in band, tileWidth
                        // dots in tile. For 8-bit RGB 1000 wide, row 2 of the tile at x = 256 goes
                        // from byte 1536 of tile to byte 2 x 3000 + 768 = 6768 of band.
                        std::memcpy(band.data() + (std::size_t(r) * rowSamples + x * samplesPerPixel) * sampleBytes,
                                    tile.data() + std::size_t(r) * tileWidth * dotBytes, across * dotBytes);
                    }
                }
            }
            from = band.data() + std::size_t(y % tileLength) * rowSamples * sampleBytes;
        } else {
            if (TIFFReadScanline(tiff, scan.data(), std::uint32_t(rowsRead), 0) < 0) {
                return false;
            }
            from = scan.data();
        }
        // Only the colour samples (and transparency) of each dot are kept.
        const int keep = layout.channels + (alpha ? 1 : 0);
        // Closes the dots up: with 8-bit RGB and one unused extra sample, dot 10 moves from byte
        // 40 to byte 30.
        for (int x = 0; x < width; ++x) {
            std::memcpy(raw.data() + std::size_t(x) * keep * sampleBytes,
                        from + std::size_t(x) * samplesPerPixel * sampleBytes, keep * sampleBytes);
        }
        if (minIsWhite) {
            for (std::size_t k = 0; k < std::size_t(width) * keep; ++k) {
                // Min-is-white pictures have one channel, so with transparency the samples
                // alternate grey, alpha, and the odd ones must not be inverted.
                if (alpha && k % 2 == 1) {
                    continue;
                }
                if (layout.bits == 16) {
                    auto* v = reinterpret_cast<std::uint16_t*>(raw.data()) + k;
                    *v = std::uint16_t(65535 - *v);
                } else {
                    raw[k] = std::uint8_t(255 - raw[k]);
                }
            }
        }
        if (alpha) {
            if (premultiplied) {
                Unpremultiply();
            }
            FlattenOnWhite(raw.data(), width, layout.channels, layout.bits);
        }
        return true;
    }

    // Associated transparency: the colours were multiplied by it.
    void Unpremultiply() {
        const int c = layout.channels;
        for (int x = 0; x < width; ++x) {
            if (layout.bits == 16) {
                auto* p = reinterpret_cast<std::uint16_t*>(raw.data()) + std::size_t(x) * (c + 1);
                const std::uint32_t a = p[c];
                for (int k = 0; k < c; ++k) {
                    // Adding a / 2 rounds to the nearest, and a fully transparent dot becomes 0
                    // rather than dividing by zero. The largest sum, 65535 x 65535 + 32767, still
                    // fits 32 bits.
                    p[k] = a == 0 ? 0 : std::uint16_t(std::min<std::uint32_t>(65535, (p[k] * 65535u + a / 2) / a));
                }
            } else {
                std::uint8_t* p = raw.data() + std::size_t(x) * (c + 1);
                const unsigned a = p[c];
                for (int k = 0; k < c; ++k) {
                    // For example, 64 under alpha 128 gives (16320 + 64) / 128 = 128. A colour
                    // larger than its alpha, which proper data does not have, is capped: 200 under
                    // 100 would give 510 and becomes 255.
                    p[k] = a == 0 ? 0 : std::uint8_t(std::min(255u, (p[k] * 255u + a / 2) / a));
                }
            }
        }
    }

    std::unique_ptr<ByteInput> input;
    PictureReadOptions options;
    TiffBytes bytes;
    TIFF* tiff = nullptr;
    NativeLayout layout;
    ColourStage colour;
    int samplesPerPixel = 1;
    std::size_t rowSamples = 0;
    bool minIsWhite = false;
    bool alpha = false;
    bool premultiplied = false;
    // Set when damage is accepted, and not cleared again: the remaining rows are white.
    bool broken = false;
    bool tiled = false;
    std::uint32_t tileWidth = 0, tileLength = 0;
    // scan is used for strips, tile and band for tiles, and raw for both. They are sized once in
    // Open and reused for each row.
    std::vector<std::uint8_t> scan, tile, band, raw;
};

} // namespace

// Takes the input over even when it fails: the half-opened source is destroyed on return, closing
// the TIFF. Null means error says why; running out of memory leaves as std::bad_alloc.
std::unique_ptr<PictureSource> OpenTiff(std::unique_ptr<ByteInput> input, const std::string& name,
                                        const PictureReadOptions& options, std::string& error) {
    auto tiff = std::make_unique<TiffSource>(std::move(input), name, options);
    if (!tiff->Open(error)) {
        return nullptr;
    }
    return tiff;
}

} // namespace readers
