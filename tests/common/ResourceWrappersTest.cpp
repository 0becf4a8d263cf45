// The device-description wrappers against the real DLLs. The file is built
// twice, once per lookup form (ZR80_WRAPPER_FORM_ENGINE 1: EngFindResource as
// in zr80rend; 0: Win32 functions as in zr80ui), so both forms answer to the
// same records and strings; where the forms differ by design, the cases say so.
#include <windows.h>
#include <hosted/Faults.h>
#include <hosted/Resources.h>
#include <hosted/Utf.h>

#include "ExpectedDevice.h"
#include "ModelResource.h"
#include "PaperResource.h"
#include "ResourceModule.h"
#include "StringResource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef ZR80_WRAPPER_FORM_ENGINE
#error "build with ZR80_WRAPPER_FORM_ENGINE 0 or 1"
#endif

namespace {

constexpr bool kEngineForm = ZR80_WRAPPER_FORM_ENGINE != 0;

std::string Text(const StringResource& s) {
    return s.data ? hosted::ToUtf8(static_cast<const WCHAR*>(s.data)) : std::string("<null>");
}

class ResourceWrappers : public testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        rend = LoadLibraryW(L"zr80rend.dll");
        ui = LoadLibraryW(L"zr80ui.dll");
        test = LoadLibraryW(hosted::AsWide(hosted::ToUtf16(ZR80_TEST_MODULE)));
    }
    static void TearDownTestSuite() {
        FreeLibrary(test);
        FreeLibrary(ui);
        FreeLibrary(rend);
    }
    void SetUp() override {
        ASSERT_TRUE(rend && ui && test);
        hosted::SetUserLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
        blocks = hosted::LiveGlobalBlocks();
    }
    void TearDown() override {
        hosted::ResetAllocationFaults();
        hosted::SetUserLanguage(0);
        EXPECT_EQ(hosted::LiveGlobalBlocks(), blocks) << "global blocks leaked";
    }
    HMODULE Dll() const { return std::string(GetParam()) == "zr80rend" ? rend : ui; }

    static inline HMODULE rend, ui, test;
    size_t blocks = 0;
};

TEST_P(ResourceWrappers, ShippedModelAndPapers) {
    ModelResource model(1, Dll());
    EXPECT_TRUE(expected::SameRecord(model.data, model.size, expected::kModel301));
    ASSERT_NE(model.Record(), nullptr);
    EXPECT_EQ(model.Record()->maxCopies, 50);
    ASSERT_EQ(model.PaperCount(), 2);
    EXPECT_EQ(model.PaperId(0), expected::kPaperIdA4);
    EXPECT_EQ(model.PaperId(1), expected::kPaperIdLetterLong);
    EXPECT_EQ(model.PaperId(2), 0);

    PaperResource a4(expected::kPaperIdA4, Dll());
    PaperResource letterLong(expected::kPaperIdLetterLong); // from the same ResourceModule
    EXPECT_TRUE(expected::SameRecord(a4.data, a4.size, expected::kPaper301));
    EXPECT_TRUE(expected::SameRecord(letterLong.data, letterLong.size, expected::kPaper302));
    ASSERT_EQ(letterLong.ResolutionCount(), 1);
    EXPECT_EQ(letterLong.Resolution(0)->printableHeight, 3762);
    EXPECT_EQ(letterLong.Resolution(0)->yResolution, 314);
    EXPECT_EQ(letterLong.Resolution(1), nullptr);

    a4.Free();
    EXPECT_EQ(a4.data, nullptr);
}

TEST_P(ResourceWrappers, RecordsThatDoNotExist) {
    ModelResource model0(0, Dll());
    ModelResource model2(2);
    PaperResource paper0(0);
    PaperResource paper294(294);
    for (const DriverResource* r :
         {static_cast<const DriverResource*>(&model0), static_cast<const DriverResource*>(&model2),
          static_cast<const DriverResource*>(&paper0),
          static_cast<const DriverResource*>(&paper294)})
        EXPECT_EQ(r->data, nullptr);
    EXPECT_EQ(model0.Record(), nullptr);
    EXPECT_EQ(model0.PaperCount(), 0);
    EXPECT_EQ(paper0.Resolution(0), nullptr);
}

