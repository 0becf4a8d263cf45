// The settings' table against what the dialogs show and what the device
// description offers: each entry's English text in zr80ui is its
// command-line word (lowered, spaces as hyphens, the gloss after " : " left
// off), the list-indexed settings are in list order, the papers are the
// model's, and every value, keyword and word names one entry only.
#include <windows.h>

#include <hosted/Resources.h>
#include <hosted/Utf.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "DeviceRecords.h"
#include "DriverSettings.h"
#include "ModelResource.h"

namespace {

// "-3 : Soft" -> "-3", " 0 : Normal" -> "0", "High Contrast" -> "high-contrast".
std::string AsWord(std::string text) {
    text = text.substr(0, text.find(" :"));
    text.erase(0, text.find_first_not_of(' '));
    for (char& c : text) {
        c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string UiText(HMODULE ui, int id) {
    WCHAR text[256] = {};
    return LoadStringW(ui, UINT(id), text, 256) > 0 ? hosted::ToUtf8(text)
                                                    : "<missing " + std::to_string(id) + ">";
}

TEST(DriverSettings, EachEntryIsNamedAlikeByTheDialogsTheToolAndTheApplication) {
    HMODULE ui = LoadLibraryW(L"zr80ui.dll");
    HMODULE rend = LoadLibraryW(L"zr80rend.dll");
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(rend, nullptr);
    hosted::SetUserLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));

    ModelResource model(1, rend);
    ASSERT_NE(model.Record(), nullptr);
    const struct {
        const char* name;
        const SettingChoice* choices;
        int count;
        bool listIndexed; // the DEVMODE stores the Options page's list index
    } settings[] = {
        {"sharpness", kSharpnessChoices, int(std::size(kSharpnessChoices)), true},
        {"density", kDensityChoices, int(std::size(kDensityChoices)), true},
        {"paper", kPaperChoices, int(std::size(kPaperChoices)), false},
    };
    for (const auto& setting : settings) {
        for (int i = 0; i < setting.count; ++i) {
            const SettingChoice& c = setting.choices[i];
            SCOPED_TRACE(std::string(setting.name) + " " + c.commandWord);
            EXPECT_EQ(AsWord(UiText(ui, c.stringId)), c.commandWord);
            EXPECT_STRNE(c.ippKeyword, "");
            if (setting.listIndexed) {
                EXPECT_EQ(c.value, i);
            }
            for (int j = 0; j < setting.count; ++j) {
                if (j != i) {
                    const SettingChoice& other = setting.choices[j];
                    EXPECT_NE(other.value, c.value);
                    EXPECT_STRNE(other.ippKeyword, c.ippKeyword);
                    EXPECT_STRNE(other.commandWord, c.commandWord);
                }
            }
        }
    }
    // The papers are the model's, in its order, named by its strings.
    ASSERT_EQ(model.PaperCount(), int(std::size(kPaperChoices)));
    for (int i = 0; i < model.PaperCount(); ++i) {
        EXPECT_EQ(kPaperChoices[i].value, model.PaperId(i));
        EXPECT_EQ(kPaperChoices[i].stringId, model.PaperId(i) - kPaperNameIdOffset);
    }
    // The entry only some models show comes after the list.
    EXPECT_EQ(kExtraSharpness.value, int(std::size(kSharpnessChoices)));
    EXPECT_EQ(AsWord(UiText(ui, kExtraSharpness.stringId)), "4");

    EXPECT_EQ(ChoiceByValue(kSharpnessChoices, 4), &kSharpnessChoices[4]);
    EXPECT_EQ(ChoiceByKeyword(kDensityChoices, "high-contrast"), &kDensityChoices[1]);
    EXPECT_EQ(ChoiceByWord(kPaperChoices, "letter-long"), &kPaperChoices[1]);
    EXPECT_EQ(ChoiceByValue(kSharpnessChoices, 8), nullptr);
    EXPECT_EQ(ChoiceByKeyword(kSharpnessChoices, "4"), nullptr);
    EXPECT_EQ(ChoiceByWord(kDensityChoices, nullptr), nullptr);

    hosted::SetUserLanguage(0);
    FreeLibrary(rend);
    FreeLibrary(ui);
}

} // namespace
