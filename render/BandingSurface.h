// Geometry of the banding surface: full page width, at most about 1 MiB of
// 24-bit pixels per band, whole bands of a multiple of 8 rows.
#pragma once

#include <windows.h>

// Rows of the band bitmap for a page of width x height dots: 8 x (1048576 /
// (24 x width)), the quotient taken first, and no more than the page height.
LONG BandRows(LONG width, LONG height);

// Bytes per row: three per dot, raised to a multiple of 4.
LONG BandStride(LONG width);
