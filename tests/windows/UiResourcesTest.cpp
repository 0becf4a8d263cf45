// The user-interface form of the device-description wrappers, run against
// the real Win32 resource functions of Wine on the real zr80ui.dll. The
// expected values are the ones the hosted tests use, so both forms of the
// wrappers and both builds of the resources answer to one truth.
//
// The program runs twice: in an English locale, and with LANG=ja_JP.UTF-8
// and ZR80_EXPECT_UI_LANGUAGE=1041, where LoadStringW must pick the
// Japanese entries of the string table.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ModelResource.h"
#include "PaperResource.h"
#include "StringResource.h"
#include "ExpectedDevice.h"

namespace {

std::string Utf8(const WCHAR* text, int length = -1) {
    if (text == nullptr) {
        return "(null)";
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    if (length < 0 && !out.empty()) {
        out.pop_back(); // the terminating NUL
    }
    return out;
}

// The resource as Win32 itself finds it: pointer and size, or null.
struct Found {
    const void* data = nullptr;
    DWORD size = 0;
};

Found FindWin32(HMODULE module, int type, int id) {
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (info == nullptr) {
        return {};
    }
    return {LockResource(LoadResource(module, info)), SizeofResource(module, info)};
}

// String `id` of the table block filed under `language`, read from the
// block's counted strings (sixteen per block).
std::string StringInLanguage(HMODULE module, int id, WORD language) {
    HRSRC info = FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */,
                                 MAKEINTRESOURCEW((id >> 4) + 1), language);
    if (info == nullptr) {
        return "(no block)";
    }
    auto* words = static_cast<const WCHAR*>(LockResource(LoadResource(module, info)));
    const WCHAR* end = words + SizeofResource(module, info) / sizeof(WCHAR);
    for (int skip = id & 15; skip > 0 && words < end; --skip) {
        words += 1 + *words;
    }
    if (words >= end || words + 1 + *words > end) {
        return "(outside the block)";
    }
    return Utf8(words + 1, *words);
}

WORD ExpectedUiLanguage() {
    const char* value = std::getenv("ZR80_EXPECT_UI_LANGUAGE");
    return static_cast<WORD>(value != nullptr ? std::atoi(value) : expected::kLangEnglish);
}

class UiResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module = LoadLibraryW(L"zr80ui.dll"); }
    static void TearDownTestSuite() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
        module = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(module, nullptr) << "LoadLibraryW(zr80ui.dll) failed, error " << GetLastError();
    }

    static HMODULE module;
};

HMODULE UiResources::module = nullptr;

struct RecordCase {
    const char* name;
    int type;
    int resourceId;
    int wrapperArgument; // modelIndex or paperId
    const std::int16_t* words;
    std::size_t wordCount;
};

template <std::size_t N>
RecordCase Record(const char* name, int type, int resourceId, int argument,
                  const std::array<std::int16_t, N>& words) {
    return {name, type, resourceId, argument, words.data(), N};
}

TEST_F(UiResources, RecordsAreTheShippedBytesAndTheWrappersReadThemInPlace) {
    const RecordCase cases[] = {
        Record("model 1", expected::kModelType, expected::kModelId, 1, expected::kModel301),
        Record("A4", expected::kPaperType, 301, expected::kPaperIdA4, expected::kPaper301),
        Record("Letter Long", expected::kPaperType, 302, expected::kPaperIdLetterLong,
               expected::kPaper302),
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        Found win32 = FindWin32(module, c.type, c.resourceId);
        ASSERT_NE(win32.data, nullptr);
        ASSERT_EQ(win32.size, c.wordCount * sizeof(std::int16_t));
        EXPECT_EQ(std::memcmp(win32.data, c.words, win32.size), 0);

        const void* wrapped = nullptr;
        if (c.type == expected::kModelType) {
            ModelResource model(c.wrapperArgument, module);
            wrapped = model.data;
            ASSERT_NE(model.Record(), nullptr);
            EXPECT_EQ(model.PaperCount(), 2);
            EXPECT_EQ(model.PaperId(0), expected::kPaperIdA4);
            EXPECT_EQ(model.PaperId(1), expected::kPaperIdLetterLong);
        } else {
            PaperResource paper(c.wrapperArgument, module);
            wrapped = paper.data;
            ASSERT_NE(paper.Record(), nullptr);
            EXPECT_EQ(paper.Record()->paperSize, c.wrapperArgument);
            EXPECT_EQ(paper.ResolutionCount(), 1);
        }
        // Records are read where the module maps them, never copied.
        EXPECT_EQ(wrapped, win32.data);
    }
}