TEST_P(ResourceWrappers, DeviceStrings) {
    StringResource text(Dll());
    struct Case {
        int id;
        std::string_view english;
    };
    const Case cases[] = {{expected::kModelNameId, expected::kModelName},
                          {expected::kPaperNameIdA4, expected::kPaperNameA4},
                          {expected::kPaperNameIdLetterLong, expected::kPaperNameLetterLong}};
    for (const Case& c : cases) {
        EXPECT_TRUE(text.Load(c.id)) << c.id;
        EXPECT_EQ(Text(text), c.english) << c.id;
    }
    // 17 shares the model name's block but has no text; 32's block does not exist.
    EXPECT_EQ(text.Load(expected::kEmptyInModelBlock), kEngineForm);
    EXPECT_EQ(Text(text), kEngineForm ? "" : "<null>");
    EXPECT_FALSE(text.Load(32));
    EXPECT_EQ(text.data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Dlls, ResourceWrappers, testing::Values("zr80rend", "zr80ui"));

TEST_F(ResourceWrappers, JapaneseNamesOfTheInterfaceDll) {
    hosted::SetUserLanguage(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    StringResource text(ui);
    ASSERT_TRUE(text.Load(expected::kPaperNameIdLetterLong));
    EXPECT_EQ(Text(text), "Letter Long"); // the pack's name, not a translation
    ASSERT_TRUE(text.Load(expected::kModelNameId));
    EXPECT_EQ(Text(text), expected::kModelName); // the driver's name in every language
}

TEST_F(ResourceWrappers, LastModuleGivenIsTheResourceModule) {
    ModelResource fromUi(1, ui);
    ModelResource unnamed(1);
    EXPECT_EQ(unnamed.data, fromUi.data);
    StringResource none(nullptr); // null changes nothing
    EXPECT_EQ(ResourceModule::Get(), ui);
    ModelResource fromRend(1, rend);
    EXPECT_EQ(ResourceModule::Get(), rend);
    EXPECT_NE(fromRend.data, fromUi.data); // each DLL reads its own copy
}

// Strings at the edges of the growing buffer of the interface form, which
// must ask LoadStringW again when the text may have been cut; the rendering
// form sizes its buffer from the count and allocates once.
// A record is read only as far as its resource reaches, whatever its counts
// say: the accessors never hand out a paper id or an entry past its end.
TEST_F(ResourceWrappers, RecordsAreReadOnlyAsFarAsTheyReach) {
    {
        ModelResource listsFive(7, test);
        EXPECT_EQ(listsFive.PaperCount(), 2);
        EXPECT_EQ(listsFive.PaperId(1), expected::kPaperIdLetterLong);
        EXPECT_EQ(listsFive.PaperId(2), 0);

        PaperResource countsThree(400);
        EXPECT_EQ(countsThree.ResolutionCount(), 1);
        EXPECT_NE(countsThree.Resolution(0), nullptr);
        EXPECT_EQ(countsThree.Resolution(1), nullptr);

        ModelResource tooShort(8);
        EXPECT_NE(tooShort.data, nullptr);
        EXPECT_EQ(tooShort.Record(), nullptr);
        EXPECT_EQ(tooShort.PaperCount(), 0);
    }
    ResourceModule::Set(rend);
}

TEST_F(ResourceWrappers, StringLengthsAndAttempts) {
    struct Case {
        int id;
        size_t length;
        unsigned long interfaceAttempts;
    };
    const Case cases[] = {{100, 30, 1}, {101, 31, 2}, {102, 62, 2}, {103, 63, 3}};
    for (const Case& c : cases) {
        StringResource text(test);
        const unsigned long before = hosted::AllocationCount();
        ASSERT_TRUE(text.Load(c.id)) << c.id;
        EXPECT_EQ(hosted::AllocationCount() - before, kEngineForm ? 1 : c.interfaceAttempts)
            << c.id;
        EXPECT_EQ(Text(text).size(), c.length) << c.id;
        EXPECT_EQ(Text(text),
                  std::string("abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0")
                      .substr(0, c.length));
    }
}

TEST_F(ResourceWrappers, AllocationFailureFailsTheLoad) {
    // Fail each allocation the load makes in turn: the load fails cleanly.
    const unsigned attempts = kEngineForm ? 1 : 2;
    for (unsigned nth = 1; nth <= attempts; ++nth) {
        StringResource text(test);
        hosted::FailNthAllocation(nth);
        EXPECT_FALSE(text.Load(101)) << nth;
        EXPECT_EQ(text.data, nullptr);
        hosted::ResetAllocationFaults();
    }
    StringResource text(test);
    EXPECT_TRUE(text.Load(101)); // and works again afterwards
}

TEST_F(ResourceWrappers, DamagedStringTableIsRefused) {
    std::ifstream in(ZR80_TEST_MODULE_RES, std::ios::binary);
    const std::vector<BYTE> image{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    ASSERT_FALSE(image.empty());
    for (size_t n = 0; n <= image.size(); ++n) {
        HMODULE cut = hosted::LoadResourceOnlyModule(image.data(), n, "cut.dll");
        {
            StringResource text(cut);
            if (text.Load(102))
                EXPECT_EQ(Text(text).size(), 62u) << "cut at " << n;
            else
                EXPECT_EQ(text.data, nullptr);
            ModelResource none(1);
            EXPECT_EQ(none.data, nullptr);
        }
        FreeLibrary(cut);
    }
    ResourceModule::Set(rend);
}

} // namespace
