// Colour management of the picture readers, through Little CMS 2. The
// driver's tables expect sRGB, so every picture is brought into it: by its
// embedded ICC profile, else by what a PNG says (sRGB, gAMA with cHRM), else
// it is taken as sRGB already. 16-bit samples go into the transform as they
// are, so a linear 16-bit picture keeps its shadows.
#include "PictureColour.h"

#include <lcms2.h>

#include <cmath>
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
cmsHPROFILE ProfileFromChunks(const ColourDescription& d) {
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
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

cmsUInt32Number InputFormat(const NativeLayout& layout) {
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

void ColourStage::Setup(const ColourDescription& d, const NativeLayout& native,
                        RenderingIntent intent, const std::string& name,
                        const std::function<void(const std::string&)>& warn,
                        std::string& colourSpace) {
    layout = native;
    transform.reset();
    colourSpace = "sRGB (assumed)";
    Profile source;
    if (!d.icc.empty()) {
        source.handle = cmsOpenProfileFromMem(d.icc.data(), cmsUInt32Number(d.icc.size()));
        if (source.handle == nullptr) {
            warn(name + ": its colour profile is damaged; colours are taken as sRGB");
            return;
        }
        const cmsColorSpaceSignature space = cmsGetColorSpace(source.handle);
        const bool fits = (layout.channels == 3 && space == cmsSigRgbData) ||
                          (layout.channels == 1 && space == cmsSigGrayData);
        if (!fits) {
            warn(name + ": its colour profile does not describe its " +
                 (layout.channels == 1 ? "grey" : "RGB") + " pixels; colours are taken as sRGB");
            return;
        }
        colourSpace = "ICC profile \"" + ProfileName(source.handle) + "\"";
    } else if (d.srgb) {
        colourSpace = "sRGB";
        return;
    } else if (d.gamma > 0) {
        source.handle = ProfileFromChunks(d);
        if (source.handle == nullptr) {
            warn(name + ": its gamma and chromaticities do not make a colour space; "
                        "colours are taken as sRGB");
            return;
        }
        char text[64];
        std::snprintf(text, sizeof text, "gamma %.5g", d.gamma);
        colourSpace = text;
    } else {
        return;
    }
    Profile srgb;
    srgb.handle = cmsCreate_sRGBProfile();
    // Relative colorimetric keeps the black point of the paper's print: with
    // black point compensation, as photographers' tools apply it.
    const cmsUInt32Number profileIntent = intent == RenderingIntent::Perceptual
                                              ? INTENT_PERCEPTUAL
                                              : INTENT_RELATIVE_COLORIMETRIC;
    const cmsUInt32Number flags =
        intent == RenderingIntent::Perceptual ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION;
    // A grey source profile goes to RGB: lcms converts to sRGB's neutral axis.
    auto made = std::make_unique<Transform>();
    made->handle = cmsCreateTransform(source.handle, InputFormat(layout), srgb.handle, TYPE_RGB_8,
                                      profileIntent, flags);
    if (made->handle == nullptr) {
        warn(name + ": its colour profile cannot be applied; colours are taken as sRGB");
        colourSpace = "sRGB (assumed)";
        return;
    }
    if (NearlyIdentity(made->handle, layout)) {
        return;
    }
    transform = std::move(made);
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
