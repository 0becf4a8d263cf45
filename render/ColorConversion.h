// The conversion of GDI's 24-bit bands into the printer's yellow, magenta
// and cyan ink planes, over the page's tables.
#pragma once

#include <windows.h>

#include "ColorAdjustSettings.h"
#include "PageTables.h"

struct BandNode;
class WorkerPool;

// Converts width dots of one band row (bytes blue, green, red per dot) into
// the same columns of the three planes with the kernel bound to the page's
// tables; the tone curves apply when the page's settings enabled either
// adjustment. Every kernel (Kernel.h) gives the same bytes. Without loaded
// tables the planes get no ink (0) and false is returned.
bool ConvertRow(const PageTables& tables, const BYTE* pixels, LONG width, BYTE* yellow,
                BYTE* magenta, BYTE* cyan);

// The plain kernels, straight from the arithmetic over the resource tables:
// without and with the tone curves.
void ConvertRowPlain(const PageTables& tables, const BYTE* pixels, LONG width, BYTE* yellow,
                     BYTE* magenta, BYTE* cyan);
void ConvertRowPlainAdjusted(const PageTables& tables, const BYTE* pixels, LONG width, BYTE* yellow,
                             BYTE* magenta, BYTE* cyan);

// Converts the rows of a band bitmap (rows top to bottom, lDelta bytes apart)
// into the three planes of node, node.rowBytes dots and node.rows rows, the
// rows shared over the pool's threads (null: all on the calling one). Each
// row is written by exactly one thread, so the planes are the same bytes
// whatever the count. False, as ConvertRow, when the tables are not loaded.
bool ConvertBand(const PageTables& tables, const BYTE* scan0, LONG_PTR lDelta, BandNode& node,
                 WorkerPool* pool);
