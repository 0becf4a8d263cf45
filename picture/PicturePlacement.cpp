// Where a picture lands on the page: fitted, covering or at its physical
// size, centred, scaled about the area's centre; and the orientation that
// turns a landscape picture onto a portrait page.
#include <algorithm>
#include <cmath>

#include "Orientation.h"
#include "Picture.h"

namespace {

long RoundedRatio(long long a, long long b, long long c) {
    return long((a * b + c / 2) / c);
}

PicturePlacement Centred(long width, long height, long areaWidth, long areaHeight) {
    // Floor division keeps an odd leftover on the right and bottom, also
    // when the picture is larger than the area.
    auto half = [](long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    width = std::max(width, 1L);
    height = std::max(height, 1L);
    const long left = half(areaWidth - width);
    const long top = half(areaHeight - height);
    return {left, top, left + width, top + height, areaWidth, areaHeight};
}

// The aspect kept, centred: inside the area (fit) or over all of it (cover).
PicturePlacement PlaceAspect(long pictureWidth, long pictureHeight, long areaWidth, long areaHeight,
                             bool cover) {
    long width = areaWidth;
    long height = areaHeight;
    // Compare the aspects without division: the picture is relatively wider
    // than the area when this holds. Fitted, its width is the area's; covering,
    // its height is.
    const bool wider = (long long)pictureWidth * areaHeight >= (long long)pictureHeight * areaWidth;
    if (wider != cover) {
        height = RoundedRatio(pictureHeight, areaWidth, pictureWidth);
    } else {
        width = RoundedRatio(pictureWidth, areaHeight, pictureHeight);
    }
    return Centred(width, height, areaWidth, areaHeight);
}

} // namespace

PicturePlacement PlaceFitted(long pictureWidth, long pictureHeight, long areaWidth,
                             long areaHeight) {
    return PlaceAspect(pictureWidth, pictureHeight, areaWidth, areaHeight, false);
}

PicturePlacement PlaceCropped(long pictureWidth, long pictureHeight, long areaWidth,
                              long areaHeight) {
    return PlaceAspect(pictureWidth, pictureHeight, areaWidth, areaHeight, true);
}

PicturePlacement PlaceAtDpi(long pictureWidth, long pictureHeight, double pictureDpiX,
                            double pictureDpiY, double devDpiX, double devDpiY, long areaWidth,
                            long areaHeight) {
    const long width = std::lround(double(pictureWidth) * devDpiX / pictureDpiX);
    const long height = std::lround(double(pictureHeight) * devDpiY / pictureDpiY);
    return Centred(width, height, areaWidth, areaHeight);
}

PicturePlacement ScalePlacement(const PicturePlacement& p, int percent) {
    return Centred(RoundedRatio(p.Width(), percent, 100), RoundedRatio(p.Height(), percent, 100),
                   p.areaWidth, p.areaHeight);
}

int TurnedAnticlockwise(int orientation) {
    const OrientationMap& m = OrientationOf(orientation);
    // A quarter turn anticlockwise of the viewed picture: (x, y) -> (y, W' - 1 - x).
    for (int o = 1; o <= 8; ++o) {
        const OrientationMap& n = kOrientations[o];
        if (n.ax == m.ay && n.bx == m.by && n.ay == -m.ax && n.by == -m.bx) {
            return o;
        }
    }
    return orientation;
}
