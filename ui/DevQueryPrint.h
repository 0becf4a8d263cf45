// The print-time check of a job's DEVMODE behind DevQueryPrintEx.
#pragma once

#include <windows.h>

// Result codes of CheckJobDevMode. The message shown for a code is string
// code + kJobMessageBase of the DLL's string table.
enum JobCheck : int {
    JobCheckOk = 0,
    JobCheckBadDevMode = 100,
    JobCheckBadOrientation = 101,
    JobCheckBadScale = 102,
    JobCheckBadCopies = 103,
    JobCheckBadResolution = 104,
};
constexpr UINT kJobMessageBase = 1900;

// Checks the public fields of a job's DEVMODE (and our modelIndex) against the
// device description found in module; no DEVMODE at all is acceptable.
JobCheck CheckJobDevMode(HMODULE module, const DEVMODEW* devMode);
