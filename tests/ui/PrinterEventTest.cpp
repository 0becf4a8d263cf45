// DrvPrinterEvent: the events of a printer's life are acknowledged, all
// others declined without touching the last error.
#include "UiExports.h"

namespace uitest {
namespace {

TEST(PrinterEventTest, AcceptsTheLifeEventsOnly) {
    ASSERT_NE(Ui().printerEvent, nullptr);
    // Planted as the last error before each call. A declined event has to leave this value
    // standing, while an accepted one has to replace it with ERROR_SUCCESS.
    constexpr DWORD kEarlierError = 0x1234;
    struct Case {
        INT event;
        BOOL accepted;
    } cases[] = {
        {PRINTER_EVENT_CONFIGURATION_CHANGE, FALSE},
        {PRINTER_EVENT_ADD_CONNECTION, TRUE},
        {PRINTER_EVENT_DELETE_CONNECTION, TRUE},
        {PRINTER_EVENT_INITIALIZE, TRUE},
        {PRINTER_EVENT_DELETE, TRUE},
        {PRINTER_EVENT_CACHE_REFRESH, TRUE},
        {PRINTER_EVENT_CACHE_DELETE, TRUE},
        {PRINTER_EVENT_ATTRIBUTES_CHANGED, FALSE},
        {8, FALSE},
        {-1, FALSE},
        {0x7FFFFFFF, FALSE},
    };
    std::u16string name = Wide(kPrinterName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Asking for no user interface must not change the answer, so each event is sent once
        // without the flag and once with it.
        for (DWORD flags : {DWORD{0}, DWORD{PRINTER_EVENT_FLAG_NO_UI}}) {
            // Planted anew for each call, because an accepted event clears it and the next call
            // would start from zero.
            SetLastError(kEarlierError);
            EXPECT_EQ(
                Ui().printerEvent(const_cast<LPWSTR>(hosted::AsWide(name)), c.event, flags, 0),
                c.accepted);
            EXPECT_EQ(GetLastError(), c.accepted ? DWORD{ERROR_SUCCESS} : kEarlierError);
        }
    }
}

} // namespace
} // namespace uitest
