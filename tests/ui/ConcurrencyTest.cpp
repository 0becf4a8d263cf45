// The exports called side by side on several threads, as a spooler and an
// application's print dialog may: every call answers as it would alone, and
// each thread keeps its own last error.
#include "UiExports.h"

#include <atomic>
#include <thread>

namespace uitest {
namespace {

class ConcurrencyTest : public UiTest {};

TEST_F(ConcurrencyTest, ExportsRunSideBySide) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    const std::vector<BYTE> defaults = Bytes(DriverDefaults());
    const std::u16string printerName = Wide(kPrinterName);
    std::atomic<int> wrong{0};
    std::atomic<int> calls{0};

    auto work = [&](int id) {
        HANDLE printer = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(hosted::AsWide(printerName)), &printer, nullptr)) {
            ++wrong;
            return;
        }
        for (int round = 0; round < kRounds; ++round) {
            WCHAR names[2 * 64];
            if (Ui().deviceCapabilities(printer, nullptr, DC_PAPERNAMES, names, nullptr) != 2 ||
                hosted::ToUtf8(names + 64) != "Letter Long")
                ++wrong;

            PrivateDevMode out = ZeroDevMode();
            LONG size = sizeof(out);
            if (!Ui().convertDevMode(const_cast<LPWSTR>(hosted::AsWide(printerName)), nullptr,
                                     &out.dm, &size, CDM_DRIVER_DEFAULT) ||
                Bytes(out) != defaults)
                ++wrong;

            out.dm.dmCopies = static_cast<short>(51 + round % 5);
            WCHAR text[64];
            DEVQUERYPRINT_INFO info{};
            info.cbSize = sizeof(info);
            info.pDevMode = &out.dm;
            info.pszErrorStr = text;
            info.cchErrorStr = 64;
            if (Ui().devQueryPrintEx(&info) || hosted::ToUtf8(text) != "Invalid number of copies.")
                ++wrong;

            // Declined events leave the last error alone; accepted ones on
            // other threads clear only theirs.
            const DWORD mine = 0x10000u + static_cast<DWORD>(id);
            SetLastError(mine);
            Ui().printerEvent(nullptr, PRINTER_EVENT_ATTRIBUTES_CHANGED, 0, 0);
            if (GetLastError() != mine)
                ++wrong;
            Ui().printerEvent(nullptr, PRINTER_EVENT_INITIALIZE, 0, 0);
            if (GetLastError() != ERROR_SUCCESS)
                ++wrong;
            ++calls;
        }
        ClosePrinter(printer);
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(work, i);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), kThreads * kRounds);
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace uitest
