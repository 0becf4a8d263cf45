// The conversion of GDI's 24-bit bands into the printer's yellow, magenta
// and cyan ink planes, over the page's tables.
#pragma once

#include <windows.h>

#include "ColorAdjustSettings.h"
#include "PageTables.h"

// Converts width dots of one band row (bytes blue, green, red per dot) into
// the same columns of the three planes. The tone curves are consulted only
// when one of the two adjustments is enabled. Every kernel (Kernel.h) gives
// the same bytes. Without loaded tables the
// planes get no ink (0) and FALSE is returned.
BOOL ConvertRow(const PageTables& tables, const BasicAdjustSettings& basic,
                const FineAdjustSettings& fine, const BYTE* pixels, LONG width, BYTE* yellow,
                BYTE* magenta, BYTE* cyan);