TEST_F(UiResources, RecordsThatDoNotExistLeaveDataNull) {
    EXPECT_EQ(ModelResource(0, module).data, nullptr);
    EXPECT_EQ(ModelResource(2, module).data, nullptr);
    EXPECT_EQ(PaperResource(0, module).data, nullptr);
    EXPECT_EQ(FindWin32(module, expected::kModelType, 300).data, nullptr);
    EXPECT_EQ(FindWin32(module, expected::kPaperType, 9).data, nullptr);
}

TEST_F(UiResources, DeviceStringsLoadInTheLocaleLanguage) {
    const bool english = ExpectedUiLanguage() == expected::kLangEnglish;
    // The model name is the printer's driver name, which the settings are
    // matched against, so it must read the same in every language.
    const struct {
        int id;
        std::string_view text;
        bool everyLanguage;
    } cases[] = {
        {expected::kModelNameId, expected::kModelName, true},
        {expected::kPaperNameIdA4, expected::kPaperNameA4, false},
        {expected::kPaperNameIdLetterLong, expected::kPaperNameLetterLong, false},
    };
    for (const auto& c : cases) {
        if (!english && !c.everyLanguage) {
            continue;
        }
        SCOPED_TRACE(c.id);
        StringResource text(module);
        ASSERT_TRUE(text.Load(c.id));
        EXPECT_EQ(Utf8(text.Text()), c.text);

        WCHAR buffer[128] = {};
        ASSERT_GT(LoadStringW(module, c.id, buffer, 128), 0);
        EXPECT_EQ(Utf8(buffer), c.text);
    }
}

TEST_F(UiResources, StringTableHoldsEnglishAndJapanese) {
    EXPECT_EQ(StringInLanguage(module, expected::kBilingualId,
                               MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
              expected::kBilingualEnglish);
    EXPECT_EQ(StringInLanguage(module, expected::kBilingualId,
                               MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)),
              expected::kBilingualJapanese);
}

TEST_F(UiResources, LoadStringFollowsTheUserInterfaceLanguage) {
    const WORD language = ExpectedUiLanguage();
    // Without the locale actually in force this run would prove nothing.
    ASSERT_EQ(GetUserDefaultUILanguage(), language);
    const std::string_view wanted = language == expected::kLangJapanese
                                        ? expected::kBilingualJapanese
                                        : expected::kBilingualEnglish;

    StringResource text(module);
    ASSERT_TRUE(text.Load(expected::kBilingualId));
    EXPECT_EQ(Utf8(text.Text()), wanted);

    WCHAR buffer[128] = {};
    ASSERT_GT(LoadStringW(module, expected::kBilingualId, buffer, 128), 0);
    EXPECT_EQ(Utf8(buffer), wanted);
}

TEST_F(UiResources, MissingAndEmptyStringsFailInTheUserInterfaceForm) {
    StringResource text(module);
    // 17 shares 16's block but has no text; nothing is filed near 32767.
    EXPECT_FALSE(text.Load(expected::kEmptyInModelBlock));
    EXPECT_EQ(text.Text(), nullptr);
    EXPECT_FALSE(text.Load(32767));
    EXPECT_EQ(text.Text(), nullptr);
}

} // namespace
