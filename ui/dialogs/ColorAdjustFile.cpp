#include "ColorAdjustFile.h"

#include "StringResource.h"

#include <commdlg.h>

namespace {

constexpr int kTitleLoadId = 147;
constexpr int kTitleSaveId = 148;
constexpr int kFilterId = 149;
constexpr int kReadErrorCaptionId = 150;
constexpr int kReadErrorTextId = 151;
constexpr int kWriteErrorCaptionId = 152;
constexpr int kWriteErrorTextId = 153;

constexpr int kTextBufferLength = 256;

// The 32-bit driver hands the dialog the full structure of Windows 2000 on.
static_assert(sizeof(void*) != 4 || sizeof(OPENFILENAMEW) == 88);

// The filter's entries are separated by '|' in the string table, because a
// resource string cannot hold the nulls the dialog wants. The buffer has one
// character more than LoadStringW may fill, so the list always ends with two
// nulls, even for a string that lost its final '|'.
void LoadFilter(HMODULE module, WCHAR (&filter)[kTextBufferLength + 1]) {
    LoadStringW(module, kFilterId, filter, kTextBufferLength);
    for (WCHAR& c : filter) {
        if (c == L'|')
            c = L'\0';
    }
}

void ShowWarning(HWND owner, HMODULE module, int captionId, int textId) {
    StringResource caption(module);
    StringResource text(module);
    caption.Load(captionId);
    text.Load(textId);
    MessageBoxW(owner, text.Text(), caption.Text(), MB_TASKMODAL | MB_ICONWARNING);
}

// Reads until size bytes are in or the file ends; the count actually read.
DWORD ReadUpTo(HANDLE file, BYTE* bytes, DWORD size) {
    DWORD total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(file, bytes + total, size - total, &got, nullptr) || got == 0)
            break;
        total += got;
    }
    return total;
}

} // namespace

bool AskColorAdjustFileName(HWND owner, HMODULE module, ColorAdjustFileDialog kind,
                            WCHAR (&path)[MAX_PATH]) {
    const bool loading = kind == ColorAdjustFileDialog::Load;
    WCHAR title[kTextBufferLength] = {};
    WCHAR filter[kTextBufferLength + 1] = {};
    LoadStringW(module, loading ? kTitleLoadId : kTitleSaveId, title, kTextBufferLength);
    LoadFilter(module, filter);

    path[0] = L'\0';
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter[0] != L'\0' ? filter : nullptr;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = title[0] != L'\0' ? title : nullptr;
    dialog.lpstrDefExt = L"ZRC";
    if (loading) {
        dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        return GetOpenFileNameW(&dialog) != FALSE;
    }
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    return GetSaveFileNameW(&dialog) != FALSE;
}

ColorAdjustReadResult ReadColorAdjustFile(const WCHAR* path, BasicAdjustSettings& basic,
                                          FineAdjustSettings& fine) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ColorAdjustReadResult::NotOpened;
    // A longer file is fine: only its first record counts.
    BYTE bytes[kColorAdjustRecordSize];
    const DWORD got = ReadUpTo(file, bytes, kColorAdjustRecordSize);
    CloseHandle(file);
    return ReadColorAdjustRecord(bytes, got, basic, fine) ? ColorAdjustReadResult::Loaded
                                                          : ColorAdjustReadResult::NotRecord;
}

bool WriteColorAdjustFile(const WCHAR* path, const ColorAdjustRecord& record) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Claiming the whole length first finds a full disk before any byte is
    // written; a file that cannot even be sized is of no use and goes again.
    if (SetFilePointer(file, kColorAdjustRecordSize, nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(file)) {
        CloseHandle(file);
        DeleteFileW(path);
        return false;
    }
    DWORD written = 0;
    const bool ok = SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
                    WriteFile(file, &record, kColorAdjustRecordSize, &written, nullptr) &&
                    written == kColorAdjustRecordSize;
    CloseHandle(file);
    return ok;
}

void ShowColorAdjustReadError(HWND owner, HMODULE module) {
    ShowWarning(owner, module, kReadErrorCaptionId, kReadErrorTextId);
}

void ShowColorAdjustWriteError(HWND owner, HMODULE module) {
    ShowWarning(owner, module, kWriteErrorCaptionId, kWriteErrorTextId);
}
