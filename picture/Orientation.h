// The EXIF orientations as maps of stored dots to viewed ones, for the
// placement's geometry and the resampler that writes the turned rows.
#pragma once

// Where a stored dot (sx, sy) of a W x H picture lands after the EXIF
// orientation: x = ax sx + bx sy + cx, y = ay sx + by sy + cy, with the
// constants as multiples of W - 1 and H - 1.
struct OrientationMap {
    int ax, bx, ay, by;
    int cxW, cxH, cyW, cyH;
};
inline constexpr OrientationMap kOrientations[9] = {
    {1, 0, 0, 1, 0, 0, 0, 0},   // (unused)
    {1, 0, 0, 1, 0, 0, 0, 0},   // 1 as stored
    {-1, 0, 0, 1, 1, 0, 0, 0},  // 2 mirrored across
    {-1, 0, 0, -1, 1, 0, 0, 1}, // 3 half a turn
    {1, 0, 0, -1, 0, 0, 0, 1},  // 4 mirrored top to bottom
    {0, 1, 1, 0, 0, 0, 0, 0},   // 5 transposed
    {0, -1, 1, 0, 0, 1, 0, 0},  // 6 a quarter turn clockwise to view
    {0, -1, -1, 0, 0, 1, 1, 0}, // 7 transversed
    {0, 1, -1, 0, 0, 0, 1, 0},  // 8 a quarter turn anticlockwise to view
};

// An orientation outside 1 to 8 is taken as 1, the picture as stored.
inline const OrientationMap& OrientationOf(int orientation) {
    return kOrientations[orientation >= 1 && orientation <= 8 ? orientation : 1];
}
