// The 16 x 16 tile turn against the plain one it stands for: column m of
// three planes becomes the interleaved dots at to[m], top row first or, when
// reversed, bottom row first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TurnTile.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
TEST(TurnTile, ColumnsBecomeRowsOfInterleavedDots) {
    if (!HaveSsse3()) {
        GTEST_SKIP() << "no SSSE3 on this processor";
    }
    // Planes wider than the tile and a pitch beyond it, as a block's rows lie.
    const std::size_t pitch = 40, plane = pitch * 20;
    std::vector<std::uint8_t> from(plane * 3);
    for (std::size_t i = 0; i < from.size(); ++i) {
        from[i] = std::uint8_t(i * 7 + i / 251);
    }
    for (bool reversed : {false, true}) {
        std::vector<std::uint8_t> out(16 * 64, 0xEE);
        std::uint8_t* to[16];
        for (int m = 0; m < 16; ++m) {
            to[m] = out.data() + 64 * m + 5; // rows apart, not 16-byte aligned
        }
        TurnTile(from.data() + 3 + pitch, pitch, plane, to, reversed);
        for (int m = 0; m < 16; ++m) {
            for (int k = 0; k < 16; ++k) {
                const int row = reversed ? 15 - k : k;
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(to[m][3 * k + c], from[plane * c + pitch * (1 + row) + 3 + m])
                        << "column " << m << ", dot " << k << ", channel " << c
                        << (reversed ? ", reversed" : "");
                }
            }
            EXPECT_EQ(to[m][-1], 0xEE) << "nothing written before the dots";
            EXPECT_EQ(to[m][48], 0xEE) << "nothing written after them";
        }
    }
}
#endif

} // namespace
