// The hosted GDI engine: engine-managed bitmaps and their association with a
// driver instance, banding surfaces, palettes and the engine's stretch blit.
//
// Handles are small numbers looked up in tables, as the system's are, so a
// stale or made-up handle is refused instead of dereferenced. The engine's own
// memory comes from the C++ heap, not from GlobalAlloc: it is the system's,
// and the driver's allocation counts and failure injection stay the driver's.
#include <winddi.h>

#include "hosted/Engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Surface {
    SURFOBJ so{};
    std::unique_ptr<BYTE[]> bits; // null when the caller supplied the bits
    HDEV hdev = nullptr;
    FLONG hooks = 0;
    bool banding = false;
};

struct Palette {
    ULONG mode = 0;
    std::vector<ULONG> colors;
    FLONG masks[3] = {};
};

struct Engine {
    std::mutex lock;
    ULONG_PTR nextHandle = 0x1000;
    std::map<ULONG_PTR, std::unique_ptr<Surface>> surfaces;
    std::map<ULONG_PTR, std::unique_ptr<Palette>> palettes;
    std::map<ULONG_PTR, DHPDEV> devices;
    int failBitmapIn = 0;
    int failPaletteIn = 0;

    // Handles step by 4 like the system's, and are never reused within a
    // process, so a stale handle can never name a newer object.
    ULONG_PTR NewHandle() {
        nextHandle += 4;
        return nextHandle;
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// Counts down an armed injection; true when this creation must fail.
bool ShouldFail(int& countdown) {
    if (countdown <= 0) {
        return false;
    }
    return --countdown == 0;
}

ULONG_PTR Key(const void* handle) {
    return reinterpret_cast<ULONG_PTR>(handle);
}

Surface* FindSurface(Engine& engine, HSURF hsurf) {
    auto it = engine.surfaces.find(Key(hsurf));
    return it == engine.surfaces.end() ? nullptr : it->second.get();
}

// Bytes one row of a 24-bit bitmap needs, raised to a DWORD boundary as the
// engine lays out the bitmaps it allocates.
LONG AlignedStride24(LONG width) {
    return ((3 * width + 3) / 4) * 4;
}

BYTE* PixelAt(const SURFOBJ* so, LONG x, LONG y) {
    return static_cast<BYTE*>(so->pvScan0) + static_cast<intptr_t>(y) * so->lDelta + 3 * x;
}

bool IsDrawable24(const SURFOBJ* so) {
    return so != nullptr && so->iBitmapFormat == BMF_24BPP && so->pvScan0 != nullptr &&
           so->sizlBitmap.cx > 0 && so->sizlBitmap.cy > 0;
}

bool Intersect(RECTL& r, const RECTL& with) {
    r.left = std::max(r.left, with.left);
    r.top = std::max(r.top, with.top);
    r.right = std::min(r.right, with.right);
    r.bottom = std::min(r.bottom, with.bottom);
    return r.left < r.right && r.top < r.bottom;
}

// For destination samples [from, to) of dstCount along one axis, the source
// span [first, last) each covers and the source sample nearest its centre.
// Sample i of the destination covers source [i * s / d, (i + 1) * s / d), at
// least one pixel wide when enlarging. Only the clipped part is mapped, so a
// huge destination rectangle costs no more than the pixels it really touches.
constexpr int64_t kMaxExtent = int64_t{1} << 28;

struct Span {
    LONG first;
    LONG last;
    LONG nearest;
};

std::vector<Span> MapAxis(LONG srcStart, LONG srcCount, int64_t dstCount, bool flip, int64_t from,
                          int64_t to) {
    std::vector<Span> spans;
    spans.reserve(static_cast<size_t>(to - from));
    for (int64_t i = from; i < to; ++i) {
        const int64_t j = flip ? dstCount - 1 - i : i;
        const auto first = static_cast<LONG>(j * srcCount / dstCount);
        auto last = static_cast<LONG>((j + 1) * srcCount / dstCount);
        last = std::max(last, first + 1);
        const auto nearest = static_cast<LONG>((2 * j + 1) * srcCount / (2 * dstCount));
        spans.push_back({srcStart + first, srcStart + last, srcStart + nearest});
    }
    return spans;
}

// COLORONCOLOR, row by row: every destination pixel is its nearest source
// sample, so a row is copied from one source row, in runs where consecutive
// destination pixels take consecutive source pixels (all of it at 1:1, as a
// picture printed at its own size is). The runs are the same for every row.
// The same pixels as CombineBox gives.
void CopyNearest(SURFOBJ* dst, const SURFOBJ* src, const RECTL& area, const std::vector<Span>& cols,
                 const std::vector<Span>& rows) {
    struct Run {
        size_t at; // first destination pixel, from area.left
        LONG from; // its source pixel
        size_t count;
    };
    std::vector<Run> runs;
    for (size_t x = 0; x < cols.size(); ++x) {
        if (!runs.empty() && runs.back().from + LONG(runs.back().count) == cols[x].nearest) {
            ++runs.back().count;
        } else {
            runs.push_back({x, cols[x].nearest, 1});
        }
    }
    for (LONG y = area.top; y < area.bottom; ++y) {
        const BYTE* from = PixelAt(src, 0, rows[static_cast<size_t>(y - area.top)].nearest);
        BYTE* out = PixelAt(dst, area.left, y);
        for (const Run& run : runs) {
            std::memmove(out + 3 * run.at, from + 3 * run.from, 3 * run.count);
        }
    }
}

// One destination pixel from the source box it covers. COLORONCOLOR takes the
// nearest sample, which is what our driver asks for; the other modes combine
// the box so that a caller can tell which mode reached the engine:
// BLACKONWHITE keeps dark (AND), WHITEONBLACK keeps light (OR), and HALFTONE
// averages, standing in for the system's halftoning.
void CombineBox(const SURFOBJ* src, const Span& sx, const Span& sy, ULONG mode, BYTE* out) {
    if (mode == COLORONCOLOR) {
        std::memcpy(out, PixelAt(src, sx.nearest, sy.nearest), 3);
        return;
    }
    const uint64_t start = mode == BLACKONWHITE ? 0xFF : 0;
    uint64_t acc[3] = {start, start, start};
    uint64_t count = 0;
    for (LONG y = sy.first; y < sy.last; ++y) {
        const BYTE* p = PixelAt(src, sx.first, y);
        for (LONG x = sx.first; x < sx.last; ++x, p += 3) {
            for (int c = 0; c < 3; ++c) {
                if (mode == BLACKONWHITE) {
                    acc[c] &= p[c];
                } else if (mode == WHITEONBLACK) {
                    acc[c] |= p[c];
                } else {
                    acc[c] += p[c];
                }
            }
            ++count;
        }
    }
    for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<BYTE>(mode == HALFTONE ? (acc[c] + count / 2) / count : acc[c]);
    }
}

// The destination rectangle after clipping to the surface and the clip
// object; false when nothing remains or the clip cannot be honoured.
bool ClipDestination(const SURFOBJ* dst, const CLIPOBJ* pco, RECTL& area, bool& supported) {
    supported = true;
    const RECTL bounds = {0, 0, dst->sizlBitmap.cx, dst->sizlBitmap.cy};
    if (!Intersect(area, bounds)) {
        return false;
    }
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) {
        return true;
    }
    if (pco->iDComplexity == DC_RECT) {
        return Intersect(area, pco->rclBounds);
    }
    // Region clipping needs the rectangle enumeration, which this engine
    // does not offer; say so rather than draw outside the region.
    supported = false;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// EngCreateBitmap

HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    if (iFormat != BMF_24BPP) {
        SetLastError(ERROR_NOT_SUPPORTED); // the only format the driver draws in
        return nullptr;
    }
    if (sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > 0x7FFFFFFF / 3 - 1 ||
        (lWidth != 0 && lWidth < 3 * sizl.cx)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LONG stride = lWidth != 0 ? lWidth : AlignedStride24(sizl.cx);
    const uint64_t cjBits = static_cast<uint64_t>(stride) * static_cast<uint64_t>(sizl.cy);
    if (cjBits > 0xFFFFFFFFu || ShouldFail(engine.failBitmapIn)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    auto surface = std::make_unique<Surface>();
    if (pvBits == nullptr) {
        surface->bits.reset(new (std::nothrow) BYTE[cjBits]);
        if (!surface->bits) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if ((fl & BMF_NOZEROINIT) == 0) {
            std::memset(surface->bits.get(), 0, cjBits);
        }
        pvBits = surface->bits.get();
    }

    const ULONG_PTR handle = engine.NewHandle();
    SURFOBJ& so = surface->so;
    so.hsurf = reinterpret_cast<HSURF>(handle);
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(cjBits);
    so.pvBits = pvBits;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE));
    // A bottom-up bitmap keeps its last row first in memory: the scan-0
    // pointer is the top row, and moving down the picture moves back.
    if (fl & BMF_TOPDOWN) {
        so.pvScan0 = pvBits;
        so.lDelta = stride;
    } else {
        so.pvScan0 = static_cast<BYTE*>(pvBits) + static_cast<uint64_t>(stride) * (sizl.cy - 1);
        so.lDelta = -stride;
    }
    engine.surfaces[handle] = std::move(surface);
    return reinterpret_cast<HBITMAP>(handle);
}

