// Where a picture lands: fitted, covering, at its physical size, scaled
// about the area's centre; and the orientation that shows a picture turned
// a quarter anticlockwise.
#include <gtest/gtest.h>

#include "Orientation.h"
#include "Picture.h"

namespace {

TEST(PicturePlacement, PicturesLandCentredWithTheirAspect) {
    struct Case {
        const char* what;
        PicturePlacement got;
        long left, top, right, bottom;
    } cases[] = {
        // A camera's picture on A4's printable area, upright and turned.
        {"fitted, as tall as the area", PlaceFitted(3000, 4000, 2508, 3134), 78, 0, 2429, 3134},
        {"fitted, odd leftover below", PlaceFitted(4000, 3000, 2508, 3134), 0, 626, 2508, 2507},
        {"cropped, as tall as the area", PlaceCropped(100, 50, 50, 50), -25, 0, 75, 50},
        {"at 300 dpi on 314 dpi", PlaceAtDpi(600, 300, 300, 300, 314, 314, 1000, 1000), 186, 343,
         814, 657},
        {"at its dpi, larger than the area", PlaceAtDpi(3000, 100, 100, 100, 314, 314, 2508, 3134),
         -3456, 1410, 5964, 1724},
        {"scaled to half", ScalePlacement(PlaceFitted(100, 50, 50, 50), 50), 12, 18, 37, 31},
        {"scaled to 400 %", ScalePlacement(PlaceFitted(10, 10, 10, 10), 400), -15, -15, 25, 25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.left, c.left) << c.what;
        EXPECT_EQ(c.got.top, c.top) << c.what;
        EXPECT_EQ(c.got.right, c.right) << c.what;
        EXPECT_EQ(c.got.bottom, c.bottom) << c.what;
    }
}

// Every stored dot lands, under TurnedAnticlockwise(o), where o puts it
// and a quarter turn anticlockwise of the viewed picture then takes it.
TEST(PicturePlacement, TurningAnticlockwiseComposesWithEveryOrientation) {
    const int w = 5, h = 3; // stored
    auto view = [&](int o, int sx, int sy, int& x, int& y) {
        const OrientationMap& m = OrientationOf(o);
        x = m.ax * sx + m.bx * sy + m.cxW * (w - 1) + m.cxH * (h - 1);
        y = m.ay * sx + m.by * sy + m.cyW * (w - 1) + m.cyH * (h - 1);
    };
    for (int o = 1; o <= 8; ++o) {
        const int turned = TurnedAnticlockwise(o);
        const int viewedWidth = OrientationSwapsSides(o) ? h : w;
        for (int sy = 0; sy < h; ++sy) {
            for (int sx = 0; sx < w; ++sx) {
                int x = 0, y = 0, tx = 0, ty = 0;
                view(o, sx, sy, x, y);
                view(turned, sx, sy, tx, ty);
                EXPECT_EQ(tx, y) << "orientation " << o;
                EXPECT_EQ(ty, viewedWidth - 1 - x) << "orientation " << o;
            }
        }
    }
}

} // namespace
