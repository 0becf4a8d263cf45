// Print jobs through the built zr80rend for the stream and band-walk tests:
// a spooler printer with a memory sink, the driver's own DEVMODE with edits,
// the print host playing GDI, and an outline of the stream written.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include <hosted/PrintHost.h>
#include <hosted/Spooler.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DevModeHolder.h"
#include "PrivateDevMode.h"

namespace printjob {

// The driver finds its model by the driver name; the printer's own name is free.
inline const char kPrinter[] = "ZR8000D stream tests";
inline const char kDriverName[] = "VESTRA ZR8000D(USB)";

inline void ResetPrinter(hosted::WriteFault fault = {}) {
    hosted::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = kDriverName;
    hosted::SpoolerAddPrinter(setup); // false when it is there already
    ASSERT_TRUE(hosted::SpoolerSetSink(kPrinter, hosted::SinkKind::Memory));
    ASSERT_TRUE(hosted::SpoolerSetWriteFault(kPrinter, fault));
}

// The driver's defaults for the printer, then the test's edits.
inline PrivateDevMode JobDevMode(const std::function<void(PrivateDevMode&)>& edit = {}) {
    ResetPrinter();
    PrivateDevMode job = {};
    HMODULE module = LoadLibraryW(L"zr80rend.dll");
    EXPECT_NE(module, nullptr);
    HANDLE printer = nullptr;
    std::u16string name(kPrinter, kPrinter + sizeof kPrinter - 1);
    EXPECT_TRUE(OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &printer, nullptr));
    {
        DevModeHolder holder(module, printer);
        EXPECT_TRUE(holder.BuildDefaults());
        job = *holder.DevMode();
    }
    ClosePrinter(printer);
    FreeLibrary(module);
    if (edit) {
        edit(job);
    }
    return job;
}

inline hosted::HostPage FillPage(ULONG rgb, LONG width = 4000, LONG height = 4000) {
    hosted::HostPage page;
    hosted::PageItem item;
    item.rect = {0, 0, width, height};
    item.rgb = rgb;
    page.items.push_back(item);
    return page;
}

struct JobResult {
    bool ok = false;
    std::string error;
    std::vector<BYTE> bytes;
    uint64_t writeCalls = 0;
    GDIINFO caps = {};
};

inline JobResult Print(const PrivateDevMode& job, const std::vector<hosted::HostPage>& pages,
                       hosted::WriteFault fault = {}) {
    JobResult result;
    ResetPrinter(fault);
    hosted::PrintHost host;
    if (!host.Open(kPrinter, &job.dm)) {
        result.error = host.Error();
        return result;
    }
    result.caps = host.Caps();
    result.ok = host.PrintDocument("test", int(pages.size()),
                                   [&](int i, hosted::HostPage& page, std::string&) {
                                       page = pages[size_t(i)];
                                       return true;
                                   });
    result.error = host.Error();
    host.Close();
    result.bytes = hosted::SpoolerWritten(kPrinter);
    result.writeCalls = hosted::SpoolerWriteCalls(kPrinter);
    return result;
}

// The stream cut into its pieces by the block letters alone, independent of
// the driver's code: page headers, band records and print commands.
struct Piece {
    enum Kind { Header, Band, Print, Unknown } kind;
    size_t offset;
    int plane = 0;
    int p1 = 0, p2 = 0, s1 = 0, s2 = 0;
    size_t fill = 0;
};

inline int Word(const BYTE* p) {
    return p[0] << 8 | p[1];
}

inline std::vector<Piece> Outline(const std::vector<BYTE>& s) {
    std::vector<Piece> pieces;
    size_t pos = 0;
    while (pos + 64 <= s.size()) {
        const BYTE* b = &s[pos];
        if (b[0] == 0 && pos + 128 <= s.size() && b[64] == 0x1B && b[65] == 'Q') {
            pieces.push_back({Piece::Header, pos});
            pos += 8 * 64;
        } else if (b[0] == 0x1B && b[1] == 'Z' && b[2] >= '1' && b[2] <= '3') {
            Piece band = {Piece::Band, pos,         b[2] - '0', Word(b + 3),
                          Word(b + 5), Word(b + 7), Word(b + 9)};
            size_t raster = size_t(band.s1) * band.s2;
            band.fill = (64 - raster % 64) % 64;
            pieces.push_back(band);
            pos += 64 + raster + band.fill;
        } else if (b[0] == 0x1B && b[1] == 'P') {
            pieces.push_back({Piece::Print, pos});
            pos += 64;
        } else {
            pieces.push_back({Piece::Unknown, pos});
            break;
        }
    }
    return pieces;
}

inline size_t Count(const std::vector<Piece>& pieces, Piece::Kind kind) {
    size_t n = 0;
    for (const Piece& p : pieces) {
        n += p.kind == kind;
    }
    return n;
}

} // namespace printjob
