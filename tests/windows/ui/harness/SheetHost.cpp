#include "SheetHost.h"

#include "UserActions.h"

namespace {

// The value a page handle of ours carries: its index, offset so that no
// handle is 0 (which means refused).
constexpr UINT_PTR kHandleBase = 0x5000;

} // namespace

SheetHost::SheetHost(SheetFunction fn, LPARAM lParamInit, Caller how) : function(fn), caller(how) {
    info.cbSize = sizeof(info);
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Flags = PSUIINFO_UNICODE;
    info.hComPropSheet = reinterpret_cast<HANDLE>(this);
    info.pfnComPropSheet = &SheetHost::ComPropSheet;
    info.lParamInit = lParamInit;
}

SheetHost::~SheetHost() {
    Close();
}

LONG SheetHost::Call(WORD reason, LPARAM lParam) {
    info.Reason = reason;
    reasons.push_back(reason);
    return function(&info, lParam);
}

LONG SheetHost::Init() {
    if (caller == Caller::CommonUI)
        Call(PROPSHEETUI_REASON_BEFORE_INIT, info.lParamInit);
    LONG result = Call(PROPSHEETUI_REASON_INIT, info.lParamInit);
    initialised = true;
    return result;
}

HWND SheetHost::Show(int startPage) {
    PROPSHEETUI_INFO_HEADER header = {};
    header.cbSize = sizeof(header);
    header.Flags = 0;
    // The function is told it is called by a Unicode UI (PSUIINFO_UNICODE),
    // so the title is wide whatever LPTSTR is here.
    static wchar_t defaultTitle[] = L"VESTRA ZR8000D(USB)";
    header.pTitle = reinterpret_cast<decltype(header.pTitle)>(defaultTitle);
    header.hInst = GetModuleHandleW(nullptr);
    Call(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
    const auto* chosen = reinterpret_cast<const wchar_t*>(header.pTitle);
    titleWide = chosen != nullptr ? chosen : L"";
    title = user::Utf8(titleWide.c_str());
    if (pages.empty())
        return nullptr;

    PROPSHEETHEADERW sheetHeader = {};
    sheetHeader.dwSize = sizeof(sheetHeader);
    sheetHeader.dwFlags = PSH_MODELESS | PSH_PROPTITLE | PSH_NOCONTEXTHELP;
    sheetHeader.hInstance = GetModuleHandleW(nullptr);
    sheetHeader.pszCaption = titleWide.c_str();
    sheetHeader.nPages = static_cast<UINT>(pages.size());
    sheetHeader.nStartPage = static_cast<UINT>(startPage);
    sheetHeader.phpage = pages.data();
    sheet = reinterpret_cast<HWND>(PropertySheetW(&sheetHeader));
    if (sheet == nullptr || sheet == reinterpret_cast<HWND>(-1)) {
        sheet = nullptr;
        return nullptr;
    }
    if (placed)
        SetWindowPos(sheet, nullptr, placeLeft, placeTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(sheet, SW_SHOW);
    user::Pump();
    return sheet;
}

LONG SheetHost::Open(int startPage) {
    LONG result = Init();
    if (result > 0)
        Show(startPage);
    return result;
}

HWND SheetHost::Page(int index) {
    if (sheet == nullptr)
        return nullptr;
    // The tab control tells the sheet of a click with TCN_SELCHANGING and
    // TCN_SELCHANGE; PSM_SETCURSEL gives the pages the same notifications.
    PropSheet_SetCurSel(sheet, nullptr, index);
    user::Pump();
    return PageWindow(index);
}

HWND SheetHost::PageWindow(int index) const {
    return sheet != nullptr ? PropSheet_IndexToHwnd(sheet, index) : nullptr;
}

HWND SheetHost::CurrentPage() const {
    return sheet != nullptr ? PropSheet_GetCurrentPageHwnd(sheet) : nullptr;
}

// A modeless sheet stays a window after OK or Cancel; it is over when it
// has no current page any more.
bool SheetHost::IsOpen() const {
    return sheet != nullptr && CurrentPage() != nullptr;
}

void SheetHost::NoteEnd() {
    if (sheet != nullptr && CurrentPage() == nullptr)
        endedWithOK = pressedOK;
}

bool SheetHost::PressOK() {
    pressedOK = true;
    bool pressed = sheet != nullptr && user::PressOK(sheet);
    NoteEnd();
    pressedOK = false;
    return pressed;
}

bool SheetHost::PressApply() {
    return sheet != nullptr && user::PressApply(sheet);
}

bool SheetHost::PressCancel() {
    bool pressed = sheet != nullptr && user::PressCancel(sheet);
    NoteEnd();
    return pressed;
}

void SheetHost::PressEscape() {
    if (sheet != nullptr)
        user::PressEscape(sheet);
    NoteEnd();
}

LONG SheetHost::Close() {
    if (closed)
        return 0;
    closed = true;
    bool userEnded = sheet != nullptr && CurrentPage() == nullptr;
    if (sheet != nullptr) {
        DestroyWindow(sheet);
        sheet = nullptr;
        user::Pump();
    }
    if (!initialised)
        return 0;
    // Nonzero when the user ended the sheet with OK or Cancel.
    return Call(PROPSHEETUI_REASON_DESTROY, userEnded ? 1 : 0);
}

LONG_PTR SheetHost::ReportResult(HANDLE pageHandle, LRESULT result) {
    return info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_SET_RESULT,
                                reinterpret_cast<LPARAM>(pageHandle), result);
}

LONG_PTR CALLBACK SheetHost::ComPropSheet(HANDLE host, UINT fn, LPARAM lParam1, LPARAM lParam2) {
    return reinterpret_cast<SheetHost*>(host)->Answer(fn, lParam1, lParam2);
}

LONG_PTR SheetHost::Answer(UINT fn, LPARAM lParam1, LPARAM lParam2) {
    switch (fn) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
        int index = static_cast<int>(pageHandles.size());
        if (page == nullptr || (refuseFrom >= 0 && index >= refuseFrom)) {
            // A refused page stays out of the sheet. It is not destroyed
            // here: whether the caller does is the caller's affair.
            pageHandles.push_back(nullptr);
            return 0;
        }
        pages.push_back(page);
        auto handle = reinterpret_cast<HANDLE>(kHandleBase + pages.size());
        pageHandles.push_back(handle);
        return reinterpret_cast<LONG_PTR>(handle);
    }
    case CPSFUNC_SET_RESULT: {
        // The UI hands the result to the function that added the page.
        SETRESULT_INFO result = {};
        result.cbSize = sizeof(result);
        result.hSetResult = reinterpret_cast<HANDLE>(lParam1);
        result.Result = lParam2;
        results.push_back(lParam2);
        return Call(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
    }
    case CPSFUNC_GET_PAGECOUNT:
        return static_cast<LONG_PTR>(pages.size());
    default:
        // The driver uses nothing else; tests see any other call here
        // instead of a pretended answer.
        unanswered.push_back(fn);
        return -1;
    }
}
