// The one way into a DEVMODE: a holder starts from a complete, valid
// PrivateDevMode (the printer's stored one, or built-in defaults), takes over
// only what it can check from an incoming DEVMODE, and recomputes the fields
// that follow from model, paper, orientation and resolution.
//
// Holders are short-lived: one per entry-point call, property sheet or device
// instance, used on one thread.
#pragma once

#include <windows.h>
#include <winspool.h>

#include "PrivateDevMode.h"

class DevModeHolder {
public:
    // Works with the caller's printer handle, which stays the caller's.
    DevModeHolder(HMODULE module, HANDLE printer);
    // Opens the printer by name and closes it again on destruction.
    DevModeHolder(HMODULE module, LPCWSTR printerName);
    ~DevModeHolder();

    DevModeHolder(const DevModeHolder&) = delete;
    DevModeHolder& operator=(const DevModeHolder&) = delete;

    // The printer's stored DEVMODE when it is one of ours, else defaults for
    // the printer's model. False when the printer or its model could not be
    // found; devMode then holds what could be filled in.
    bool BuildDefaults();

    // Takes the valid parts of input (which is only read) and recomputes the
    // derived fields. A null input changes nothing.
    void Merge(const DEVMODEW* input);

    // Recomputes the fields that follow from model, paper, orientation and
    // resolution.
    void UpdateDerived();

    // Makes the caller's 2336-byte buffer a complete PrivateDevMode, merging
    // what it held, and works in it from then on; the holder never frees it.
    // False (and nothing changed) for a null buffer.
    bool AttachBuffer(PrivateDevMode* buffer);

    // The printer's information at the given level in a zero-filled buffer
    // that the caller frees with GlobalFree, or null.
    BYTE* QueryPrinterInfo(DWORD level) const;

    // Null only when the holder could not allocate its record.
    PrivateDevMode* DevMode() const { return devMode; }
    bool OwnsDevMode() const { return ownsDevMode; }
    HANDLE Printer() const { return printer; }

private:
    void AllocateRecord();
    void WriteFixedDefaults();
    void TakePrinterName(const PRINTER_INFO_2W& info);
    bool FindModel(const PRINTER_INFO_2W& info);
    void TakeModelDefaults();
    bool SettleRecords();
    void RecheckStored();
    void MergePaper(const PrivateDevMode& input);
    void MergeResolution(const PrivateDevMode& input, DWORD fields);

    PrivateDevMode* devMode = nullptr;
    bool ownsDevMode = false;
    HMODULE module = nullptr;
    HANDLE printer = nullptr;
    bool borrowedPrinter = false;
};
