// Colour management of the picture readers, through Little CMS 2. The
// driver's tables expect sRGB, so every picture is brought into it: by its
// embedded ICC profile, else by what a PNG says (sRGB, gAMA with cHRM), else
// it is taken as sRGB already. 16-bit samples go into the transform as they
// are, so a linear 16-bit picture keeps its shadows.
#include "PictureColour.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <cstring>

struct ColourStage::Transform {
    cmsHTRANSFORM handle = nullptr;
    ~Transform() {
        if (handle != nullptr) {
            cmsDeleteTransform(handle);
        }
    }
};

namespace {

// Little CMS reports a failed allocation by a null result at best, and in
// places carries on without what it could not allocate (an unoptimised
// transform, other colours) or uses the null (a crash). Its allocations
// therefore go through these, which throw std::bad_alloc instead: Debian's
// library has unwind tables, so the exception passes its frames and the
// colour stage's owners close what was made. Out of memory is then never
// a broken profile or a changed colour. (The flag catches a failure that
// Little CMS itself might swallow on the way.)
thread_local bool lcmsOutOfMemory = false;

// Little CMS's own ceiling on one allocation: a request beyond it comes
// from a profile's stated sizes, not from a shortage of memory.
constexpr cmsUInt32Number kLcmsLargest = 512u << 20;

void* LcmsMalloc(cmsContext, cmsUInt32Number size) {
    if (size > kLcmsLargest) {
        return nullptr;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
        lcmsOutOfMemory = true;
        throw std::bad_alloc();
    }
    return block;
}
void LcmsFree(cmsContext, void* block) { std::free(block); }
void* LcmsRealloc(cmsContext, void* block, cmsUInt32Number size) {
    if (size > kLcmsLargest) {
        return nullptr;
    }
    void* moved = std::realloc(block, size);
    if (moved == nullptr && size > 0) {
        lcmsOutOfMemory = true;
        throw std::bad_alloc();
    }
    return moved;
}

cmsPluginMemHandler memoryPlugin = {
    {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMemHandlerSig, nullptr},
    LcmsMalloc, LcmsFree, LcmsRealloc, nullptr, nullptr, nullptr};

// Once per process, before the first profile.
void WatchLcmsMemory() {
    static const bool installed = cmsPlugin(&memoryPlugin) != 0;
    (void)installed;
}

struct Profile {
    cmsHPROFILE handle = nullptr;
    ~Profile() {
        if (handle != nullptr) {
            cmsCloseProfile(handle);
        }
    }
};

std::string ProfileName(cmsHPROFILE profile) {
    char text[256] = {};
    if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text) == 0) {
        return "embedded profile";
    }
    return text;
}