// ---------------------------------------------------------------------------
// EngAssociateSurface

BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    Surface* surface = FindSurface(engine, hsurf);
    auto device = engine.devices.find(Key(hdev));
    if (surface == nullptr || device == engine.devices.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    surface->hdev = hdev;
    surface->hooks = flHooks;
    surface->so.hdev = hdev;
    surface->so.dhpdev = device->second;
    return TRUE;
}

// ---------------------------------------------------------------------------
// EngMarkBandingSurface

BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    Surface* surface = FindSurface(engine, hsurf);
    if (surface == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    surface->banding = true;
    return TRUE;
}

// ---------------------------------------------------------------------------
// EngDeleteSurface

BOOL APIENTRY EngDeleteSurface(HSURF hsurf) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    if (engine.surfaces.erase(Key(hsurf)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// EngLockSurface, EngUnlockSurface

SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    Surface* surface = FindSurface(engine, hsurf);
    return surface == nullptr ? nullptr : &surface->so;
}

// The SURFOBJ stays valid until the surface is deleted; there is no lock
// count to drop.
VOID APIENTRY EngUnlockSurface(SURFOBJ*) {}

// ---------------------------------------------------------------------------
// EngCreatePalette

HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                   FLONG flGreen, FLONG flBlue) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    const bool known =
        iMode == PAL_INDEXED || iMode == PAL_BITFIELDS || iMode == PAL_RGB || iMode == PAL_BGR;
    if (!known || (iMode == PAL_INDEXED && cColors > 0 && pulColors == nullptr) ||
        cColors > 65536) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (ShouldFail(engine.failPaletteIn)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto palette = std::make_unique<Palette>();
    palette->mode = iMode;
    if (iMode == PAL_INDEXED && cColors > 0) {
        palette->colors.assign(pulColors, pulColors + cColors);
    }
    if (iMode == PAL_BITFIELDS) {
        palette->masks[0] = flRed;
        palette->masks[1] = flGreen;
        palette->masks[2] = flBlue;
    }
    const ULONG_PTR handle = engine.NewHandle();
    engine.palettes[handle] = std::move(palette);
    return reinterpret_cast<HPALETTE>(handle);
}

