// HEIF and HEIC (what many phones take by default) through libheif. The
// primary picture is decoded whole: libheif has no row interface, so such a
// picture holds its decoded size in memory (3 bytes a dot, 6 above 8 bits)
// besides the file's bytes. libheif turns and mirrors it by the file's own
// transformations (irot, imir) as it decodes, which is the orientation a
// HEIF states; an EXIF orientation inside it is not applied again.
#include <libheif/heif.h>
#include <lcms2.h>

#include <dlfcn.h>

#include <new>

#include "PictureReaders.h"

namespace readers {

namespace {

// libheif is opened when the first HEIF picture is read, not linked: it
// brings its HEVC and AV1 codecs (some 25 MB of mappings) into every job
// otherwise, photographs of other formats and colour fills included.
#define ZR80_HEIF_FUNCTIONS(X) \
    X(heif_check_filetype) \
    X(heif_context_alloc) \
    X(heif_context_free) \
    X(heif_context_get_primary_image_handle) \
    X(heif_context_read_from_memory_without_copy) \
    X(heif_decode_image) \
    X(heif_image_get_bits_per_pixel_range) \
    X(heif_image_get_height) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_handle_get_color_profile_type) \
    X(heif_image_handle_get_height) \
    X(heif_image_handle_get_list_of_metadata_block_IDs) \
    X(heif_image_handle_get_luma_bits_per_pixel) \
    X(heif_image_handle_get_metadata) \
    X(heif_image_handle_get_metadata_size) \
    X(heif_image_handle_get_nclx_color_profile) \
    X(heif_image_handle_get_raw_color_profile) \
    X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_width) \
    X(heif_image_handle_has_alpha_channel) \
    X(heif_image_handle_release) \
    X(heif_image_release) \
    X(heif_nclx_color_profile_free)

struct HeifLibrary {
#define ZR80_HEIF_MEMBER(f) decltype(&::f) f = nullptr;
    ZR80_HEIF_FUNCTIONS(ZR80_HEIF_MEMBER)
#undef ZR80_HEIF_MEMBER
    std::string problem; // why it could not be opened; empty when it was
};

