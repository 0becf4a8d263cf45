#include "ToneCurveBuilder.h"

#include "CurveArithmetic.h"
#include "ResourceLookup.h"

#include <algorithm>
#include <cstring>

namespace {

using curve_arithmetic::LevelOf;

constexpr int kIdentityGammaRow = 5;

// The basic stage's values are exact in any precision (k is a multiple of
// 1/256 and every term stays below 2^17), so they truncate as they are.
BYTE Saturate(double v) {
    // NaN compares false both ways and ends at 0, like a value below range.
    if (!(v >= 0))
        return 0;
    if (v > 255)
        return 255;
    return static_cast<BYTE>(v);
}

template <typename T> T* AllocZeroed() {
    return static_cast<T*>(GlobalAlloc(GPTR, sizeof(T)));
}

// Gamma levels are stored as SHORT and reach the renderer unchecked; the row
// is taken modulo 256, and anything past the last row falls back to the
// identity, so a foreign value can never index outside the table.
int GammaRow(SHORT gamma) {
    const int row = (gamma + 5) & 0xFF;
    return row > 10 ? kIdentityGammaRow : row;
}

// Single point: the gamma curve 256 (i/256)^e through (pointIn, pointOut).
// The editor never stores 0 for either level (it stores 1 where the pointer
// gives 0); a 0 from elsewhere is read the same way, which keeps e finite and
// positive, so the table stays within 0..255.
void ComputeSinglePoint(CurveWork& c) {
    const int in = c.pointIn ? c.pointIn : 1;
    const int out = c.pointOut ? c.pointOut : 1;
    using curve_arithmetic::CurveExp;
    using curve_arithmetic::CurveLog;
    const double e = CurveLog(out / 256.0) / CurveLog(in / 256.0);
    c.table[0] = 0; // 0^e, e > 0
    for (int i = 1; i < 256; ++i)
        c.table[i] = LevelOf(256.0 * CurveExp(e * CurveLog(i / 256.0)));
}

// Two points or fewer: a line from y[0] at input 0 to y[1] at input 255,
// whatever x holds.
void ComputeLine(CurveWork& c) {
    for (int i = 0; i < 256; ++i)
        c.table[i] = static_cast<BYTE>(((255 - i) * c.y[0] + i * c.y[1]) / 255);
}

// The natural cubic spline (second derivative 0 at both ends) through the n
// points px, py, px strictly increasing, written into table[0..255] with
// z[k] one sixth of the second derivative at px[k].
void ComputeSpline(const BYTE* px, const BYTE* py, int n, double* z, BYTE* table) {
    double h[256], s[256], d[256], r[256];
    for (int k = 0; k + 1 < n; ++k) {
        h[k] = px[k + 1] - px[k];
        s[k] = (py[k + 1] - py[k]) / h[k];
    }

    // The tridiagonal system of the spline divided by 6:
    //   h[i-1] z[i-1] + 2 (h[i-1] + h[i]) z[i] + h[i] z[i+1] = s[i] - s[i-1]
    // for the inner points, solved by elimination and back substitution.
    for (int k = 0; k < n; ++k)
        z[k] = 0;
    if (n > 2) {
        d[1] = 2.0 * (px[2] - px[0]);
        r[1] = s[1] - s[0];
        for (int i = 2; i <= n - 2; ++i) {
            const double m = h[i - 1] / d[i - 1];
            d[i] = 2.0 * (px[i + 1] - px[i - 1]) - m * h[i - 1];
            r[i] = (s[i] - s[i - 1]) - m * r[i - 1];
        }
        z[n - 2] = r[n - 2] / d[n - 2];
        for (int i = n - 3; i >= 1; --i)
            z[i] = (r[i] - h[i] * z[i + 1]) / d[i];
    }

    for (int v = 0; v < 256; ++v) {
        // An input on a control point is evaluated at the end of the segment
        // below it; inputs outside the points extend the first or last one.
        int lo = 0, hi = n - 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (px[mid] < v)
                lo = mid + 1;
            else
                hi = mid;
        }
        const int k = lo > 0 ? lo - 1 : 0;
        const double t = v - px[k];
        const double hk = px[k + 1] - px[k];
        const double a = z[k], b = z[k + 1];
        const double S = py[k] + t * ((py[k + 1] - py[k]) / hk - hk * (2 * a + b) +
                                      t * (3 * a + t * (b - a) / hk));
        table[v] = LevelOf(S);
    }
}

