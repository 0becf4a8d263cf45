// lstr* and wsprintf over 16-bit WCHAR, and the UTF conversions the tests
// and tools rely on.
#include <windows.h>
#include <hosted/Utf.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using hosted::AsWide;
using hosted::ToUtf16;
using hosted::ToUtf8;

// The buffer is larger than the 1024 characters wsprintf may fill. The returned count must match
// the position of the terminator, and the text comes back as UTF-8 so that cases can compare with
// plain literals.
template <typename... Args> std::string FormatW(const WCHAR* format, Args... args) {
    WCHAR out[1100];
    const int n = wsprintfW(out, format, args...);
    EXPECT_EQ(n, lstrlenW(out));
    return ToUtf8(out);
}

template <typename... Args> std::string FormatA(const char* format, Args... args) {
    char out[1100];
    const int n = wsprintfA(out, format, args...);
    EXPECT_EQ(n, lstrlenA(out));
    return out;
}

struct NumberCase {
    const WCHAR* format;
    int value;
    const char* expected;
};

// Each value is passed as an int, so the long forms must read 32 bits as well: -1294967296 under
// %lu is 4294967296 - 1294967296 = 3000000000.
TEST(Wsprintf, Numbers) {
    const NumberCase cases[] = {
        {L"%d", -5, "-5"},
        {L"%5d|", 42, "   42|"},
        {L"%-5d|", 42, "42   |"},
        {L"%05d", -42, "-0042"},
        {L"%.3d", 7, "007"},
        {L"%u", -1, "4294967295"},
        {L"%x", 255, "ff"},
        {L"%X", 255, "FF"},
        {L"%#x", 255, "0xff"},
        {L"%04X", 0xAB, "00AB"},
        {L"%ld", -7, "-7"},
        {L"%i%%", 50, "50%"},
        {L"%lu", -1294967296, "3000000000"},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(FormatW(c.format, c.value), c.expected) << ToUtf8(c.format);
}

TEST(Wsprintf, TextAndCharacters) {
    const std::u16string japanese = ToUtf16("日本語");
    EXPECT_EQ(FormatW(L"[%s]", AsWide(japanese)), "[日本語]");
    EXPECT_EQ(FormatW(L"[%ls]", AsWide(japanese)), "[日本語]");
    // %S takes the opposite width of the function called; here that is a narrow string, decoded as
    // UTF-8.
    EXPECT_EQ(FormatW(L"[%S]", "caf\xC3\xA9"), "[café]");
    EXPECT_EQ(FormatW(L"[%hs]", "abc"), "[abc]");
    EXPECT_EQ(FormatW(L"[%6s][%-4s]", L"ab", L"cd"), "[    ab][cd  ]");
    EXPECT_EQ(FormatW(L"[%.3s]", L"abcdef"), "[abc]");
    EXPECT_EQ(FormatW(L"[%c%C]", L'あ', 'z'), "[あz]");
    // The cast gives the variadic argument a pointer type; a bare nullptr would be deduced as
    // nullptr_t.
    EXPECT_EQ(FormatW(L"[%s]", static_cast<const WCHAR*>(nullptr)), "[(null)]");
    EXPECT_EQ(FormatW(L"%s (%d)", L"A4", 292), "A4 (292)");

    EXPECT_EQ(FormatA("[%s|%S]", "ab", AsWide(japanese)), "[ab|日本語]");
    EXPECT_EQ(FormatA("%3d:%c", 9, 'x'), "  9:x");
}

TEST(Wsprintf, OutputStopsAt1024Characters) {
    std::u16string longText(2000, u'x');
    WCHAR out[1100];
    // The limit of 1024 counts the terminator, which leaves 1023 characters.
    EXPECT_EQ(wsprintfW(out, L"%s", AsWide(longText)), 1023);
    EXPECT_EQ(lstrlenW(out), 1023);

    // The narrow form never ends in half a UTF-8 sequence.
    std::string narrow(1022, 'a');
    char outA[1100];
    // 1022 letters leave room for one more byte, but é needs two, so it is dropped whole and the
    // count stays 1022.
    const int n = wsprintfA(outA, "%s\xC3\xA9", narrow.c_str());
    EXPECT_EQ(n, 1022);
    EXPECT_EQ(std::string(outA), narrow);
}

TEST(LstrFunctions, LengthAndComparison) {
    EXPECT_EQ(lstrlenW(L"VESTRA"), 6);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrcmpiW(L"Vestra ZR8000D(USB)", L"VESTRA zr8000d(usb)"), 0);
    EXPECT_EQ(lstrcmpiW(AsWide(ToUtf16("CAFÉ")), AsWide(ToUtf16("café"))), 0);
    // Case must be folded before comparing: by raw code 'B' (0x42) would sort before 'a' (0x61).
    EXPECT_LT(lstrcmpiW(L"apple", L"Banana"), 0);
    EXPECT_GT(lstrcmpiW(L"abc", L"ab"), 0);
    // Null has length 0 like the empty string, yet sorts below it.
    EXPECT_LT(lstrcmpiW(nullptr, L""), 0);
    EXPECT_EQ(lstrcmpiA("DRVREMOVE", "drvRemove"), 0);
    EXPECT_NE(lstrcmpiA("abc", "abd"), 0);
    EXPECT_NE(lstrcmpW(L"abc", L"ABC"), 0);
}

TEST(LstrFunctions, CopyTruncatesAndTerminates) {
    WCHAR out[8];
    // With the buffer prefilled, a terminator found later must have been written by the copy.
    for (WCHAR& c : out)
        c = L'#';
    // The count includes the terminator, so 5 copies four characters.
    lstrcpynW(out, L"abcdefghij", 5);
    EXPECT_EQ(ToUtf8(out), "abcd");
    lstrcpynW(out, L"ab", 8);
    EXPECT_EQ(ToUtf8(out), "ab");
    lstrcatW(out, L"cd");
    EXPECT_EQ(ToUtf8(out), "abcd");
}

TEST(Utf, RoundTripsAndReplacesBrokenInput) {
    const std::string text = "A4 レターロング \xF0\x9F\x96\xA8"; // with a character beyond the BMP
    const std::u16string wide = ToUtf16(text);
    EXPECT_EQ(wide.size(), 12u); // the last character is a surrogate pair
    EXPECT_EQ(ToUtf8(AsWide(wide)), text);

    // The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_EQ(ToUtf16("a\xFF"
                      "b"),
              u"a\uFFFDb");
    // Two bytes of a three-byte sequence give one replacement character each.
    EXPECT_EQ(ToUtf16("\xE3\x81"), u"\uFFFD\uFFFD"); // cut sequence
    // A high surrogate without its partner becomes U+FFFD (EF BF BD), and the following x
    // survives.
    const WCHAR lone[] = {0xD800, L'x', 0};
    EXPECT_EQ(ToUtf8(lone), "\xEF\xBF\xBDx");
}

} // namespace
