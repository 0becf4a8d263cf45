// SheetHost plays the common property-sheet UI for a driver's sheet
// function (DrvDocumentPropertySheets, DrvDevicePropertySheets): it calls it
// with the PROPSHEETUI reasons in the order Windows does, answers its
// pfnComPropSheet calls, and shows the pages it added in a real modeless
// PropertySheetW, so tests can act on them as a user.
//
//   SheetHost host(DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header));
//   ASSERT_EQ(host.Open(), 1);          // INIT, GET_INFO_HEADER, shown
//   HWND page = host.Page(0);           // its tab clicked
//   user::Click(page, 1234);
//   host.PressOK();                     // PSN_KILLACTIVE, PSN_APPLY, closed
//   EXPECT_EQ(host.Close(), 1);         // DESTROY
//
// Wine's own compstui never delivers SET_RESULT, which is why the tests
// play this part themselves.
#pragma once

#include <windows.h>
#include <compstui.h>
#include <prsht.h>

#include <string>
#include <vector>

#ifndef PROPSHEETUI_REASON_BEFORE_INIT
#define PROPSHEETUI_REASON_BEFORE_INIT 5
#endif

class SheetHost {
public:
    using SheetFunction = LONG(APIENTRY*)(PPROPSHEETUI_INFO, LPARAM);

    // How the function was reached: a function handed straight to
    // CommonPropertySheetUI is first called with BEFORE_INIT (Windows 8
    // and Wine do so); a driver's sheet opened by the spooler gets none.
    enum class Caller { Spooler, CommonUI };

    SheetHost(SheetFunction function, LPARAM lParamInit, Caller caller = Caller::Spooler);
    ~SheetHost();
    SheetHost(const SheetHost&) = delete;
    SheetHost& operator=(const SheetHost&) = delete;

    // From the Nth page on (0-based), CPSFUNC_ADD_HPROPSHEETPAGE fails with 0.
    void RefusePagesFrom(int index) { refuseFrom = index; }
    // Where the sheet is placed on the screen when shown.
    void PlaceAt(int left, int top) { placeLeft = left, placeTop = top, placed = true; }

    // BEFORE_INIT (for Caller::CommonUI) and INIT; returns what INIT returned.
    LONG Init();
    // GET_INFO_HEADER, then the pages added so far in a modeless sheet.
    // Returns the sheet window, or null when there is nothing to show.
    HWND Show(int startPage = 0);
    // Init, and Show when INIT succeeded; returns what INIT returned.
    LONG Open(int startPage = 0);

    HWND Sheet() const { return sheet; }
    // Selects the page as a click on its tab does (which creates its window
    // the first time) and returns its window.
    HWND Page(int index);
    // The page's window if it was ever shown, without selecting it.
    HWND PageWindow(int index) const;
    HWND CurrentPage() const;
    bool IsOpen() const;

    // The sheet's buttons and keys; false when the user could not press it.
    bool PressOK();
    bool PressApply();
    bool PressCancel();
    void PressEscape();

    // Destroys the sheet window if still there, then DESTROY; returns what
    // DESTROY returned (0 when the function was never initialised).
    LONG Close();

    // What a page does on OK: pfnComPropSheet with CPSFUNC_SET_RESULT.
    LONG_PTR ReportResult(HANDLE pageHandle, LRESULT result);

    PROPSHEETUI_INFO& Info() { return info; }
    const std::vector<WORD>& Reasons() const { return reasons; }
    // Results that SET_RESULT delivered, in order.
    const std::vector<LRESULT>& Results() const { return results; }
    // What CPSFUNC_ADD_HPROPSHEETPAGE returned for each page (0 if refused).
    const std::vector<HANDLE>& PageHandles() const { return pageHandles; }
    // pfnComPropSheet functions that the host does not play.
    const std::vector<UINT>& Unanswered() const { return unanswered; }
    int PageCount() const { return static_cast<int>(pages.size()); }
    // Whether OK (rather than Cancel or a close) ended the sheet.
    bool EndedWithOK() const { return endedWithOK; }
    std::string Title() const { return title; }

private:
    static LONG_PTR CALLBACK ComPropSheet(HANDLE host, UINT function, LPARAM lParam1,
                                          LPARAM lParam2);
    LONG_PTR Answer(UINT function, LPARAM lParam1, LPARAM lParam2);
    LONG Call(WORD reason, LPARAM lParam);
    void NoteEnd();

    SheetFunction function;
    Caller caller;
    PROPSHEETUI_INFO info = {};
    std::vector<WORD> reasons;
    std::vector<LRESULT> results;
    std::vector<HPROPSHEETPAGE> pages;
    std::vector<HANDLE> pageHandles;
    std::vector<UINT> unanswered;
    std::wstring titleWide;
    std::string title;
    HWND sheet = nullptr;
    int refuseFrom = -1;
    int placeLeft = 0, placeTop = 0;
    bool placed = false;
    bool initialised = false;
    bool closed = false;
    bool endedWithOK = false;
    bool pressedOK = false;
};
