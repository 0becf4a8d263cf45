// The conversion of GDI's 24-bit bands into the printer's yellow, magenta
// and cyan ink planes, over the page's tables.
#pragma once

#include <windows.h>

#include "ColorAdjustSettings.h"
#include "PageTables.h"

// Arranges a page's loaded tables for the row loops (ConversionTables.h) and
// binds the row kernel; once per page, after LoadPageTables. Without memory
// for the arrangement the page still prints, through the plain loop.
void PrepareRowConversion(PageTables& tables);

// Binds the row kernel of prepared tables: the kernel in use (Kernel.h) where
// the page's arrangement fits it, else the plain loop. A test or benchmark
// that selects another kernel for the same tables binds again.
void BindRowKernel(PageTables& tables);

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