const HeifLibrary& Heif() {
    static const HeifLibrary library = [] {
        HeifLibrary lib;
        void* handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            lib.problem = dlerror();
            return lib;
        }
#define ZR80_HEIF_LOAD(f)                                                                          \
    lib.f = reinterpret_cast<decltype(&::f)>(dlsym(handle, #f));                                   \
    if (lib.f == nullptr && lib.problem.empty()) {                                                 \
        lib.problem = std::string("libheif.so.1 has no ") + #f;                                    \
    }
        ZR80_HEIF_FUNCTIONS(ZR80_HEIF_LOAD)
#undef ZR80_HEIF_LOAD
        return lib; // the library stays loaded for the process's life
    }();
    return library;
}

[[noreturn]] void OutOfMemory() { throw std::bad_alloc(); }

// An ICC profile for the colour description (nclx) HEIF files carry instead
// of one: the primaries named by their ITU-T H.273 codes with sRGB's curve,
// which is what phones that use nclx write. Empty when the description is
// sRGB already or names primaries without a profile here.
std::vector<std::uint8_t> ProfileOfNclx(const heif_color_profile_nclx& nclx) {
    cmsCIExyYTRIPLE primaries;
    switch (nclx.color_primaries) {
    case heif_color_primaries_SMPTE_EG_432_1: // Display P3
        primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        break;
    case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
        primaries = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
        break;
    default:
        return {};
    }
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    // sRGB's curve: y = ((x + 0.055) / 1.055)^2.4 above 0.04045, x / 12.92 below.
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    if (curve == nullptr) {
        OutOfMemory();
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    std::vector<std::uint8_t> bytes;
    if (profile == nullptr || !cmsSaveProfileToMem(profile, nullptr, &size)) {
        OutOfMemory();
    }
    bytes.resize(size);
    const bool saved = cmsSaveProfileToMem(profile, bytes.data(), &size) != 0;
    cmsCloseProfile(profile);
    if (!saved) {
        OutOfMemory();
    }
    return bytes;
}

struct HeifParts {
    std::vector<std::uint8_t> file;
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    std::vector<std::uint16_t> deep; // samples of more than 8 bits, widened to 16
    ~HeifParts() {
        const HeifLibrary& H = Heif();
        if (image != nullptr) {
            H.heif_image_release(image);
        }
        if (handle != nullptr) {
            H.heif_image_handle_release(handle);
        }
        if (context != nullptr) {
            H.heif_context_free(context);
        }
    }
};

bool Failed(const heif_error& err, const std::string& name, const char* what, std::string& error) {
    if (err.code == heif_error_Memory_allocation_error) {
        OutOfMemory();
    }
    error = name + ": " + what + " (" + (err.message != nullptr ? err.message : "") + ")";
    return false;
}

} // namespace

std::unique_ptr<PictureSource> OpenHeif(std::unique_ptr<ByteInput> input, const std::string& name,
                                        const PictureReadOptions& options, std::string& error) {
    const HeifLibrary& H = Heif();
    if (!H.problem.empty()) {
        error = name + ": HEIF pictures are read by libheif (Debian package libheif1), which "
                       "cannot be loaded: " + H.problem;
        return nullptr;
    }
    auto parts = std::make_shared<HeifParts>();
    if (!input->ReadRest(parts->file)) {
        error = name + ": " + std::strerror(errno);
        return nullptr;
    }
    const heif_filetype_result kind = H.heif_check_filetype(parts->file.data(), int(std::min<std::size_t>(parts->file.size(), 64)));
    if (kind == heif_filetype_no) {
        error = name + ": not a picture in a format that can be read (" + kPictureFormatNames + ")";
        return nullptr;
    }
    parts->context = H.heif_context_alloc();
    if (parts->context == nullptr) {
        OutOfMemory();
    }
    heif_error err = H.heif_context_read_from_memory_without_copy(parts->context, parts->file.data(),
                                                               parts->file.size(), nullptr);
    if (err.code != heif_error_Ok) {
        Failed(err, name, "not a readable HEIF picture", error);
        return nullptr;
    }
    err = H.heif_context_get_primary_image_handle(parts->context, &parts->handle);
    if (err.code != heif_error_Ok) {
        Failed(err, name, "the HEIF file holds no picture that can be read", error);
        return nullptr;
    }
    PictureInfo info;
    info.name = name;
    info.format = "HEIF";
    info.width = H.heif_image_handle_get_width(parts->handle);
    info.height = H.heif_image_handle_get_height(parts->handle);
    if (!CheckSize(info, error)) {
        return nullptr;
    }
    const bool alpha = H.heif_image_handle_has_alpha_channel(parts->handle) != 0;
    const int bits = H.heif_image_handle_get_luma_bits_per_pixel(parts->handle);
    const bool deep = bits > 8;
    info.bitsPerSample = deep ? 16 : 8;

    // The profile: an embedded ICC one, else the nclx description.
    const heif_color_profile_type type = H.heif_image_handle_get_color_profile_type(parts->handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        info.iccProfile.resize(H.heif_image_handle_get_raw_color_profile_size(parts->handle));
        err = H.heif_image_handle_get_raw_color_profile(parts->handle, info.iccProfile.data());
        if (err.code != heif_error_Ok) {
            info.iccProfile.clear();
        }
    } else if (type == heif_color_profile_type_nclx) {
        heif_color_profile_nclx* nclx = nullptr;
        if (H.heif_image_handle_get_nclx_color_profile(parts->handle, &nclx).code == heif_error_Ok &&
            nclx != nullptr) {
            info.iccProfile = ProfileOfNclx(*nclx);
            H.heif_nclx_color_profile_free(nclx);
        }
    }
    // The resolution, where the camera's EXIF states one (its TIFF
    // structure follows a 4-byte offset).
    heif_item_id exifId = 0;
    if (H.heif_image_handle_get_list_of_metadata_block_IDs(parts->handle, "Exif", &exifId, 1) == 1) {
        std::vector<std::uint8_t> exif(H.heif_image_handle_get_metadata_size(parts->handle, exifId));
        if (exif.size() > 4 &&
            H.heif_image_handle_get_metadata(parts->handle, exifId, exif.data()).code == heif_error_Ok) {
            const std::uint32_t skip = std::uint32_t(exif[0]) << 24 | exif[1] << 16 | exif[2] << 8 | exif[3];
            if (skip < exif.size() - 4) {
                const ExifFacts facts = ReadExif(exif.data() + 4 + skip, exif.size() - 4 - skip);
                info.dpiX = facts.dpiX;
                info.dpiY = facts.dpiY;
            }
        }
    }

    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    err = H.heif_decode_image(parts->handle, &parts->image, heif_colorspace_RGB, chroma, nullptr);
    if (err.code != heif_error_Ok) {
        Failed(err, name, "the HEIF data is damaged or cannot be decoded", error);
        return nullptr;
    }
    int stride = 0;
    const std::uint8_t* plane =
        H.heif_image_get_plane_readonly(parts->image, heif_channel_interleaved, &stride);
    if (plane == nullptr || H.heif_image_get_width(parts->image, heif_channel_interleaved) != info.width ||
        H.heif_image_get_height(parts->image, heif_channel_interleaved) != info.height) {
        error = name + ": the HEIF picture decoded to another size than it states";
        return nullptr;
    }
    NativeLayout layout;
    layout.channels = 3;
    layout.bits = deep ? 16 : 8;
    std::size_t rowStride = std::size_t(stride);
    if (deep) {
        // 10 or 12-bit samples in 16-bit little-endian words: widened to the
        // full 16 bits in the host's order, as the colour stage takes them.
        const int range = H.heif_image_get_bits_per_pixel_range(parts->image, heif_channel_interleaved);
        const std::uint32_t top = (1u << std::clamp(range, 9, 16)) - 1;
        const std::size_t perRow = std::size_t(info.width) * (alpha ? 4 : 3);
        parts->deep.resize(perRow * std::size_t(info.height));
        for (int y = 0; y < info.height; ++y) {
            const std::uint8_t* in = plane + std::size_t(y) * rowStride;
            std::uint16_t* out = parts->deep.data() + perRow * std::size_t(y);
            for (std::size_t k = 0; k < perRow; ++k) {
                const std::uint32_t v = std::min<std::uint32_t>(in[2 * k] | in[2 * k + 1] << 8, top);
                out[k] = std::uint16_t((v * 65535u + top / 2) / top);
            }
        }
        plane = reinterpret_cast<const std::uint8_t*>(parts->deep.data());
        rowStride = perRow * 2;
        H.heif_image_release(parts->image);
        parts->image = nullptr;
    }
    auto source = std::make_unique<DecodedSource>(info, layout, alpha, plane, rowStride, parts);
    if (!source->Setup(Described(info, options), options, error)) {
        return nullptr;
    }
    return source;
}

} // namespace readers
