// WebP through libwebp: a still picture decoded whole (libwebp's output is
// the whole picture, 3 or 4 bytes a dot), with the EXIF orientation and
// resolution and the ICC profile of its extended format's chunks.
#include <webp/decode.h>
#include <webp/demux.h>

#include <new>

#include "PictureReaders.h"

namespace readers {

namespace {

struct WebpParts {
    std::vector<std::uint8_t> file;
    WebPDecoderConfig config;
    bool decoded = false;
    ~WebpParts() {
        if (decoded) {
            WebPFreeDecBuffer(&config.output);
        }
    }
};

// A chunk of the extended format, or an empty one.
std::vector<std::uint8_t> Chunk(const std::vector<std::uint8_t>& file, const char* fourcc) {
    WebPData data = {file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    std::vector<std::uint8_t> bytes;
    if (demux == nullptr) {
        return bytes;
    }
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) {
        bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return bytes;
}

} // namespace

std::unique_ptr<PictureSource> OpenWebp(std::unique_ptr<ByteInput> input, const std::string& name,
                                        const PictureReadOptions& options, std::string& error) {
    auto parts = std::make_shared<WebpParts>();
    if (!input->ReadRest(parts->file)) {
        error = name + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!WebPInitDecoderConfig(&parts->config)) {
        error = name + ": the WebP decoder does not match its library";
        return nullptr;
    }
    PictureInfo info;
    info.name = name;
    info.format = "WebP";
    VP8StatusCode status = WebPGetFeatures(parts->file.data(), parts->file.size(),
                                           &parts->config.input);
    if (status == VP8_STATUS_OUT_OF_MEMORY) {
        throw std::bad_alloc();
    }
    if (status != VP8_STATUS_OK) {
        error = name + (status == VP8_STATUS_NOT_ENOUGH_DATA
                            ? ": the WebP data ends early (the file is cut short)"
                            : ": not a readable WebP picture");
        return nullptr;
    }
    if (parts->config.input.has_animation) {
        error = name + ": animated WebP pictures are not supported, only still ones";
        return nullptr;
    }
    info.width = parts->config.input.width;
    info.height = parts->config.input.height;
    if (!CheckSize(info, error)) {
        return nullptr;
    }
    const bool alpha = parts->config.input.has_alpha != 0;
    info.iccProfile = Chunk(parts->file, "ICCP");
    std::vector<std::uint8_t> exif = Chunk(parts->file, "EXIF");
    // Some writers put JPEG's "Exif\0\0" in front of the TIFF structure.
    std::size_t skip = exif.size() > 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0 ? 6 : 0;
    if (exif.size() > skip) {
        const ExifFacts facts = ReadExif(exif.data() + skip, exif.size() - skip);
        info.orientation = facts.orientation;
        info.dpiX = facts.dpiX;
        info.dpiY = facts.dpiY;
    }
    parts->config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    status = WebPDecode(parts->file.data(), parts->file.size(), &parts->config);
    parts->decoded = status == VP8_STATUS_OK;
    if (status == VP8_STATUS_OUT_OF_MEMORY) {
        throw std::bad_alloc();
    }
    if (status != VP8_STATUS_OK) {
        // libwebp gives all of the picture or nothing: there is nothing to
        // print "as far as it goes", accepted or not.
        error = name + (status == VP8_STATUS_NOT_ENOUGH_DATA
                            ? ": the WebP data ends early (the file is cut short)"
                            : ": the WebP data is damaged");
        return nullptr;
    }
    parts->file = {}; // decoded: the file's bytes are no longer needed
    const WebPRGBABuffer& rgba = parts->config.output.u.RGBA;
    NativeLayout layout;
    layout.channels = 3;
    auto source = std::make_unique<DecodedSource>(info, layout, alpha, rgba.rgba,
                                                  std::size_t(rgba.stride), parts);
    if (!source->Setup(Described(info, options), options, error)) {
        return nullptr;
    }
    return source;
}

} // namespace readers
