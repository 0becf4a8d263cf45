// What the benchmarks share: one A4 portrait page (2508 x 3134 dots at
// 314 dpi) of the made-up photograph, as GDI's BGR rows and as the three ink
// planes the driver makes of it, and the page tables of the built zr80rend.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ColorAdjustSettings.h"
#include "ColorConversion.h"
#include "PhotoImage.h"

namespace bench {

constexpr LONG kPageWidth = 2508;
constexpr LONG kPageHeight = 3134;
constexpr LONG kBandRows = 136;
constexpr double kPageDots = double(kPageWidth) * kPageHeight;

const PhotoImage& Photo();
// BGR rows of 3 x 2508 bytes, top to bottom.
const std::vector<std::uint8_t>& PageBgr();

// Page tables of zr80rend for the given adjustment; Loaded() is false (with
// the reason in Error()) when the DLL or its tables cannot be had.
class LoadedTables {
public:
    explicit LoadedTables(bool adjust);
    ~LoadedTables();
    LoadedTables(const LoadedTables&) = delete;
    LoadedTables& operator=(const LoadedTables&) = delete;

    bool Loaded() const { return loaded; }
    const char* Error() const { return error; }
    // Converts the whole page into three planes of 2508 x 3134 bytes.
    void ConvertPage(const std::uint8_t* bgr, BYTE* yellow, BYTE* magenta, BYTE* cyan) const;
    // Our conversion of one dot; the colour management peer is sampled from it.
    void ConvertDot(BYTE r, BYTE g, BYTE b, BYTE ink[3]) const;

private:
    HMODULE module = nullptr;
    BasicAdjustSettings basic = {};
    FineAdjustSettings fine = {};
    PageTables tables = {};
    bool loaded = false;
    const char* error = "";
};

// The yellow plane of the converted page, the input of the sharpening runs.
const std::vector<BYTE>& YellowPlane();

// The three planes the conversion benchmarks write, and their floor too, so
// that both touch the same memory.
struct Planes {
    std::vector<BYTE> yellow, magenta, cyan;
};
Planes& ConversionOutput();

} // namespace bench
