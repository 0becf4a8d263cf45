// The driver's settings as every side of the package names them. For each
// entry of a setting: the value the DEVMODE stores (the Options page's list
// index, or the paper's id), the keyword the printer application offers over
// IPP, the word zr80print takes on its command line and the string id of
// what the dialogs show. Written once here: the Options page, zr80print and
// the printer application read these tables, and a test holds them to the
// dialogs' texts and the device description.
#pragma once

#include <cstddef>
#include <cstring>

struct SettingChoice {
    int value;
    const char* ippKeyword;
    const char* commandWord;
    int stringId;
};

// In list order: the list index is the value. A model with extraSharpness
// shows one more entry (kExtraSharpness) that neither IPP nor zr80print
// offers.
inline constexpr SettingChoice kSharpnessChoices[] = {
    {0, "none", "none", 95},   {1, "minus-3", "-3", 96}, {2, "minus-2", "-2", 97},
    {3, "minus-1", "-1", 98},  {4, "normal", "0", 99},   {5, "plus-1", "1", 100},
    {6, "plus-2", "2", 101},   {7, "plus-3", "3", 102},
};
inline constexpr SettingChoice kExtraSharpness = {8, nullptr, nullptr, 103};
// What a new DEVMODE holds, and a job that names no sharpness gets.
inline constexpr int kDefaultSharpness = 4;

inline constexpr SettingChoice kDensityChoices[] = {
    {0, "photo", "photo", 112},
    {1, "high-contrast", "high-contrast", 113},
};

// By paper id; the model's device description lists the same papers.
inline constexpr int kA4PaperId = 292;
inline constexpr int kLetterLongPaperId = 293;
inline constexpr SettingChoice kPaperChoices[] = {
    {kA4PaperId, "iso_a4_210x297mm", "a4", 64},
    {kLetterLongPaperId, "na_legal_8.5x14in", "letter-long", 65},
};

// The entry of choices with that value, keyword or word; null when none has it.
template <std::size_t N>
constexpr const SettingChoice* ChoiceByValue(const SettingChoice (&choices)[N], int value) {
    for (const SettingChoice& c : choices) {
        if (c.value == value) {
            return &c;
        }
    }
    return nullptr;
}

template <std::size_t N>
const SettingChoice* ChoiceByKeyword(const SettingChoice (&choices)[N], const char* keyword) {
    for (const SettingChoice& c : choices) {
        if (keyword != nullptr && std::strcmp(c.ippKeyword, keyword) == 0) {
            return &c;
        }
    }
    return nullptr;
}

template <std::size_t N>
const SettingChoice* ChoiceByWord(const SettingChoice (&choices)[N], const char* word) {
    for (const SettingChoice& c : choices) {
        if (word != nullptr && std::strcmp(c.commandWord, word) == 0) {
            return &c;
        }
    }
    return nullptr;
}
