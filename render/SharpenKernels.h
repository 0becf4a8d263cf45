// The bridge between the sharpening filter and its vector kernel.
#pragma once

#include <windows.h>

#include "Sharpen.h"

// The taps of a filter run in the form the vector kernel computes the coring
// with (see SharpenAvx2.cpp): only taps with a gain, their gains as signed
// bytes with the negative side's negated, and the thresholds, which every
// tap shares, as 2 thr + 1.
struct VectorTaps {
    int count;
    int tap[SharpenFilter::kTaps];
    signed char posGain[SharpenFilter::kTaps];
    signed char negGain[SharpenFilter::kTaps];
    BYTE posLimit;
    BYTE negLimit;
};

// False when the taps' thresholds differ or a threshold or gain lies outside
// what the kernel's byte arithmetic computes exactly; the filter then keeps
// to its plain loop.
bool MakeVectorTaps(const TapSetting taps[SharpenFilter::kTaps], VectorTaps& out);

// Filters one row 32 dots at a time and returns how many dots it did: all of
// them, or none when the row is shorter than a step. neighbour[k] is the row
// of tap k already moved by its dx; out must not overlap any input row, as
// the last step may redo dots of the one before.
// Only for processors where BestKernel() is Kernel::Avx2 or above.
LONG SharpenRowAvx2(const BYTE* centre, const BYTE* const neighbour[SharpenFilter::kTaps],
                    LONG width, BYTE* out, const VectorTaps& taps);

// The same 64 dots at a time (rows shorter than that by SharpenRowAvx2).
// Only where BestKernel() is Kernel::Avx512.
LONG SharpenRowAvx512(const BYTE* centre, const BYTE* const neighbour[SharpenFilter::kTaps],
                      LONG width, BYTE* out, const VectorTaps& taps);
