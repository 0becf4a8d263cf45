// PageSheet shows page objects of the driver in a sheet of their own, set
// up as the document sheet sets up its pages (holder before creation, the
// DocumentSheet record after adding, PageProc as the dialog procedure), so
// one page can be tested without the others:
//
//   DocumentSheet record;              // holder, canChange as the test needs
//   PaperPage paper;
//   paper.SetHolder(&holder);
//   PageSheet sheet(uiModule, {&paper}, &record);
//   ASSERT_EQ(sheet.Open(), 1);
//   HWND page = sheet.Host().Page(0);
//
// Templates come from the given module: the driver DLL for its own pages,
// the test program for test pages. SET_RESULT is counted.
#pragma once

#include "DocumentSheet.h"
#include "PropertyPage.h"
#include "SheetHost.h"

#include <memory>
#include <vector>

class PageSheet {
public:
    PageSheet(HINSTANCE templates, std::vector<PropertyPage*> pages, DocumentSheet* record);

    LONG Open() { return host->Open(); }
    SheetHost& Host() { return *host; }
    DocumentSheet& Record() { return *record; }
    int SetResults() const { return setResults; }

private:
    static LONG APIENTRY Function(PPROPSHEETUI_INFO info, LPARAM lParam);
    void AddPages(PPROPSHEETUI_INFO info);

    HINSTANCE templates;
    std::vector<PropertyPage*> pages;
    DocumentSheet* record;
    int setResults = 0;
    std::unique_ptr<SheetHost> host;
};
