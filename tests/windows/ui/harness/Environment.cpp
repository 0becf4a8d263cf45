/*
 * Registers the common control classes before the first test runs, and tells a Japanese run from
 * others by the user's interface language.
 */
#include "Environment.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

namespace {

class CommonControls : public testing::Environment {
public:
    void SetUp() override {
        INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&classes);
    }
};

// googletest owns the object from here on and deletes it.
const auto* registered = testing::AddGlobalTestEnvironment(new CommonControls);

} // namespace

bool JapaneseUi() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

std::string UiLanguageTag() {
    return JapaneseUi() ? "ja" : "en";
}