// Many points: the editors keep x strictly increasing. Stored points that are
// not (from a file or DEVMODE the editors did not write) would divide by a
// zero segment width, so a point that does not lie above the last one kept
// is passed over. What remains is used as the editors would draw it: a spline
// through three or more points, the line through two, a flat curve at one.
// For well-formed curves nothing is passed over and z lines up with x.
void ComputeMultiPoint(CurveWork& c) {
    BYTE px[256], py[256];
    int n = 0;
    for (int k = 0; k < c.count; ++k) {
        if (n > 0 && c.x[k] <= px[n - 1])
            continue;
        px[n] = c.x[k];
        py[n] = c.y[k];
        ++n;
    }
    if (n == 1) {
        std::memset(c.table, py[0], sizeof c.table);
        std::fill(c.z, c.z + 256, 0.0);
        return;
    }
    ComputeSpline(px, py, n, c.z, c.table);
}

// Rows are padded to 4 bytes. The editors' bitmaps are small; a size that
// does not fit 16 bits is no editor's and is refused.
bool BitmapGeometry(const BITMAPINFOHEADER* header, BYTE*& pixels, int& width, int& height,
                    size_t& stride) {
    if (!header || header->biBitCount != 24)
        return false;
    width = header->biWidth;
    height = header->biHeight;
    if (width <= 0 || height <= 0 || width >= 65536 || height >= 65536)
        return false;
    if (!pixels)
        pixels = reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(header)) + header->biSize;
    stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    return true;
}

void MapBitmap(const BITMAPINFOHEADER* header, BYTE* pixels, const BYTE* blue, const BYTE* green,
               const BYTE* red) {
    int width, height;
    size_t stride;
    if (!BitmapGeometry(header, pixels, width, height, stride))
        return;
    for (int row = 0; row < height; ++row) {
        BYTE* p = pixels + row * stride;
        for (int col = 0; col < width; ++col, p += 3) {
            p[0] = blue[p[0]];
            p[1] = green[p[1]];
            p[2] = red[p[2]];
        }
    }
}

} // namespace

ToneCurveBuilder::ToneCurveBuilder(WORD gammaTablesId)
    : gammaTablesId_(gammaTablesId), fine_(AllocZeroed<FineWork>()),
      basic_(AllocZeroed<BasicWork>()) {}

ToneCurveBuilder::~ToneCurveBuilder() {
    if (fine_)
        GlobalFree(fine_);
    if (basic_)
        GlobalFree(basic_);
}

CurveWork* ToneCurveBuilder::Curve(int index) {
    if (!fine_ || index < 0 || index >= CurveCount)
        return nullptr;
    return &fine_->curves[index];
}

const BYTE* ToneCurveBuilder::LoadGammaRows(HMODULE module, HGLOBAL* copy) const {
    *copy = nullptr;
    if (!module)
        return nullptr;
    ULONG size = 0;
    const void* data = resource_lookup::FindRecord(module, gammaTablesId_, kGammaTablesType, &size);
    // A short resource would let the row lookup read past its end; it is
    // treated as missing.
    if (!data || size < kGammaTablesSize)
        return nullptr;
    *copy = GlobalAlloc(GMEM_FIXED, kGammaTablesSize);
    if (!*copy)
        return static_cast<const BYTE*>(data); // read in place: same rows, no copy
    std::memcpy(*copy, data, kGammaTablesSize);
    return static_cast<const BYTE*>(*copy);
}

void ToneCurveBuilder::FreeGammaRows(HGLOBAL copy) {
    if (copy)
        GlobalFree(copy);
}

void ToneCurveBuilder::ComputeBasicTables(const BasicAdjustSettings& basic, const BYTE* gammaRows,
                                          BYTE tables[3][256]) {
    curve_arithmetic::InDoubleArithmetic([&] { BasicTablesBody(basic, gammaRows, tables); });
}

void ToneCurveBuilder::ComputeCurve(CurveWork& curve) {
    curve_arithmetic::InDoubleArithmetic([&] { CurveBody(curve); });
}

void ToneCurveBuilder::BasicTablesBody(const BasicAdjustSettings& basic, const BYTE* gammaRows,
                                       BYTE tables[3][256]) {
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            tables[c][i] = static_cast<BYTE>(i);
    if (!basic.enabled)
        return;
    for (int c = 0; c < 3; ++c) {
        BYTE* t = tables[c];
        if (gammaRows) {
            const BYTE* row = gammaRows + 256 * GammaRow(basic.gamma[c]);
            for (int i = 0; i < 256; ++i)
                t[i] = row[t[i]];
        }
        // The slope multiplies the input level, not the gamma output, and
        // pivots at input 0: +128 doubles the level, -128 halves it.
        const double k =
            basic.contrast[c] >= 0 ? basic.contrast[c] / 128.0 : basic.contrast[c] / 256.0;
        const double b = basic.brightness[c];
        for (int i = 0; i < 256; ++i)
            t[i] = Saturate(t[i] + i * k + b);
    }
}