// ---------------------------------------------------------------------------
// EngDeletePalette

BOOL APIENTRY EngDeletePalette(HPALETTE hpal) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    if (engine.palettes.erase(Key(hpal)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// EngStretchBlt
//
// Copies prclSrc of a 24-bit source onto prclDest of a 24-bit destination,
// clipped to the destination surface and to a trivial or rectangular clip
// object. A destination rectangle given right-to-left or bottom-to-top
// mirrors the picture, as GDI defines it. Masks and colour translation other
// than the identity are not offered and fail with ERROR_NOT_SUPPORTED.

BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                            XLATEOBJ* pxlo, COLORADJUSTMENT*, POINTL*, RECTL* prclDest,
                            RECTL* prclSrc, POINTL*, ULONG iMode) {
    if (psoDest == nullptr || psoSrc == nullptr || prclDest == nullptr || prclSrc == nullptr ||
        iMode < BLACKONWHITE || iMode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsDrawable24(psoDest) || !IsDrawable24(psoSrc) || psoMask != nullptr ||
        (pxlo != nullptr && (pxlo->flXlate & XO_TRIVIAL) == 0)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const RECTL src = *prclSrc;
    const RECTL srcBounds = {0, 0, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy};
    if (src.left < 0 || src.top < 0 || src.right > srcBounds.right ||
        src.bottom > srcBounds.bottom || src.left > src.right || src.top > src.bottom) {
        SetLastError(ERROR_INVALID_PARAMETER); // never read outside the source
        return FALSE;
    }
    const bool flipX = prclDest->left > prclDest->right;
    const bool flipY = prclDest->top > prclDest->bottom;
    const RECTL dst = {
        std::min(prclDest->left, prclDest->right), std::min(prclDest->top, prclDest->bottom),
        std::max(prclDest->left, prclDest->right), std::max(prclDest->top, prclDest->bottom)};
    const LONG srcW = src.right - src.left;
    const LONG srcH = src.bottom - src.top;
    const int64_t dstW = int64_t{dst.right} - dst.left;
    const int64_t dstH = int64_t{dst.bottom} - dst.top;
    if (dstW > kMaxExtent || dstH > kMaxExtent) {
        SetLastError(ERROR_INVALID_PARAMETER); // keeps the span arithmetic in 64 bits
        return FALSE;
    }
    if (srcW == 0 || srcH == 0 || dstW == 0 || dstH == 0) {
        return TRUE; // nothing to draw
    }
    RECTL area = dst;
    bool supported = true;
    if (!ClipDestination(psoDest, pco, area, supported)) {
        if (!supported) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        return TRUE; // entirely clipped away
    }

    const std::vector<Span> cols = MapAxis(
        src.left, srcW, dstW, flipX, area.left - int64_t{dst.left}, area.right - int64_t{dst.left});
    const std::vector<Span> rows = MapAxis(src.top, srcH, dstH, flipY, area.top - int64_t{dst.top},
                                           area.bottom - int64_t{dst.top});
    if (iMode == COLORONCOLOR) {
        CopyNearest(psoDest, psoSrc, area, cols, rows);
        return TRUE;
    }
    for (LONG y = area.top; y < area.bottom; ++y) {
        const Span& sy = rows[static_cast<size_t>(y - area.top)];
        BYTE* out = PixelAt(psoDest, area.left, y);
        for (LONG x = area.left; x < area.right; ++x, out += 3) {
            CombineBox(psoSrc, cols[static_cast<size_t>(x - area.left)], sy, iMode, out);
        }
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// The host's side

namespace hosted {

HDEV CreateDevice() {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    const ULONG_PTR handle = engine.NewHandle();
    engine.devices[handle] = nullptr;
    return reinterpret_cast<HDEV>(handle);
}

void BindDevice(HDEV hdev, DHPDEV dhpdev) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    auto it = engine.devices.find(Key(hdev));
    if (it != engine.devices.end()) {
        it->second = dhpdev;
    }
}

void DeleteDevice(HDEV hdev) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    engine.devices.erase(Key(hdev));
}

void FailEngineCreation(EngineObject kind, int nth) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    (kind == EngineObject::Bitmap ? engine.failBitmapIn : engine.failPaletteIn) = std::max(nth, 0);
}

int LiveSurfaceCount() {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    return static_cast<int>(engine.surfaces.size());
}

int LivePaletteCount() {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    return static_cast<int>(engine.palettes.size());
}

bool QuerySurface(HSURF hsurf, SurfaceInfo* info) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    const Surface* surface = FindSurface(engine, hsurf);
    if (surface == nullptr || info == nullptr) {
        return false;
    }
    *info = {surface->hdev, surface->hooks, surface->banding, surface->bits != nullptr};
    return true;
}

bool QueryPalette(HPALETTE hpal, PaletteInfo* info) {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> guard(engine.lock);
    auto it = engine.palettes.find(Key(hpal));
    if (it == engine.palettes.end() || info == nullptr) {
        return false;
    }
    *info = {it->second->mode, static_cast<ULONG>(it->second->colors.size())};
    return true;
}

BOOL FillRect(SURFOBJ* pso, const RECTL* rect, ULONG rgb) {
    if (!IsDrawable24(pso) || rect == nullptr) {
        return FALSE;
    }
    RECTL area = *rect;
    const RECTL bounds = {0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
    if (!Intersect(area, bounds)) {
        return TRUE;
    }
    const BYTE bgr[3] = {static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                         static_cast<BYTE>(rgb >> 16)};
    for (LONG y = area.top; y < area.bottom; ++y) {
        BYTE* p = PixelAt(pso, area.left, y);
        for (LONG x = area.left; x < area.right; ++x, p += 3) {
            std::memcpy(p, bgr, 3);
        }
    }
    return TRUE;
}

} // namespace hosted
