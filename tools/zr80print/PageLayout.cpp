#include "PageLayout.h"

namespace {

long RoundedRatio(long long a, long long b, long long c) {
    return long((a * b + c / 2) / c);
}

PlacedRect Centred(long width, long height, long areaWidth, long areaHeight) {
    // Floor division keeps an odd leftover on the right and bottom, also
    // when the picture is larger than the area.
    auto half = [](long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    long left = half(areaWidth - width);
    long top = half(areaHeight - height);
    return {left, top, left + width, top + height};
}

} // namespace

PlacedRect FitPicture(long pictureWidth, long pictureHeight, long areaWidth, long areaHeight) {
    long width = areaWidth;
    long height = areaHeight;
    // Compare the aspects without division: the side that limits the fit is
    // the one whose ratio to the area is larger.
    if ((long long)pictureWidth * areaHeight >= (long long)pictureHeight * areaWidth) {
        height = RoundedRatio(pictureHeight, areaWidth, pictureWidth);
    } else {
        width = RoundedRatio(pictureWidth, areaHeight, pictureHeight);
    }
    if (width < 1) {
        width = 1;
    }
    if (height < 1) {
        height = 1;
    }
    return Centred(width, height, areaWidth, areaHeight);
}

PlacedRect PlaceAtDpi(long pictureWidth, long pictureHeight, long pictureDpi, long logPixelsX,
                      long logPixelsY, long areaWidth, long areaHeight) {
    long width = RoundedRatio(pictureWidth, logPixelsX, pictureDpi);
    long height = RoundedRatio(pictureHeight, logPixelsY, pictureDpi);
    return Centred(width < 1 ? 1 : width, height < 1 ? 1 : height, areaWidth, areaHeight);
}
