// The colour-adjustment file (.ZRC) of the Colour Adjust page: the common
// file dialogs that name it, reading and writing its one record, and the
// messages the user sees when that fails. The page decides what to do with
// the settings; these functions only move them between a file and memory.
#pragma once

#include <windows.h>

#include "ColorAdjustRecord.h"

enum class ColorAdjustFileDialog {
    Load,
    Save,
};

// Runs the open or save dialog owned by owner, with its title and filter
// from module; false when the user cancelled. path receives the name chosen.
bool AskColorAdjustFileName(HWND owner, HMODULE module, ColorAdjustFileDialog kind,
                            WCHAR (&path)[MAX_PATH]);

enum class ColorAdjustReadResult {
    NotOpened, // the file could not be opened: nothing to tell the user
    NotRecord, // too short or another signature: the read error
    Loaded,
};

// The settings of the file's first record. basic and fine change only when
// Loaded is returned.
ColorAdjustReadResult ReadColorAdjustFile(const WCHAR* path, BasicAdjustSettings& basic,
                                          FineAdjustSettings& fine);

// Writes the record as the whole file; false when the file could not be
// created, sized or completely written. A file that could not be sized is
// removed again; one written short stays as it is.
bool WriteColorAdjustFile(const WCHAR* path, const ColorAdjustRecord& record);

// The warnings of a failed read and a failed write, owned by owner.
void ShowColorAdjustReadError(HWND owner, HMODULE module);
void ShowColorAdjustWriteError(HWND owner, HMODULE module);
