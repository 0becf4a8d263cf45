/*
 * Runs a fixed list of colour adjustments over one synthetic page and reduces the output of each
 * stage to a 64-bit hash. Compute builds the page once, then takes each case through the tone
 * curves, the row conversion and the sharpening, which works on the planes the conversion has just
 * filled. Digests come out in the order of Cases, and both FormatReference and Compare rely on
 * that order. Nothing here draws on outside randomness: the page and the random cases come from
 * seeded generators, so changing a seed or the order of draws changes the digests.
 */
#include "ArithmeticCases.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "ColorAdjustSettings.h"
#include "ColorConversion.h"
#include "PageTables.h"
#include "Sharpen.h"
#include "ToneCurveBuilder.h"

namespace arithmetic_cases {
namespace {

constexpr LONG kBandWidth = 96;
constexpr LONG kBandRows = 8;
constexpr int kBands = 3;
constexpr LONG kPageRows = kBandRows * kBands;

// Same numbers in every build: a 32-bit linear congruential generator.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : state_(seed) {}
    int Next(int range) {
        // The state wraps modulo 2^32. The low eight bits are dropped because the low bits of such
        // a generator repeat after very short periods. The result lies in 0..range-1, so range
        // must be positive.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(range));
    }

private:
    std::uint32_t state_;
};

struct Case {
    std::string name;
    BasicAdjustSettings basic;
    FineAdjustSettings fine;
    int sharpness; // 1..7
    BOOL rotated;
};

// Replaces whatever points the curve held. Levels and values are narrowed to BYTE, so callers keep
// them within 0..255.
void Points(CurveSettings& c, std::initializer_list<std::pair<int, int>> points) {
    c.mode = CurveModeMultiPoint;
    c.count = 0;
    for (auto [x, y] : points) {
        c.x[c.count] = static_cast<BYTE>(x);
        c.y[c.count] = static_cast<BYTE>(y);
        ++c.count;
    }
}

// How many numbers this draws depends on the numbers themselves, so an added or removed draw
// shifts each later curve and case taken from the same sequence.
void RandomCurve(Sequence& s, CurveSettings& c) {
    if (s.Next(4) == 0) {
        c.mode = CurveModeSinglePoint;
        c.pointIn = static_cast<BYTE>(1 + s.Next(255));
        c.pointOut = static_cast<BYTE>(1 + s.Next(255));
        return;
    }
    // Strictly increasing levels, as the editor keeps them, mostly from 0 to
    // 255 as the editor starts them.
    c.mode = CurveModeMultiPoint;
    // Between 2 and 12 points are aimed at; fewer result when x passes 255 first.
    const int wanted = 2 + s.Next(11);
    int x = s.Next(3) == 0 ? s.Next(40) : 0;
    c.count = 0;
    while (c.count < wanted && x <= 255) {
        c.x[c.count] = static_cast<BYTE>(x);
        c.y[c.count] = static_cast<BYTE>(s.Next(256));
        ++c.count;
        // The step is at least 1, which keeps the levels strictly increasing. For 12 wanted points
        // it is 1..42, for 2 points 1..255. x stays an int and is tested before the cast, so a
        // level past 255 ends the loop instead of wrapping round to a small one.
        x += 1 + s.Next(2 * 255 / wanted);
    }
    // Two times in three the curve is closed at level 255, unless it already ends there. This
    // point may come on top of the wanted ones, so a curve holds up to 13.
    if (s.Next(3) != 0 && c.x[c.count - 1] != 255 && c.count < wanted + 1) {
        c.x[c.count] = 255;
        c.y[c.count] = static_cast<BYTE>(s.Next(256));
        ++c.count;
    }
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // The returned reference points into the vector and is good only until the next add, which may
    // reallocate it; hence the separate block around each case.
    auto add = [&cases](std::string name) -> Case& {
        Case c{};
        c.name = std::move(name);
        ResetBasicAdjust(c.basic);
        ResetFineAdjust(c.fine);
        // Sharpness and rotation follow from the position: case 0 gets 1 unrotated, case 6 gets 7
        // unrotated, case 7 gets 1 rotated. Fourteen cases in a row cover each pairing. Inserting
        // a case therefore changes these settings for the ones behind it.
        c.sharpness = 1 + static_cast<int>(cases.size() % 7);
        c.rotated = static_cast<BOOL>(cases.size() % 2);
        cases.push_back(c);
        return cases.back();
    };

    add("defaults");
    {
        Case& c = add("gamma, contrast, brightness per channel");
        c.basic.enabled = 1;
        c.basic.gamma[0] = -5, c.basic.gamma[1] = 2, c.basic.gamma[2] = 5;
        c.basic.contrast[0] = 128, c.basic.contrast[1] = -77, c.basic.contrast[2] = 13;
        c.basic.brightness[0] = -128, c.basic.brightness[1] = 40, c.basic.brightness[2] = 128;
    }
    {
        Case& c = add("single point 64 -> 128");
        c.fine.enabled = 1;
        c.fine.curves[CurveAll].mode = CurveModeSinglePoint;
        c.fine.curves[CurveAll].pointIn = 64;
        c.fine.curves[CurveAll].pointOut = 128;
    }
    {
        Case& c = add("spline (0,0) (128,200) (255,255)");
        c.fine.enabled = 1;
        Points(c.fine.curves[CurveAll], {{0, 0}, {128, 200}, {255, 255}});
    }
    {
        Case& c = add("overshooting spline, per colour, with basic");
        c.basic.enabled = c.fine.enabled = c.fine.eachColor = 1;
        c.basic.gamma[1] = -3;
        Points(c.fine.curves[CurveRed], {{0, 0}, {30, 200}, {60, 20}, {255, 255}});
        Points(c.fine.curves[CurveGreen], {{0, 255}, {255, 0}});
        Points(c.fine.curves[CurveBlue], {{0, 10}, {50, 60}, {51, 200}, {120, 90}, {255, 250}});
    }
    Sequence s(20261218);
    for (int i = 0; i < 240; ++i) {
        Case& c = add("random " + std::to_string(i));
        c.basic.enabled = static_cast<BYTE>(s.Next(2));
        for (int k = 0; k < 3; ++k) {
            c.basic.gamma[k] = static_cast<SHORT>(s.Next(11) - 5);
            // Both ends are included: 257 values shifted by 128 give -128..128.
            c.basic.contrast[k] = static_cast<SHORT>(s.Next(257) - 128);
            c.basic.brightness[k] = static_cast<SHORT>(s.Next(257) - 128);
        }
        c.fine.enabled = 1;
        c.fine.eachColor = static_cast<BYTE>(s.Next(2));
        for (CurveSettings& curve : c.fine.curves)
            RandomCurve(s, curve);
    }
    return cases;
}

// The page the bands make up, bottom row first as GDI hands the bands over:
// every grey and a colour ramp, pseudo-random dots, and hard-edged blocks of
// the primaries and secondaries, which the sharpening amplifies.
std::vector<BYTE> Page() {
    std::vector<BYTE> page(static_cast<size_t>(kPageRows) * kBandWidth * 3);
    Sequence s(7);
    for (LONG row = 0; row < kPageRows; ++row) {
        for (LONG col = 0; col < kBandWidth; ++col) {
            BYTE* p = &page[(static_cast<size_t>(row) * kBandWidth + col) * 3];
            const int band = row / kBandRows;
            if (band == 0) {
                // The band has 768 pixels, so the level rises by one every three pixels: row 1,
                // column 0 is pixel 96 and gives 32.
                const int level = (row * kBandWidth + col) * 256 / (kBandRows * kBandWidth);
                // Row 0 of each four stays grey; the others bend one byte each. In row 2 the
                // middle byte is tripled and wraps, so level 100 becomes 300 & 255 = 44.
                const int mix = row % 4;
                p[0] = static_cast<BYTE>(mix == 1 ? 255 - level : level);
                p[1] = static_cast<BYTE>(mix == 2 ? (level * 3) & 255 : level);
                p[2] = static_cast<BYTE>(mix == 3 ? 128 : level);
            } else if (band == 1) {
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<BYTE>(s.Next(256));
            } else {
                // Blocks are 12 columns by 4 rows, and the three bits of the number switch the
                // three bytes on or off. A row holds all eight combinations, black and white
                // included, and each block row starts one further on: 4 at row 16, 5 at row 20.
                const int block = (col / 12 + row / 4) % 8;
                p[0] = block & 1 ? 255 : 0;
                p[1] = block & 2 ? 255 : 0;
                p[2] = block & 4 ? 255 : 0;
            }
        }
    }
    return page;
}

std::uint64_t Fnv1a(const BYTE* data, size_t size, std::uint64_t h = 14695981039346656037ull) {
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

} // namespace

std::vector<Digest> Compute(HMODULE module, Kernel kernel) {
    // The kernel selection outlives this call, so the earlier one is kept and put back at the end.
    const Kernel before = SelectKernel(kernel);
    const std::vector<BYTE> page = Page();
    const size_t planeSize = static_cast<size_t>(kPageRows) * kBandWidth;
    std::vector<BYTE> planes(3 * planeSize), sharpened(3 * planeSize);
    std::vector<Digest> digests;
    for (const Case& c : Cases()) {
        Digest d{c.name, 0, 0, 0};

        BYTE curves[kToneCurvesSize];
        // Gives any byte that Build leaves alone a known value; otherwise the digest would depend
        // on old stack contents.
        std::memset(curves, 0xEE, sizeof curves);
        ToneCurveBuilder builder(kGammaTablesIdRender);
        builder.Build(c.basic, c.fine, module, curves);
        d.curves = Fnv1a(curves, sizeof curves);

        PageTables tables = {};
        // The buffers are reused from case to case. Without the refill, a case whose tables fail
        // to load would be hashed with the planes of the case before it.
        std::fill(planes.begin(), planes.end(), BYTE(0xEE));
        if (LoadPageTables(module, c.basic, c.fine, tables)) {
            PrepareRowConversion(tables);
            for (LONG row = 0; row < kPageRows; ++row) {
                const size_t at = static_cast<size_t>(row) * kBandWidth;
                // The three planes lie one after another, 2304 bytes each, so row 1 of the second
                // plane starts at 2304 + 96 = 2400.
                ConvertRow(tables, &page[at * 3], kBandWidth, &planes[at], &planes[planeSize + at],
                           &planes[2 * planeSize + at]);
            }
        }
        FreePageTables(tables);
        d.conversion = Fnv1a(planes.data(), planes.size());

        SharpenFilter filter;
        std::fill(sharpened.begin(), sharpened.end(), BYTE(0xEE));
        // When Configure returns false no plane is run, and the digest is that of the 0xEE fill.
        // Otherwise each plane is filtered as a whole page of 24 rows, not band by band.
        if (filter.Configure(SharpenFilter::FilterTypeFor(c.sharpness),
                             SharpenFilter::DirectionFor(c.rotated)))
            for (int plane = 0; plane < 3; ++plane)
                filter.Run(&planes[plane * planeSize], kBandWidth, kPageRows,
                           &sharpened[plane * planeSize]);
        d.sharpened = Fnv1a(sharpened.data(), sharpened.size());
        digests.push_back(d);
    }
    SelectKernel(before);
    return digests;
}

std::string FormatReference(const std::vector<Digest>& digests) {
    std::string text;
    char line[160];
    for (const Digest& d : digests) {
        // The fixed text and the three hashes take 75 characters, which leaves 84 for the name
        // before snprintf cuts the line. The name goes in unescaped, so it must contain no quote
        // or backslash.
        std::snprintf(line, sizeof line, "{\"%s\", 0x%016llxull, 0x%016llxull, 0x%016llxull},\n",
                      d.name.c_str(), static_cast<unsigned long long>(d.curves),
                      static_cast<unsigned long long>(d.conversion),
                      static_cast<unsigned long long>(d.sharpened));
        text += line;
    }
    return text;
}

std::string Compare(const std::vector<Digest>& digests, const ReferenceEntry* reference,
                    size_t count) {
    // The first differences name the cases; the count says how far it goes.
    constexpr size_t kListed = 12;
    std::vector<std::string> lines;
    auto differ = [&lines](const std::string& line) { lines.push_back(line); };
    // A different count is reported but does not stop the comparison; the cases both sides have
    // are still checked.
    if (digests.size() != count)
        differ("the table has " + std::to_string(digests.size()) + " cases, the reference " +
               std::to_string(count));
    for (size_t i = 0; i < digests.size() && i < count; ++i) {
        const Digest& d = digests[i];
        const ReferenceEntry& r = reference[i];
        if (d.name != r.name) {
            differ("case " + std::to_string(i) + " is \"" + d.name + "\", the reference's \"" +
                   r.name + "\"");
            // Under different names the digests belong to different cases, and comparing them
            // would only add noise.
            continue;
        }
        if (d.curves != r.curves)
            differ(d.name + ": tone curves differ");
        if (d.conversion != r.conversion)
            differ(d.name + ": converted planes differ");
        if (d.sharpened != r.sharpened)
            differ(d.name + ": sharpened planes differ");
    }
    std::string report;
    for (size_t i = 0; i < lines.size() && i < kListed; ++i)
        report += lines[i] + "\n";
    // The total counts lines, not cases, since one case can add three: 20 differences print 12
    // lines and then the total of 20.
    if (lines.size() > kListed)
        report += "... " + std::to_string(lines.size()) + " differences in all\n";
    return report;
}

} // namespace arithmetic_cases