// A profile from PNG's gAMA and cHRM: the file gamma is the exponent that
// encoded the samples, so decoding raises them to 1/gamma.
cmsHPROFILE ProfileFromChunks(const ColourDescription& d, int channels) {
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    if (d.haveChromaticities) {
        white = {d.white[0], d.white[1], 1.0};
        primaries = {{d.red[0], d.red[1], 1.0},
                     {d.green[0], d.green[1], 1.0},
                     {d.blue[0], d.blue[1], 1.0}};
    }
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0 / d.gamma);
    if (curve == nullptr) {
        return nullptr;
    }
    if (channels == 1) {
        // Grey has a gamma and a white; PNG's chromaticities are of no use.
        cmsHPROFILE grey = cmsCreateGrayProfile(&white, curve);
        cmsFreeToneCurve(curve);
        return grey;
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

cmsUInt32Number InputFormat(const NativeLayout& layout) {
    if (layout.channels == 4) {
        // Adobe's CMYK JPEGs store the inks inverted (0 is full ink).
        if (layout.inverted) {
            return layout.bits == 16 ? TYPE_CMYK_16_REV : TYPE_CMYK_8_REV;
        }
        return layout.bits == 16 ? TYPE_CMYK_16 : TYPE_CMYK_8;
    }
    if (layout.channels == 1) {
        return layout.bits == 16 ? TYPE_GRAY_16 : TYPE_GRAY_8;
    }
    return layout.bits == 16 ? TYPE_RGB_16 : TYPE_RGB_8;
}

// A transform that moves no colour by more than one level is left out: an
// sRGB profile embedded by a camera costs a pass over every row for nothing.
bool NearlyIdentity(cmsHTRANSFORM transform, const NativeLayout& layout) {
    if (layout.channels != 3) {
        return false;
    }
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                std::uint8_t out[3];
                if (layout.bits == 16) {
                    std::uint16_t in[3] = {std::uint16_t(r * 257), std::uint16_t(g * 257),
                                           std::uint16_t(b * 257)};
                    cmsDoTransform(transform, in, out, 1);
                } else {
                    std::uint8_t in[3] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                    cmsDoTransform(transform, in, out, 1);
                }
                if (std::abs(out[0] - r) > 1 || std::abs(out[1] - g) > 1 ||
                    std::abs(out[2] - b) > 1) {
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace

ColourStage::ColourStage() = default;
ColourStage::~ColourStage() = default;

bool ColourStage::Setup(const ColourDescription& d, const NativeLayout& native,
                        RenderingIntent intent, const std::string& name,
                        const std::function<void(const std::string&)>& warn,
                        std::string& colourSpace, std::string& error) {
    WatchLcmsMemory();
    lcmsOutOfMemory = false;
    // Every step that may have lost an allocation ends here; the profiles
    // and the transform are closed by their owners on the way out.
    auto checkMemory = [] {
        if (lcmsOutOfMemory) {
            lcmsOutOfMemory = false;
            throw std::bad_alloc();
        }
    };
    layout = native;
    transform.reset();
    colourSpace = "sRGB (assumed)";
    const bool cmyk = layout.channels == 4;
    const char* pixels = layout.channels == 1 ? "grey" : cmyk ? "CMYK" : "RGB";
    // What is left when the picture's own description cannot be used: sRGB
    // for grey and RGB, whose pixels are good as they are; for CMYK, which
    // has no such meaning, Ghostscript's default CMYK profile.
    std::string fallback = cmyk ? std::string("the CMYK profile ") + kDefaultCmykProfile + " is used"
                                : "colours are taken as sRGB";
    Profile source;
    if (!d.icc.empty()) {
        source.handle = cmsOpenProfileFromMem(d.icc.data(), cmsUInt32Number(d.icc.size()));
        checkMemory();
        const cmsColorSpaceSignature space =
            source.handle != nullptr ? cmsGetColorSpace(source.handle) : cmsSigRgbData;
        const bool fits = (layout.channels == 3 && space == cmsSigRgbData) ||
                          (layout.channels == 1 && space == cmsSigGrayData) ||
                          (cmyk && space == cmsSigCmykData);
        const std::string problem = source.handle == nullptr
                                        ? "is damaged"
                                        : std::string("does not describe its ") + pixels + " pixels";
        if (source.handle == nullptr || !fits) {
            if (d.assigned) {
                // The user's own choice is not quietly replaced by another.
                error = name + ": the colour profile given (--input-profile) " + problem;
                return false;
            }
            warn(name + ": its colour profile " + problem + "; " + fallback);
            if (source.handle != nullptr) {
                cmsCloseProfile(source.handle);
                source.handle = nullptr;
            }
            if (!cmyk) {
                return true;
            }
        } else {
            colourSpace = "ICC profile \"" + ProfileName(source.handle) + "\"";
            checkMemory();
        }
    } else if (cmyk) {
    } else if (d.srgb) {
        colourSpace = "sRGB";
        return true;
    } else if (d.gamma > 0) {
        source.handle = ProfileFromChunks(d, layout.channels);
        checkMemory();
        if (source.handle == nullptr) {
            warn(name + ": its gamma and chromaticities do not make a colour space; "
                        "colours are taken as sRGB");
            return true;
        }
        char text[64];
        std::snprintf(text, sizeof text, "gamma %.5g", d.gamma);
        colourSpace = text;
    } else {
        return true;
    }
    if (cmyk && source.handle == nullptr) {
        source.handle = cmsOpenProfileFromFile(kDefaultCmykProfile, "r");
        checkMemory();
        if (source.handle == nullptr || cmsGetColorSpace(source.handle) != cmsSigCmykData) {
            error = name + ": a CMYK picture needs a CMYK colour profile; it has none that can be "
                           "used and " + kDefaultCmykProfile + " cannot be read (Debian package "
                           "libgs-common)";
            return false;
        }
        colourSpace = std::string("CMYK by ") + kDefaultCmykProfile;
    }
    Profile srgb;
    srgb.handle = cmsCreate_sRGBProfile();
    checkMemory();
    if (srgb.handle == nullptr) {
        throw std::bad_alloc(); // built in memory: nothing else can fail it
    }
    // Relative colorimetric keeps the black point of the paper's print: with
    // black point compensation, as photographers' tools apply it.
    const cmsUInt32Number profileIntent = intent == RenderingIntent::Perceptual
                                              ? INTENT_PERCEPTUAL
                                              : INTENT_RELATIVE_COLORIMETRIC;
    cmsUInt32Number flags =
        intent == RenderingIntent::Perceptual ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION;
    // CMYK profiles are tables of four dimensions, which Little CMS's
    // optimisation resamples onto a coarse grid: up to 30 levels off in
    // deep colours of Ghostscript's profiles (measured against the exact
    // transform over a million random inks). The exact transform costs
    // about 0.33 s a million dots, which CMYK pictures, rare and read at
    // no more than the page needs, can afford.
    if (cmyk) {
        flags |= cmsFLAGS_NOOPTIMIZE;
    }
    // A grey source profile goes to RGB: lcms converts to sRGB's neutral axis.
    auto made = std::make_unique<Transform>();
    made->handle = cmsCreateTransform(source.handle, InputFormat(layout), srgb.handle, TYPE_RGB_8,
                                      profileIntent, flags);
    checkMemory(); // also when a transform came, made without what it lost
    if (made->handle == nullptr) {
        if (cmyk || d.assigned) {
            error = name + ": its colour profile cannot be applied";
            return false;
        }
        warn(name + ": its colour profile cannot be applied; colours are taken as sRGB");
        colourSpace = "sRGB (assumed)";
        return true;
    }
    const bool nearlyIdentity = NearlyIdentity(made->handle, layout);
    checkMemory();
    if (!nearlyIdentity) {
        transform = std::move(made);
    }
    return true;
}

bool ColourStage::Identity() const {
    return transform == nullptr && layout.channels == 3 && layout.bits == 8;
}

void ColourStage::Convert(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out,
                          std::size_t outStride, int width, int count) const {
    for (int row = 0; row < count; ++row, in += inStride, out += outStride) {
        if (transform != nullptr) {
            cmsDoTransform(transform->handle, in, out, cmsUInt32Number(width));
            continue;
        }
        // Without a profile the samples are sRGB already: 16-bit values are
        // scaled to 8 bits as they stand (no gamma: PNG without gAMA is sRGB).
        if (layout.bits == 16) {
            const auto* s = reinterpret_cast<const std::uint16_t*>(in);
            if (layout.channels == 3) {
                for (int i = 0; i < 3 * width; ++i) {
                    out[i] = std::uint8_t((s[i] * 255u + 32767u) / 65535u);
                }
            } else {
                for (int x = 0; x < width; ++x) {
                    std::memset(out + 3 * x, int((s[x] * 255u + 32767u) / 65535u), 3);
                }
            }
        } else if (layout.channels == 1) {
            for (int x = 0; x < width; ++x) {
                std::memset(out + 3 * x, in[x], 3);
            }
        } else if (in != out) {
            std::memcpy(out, in, std::size_t(width) * 3);
        }
    }
}
