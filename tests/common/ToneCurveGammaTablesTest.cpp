// The gamma rows as both DLLs carry them: the same bytes in zr80rend (177)
// and zr80ui (116), the levels every earlier release has shipped at the
// telling inputs, and the shape the basic adjustment relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <winddi.h>

#include "ToneCurveBuilder.h"

namespace {

// Loads both DLLs, takes the gamma resource from each and checks the copies against each other,
// then walks the render copy row by row. LoadRows gives null when the resource is not found and
// leaves size untouched, so callers start it at 0. The pointers it returns lead into the loaded
// modules, so both libraries stay loaded until the last row has been read. Sizes are asserted
// before bytes are compared, which keeps memcmp inside both resources.
const BYTE* LoadRows(HMODULE module, WORD id, DWORD* size) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kGammaTablesType));
    if (!found)
        return nullptr;
    *size = SizeofResource(module, found);
    return static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
}

TEST(ToneCurveGammaTables, BothDllsCarryTheSameTellingRows) {
    HMODULE render = LoadLibraryW(L"zr80rend.dll");
    HMODULE ui = LoadLibraryW(L"zr80ui.dll");
    ASSERT_NE(render, nullptr);
    ASSERT_NE(ui, nullptr);
    DWORD renderSize = 0, uiSize = 0;
    const BYTE* rows = LoadRows(render, kGammaTablesIdRender, &renderSize);
    const BYTE* uiRows = LoadRows(ui, kGammaTablesIdUi, &uiSize);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(uiRows, nullptr);
    ASSERT_EQ(renderSize, kGammaTablesSize);
    ASSERT_EQ(uiSize, kGammaTablesSize);
    EXPECT_EQ(0, std::memcmp(rows, uiRows, kGammaTablesSize));

    // The rendering DLL finds its own copy through the engine as well.
    ULONG engineSize = 0;
    const void* engineRows =
        EngFindResource(render, kGammaTablesIdRender, kGammaTablesType, &engineSize);
    ASSERT_NE(engineRows, nullptr);
    ASSERT_EQ(engineSize, kGammaTablesSize);
    EXPECT_EQ(0, std::memcmp(engineRows, rows, kGammaTablesSize));

    const int inputs[] = {1, 16, 64, 128, 192, 254, 255};
    // One line per row and one column per entry of inputs; the row order must match exponents
    // below.
    const int telling[11][7] = {
        {0, 0, 7, 42, 121, 251, 253},      {0, 1, 12, 56, 136, 252, 254},
        {0, 2, 21, 74, 153, 252, 254},     {0, 5, 37, 97, 171, 253, 255},
        {0, 9, 49, 111, 181, 254, 255},    {1, 16, 64, 128, 192, 254, 255},
        {3, 28, 84, 147, 203, 254, 255},   {5, 37, 97, 158, 209, 255, 255},
        {9, 49, 111, 169, 215, 255, 255},  {16, 64, 128, 181, 222, 255, 255},
        {28, 84, 147, 194, 228, 255, 255},
    };
    const double exponents[11] = {2.6, 2.2, 1.8, 1.4, 1.2, 1.0, 0.8, 0.7, 0.6, 0.5, 0.4};
    for (int r = 0; r < 11; ++r) {
        SCOPED_TRACE(r);
        const BYTE* row = rows + 256 * r;
        for (int a = 0; a < 7; ++a)
            EXPECT_EQ(row[inputs[a]], telling[r][a]) << "input " << inputs[a];
        // The loop below starts at 1 because it looks back one entry, so entry 0 is checked here.
        EXPECT_EQ(row[0], 0);
        for (int i = 1; i < 256; ++i) {
            ASSERT_GE(row[i], row[i - 1]) << "input " << i;
            const long formula = std::lround(255.0 * std::pow(i / 255.0, exponents[r]));
            // Stored levels may differ slightly from the rounded power curve. Row 0 at input 192
            // gives 121.9, so 122, while the table holds 121. The two steepest rows may be off by
            // 2, the others by 1.
            ASSERT_LE(std::labs(row[i] - formula), r <= 1 ? 2 : 1) << "input " << i;
            // Exponent 1.0 must be an exact identity, so the tolerance above is not enough for
            // this row.
            if (r == 5) {
                ASSERT_EQ(row[i], i);
            }
        }
    }
    FreeLibrary(ui);
    FreeLibrary(render);
}

} // namespace
