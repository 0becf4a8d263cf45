// The one body of the vector sharpening kernels, written over a vector width
// (the arithmetic is explained in SharpenAvx2.cpp). SharpenAvx2.cpp and
// SharpenAvx512.cpp each include it once, after defining ZR80_SHARPEN_TARGET
// (their instruction-set attribute) and an operations struct Ops with
//
//   V, kWidth              the vector type and its dots per step
//   Load, Store            unaligned 32/64-byte moves
//   Zero, Bytes, Words     constants: 0, every byte, every 16-bit lane
//   SubsU8, AddsU8, AvgU8  unsigned saturating byte arithmetic and average
//   Maddubs, Packs, Packus multiply-add of unsigned by signed bytes; signed
//                          and unsigned saturating packs of 16-bit lanes
//   UnpackLo, UnpackHi     byte interleaves within each 128-bit lane
//   Add16, Srai16          16-bit lane addition and arithmetic shift
//   Short                  what a row shorter than one step gets
//
// The unpacks, packs and multiply-adds all work within 128-bit lanes at
// every width, so the dots come out in the same order at each.
#pragma once

#include "SharpenKernels.h"

namespace {

template <typename Ops> struct Step {
    typename Ops::V c;     // the dots
    typename Ops::V cUp;   // max(c - (2 thrPos + 1), 0)
    typename Ops::V cDown; // min(c + 2 thrNeg + 1, 255)
};

// One tap's shares of a step's dots as signed bytes, in dot order.
template <typename Ops>
ZR80_SHARPEN_TARGET inline typename Ops::V Share(const Step<Ops>& s, const BYTE* row,
                                                 typename Ops::V gains) {
    using V = typename Ops::V;
    const V n = Ops::Load(row);
    const V zero = Ops::Zero();
    const V up = Ops::AvgU8(Ops::SubsU8(s.cUp, n), zero);
    const V down = Ops::AvgU8(Ops::SubsU8(n, s.cDown), zero);
    // Byte pairs (x, y) meet (gainPos, -gainNeg); within each 128-bit lane
    // lo holds dots 0-7, hi dots 8-15, and the pack puts them back in order.
    const V lo = Ops::Maddubs(Ops::UnpackLo(up, down), gains);
    const V hi = Ops::Maddubs(Ops::UnpackHi(up, down), gains);
    return Ops::Packs(lo, hi);
}

template <typename Ops>
ZR80_SHARPEN_TARGET LONG SharpenRowBody(const BYTE* centre,
                                        const BYTE* const neighbour[SharpenFilter::kTaps],
                                        LONG width, BYTE* out, const VectorTaps& taps) {
    using V = typename Ops::V;
    if (width < Ops::kWidth) {
        return Ops::Short(centre, neighbour, width, out, taps);
    }
    // An odd tap out pairs with a tap of no gain whose shares are all 0.
    V gains[SharpenFilter::kTaps + 1];
    const BYTE* rows[SharpenFilter::kTaps + 1];
    int count = 0;
    for (; count < taps.count; ++count) {
        gains[count] =
            Ops::Words(short(BYTE(taps.posGain[count]) | BYTE(taps.negGain[count]) << 8));
        rows[count] = neighbour[taps.tap[count]];
    }
    if (count % 2 != 0) {
        gains[count] = Ops::Zero();
        rows[count] = centre;
        ++count;
    }
    const V posLimit = Ops::Bytes(char(taps.posLimit));
    const V negLimit = Ops::Bytes(char(taps.negLimit));
    const V ones = Ops::Bytes(1);
    const V zero = Ops::Zero();
    const V two = Ops::Words(2);
    // Whole steps, then one more ending at the row's end that does some dots
    // a second time (to the same values: the output is not the input).
    for (LONG next = 0; next < width; next += Ops::kWidth) {
        const LONG x = next + Ops::kWidth <= width ? next : width - Ops::kWidth;
        Step<Ops> s;
        s.c = Ops::Load(centre + x);
        s.cUp = Ops::SubsU8(s.c, posLimit);
        s.cDown = Ops::AddsU8(s.c, negLimit);
        V sumLo = two, sumHi = two; // the rounding of (S + 2) >> 2
        for (int i = 0; i < count; i += 2) {
            const V a = Share(s, rows[i] + x, gains[i]);
            const V b = Share(s, rows[i + 1] + x, gains[i + 1]);
            // (a, b) byte pairs times (1, 1): the two shares summed in 16 bits.
            sumLo = Ops::Add16(sumLo, Ops::Maddubs(ones, Ops::UnpackLo(a, b)));
            sumHi = Ops::Add16(sumHi, Ops::Maddubs(ones, Ops::UnpackHi(a, b)));
        }
        const V lo = Ops::Add16(Ops::UnpackLo(s.c, zero), Ops::Srai16(sumLo, 2));
        const V hi = Ops::Add16(Ops::UnpackHi(s.c, zero), Ops::Srai16(sumHi, 2));
        Ops::Store(out + x, Ops::Packus(lo, hi));
    }
    return width;
}

} // namespace
