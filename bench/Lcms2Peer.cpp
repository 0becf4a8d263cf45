/*
 * Samples the driver's conversion into a colour grid, wraps the grid in an in-memory device link
 * profile and runs pixels through a Little CMS transform made from it. The sampling is done within
 * the constructor, so the tables are not used afterwards. If the link or the transform cannot be
 * made, the transform stays null, and callers must check Ok() before converting.
 */
#include "Lcms2Peer.h"

namespace bench {
namespace {

// Grid node values come as 16-bit; node i of 33 is 8-bit level 255 i / 32.
int Sample(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* tables = static_cast<const LoadedTables*>(cargo);
    BYTE ink[3];
    // Rounds 16 bits to the nearest 8-bit level: node 1 comes as 2048, and (2048 + 128) / 257
    // gives 8.
    tables->ConvertDot(BYTE((in[0] + 128) / 257), BYTE((in[1] + 128) / 257),
                       BYTE((in[2] + 128) / 257), ink);
    // Multiplying by 257 stretches a byte over the full 16 bits, so 255 becomes 65535.
    out[0] = cmsUInt16Number(ink[2] * 257); // cyan
    out[1] = cmsUInt16Number(ink[1] * 257); // magenta
    out[2] = cmsUInt16Number(ink[0] * 257); // yellow
    return 1;
}

cmsHPROFILE DeviceLink(const LoadedTables& tables) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, Lcms2Peer::kGridPoints, 3, 3, nullptr);
    if (pipeline == nullptr || grid == nullptr ||
        !cmsStageSampleCLut16bit(grid, Sample, const_cast<LoadedTables*>(&tables), 0) ||
        !cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, grid)) {
        // The grid is freed separately because the pipeline takes it over only once the insertion
        // succeeds.
        if (grid != nullptr) {
            cmsStageFree(grid);
        }
        if (pipeline != nullptr) {
            cmsPipelineFree(pipeline);
        }
        return nullptr;
    }
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    // These two spaces must match the pixel formats given to the transform, RGB in and CMY out.
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigCmyData);
    const bool written = cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline); // the tag holds its own copy
    if (!written) {
        cmsCloseProfile(link);
        return nullptr;
    }
    return link;
}

} // namespace

Lcms2Peer::Lcms2Peer(const LoadedTables& tables, bool noCache) {
    link = DeviceLink(tables);
    if (link != nullptr) {
        transform = cmsCreateTransform(link, TYPE_BGR_8, nullptr, TYPE_CMY_8, INTENT_PERCEPTUAL,
                                       noCache ? cmsFLAGS_NOCACHE : 0);
    }
}

Lcms2Peer::~Lcms2Peer() {
    if (transform != nullptr) {
        cmsDeleteTransform(transform);
    }
    if (link != nullptr) {
        cmsCloseProfile(link);
    }
}

void Lcms2Peer::Transform(const std::uint8_t* bgr, std::uint8_t* cmy, std::size_t dots) const {
    cmsDoTransform(transform, bgr, cmy, cmsUInt32Number(dots));
}

} // namespace bench
