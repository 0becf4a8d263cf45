// What every dialog test shares: the common controls registered once, and
// which of the driver's two languages this run shows.
#pragma once

#include <string>

// True when the run's user interface language is Japanese (LANG=ja_JP.UTF-8
// under Wine), so the 1041 templates are the ones shown.
bool JapaneseUi();
// "ja" or "en", for the names of screenshots.
std::string UiLanguageTag();
