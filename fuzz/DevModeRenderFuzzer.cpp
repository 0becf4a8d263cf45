// A whole page printed through zr80rend from a fuzzed DEVMODE, given by the
// application and, when the first byte says so, also stored as the
// printer's settings: the device is enabled, reports one of the printer's
// pages, prints a fill with a small picture on it, and writes a stream that
// the decoder accepts, with the page size the device reported and the copies
// and paper the settings resolve to and every band of the page (or nothing
// at all where the settings' print mode writes nothing).
#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include <hosted/PrintHost.h>
#include <hosted/Spooler.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "DevModeHolder.h"
#include "FuzzCheck.h"
#include "FuzzPrinter.h"
#include "PrivateDevMode.h"
#include "StreamDecoder.h"

namespace {

using fuzz::kPrinter;
using fuzz::kPrinterWide;

// Kept loaded for the whole run, so that each input does not load the DLL anew.
HMODULE Driver() {
    static HMODULE module = LoadLibraryW(L"zr80rend.dll");
    FUZZ_CHECK(module != nullptr, "zr80rend.dll loads");
    return module;
}

// The settings the device resolves, as its own holder resolves them.
PrivateDevMode Resolved(const DEVMODEW& job) {
    HANDLE printer = nullptr;
    OpenPrinterW(const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(kPrinterWide)), &printer,
                 nullptr);
    PrivateDevMode settings = {};
    {
        DevModeHolder holder(Driver(), printer);
        holder.BuildDefaults();
        holder.Merge(&job);
        settings = *holder.DevMode();
    }
    ClosePrinter(printer);
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    Driver();
    const std::uint8_t flags = data[0];
    PrivateDevMode job = {};
    std::memcpy(&job, data + 1, std::min(size - 1, sizeof job));
    const std::uint8_t* rest = size > 1 + sizeof job ? data + 1 + sizeof job : nullptr;
    const std::size_t restSize = rest != nullptr ? size - 1 - sizeof job : 0;

    fuzz::AddFuzzPrinter(job, (flags & 1) != 0);
    hosted::SpoolerSetSink(kPrinter, hosted::SinkKind::Memory);
    const PrivateDevMode settings = Resolved(job.dm);

    hosted::PrintHost host;
    FUZZ_CHECK(host.Open(kPrinter, &job.dm), "any DEVMODE gives a device");
    const GDIINFO caps = host.Caps();
    const bool longPaper = settings.paperId == 293;
    const int width = longPaper || settings.paperId == 292 ? 2508 : 0;
    const int height = longPaper ? 3762 : 3134;
    const bool portrait = settings.dm.dmOrientation == DMORIENT_PORTRAIT;
    FUZZ_CHECK(width != 0, "the settings name one of the printer's papers");
    FUZZ_CHECK(LONG(caps.ulHorzRes) == (portrait ? width : height) &&
                   LONG(caps.ulVertRes) == (portrait ? height : width),
               "the device reports the page of the resolved settings");

    hosted::HostPage page;
    hosted::PageItem fill;
    fill.rect = {0, 0, LONG(caps.ulHorzRes), LONG(caps.ulVertRes)};
    fill.rgb = ULONG(flags) * 0x010203u;
    page.items.push_back(fill);
    if (restSize >= 3) {
        auto picture = std::make_shared<hosted::HostPicture>();
        const LONG side = LONG(1 + restSize / 3 % 16);
        picture->Resize(side, side);
        for (LONG y = 0; y < side; ++y) {
            for (LONG x = 0; x < 3 * side; ++x) {
                picture->Row(y)[x] = rest[size_t(y * 3 * side + x) % restSize];
            }
        }
        hosted::PageItem item;
        item.kind = hosted::PageItem::Kind::Picture;
        item.rect = {100, 200, 100 + 97 * side, 200 + 61 * side};
        item.picture = picture;
        item.stretchMode = (flags & 2) ? COLORONCOLOR : HALFTONE;
        page.items.push_back(item);
    }
    const bool printed = host.PrintDocument("fuzz", 1, [&](int, hosted::HostPage& p, std::string&) {
        p = page;
        return true;
    });
    FUZZ_CHECK(printed, "a page prints when the printer takes every byte");
    host.Close();

    const std::vector<BYTE> stream = hosted::SpoolerWritten(kPrinter);
    if (settings.printMode != 1 && settings.printMode != 2) {
        FUZZ_CHECK(stream.empty(), "a print mode that writes nothing writes nothing");
        return 0;
    }
    StreamDecoder decoder;
    FUZZ_CHECK(decoder.Decode(stream.data(), stream.size()), "the page's stream decodes");
    const size_t pages = longPaper ? size_t(std::max<SHORT>(settings.dm.dmCopies, 1)) : 1;
    FUZZ_CHECK(decoder.Pages().size() == pages, "one page, repeated per copy on the long paper");
    for (const DecodedPage& decoded : decoder.Pages()) {
        FUZZ_CHECK(decoded.pageWidth == LONG(caps.ulHorzRes) &&
                       decoded.pageHeight == LONG(caps.ulVertRes),
                   "the stream's page is the device's");
        FUZZ_CHECK(decoded.longPaper == longPaper, "the stream names the paper");
        FUZZ_CHECK(decoded.copies == (longPaper ? 1 : settings.dm.dmCopies),
                   "the printer is told the copies");
        for (int p = 0; p < 3; ++p) {
            LONG rows = 0;
            for (const BandRecord& band : decoded.bands[p]) {
                rows += band.rows;
            }
            FUZZ_CHECK(rows == decoded.pageHeight, "every band of the page is there");
        }
    }
    return 0;
}
