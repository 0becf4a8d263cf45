// The colour-managed way to apply a printer calibration, as the peer of our
// conversion: Little CMS transforming BGR pixels through a device link whose
// 33 x 33 x 33 grid is sampled from our own conversion, with its 8-bit
// optimisations (it pre-linearises 8-bit input and interpolates the grid in
// fixed point). Used by the benchmark only, never by the DLLs.
#pragma once

#include <lcms2.h>

#include <cstddef>
#include <cstdint>

#include "BenchPage.h"

namespace bench {

class Lcms2Peer {
public:
    static constexpr int kGridPoints = 33;

    // noCache turns off the one-pixel cache, which costs a compare per
    // pixel and pays only on runs of equal pixels.
    Lcms2Peer(const LoadedTables& tables, bool noCache);
    ~Lcms2Peer();
    Lcms2Peer(const Lcms2Peer&) = delete;
    Lcms2Peer& operator=(const Lcms2Peer&) = delete;

    bool Ok() const { return transform != nullptr; }
    // dots BGR pixels to dots interleaved cyan, magenta, yellow bytes.
    void Transform(const std::uint8_t* bgr, std::uint8_t* cmy, std::size_t dots) const;

private:
    cmsHPROFILE link = nullptr;
    cmsHTRANSFORM transform = nullptr;
};

} // namespace bench
