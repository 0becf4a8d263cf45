// Resource lookup over compiled .res images: records by number and name,
// string tables and languages, hidden resources, and damaged images.
#include <windows.h>
#include <winddi.h>
#include <hosted/Resources.h>
#include <hosted/Utf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using hosted::AsWide;
using hosted::ToUtf16;
using hosted::ToUtf8;

constexpr DWORD kSentinel = 0xDEADBEEF;
constexpr WORD kTestType = 700;
// The little-endian words 1, 2, 3 and 0xFFFF, expected for record 1 of kTestType.
const std::vector<BYTE> kRecord1 = {1, 0, 2, 0, 3, 0, 0xFF, 0xFF};
const std::vector<BYTE> kNamed = {7, 0, 8, 0};

// Runs the whole chain of find, load, lock and size, and returns a copy that stays valid after the
// module is freed. A missing record and one without data both give an empty vector, so callers
// compare with bytes that are not empty.
std::vector<BYTE> Record(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC info = FindResourceW(module, name, type);
    if (info == nullptr)
        return {};
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, info)));
    return data ? std::vector<BYTE>(data, data + SizeofResource(module, info))
                : std::vector<BYTE>{};
}

// Returns an empty string when the id is not found. At most 127 characters fit beside the
// terminator. The buffer starts uninitialised, so the check on text[n] shows that a terminator was
// written even when n is 0. EXPECT is used because ASSERT needs a function returning void.
std::string String(HMODULE module, UINT id) {
    WCHAR text[128];
    const int n = LoadStringW(module, id, text, 128);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 128);
    EXPECT_EQ(text[n], 0); // terminated right after what was copied
    return ToUtf8(text, n);
}

class Resources : public testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryW(AsWide(ToUtf16(ZR80_TEST_MODULE)));
        ASSERT_NE(module, nullptr);
        // Pins the language, as lookups without an explicit one depend on it.
        hosted::SetUserLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
    }
    // Language and hidden list are set through free functions, not on the module, so they are put
    // back here for the next test, also when an assertion ended this one early.
    void TearDown() override {
        hosted::SetUserLanguage(0);
        hosted::ShowAllResources();
        FreeLibrary(module);
    }
    HMODULE module = nullptr;
};

TEST_F(Resources, RecordsByNumberAndName) {
    EXPECT_EQ(Record(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kTestType)), kRecord1);
    // The "#1" form is the text spelling of a numeric id and must reach the same record as
    // MAKEINTRESOURCEW(1).
    EXPECT_EQ(Record(module, L"#1", L"#700"), kRecord1);
    // Found in lower case here and as "NAMEDRES" in later tests: resource names compare without
    // regard to case.
    EXPECT_EQ(Record(module, L"namedres", MAKEINTRESOURCEW(kTestType)), kNamed);

    ULONG size = 0;
    const void* data = EngFindResource(module, 1, kTestType, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, kRecord1.size());
    EXPECT_EQ(std::memcmp(data, kRecord1.data(), size), 0);
}

