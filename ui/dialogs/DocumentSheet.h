// DocumentSheet: the record of the document property sheet, shared by its
// pages. The sheet creates it at INIT and owns the holder and the pages.
#pragma once

#include <windows.h>
#include <compstui.h>

class DevModeHolder;
class PaperPage;
class OptionsPage;
class ColorAdjustPage;

struct DocumentSheet {
    DevModeHolder* holder = nullptr;
    HANDLE hComPropSheet = nullptr;
    PFNCOMPROPSHEET pfnComPropSheet = nullptr;
    // What adding the Paper, Options and Colour Adjust pages returned.
    HANDLE pageHandles[3] = {};
    struct {
        PaperPage* paper = nullptr;
        OptionsPage* options = nullptr;
        ColorAdjustPage* colorAdjust = nullptr;
    } pages;
    // 0 when the caller passed DM_NOPERMISSION: the pages disable their controls.
    BOOL canChange = TRUE;
};
