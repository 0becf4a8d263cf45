// What the picture readers share inside the picture library: the bytes of
// a file, a stream or a buffer, EXIF, the size check, and the readers of
// the formats decoded whole by their libraries (TIFF, HEIF, WebP).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Picture.h"
#include "PictureColour.h"

namespace readers {

// Pictures beyond this many dots on a side are refused before anything is
// allocated for them: no page of the printer comes near it.
constexpr long kMaxSide = 65535;

// Bytes of a file, a stream or a buffer, with the first bytes read for the
// format's signature put back in front.
class ByteInput {
public:
    ByteInput(std::FILE* f, bool own) : file(f), owned(own) {}
    ByteInput(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    // A file read by offset through another input's descriptor, which the
    // other input keeps open: its own position is left alone.
    explicit ByteInput(int descriptor) : fd(descriptor) {}
    ~ByteInput() {
        if (owned && file != nullptr) {
            std::fclose(file);
        }
    }
    ByteInput(const ByteInput&) = delete;
    ByteInput& operator=(const ByteInput&) = delete;

    std::size_t Read(void* out, std::size_t n) {
        auto* to = static_cast<std::uint8_t*>(out);
        std::size_t got = 0;
        while (got < n && pushedAt < pushed.size()) {
            to[got++] = pushed[pushedAt++];
        }
        if (got == n) {
            return got;
        }
        if (fd >= 0) {
            while (got < n) {
                const ssize_t r = pread(fd, to + got, n - got, off_t(pos));
                if (r < 0 && errno == EINTR) {
                    continue;
                }
                if (r <= 0) {
                    readFailed = r < 0;
                    break;
                }
                got += std::size_t(r);
                pos += std::size_t(r);
            }
        } else if (file != nullptr) {
            got += std::fread(to + got, 1, n - got, file);
        } else {
            std::size_t take = std::min(n - got, size - pos);
            if (take == 0) {
                return got; // also an empty buffer, whose data may be null
            }
            std::memcpy(to + got, data + pos, take);
            pos += take;
            got += take;
        }
        return got;
    }
    void PutBack(const std::uint8_t* bytes, std::size_t n) {
        pushed.assign(bytes, bytes + n);
        pushedAt = 0;
    }
    bool Failed() const { return readFailed || (file != nullptr && std::ferror(file)); }

    // Marks a file input opened from its path at its start, which another
    // input can then read from the start by offset.
    void SetFromStart() { fromStart = true; }
    // Another input of the same bytes from their start, or null where the
    // bytes cannot be read again (a stream).
    std::unique_ptr<ByteInput> ReadAgain() const {
        if (fd >= 0) {
            return std::make_unique<ByteInput>(fd);
        }
        if (file != nullptr) {
            return fromStart ? std::make_unique<ByteInput>(fileno(file)) : nullptr;
        }
        return std::make_unique<ByteInput>(data, size);
    }

    // Where the bytes can be read at any offset: the descriptor of a file
    // opened from its path (-1 otherwise), or a buffer (null otherwise).
    int Descriptor() const {
        return fd >= 0 ? fd : file != nullptr && fromStart ? fileno(file) : -1;
    }
    const std::uint8_t* Buffer(std::size_t& n) const {
        n = size;
        return file == nullptr && fd < 0 ? data : nullptr;
    }

    // The whole of what is left to read, for the libraries that take a
    // picture from memory. False when the bytes cannot be read.
    bool ReadRest(std::vector<std::uint8_t>& out) {
        std::uint8_t chunk[1 << 16];
        std::size_t got;
        while ((got = Read(chunk, sizeof chunk)) > 0) {
            out.insert(out.end(), chunk, chunk + got);
        }
        return !Failed();
    }

private:
    std::FILE* file = nullptr;
    bool owned = false;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::vector<std::uint8_t> pushed;
    std::size_t pushedAt = 0;
    int fd = -1;
    bool readFailed = false;
    bool fromStart = false;
};

void DefaultWarn(const std::string& message);

struct ExifFacts {
    int orientation = 1;
    double dpiX = 0, dpiY = 0;
};
// What IFD0 of a TIFF structure (EXIF) says: orientation and resolution.
ExifFacts ReadExif(const std::uint8_t* tiff, std::size_t size);

// False with a message for a picture without dots or beyond kMaxSide.
bool CheckSize(const PictureInfo& info, std::string& error);

// Transparent parts laid on white, the paper's colour, in place: rows of
// channels + 1 samples (8 or 16 bits) become rows of channels samples.
void FlattenOnWhite(std::uint8_t* raw, int width, int channels, int bits);

// The colour description of a picture that says no more than its embedded
// profile (or none): the user's profile instead where one was given.
ColourDescription Described(const PictureInfo& info, const PictureReadOptions& options);

// A picture its library decoded whole: rows of width x (channels + 1 when
// alpha) samples of layout.bits, stride bytes apart, held by keep. Its rows
// are laid on white and brought into sRGB as they are read.
class DecodedSource : public PictureSource {
public:
    DecodedSource(const PictureInfo& picture, const NativeLayout& native, bool hasAlpha,
                  const std::uint8_t* pixels, std::size_t rowStride, std::shared_ptr<void> owner);
    // The colour stage for description; false with a message.
    bool Setup(const ColourDescription& description, const PictureReadOptions& options,
               std::string& error);
    bool ReadRows(std::uint8_t* out, std::size_t stride, int count, std::string& error) override;

private:
    NativeLayout layout;
    bool alpha;
    const std::uint8_t* rows;
    std::size_t rowStride;
    std::shared_ptr<void> keep;
    ColourStage colour;
    std::vector<std::uint8_t> raw;
};

// The readers of the formats below, given the input with its first bytes
// put back. Null with a message naming the picture on failure.
std::unique_ptr<PictureSource> OpenTiff(std::unique_ptr<ByteInput> input, const std::string& name,
                                        const PictureReadOptions& options, std::string& error);
std::unique_ptr<PictureSource> OpenHeif(std::unique_ptr<ByteInput> input, const std::string& name,
                                        const PictureReadOptions& options, std::string& error);
std::unique_ptr<PictureSource> OpenWebp(std::unique_ptr<ByteInput> input, const std::string& name,
                                        const PictureReadOptions& options, std::string& error);

} // namespace readers