TEST_F(Resources, MissingRecordsSayWhy) {
    struct Case {
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    };
    // A type that does not exist is reported as such even though the name 1 exists under another
    // type; the name error needs a type that was found.
    const Case cases[] = {
        {MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(kTestType), ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(701), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {L"OTHER", MAKEINTRESOURCEW(kTestType), ERROR_RESOURCE_NAME_NOT_FOUND},
        // 65537 is 1 cut to 16 bits, and record 1 exists.
        {L"#65537", MAKEINTRESOURCEW(kTestType), ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(kSentinel);
        EXPECT_EQ(FindResourceW(module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // String block 13 exists in English and Japanese, and language 0x0C is neither, so type and
    // name match and only the language is missing.
    SetLastError(kSentinel);
    EXPECT_EQ(FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(13), MAKELANGID(0x0C, 1)),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
    // The ids are plain ints here. 0x10001 cut to 16 bits would be 1 and wrongly find record 1.
    for (int bad : {0, -1, 0x10001})
        EXPECT_EQ(EngFindResource(module, bad, kTestType, nullptr), nullptr) << bad;
}

TEST_F(Resources, LoadStringCopiesTruncatesOrPoints) {
    EXPECT_EQ(String(module, 100), "abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(String(module, 999), ""); // no such block

    // Five units hold four characters and the terminator, and the result counts only the four.
    WCHAR small[5] = {L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(LoadStringW(module, 100, small, 5), 4);
    EXPECT_EQ(ToUtf8(small), "abcd");

    // With a size of 0 LoadStringW copies nothing and stores a pointer to the resource's own text
    // through the buffer argument, hence the cast of a pointer's address. That text need not be
    // terminated, so the returned length of 30 has to go along with it.
    const WCHAR* inPlace = nullptr;
    EXPECT_EQ(LoadStringW(module, 100, reinterpret_cast<LPWSTR>(&inPlace), 0), 30);
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(ToUtf8(inPlace, 30), "abcdefghijklmnopqrstuvwxyz0123");
}

TEST_F(Resources, LanguageFollowsTheUser) {
    EXPECT_EQ(String(module, 200), "Paper");
    // Id 210 is in block (210 >> 4) + 1 = 14, while 200 is in block 13. The language is chosen for
    // a block, not for a single string.
    EXPECT_EQ(String(module, 210), "日本語だけ"); // only one language: that one
    hosted::SetUserLanguage(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    EXPECT_EQ(String(module, 200), "用紙");
    EXPECT_EQ(String(module, 100), "abcdefghijklmnopqrstuvwxyz0123"); // English only

    // String tables store 16 strings to a block, numbered from 1: 200 >> 4 is 12, so id 200 is in
    // block 13. Each language has its own entry for that block, so the two handles must differ.
    HRSRC japanese = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW((200 >> 4) + 1),
                                     MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    HRSRC english = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW((200 >> 4) + 1),
                                    MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
    EXPECT_NE(japanese, nullptr);
    EXPECT_NE(english, nullptr);
    EXPECT_NE(japanese, english);
}

TEST_F(Resources, HiddenResourcesAreNotFoundUntilShown) {
    hosted::HideResource("ZR80TestModule.dll", kTestType, 1);
    // Type 6 is RT_STRING and the block is (100 >> 4) + 1 = 7, so this hides ids 96 to 111
    // together. The other spelling of the module name shows that its case does not matter.
    hosted::HideResource("zr80testmodule.dll", 6, (100 >> 4) + 1);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kTestType)), nullptr);
    EXPECT_EQ(EngFindResource(module, 1, kTestType, nullptr), nullptr);
    EXPECT_EQ(String(module, 100), "");
    EXPECT_EQ(Record(module, L"NAMEDRES", MAKEINTRESOURCEW(kTestType)), kNamed); // others stay
    hosted::ShowAllResources();
    EXPECT_EQ(Record(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kTestType)), kRecord1);
    EXPECT_EQ(String(module, 100), "abcdefghijklmnopqrstuvwxyz0123");
}

// Damaged images: every truncation and every patched word must give "not
// found" or the real bytes, never a read outside the image (the sanitizer
// build checks the reads).
class DamagedResources : public testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(ZR80_TEST_MODULE_RES, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An empty or unopened file fails here; without this the damage loops would pass without
        // testing anything.
        ASSERT_GT(image.size(), 64u);
        hosted::SetUserLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
    }
    void TearDown() override { hosted::SetUserLanguage(0); }

    // Every lookup of the image; damage may lose them, never crash.
    static void Probe(HMODULE module, bool intact) {
        // The lookups run for damaged images as well, and String() still checks its length range
        // and terminator there. The values are compared only for an intact image, as a patch may
        // have hit the very bytes of a record.
        const std::vector<BYTE> record =
            Record(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kTestType));
        const std::vector<BYTE> named = Record(module, L"NAMEDRES", MAKEINTRESOURCEW(kTestType));
        const std::string text = String(module, 102);
        ULONG size = 0;
        EngFindResource(module, (102 >> 4) + 1, 6, &size);
        if (intact) {
            EXPECT_EQ(record, kRecord1);
            EXPECT_EQ(named, kNamed);
            EXPECT_EQ(text.size(), 62u);
        }
    }

    std::vector<BYTE> image;
};

TEST_F(DamagedResources, TruncatedImageLosesOnlyWhatIsCut) {
    HMODULE whole = hosted::LoadResourceOnlyModule(image.data(), image.size(), "whole.dll");
    Probe(whole, true);
    FreeLibrary(whole);
    // Starts with an empty image, which must still load as a module in which nothing is found.
    for (size_t n = 0; n < image.size(); ++n) {
        HMODULE cut = hosted::LoadResourceOnlyModule(image.data(), n, "cut.dll");
        ASSERT_NE(cut, nullptr);
        const std::vector<BYTE> record =
            Record(cut, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kTestType));
        // A cut record must vanish as a whole; a shortened one would fail here.
        EXPECT_TRUE(record.empty() || record == kRecord1) << "cut at " << n;
        const std::string text = String(cut, 102);
        EXPECT_TRUE(text.empty() || text.size() == 62u) << "cut at " << n;
        Probe(cut, false);
        FreeLibrary(cut);
    }
}

TEST_F(DamagedResources, PatchedWordsNeverReadOutside) {
    // The bound keeps both patched bytes inside the image; an odd last byte is left alone.
    for (size_t at = 0; at + 2 <= image.size(); at += 2) {
        // Zero, all ones, and the two values on either side of the signed 16-bit limit, where a
        // size or count is most easily misjudged.
        for (WORD value : {WORD(0x0000), WORD(0xFFFF), WORD(0x7FFF), WORD(0x8000)}) {
            // A fresh copy for each value, so at most one word differs from the real image. It
            // also stays alive until the module is freed.
            std::vector<BYTE> damaged = image;
            damaged[at] = static_cast<BYTE>(value);
            damaged[at + 1] = static_cast<BYTE>(value >> 8);
            HMODULE module =
                hosted::LoadResourceOnlyModule(damaged.data(), damaged.size(), "damaged.dll");
            ASSERT_NE(module, nullptr);
            Probe(module, false);
            FreeLibrary(module);
        }
    }
}

} // namespace
