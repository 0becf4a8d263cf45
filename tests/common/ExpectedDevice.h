// The device description as the driver ships it, held once for the tests of
// both builds: the hosted wrapper tests and the Windows tests under Wine
// compare the DLLs' resources against these values, so the two forms of the
// resource wrappers answer to one truth.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace expected {

static_assert(std::endian::native == std::endian::little,
              "the records are little-endian words; compare them on a little-endian machine");

// Model record: resource type 500, id 300 + modelIndex (the one model is 1).
inline constexpr int kModelType = 500;
inline constexpr int kModelId = 301;
inline constexpr std::array<std::int16_t, 12> kModel301 = {314, 314, 50, 1, 0,   0,
                                                           202, 1,   0,  2, 292, 293};

// Paper records: resource type 600, id paperId + 9. Reserved words included,
// they are shipped as they stand.
inline constexpr int kPaperType = 600;
inline constexpr int kPaperIdA4 = 292;
inline constexpr int kPaperIdLetterLong = 293;
inline constexpr std::array<std::int16_t, 18> kPaper301 = {
    292, 210, 297, 3, 16, 27, 3, 0, -1, 0, 2508, 3134, 1, 2508, 3134, 314, 314, 0};
inline constexpr std::array<std::int16_t, 18> kPaper302 = {
    293, 216, 356, 6, 24, 27, 6, 0, -1, 0, 2508, 3762, 1, 2508, 3762, 314, 314, 0};

// Strings of the device description, English (UTF-8 here, UTF-16 in the DLLs).
inline constexpr int kModelNameId = 16;       // 15 + modelIndex
inline constexpr int kEmptyInModelBlock = 17; // in 16's block, no text
inline constexpr int kPaperNameIdA4 = 64;     // paperId - 228
inline constexpr int kPaperNameIdLetterLong = 65;
inline constexpr std::string_view kModelName = "VESTRA ZR8000D(USB)";
inline constexpr std::string_view kPaperNameA4 = "A4";
inline constexpr std::string_view kPaperNameLetterLong = "Letter Long";

// A string of zr80ui's table that differs between its English (1033) and
// Japanese (1041) entries: the first print-time message.
inline constexpr int kBilingualId = 2000;
inline constexpr std::string_view kBilingualEnglish = "Invalid DEVMODE structure.";
inline constexpr std::string_view kBilingualJapanese = "無効なDEVMODE構造体です。";

inline constexpr unsigned kLangEnglish = 1033;
inline constexpr unsigned kLangJapanese = 1041;

// True when `size` bytes at `data` are exactly the words of `record`.
template <std::size_t N>
bool SameRecord(const void* data, std::size_t size, const std::array<std::int16_t, N>& record) {
    return data != nullptr && size == sizeof(record) &&
           std::memcmp(data, record.data(), sizeof(record)) == 0;
}

} // namespace expected
