/*
 * Turns the device's page settings and its list of bands into 64-byte command blocks and raster
 * bytes for the printer. The block builders work purely in memory; the senders pass their results
 * to WriteToPrinter. That function and the senders share device.status: once a write fails, later
 * ones are refused, so a sender gives up at the first false.
 */
#include "CommandStream.h"

#include <winspool.h>

#include <string.h>

#include "BandNode.h"
#include "RenderDevice.h"

namespace {

// The block starts zeroed, so callers set just the parameters that differ from 0. Letters begin at
// byte 1, which puts the first parameter at byte 2 after one letter and at byte 3 after two.
CommandBlock Block(const char* lead) {
    CommandBlock block = {};
    block.bytes[0] = 0x1B;
    for (int i = 0; lead[i] != '\0'; ++i) {
        block.bytes[1 + i] = BYTE(lead[i]);
    }
    return block;
}

// Splits by shifting, so the result doesn't depend on the host's byte order: 4960 (0x1360) is
// stored as 0x13, 0x60.
void PutWord(BYTE* at, WORD value) {
    at[0] = BYTE(value >> 8);
    at[1] = BYTE(value);
}

const BYTE kZeroFill[kCommandBlockBytes] = {};

} // namespace

bool IsLongPaper(const RenderDevice& device) {
    return device.paperId == kLongPaperId;
}

void BuildPageHeader(const RenderDevice& device, CommandBlock header[kPageHeaderBlocks]) {
    const bool longPaper = IsLongPaper(device);
    header[0] = CommandBlock{};
    header[1] = Block("Q");
    header[2] = Block("ZF");
    // The two flags combine freely: rotated long paper gives 0x44.
    header[2].bytes[3] = BYTE((longPaper ? 0x04 : 0) | (device.rotated ? 0x40 : 0));
    header[3] = Block("N");
    // The long paper's copies are repeated pages; the printer makes one of each.
    header[3].bytes[2] = longPaper ? 1 : BYTE(device.copies);
    header[4] = Block("FS");
    header[5] = Block("Y");
    header[6] = Block("FC");
    header[6].bytes[3] = device.density == 1 ? 1 : 0;
    header[7] = Block("ZS");
    PutWord(&header[7].bytes[3], WORD(device.portraitWidth));
    PutWord(&header[7].bytes[5], WORD(device.portraitHeight));
}

BandPlacement PlaceBand(const RenderDevice& device) {
    LONG x = device.bandX;
    LONG y = device.bandY;
    // Print mode 2 places bands on the paper rather than on the printable
    // area; the printer's frame runs against the page's on rotated pages.
    if (device.printMode == 2) {
        x += device.physOffsetX;
        y += device.rotated ? -device.physOffsetY : device.physOffsetY;
    }
    // On a rotated page the axes swap and y counts from the opposite edge: page height 3000, band
    // height 800 and y 200 give p1 = 2000. Because y is subtracted, the negated offset of mode 2
    // increases p1.
    if (device.rotated) {
        return {WORD(device.pageHeight - device.bandHeight - y), WORD(x), WORD(device.bandHeight),
                WORD(device.bandWidth)};
    }
    return {WORD(x), WORD(y), WORD(device.bandWidth), WORD(device.bandHeight)};
}

CommandBlock BandHeader(BYTE planeDigit, const BandPlacement& placement) {
    CommandBlock block = Block("Z");
    block.bytes[2] = planeDigit;
    PutWord(&block.bytes[3], placement.p1);
    PutWord(&block.bytes[5], placement.p2);
    PutWord(&block.bytes[7], placement.s1);
    PutWord(&block.bytes[9], placement.s2);
    return block;
}

CommandBlock PrintCommand() {
    return Block("P");
}

bool WriteToPrinter(RenderDevice& device, const void* bytes, DWORD count) {
    if (device.status != 1) {
        return false;
    }
    DWORD written = 0;
    BOOL ok = WritePrinter(device.printer, const_cast<void*>(bytes), count, &written);
    if (!ok) {
        FailOutput(device, "WritePrinter failed");
    } else if (written < count) {
        // WritePrinter can report success for a partial write, which would leave the stream out of
        // step, so the count is checked too.
        FailOutput(device, "the printer took fewer bytes than it was given");
    }
    return device.status == 1;
}

void SendPageHeader(RenderDevice& device) {
    CommandBlock header[kPageHeaderBlocks];
    BuildPageHeader(device, header);
    for (const CommandBlock& block : header) {
        if (!WriteToPrinter(device, block.bytes, kCommandBlockBytes)) {
            return;
        }
    }
}

void SendPlane(RenderDevice& device, int plane, bool withPrint) {
    for (BandNode* band = device.bandHead; band != nullptr; band = band->next) {
        PlaneBuffer* buffer = band->Plane(plane);
        if (!WriteToPrinter(device, buffer->header, band->headerBytes)) {
            return;
        }
        const BYTE* row = buffer->Raster();
        for (DWORD r = 0; r < band->rows; ++r, row += band->rowBytes) {
            if (!WriteToPrinter(device, row, band->rowBytes)) {
                return;
            }
        }
        // The fill is read straight from kZeroFill, so fillBytes must not exceed
        // kCommandBlockBytes.
        if (band->fillBytes != 0 && !WriteToPrinter(device, kZeroFill, band->fillBytes)) {
            return;
        }
    }
    // Reached only when every band went out whole; a failed write returns earlier, without a print
    // command.
    if (withPrint) {
        CommandBlock print = PrintCommand();
        WriteToPrinter(device, print.bytes, kCommandBlockBytes);
    }
}
