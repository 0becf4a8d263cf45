// A fuzzed DEVMODE through the exports of zr80ui, as the spooler and the
// applications' print dialogs call them, with the printer's stored settings
// either the driver's own or the same fuzzed bytes. What must hold:
// - the driver's defaults pass the print-time check;
// - a converted DEVMODE passes it too, unless its scale is one the caller
//   asked for outside 25..400 (a scale is taken as asked), and describes one
//   of the printer's pages; converting it again changes no byte, into
//   itself, into the printer's settings or into a zero buffer (as when an
//   application hands back a DEVMODE it kept);
// - the print-time check's message fits the room it reports;
// - with flag 8 the printer stores the record that follows the input
//   instead of the input itself, so the two can differ;
// - every capability list fits the count the same call reports without a
//   buffer (the buffers are exactly that large, so AddressSanitizer sees a
//   byte written beyond it).
#include <windows.h>
#include <winddiui.h>
#include <winspool.h>

#include <hosted/Spooler.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzPrinter.h"
#include "PrivateDevMode.h"

namespace {

using fuzz::kPrinter;
using fuzz::kPrinterWide;

struct Ui {
    HMODULE module = LoadLibraryW(L"zr80ui.dll");
    template <typename Fn> Fn Find(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    decltype(&DrvConvertDevMode) convert = Find<decltype(&DrvConvertDevMode)>("DrvConvertDevMode");
    decltype(&DevQueryPrintEx) query = Find<decltype(&DevQueryPrintEx)>("DevQueryPrintEx");
    decltype(&DrvDeviceCapabilities) caps =
        Find<decltype(&DrvDeviceCapabilities)>("DrvDeviceCapabilities");
};

const Ui& Exports() {
    static const Ui ui;
    FUZZ_CHECK(ui.convert != nullptr && ui.query != nullptr && ui.caps != nullptr,
               "zr80ui.dll loads with its exports");
    return ui;
}

LPWSTR PrinterName() {
    return const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(kPrinterWide));
}

bool Accepted(const DEVMODEW* dm) {
    WCHAR text[256];
    DEVQUERYPRINT_INFO info = {};
    info.cbSize = sizeof info;
    info.Level = 1;
    info.pDevMode = const_cast<DEVMODEW*>(dm);
    info.pszErrorStr = text;
    info.cchErrorStr = 256;
    const BOOL ok = Exports().query(&info);
    if (!ok && info.cchNeeded == 0) {
        FUZZ_CHECK(lstrlenW(text) < 256, "the refusal's message fits its buffer");
    }
    return ok != FALSE;
}

bool IsPrintersPage(const PrivateDevMode& d) {
    const int pages[][2] = {{2508, 3134}, {3134, 2508}, {2508, 3762}, {3762, 2508}};
    for (const auto& p : pages) {
        if (d.printableWidth == p[0] && d.printableHeight == p[1]) {
            return true;
        }
    }
    return false;
}

PrivateDevMode Convert(const DEVMODEW* in, const PrivateDevMode& outStart, DWORD mode) {
    PrivateDevMode out = outStart;
    LONG room = LONG(sizeof out);
    const BOOL ok =
        Exports().convert(PrinterName(), const_cast<DEVMODEW*>(in), &out.dm, &room, mode);
    FUZZ_CHECK(ok, "a conversion with every buffer given succeeds");
    return out;
}

void Capabilities(HANDLE printer, const DEVMODEW* dm) {
    struct List {
        WORD index;
        size_t itemBytes;
    };
    const List lists[] = {
        {DC_PAPERS, sizeof(WORD)},
        {DC_PAPERSIZE, sizeof(POINT)},
        {DC_ENUMRESOLUTIONS, 2 * sizeof(LONG)},
        {DC_PAPERNAMES, 64 * sizeof(WCHAR)},
        {DC_MEDIAREADY, 64 * sizeof(WCHAR)},
        {DC_BINS, sizeof(WORD)},
        {DC_BINNAMES, 24 * sizeof(WCHAR)},
        {DC_FILEDEPENDENCIES, sizeof(WCHAR)},
        {DC_PERSONALITY, sizeof(WCHAR)},
    };
    for (const List& list : lists) {
        const DWORD count =
            Exports().caps(printer, PrinterName(), list.index, nullptr, const_cast<DEVMODEW*>(dm));
        if (count == DWORD(-1)) {
            continue;
        }
        FUZZ_CHECK(count < 4096, "a capability list is of a sane length");
        // Empty lists still get their terminating NUL.
        std::vector<BYTE> out(std::max<size_t>(count, 1) * list.itemBytes);
        const DWORD again = Exports().caps(printer, PrinterName(), list.index, out.data(),
                                           const_cast<DEVMODEW*>(dm));
        FUZZ_CHECK(again == count, "a list has the length its count said");
    }
    for (WORD index : {WORD(DC_FIELDS), WORD(DC_SIZE), WORD(DC_EXTRA), WORD(DC_COPIES),
                       WORD(DC_MINEXTENT), WORD(DC_MAXEXTENT), WORD(DC_ORIENTATION)}) {
        Exports().caps(printer, PrinterName(), index, nullptr, const_cast<DEVMODEW*>(dm));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    PrivateDevMode input = {};
    std::memcpy(&input, data + 1, std::min(size - 1, sizeof input));
    PrivateDevMode stored = input;
    if ((flags & 8) && size > 1 + sizeof input) {
        stored = {};
        std::memcpy(&stored, data + 1 + sizeof input,
                    std::min(size - 1 - sizeof input, sizeof stored));
    }

    fuzz::AddFuzzPrinter(stored, (flags & 1) != 0);

    const PrivateDevMode defaults = Convert(nullptr, PrivateDevMode{}, CDM_DRIVER_DEFAULT);
    FUZZ_CHECK(HasDriverSignature(&defaults.dm), "the defaults carry the signature");
    const auto inRange = [](const PrivateDevMode& d) {
        return d.dm.dmScale >= kMinScale && d.dm.dmScale <= kMaxScale;
    };
    // A scale is taken as it was asked for, here the stored one's.
    const bool storedScale = (flags & 1) && defaults.dm.dmScale == stored.dm.dmScale;
    FUZZ_CHECK(Accepted(&defaults.dm) || (!inRange(defaults) && storedScale),
               "the printer's settings pass the print-time check");
    FUZZ_CHECK(IsPrintersPage(defaults), "the printer's settings describe one of its pages");

    const PrivateDevMode converted = Convert(&input.dm, defaults, CDM_CONVERT);
    FUZZ_CHECK(HasDriverSignature(&converted.dm), "a converted DEVMODE carries the signature");
    FUZZ_CHECK(IsPrintersPage(converted), "a converted DEVMODE describes one of the pages");
    if (inRange(converted)) {
        FUZZ_CHECK(Accepted(&converted.dm), "a converted DEVMODE passes the print-time check");
    } else {
        FUZZ_CHECK(converted.dm.dmScale == input.dm.dmScale,
                   "a scale out of range is only ever the caller's own");
    }
    for (const PrivateDevMode& start : {converted, defaults, PrivateDevMode{}}) {
        const PrivateDevMode again = Convert(&converted.dm, start, CDM_CONVERT);
        FUZZ_CHECK(std::memcmp(&again, &converted, sizeof again) == 0,
                   "a converted DEVMODE converts to itself");
    }

    Accepted(&input.dm);
    HANDLE printer = nullptr;
    OpenPrinterW(PrinterName(), &printer, nullptr);
    Capabilities((flags & 2) ? printer : nullptr, (flags & 4) ? &input.dm : nullptr);
    if (printer != nullptr) {
        ClosePrinter(printer);
    }
    return 0;
}
