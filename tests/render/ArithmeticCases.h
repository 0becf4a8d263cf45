// A fixed table of colour adjustments and bands run through the arithmetic of
// the rendering DLL: the tone curves, the band conversion with the tables of
// the built zr80rend.dll, and the sharpening of the converted planes. The
// hosted build writes the digests of every case into ArithmeticReference.inc;
// the windows build computes them again under Wine, in every x87 precision,
// and must find the same bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel.h"

namespace arithmetic_cases {

struct Digest {
    std::string name;
    std::uint64_t curves;     // the 768 bytes of ToneCurveBuilder::Build
    std::uint64_t conversion; // yellow, magenta and cyan planes of every band
    std::uint64_t sharpened;  // the same planes after the case's sharpness
};

struct ReferenceEntry {
    const char* name;
    std::uint64_t curves;
    std::uint64_t conversion;
    std::uint64_t sharpened;
};

// Every case of the table, in order, computed with the given kernel over the
// colour tables and gamma rows found in module (a loaded zr80rend.dll).
std::vector<Digest> Compute(HMODULE module, Kernel kernel);

// The reference as an include file of ReferenceEntry initialisers.
std::string FormatReference(const std::vector<Digest>& digests);

// Empty when digests equal the reference; otherwise one line per case (and
// per stage) that differs.
std::string Compare(const std::vector<Digest>& digests, const ReferenceEntry* reference,
                    size_t count);

} // namespace arithmetic_cases
