// Last error: one value per thread, as on Windows; and the system's texts
// of the errors the hosted layer reports.
#include <windows.h>

#include <cstring>

namespace {

// Keeps an error code for each thread and turns known codes into English text. SetLastError stores
// the code, GetLastError returns it unchanged, and FormatMessageA looks a code up in the fixed
// table. FormatMessageA reports its own failures through SetLastError, so a caller must read the
// code it wants described before making the call; a successful call leaves the stored code alone.
thread_local DWORD lastError = ERROR_SUCCESS;

// The texts carry no line end, since FormatMessageA appends it and counts it in the length.
struct ErrorText {
    DWORD code;
    const char* text;
};

// Windows' English texts of these codes.
constexpr ErrorText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, "The process cannot access the file because another process has "
                           "locked a portion of the file."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_INVALID_LEVEL, "The system call level is not correct."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {267, "The directory name is invalid."}, // ERROR_DIRECTORY
    {ERROR_UNKNOWN_PRINTER_DRIVER, "The printer driver is unknown."},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {1805, "The environment specified is invalid."}, // ERROR_INVALID_ENVIRONMENT
    {ERROR_UNKNOWN_PRINT_MONITOR, "The specified print monitor is unknown."},
    {ERROR_PRINTER_DRIVER_IN_USE, "The specified printer driver is currently in use."},
    {ERROR_PRINT_MONITOR_IN_USE, "The specified print monitor is currently in use."},
};

} // namespace

extern "C" DWORD WINAPI GetLastError(void) {
    return lastError;
}

extern "C" void WINAPI SetLastError(DWORD dwErrCode) {
    lastError = dwErrCode;
}

// ---------------------------------------------------------------------------
// FormatMessageA

extern "C" DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD,
                                       LPSTR lpBuffer, DWORD nSize, va_list*) {
    constexpr DWORD kSupported = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // The low byte holds a line width, which is masked off and ignored. What remains must be
    // exactly the two flags, 0x1200: 0x12FF passes, while 0x1300, which also asks for an allocated
    // buffer, is refused.
    if ((dwFlags & ~DWORD(0xFF)) != kSupported) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    if (lpBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const ErrorText& e : kTexts) {
        if (e.code != dwMessageId) {
            continue;
        }
        size_t length = std::strlen(e.text) + 2;
        // The length counts CR and LF but not the NUL, so equality is already too small. "Access
        // is denied." has 17 characters, giving a length of 19, and needs nSize of at least 20.
        if (nSize <= length) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(lpBuffer, e.text, length - 2);
        // Three bytes are copied because the literal's own NUL ends the text; the returned count
        // leaves it out.
        std::memcpy(lpBuffer + length - 2, "\r\n", 3);
        return static_cast<DWORD>(length);
    }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
