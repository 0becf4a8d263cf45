// Turning the placed picture's blocks onto the page in tiles of 16 x 16 dots.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
// Whether this processor has SSSE3's byte shuffle (checked once); TurnTile
// and the resampler's channel split need it.
bool HaveSsse3();

// 16 rows x 16 columns of three channel planes (rows pitch bytes apart,
// planes plane bytes apart) turned: column m becomes 16 interleaved dots at
// to[m], row 0 first, or row 15 first when reversed (to[m] is then where
// row 15's dot goes). Only where HaveSsse3().
__attribute__((target("ssse3"))) void TurnTile(const std::uint8_t* from, std::size_t pitch,
                                               std::size_t plane, std::uint8_t* const* to,
                                               bool reversed);
#endif