void ToneCurveBuilder::CurveBody(CurveWork& curve) {
    if (curve.mode != CurveModeMultiPoint)
        ComputeSinglePoint(curve);
    else if (curve.count <= 2)
        ComputeLine(curve);
    else
        ComputeMultiPoint(curve);
}

void ToneCurveBuilder::SetBasic(const BasicAdjustSettings& basic, HMODULE module) {
    if (!basic_)
        return;
    basic_->settings = basic;
    RecomputeBasic(module);
}

void ToneCurveBuilder::RecomputeBasic(HMODULE module) {
    if (!basic_)
        return;
    HGLOBAL copy = nullptr;
    const BYTE* rows = basic_->settings.enabled ? LoadGammaRows(module, &copy) : nullptr;
    ComputeBasicTables(basic_->settings, rows, basic_->tables);
    FreeGammaRows(copy);
}

void ToneCurveBuilder::GetBasic(BasicAdjustSettings& basic) const {
    if (basic_)
        basic = basic_->settings;
}

namespace {

// The stored part of a curve, which the settings record and the editor's
// work record both carry under the same names.
template <typename From, typename To> void CopyCurvePoints(const From& from, To& to) {
    static_assert(sizeof to.x == sizeof from.x && sizeof to.y == sizeof from.y);
    to.mode = from.mode;
    to.pointIn = from.pointIn;
    to.pointOut = from.pointOut;
    to.count = from.count;
    std::memcpy(to.x, from.x, sizeof to.x);
    std::memcpy(to.y, from.y, sizeof to.y);
}

void LoadCurveWork(const CurveSettings& from, CurveWork& to) {
    CopyCurvePoints(from, to);
    to.dragX = 0;
    to.dragY = 0;
    ToneCurveBuilder::ComputeCurve(to);
}

} // namespace

void ToneCurveBuilder::LoadCurves(const FineAdjustSettings& fine) {
    if (!fine_)
        return;
    fine_->enabled = fine.enabled;
    fine_->eachColor = fine.eachColor;
    fine_->selectedColor = fine.selectedColor;
    for (int c = 0; c < CurveCount; ++c)
        LoadCurveWork(fine.curves[c], fine_->curves[c]);
}

void ToneCurveBuilder::StoreCurves(FineAdjustSettings& fine) const {
    if (!fine_)
        return;
    fine.enabled = fine_->enabled;
    fine.eachColor = fine_->eachColor;
    fine.selectedColor = fine_->selectedColor;
    for (int c = 0; c < CurveCount; ++c)
        CopyCurvePoints(fine_->curves[c], fine.curves[c]);
}

void ToneCurveBuilder::RecomputeCurve(int index) {
    if (CurveWork* curve = Curve(index))
        ComputeCurve(*curve);
}

void ToneCurveBuilder::Build(const BasicAdjustSettings& basic, const FineAdjustSettings& fine,
                             HMODULE module, BYTE* result) {
    BYTE(*out)[256] = reinterpret_cast<BYTE(*)[256]>(result);
    if (basic_) {
        SetBasic(basic, module);
        std::memcpy(result, basic_->tables, 3 * 256);
    } else {
        // Without the work buffers the same stages run straight into the
        // result, so a page still prints with the user's adjustment.
        HGLOBAL copy = nullptr;
        const BYTE* rows = basic.enabled ? LoadGammaRows(module, &copy) : nullptr;
        ComputeBasicTables(basic, rows, out);
        FreeGammaRows(copy);
    }

    if (fine_)
        LoadCurves(fine);
    if (!fine.enabled)
        return;
    for (int c = 0; c < 3; ++c) {
        const int index = fine.eachColor ? c : CurveAll;
        const BYTE* table;
        CurveWork local;
        if (fine_) {
            table = fine_->curves[index].table;
        } else {
            LoadCurveWork(fine.curves[index], local);
            table = local.table;
        }
        for (int i = 0; i < 256; ++i)
            out[c][i] = table[out[c][i]];
    }
}

void ToneCurveBuilder::ApplyCurvesToBitmap(const BITMAPINFOHEADER* header, BYTE* pixels) const {
    if (!fine_ || !fine_->enabled)
        return;
    const CurveWork* curves = fine_->curves;
    if (fine_->eachColor)
        MapBitmap(header, pixels, curves[CurveBlue].table, curves[CurveGreen].table,
                  curves[CurveRed].table);
    else
        MapBitmap(header, pixels, curves[CurveAll].table, curves[CurveAll].table,
                  curves[CurveAll].table);
}

void ToneCurveBuilder::ApplyBasicToBitmap(const BITMAPINFOHEADER* header, BYTE* pixels) const {
    if (!basic_ || !basic_->settings.enabled)
        return;
    MapBitmap(header, pixels, basic_->tables[2], basic_->tables[1], basic_->tables[0]);
}
