/*
 * Builds the page data the benchmarks share, each piece once on its first request and then handed
 * out by reference. The photograph gives the BGR rows, and those, converted through tables loaded
 * from the DLL, give the yellow plane. The first caller pays for the building, so a benchmark must
 * ask before its timed loop.
 */
#include "BenchPage.h"

namespace bench {

const PhotoImage& Photo() {
    static const PhotoImage photo = MakePhoto(kPageWidth, kPageHeight);
    return photo;
}

const std::vector<std::uint8_t>& PageBgr() {
    static const std::vector<std::uint8_t> bgr = ToBgr(Photo(), std::size_t(kPageWidth) * 3);
    return bgr;
}

LoadedTables::LoadedTables(bool adjust) {
    module = LoadLibraryW(L"zr80rend.dll");
    if (module == nullptr) {
        error = "zr80rend.dll not found";
        return;
    }
    ResetBasicAdjust(basic);
    ResetFineAdjust(fine);
    if (adjust) {
        // A user's correction: warmer, more contrast, a lifted blue curve.
        basic.enabled = 1;
        basic.contrast[0] = 20;
        basic.brightness[1] = -10;
        basic.gamma[2] = 2;
        fine.enabled = 1;
    }
    loaded = LoadPageTables(module, basic, fine, tables);
    if (loaded) {
        PrepareRowConversion(tables);
    } else {
        error = "the colour tables of zr80rend.dll are missing";
    }
}

// The tables are released while the DLL they were loaded from is still mapped.
LoadedTables::~LoadedTables() {
    FreePageTables(tables);
    if (module != nullptr) {
        FreeLibrary(module);
    }
}

void LoadedTables::ConvertPage(const std::uint8_t* bgr, BYTE* yellow, BYTE* magenta,
                               BYTE* cyan) const {
    for (LONG r = 0; r < kPageHeight; ++r) {
        // Counted in dots: row 2 starts at dot 5016, which is byte 15048 of the BGR rows but byte
        // 5016 of each plane.
        const std::size_t at = std::size_t(r) * kPageWidth;
        ConvertRow(tables, bgr + at * 3, kPageWidth, yellow + at, magenta + at, cyan + at);
    }
}

void LoadedTables::ConvertDot(BYTE r, BYTE g, BYTE b, BYTE ink[3]) const {
    const BYTE dot[3] = {b, g, r};
    ConvertRow(tables, dot, 1, &ink[0], &ink[1], &ink[2]);
}

const std::vector<BYTE>& YellowPlane() {
    static const std::vector<BYTE> plane = [] {
        std::vector<BYTE> y(std::size_t(kPageWidth) * kPageHeight);
        std::vector<BYTE> m(y.size()), c(y.size());
        LoadedTables tables(false);
        // Without the tables the plane keeps its full size but stays all zero.
        if (tables.Loaded()) {
            tables.ConvertPage(PageBgr().data(), y.data(), m.data(), c.data());
        }
        return y;
    }();
    return plane;
}

Planes& ConversionOutput() {
    static Planes planes = [] {
        const std::size_t size = std::size_t(kPageWidth) * kPageHeight;
        // The zero fill touches the memory here, which keeps first-touch page faults out of the
        // timed loops.
        return Planes{std::vector<BYTE>(size), std::vector<BYTE>(size), std::vector<BYTE>(size)};
    }();
    return planes;
}

} // namespace bench
