#include "AboutDialog.h"
#include "AboutDialogIds.h"

#include "ResourceModule.h"

namespace {

// The version lines and their formats hold at most 63 characters, the
// heading's format at most 199; longer texts are cut, never overrun.
constexpr int kLineChars = 63;
constexpr int kHeadingChars = 199;

constexpr WCHAR kNoVersionResource[] = L"-.--";
constexpr WCHAR kNoFileVersion[] = L"*.*";

// Copies at most maxChars characters of text (up to its NUL or length) and
// terminates the copy; out has room for maxChars + 1.
void CopyBounded(WCHAR* out, const WCHAR* text, UINT length, int maxChars) {
    int n = 0;
    for (; n < maxChars && static_cast<UINT>(n) < length && text[n] != 0; ++n)
        out[n] = text[n];
    out[n] = 0;
}

// Looks up the FileVersion of the first translation of a loaded version
// resource; version keeps "-.--" when there is no translation list.
void FirstTranslationVersion(const void* data, WCHAR* version) {
    void* translation = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", &translation, &bytes))
        return;
    // An empty translation list names no string table to look in: the file
    // has a version resource, but no FileVersion that can be shown.
    CopyBounded(version, kNoFileVersion, 4, kLineChars);
    if (bytes < 2 * sizeof(WORD))
        return;
    const WORD* first = static_cast<const WORD*>(translation); // language, code page
    WCHAR query[64];
    wsprintfW(query, L"\\StringFileInfo\\%04X%04X\\FileVersion", first[0], first[1]);
    void* text = nullptr;
    UINT chars = 0;
    if (VerQueryValueW(data, query, &text, &chars) && text != nullptr)
        CopyBounded(version, static_cast<const WCHAR*>(text), chars, kLineChars);
}

// Reads the version to show for a driver file into version.
void ReadFileVersion(const WCHAR* path, WCHAR* version) {
    CopyBounded(version, kNoVersionResource, 5, kLineChars);
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr)
        return;
    void* data = GlobalLock(block);
    if (data != nullptr && GetFileVersionInfoW(path, 0, size, data))
        FirstTranslationVersion(data, version);
    if (data != nullptr)
        GlobalUnlock(block);
    GlobalFree(block);
}

} // namespace

AboutDialog::AboutDialog(HINSTANCE instance) : DialogBase(instance) {
    templateId = IDD_ABOUT;
}

// Every command closes the box the same way: OK, Enter, Escape and the
// close box all end it with 1.
BOOL AboutDialog::OnCommand(WPARAM, LPARAM) {
    OnOK();
    return TRUE;
}

BOOL AboutDialog::OnInitDialog() {
    CentreOnParent();

    // ResourceModule is always this DLL's own module, so its file names the
    // folder the driver files were installed into.
    WCHAR directory[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(ResourceModule::Get(), directory, MAX_PATH);
    // A full buffer means a cut path, which names no real folder.
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    directory[length] = 0;
    int cut = -1;
    for (DWORD i = 0; i < length; ++i) {
        if (directory[i] == L'\\')
            cut = static_cast<int>(i);
    }
    if (cut < 0)
        return TRUE;
    directory[cut] = 0;

    FillVersionLine(IDC_ABOUT_UI_VERSION, directory, L"zr80ui.DLL");
    FillVersionLine(IDC_ABOUT_RENDER_VERSION, directory, L"zr80rend.DLL");
    FillVersionLine(IDC_ABOUT_MONITOR_VERSION, directory, L"zr80lm.DLL");
    FormatHeading();
    return TRUE;
}

// A box opened without an owner is centred on the screen instead.
void AboutDialog::CentreOnParent() {
    HWND parent = GetParent(hwnd);
    RECT p, d;
    if (parent == nullptr || !GetWindowRect(parent, &p))
        GetWindowRect(GetDesktopWindow(), &p);
    GetWindowRect(hwnd, &d);
    int left = (p.left + p.right + d.left - d.right) / 2;
    int top = (p.top + p.bottom + d.top - d.bottom) / 2;
    MoveWindow(hwnd, left, top, d.right - d.left, d.bottom - d.top, TRUE);
}

void AboutDialog::FillVersionLine(int controlId, const WCHAR* directory, const WCHAR* fileName) {
    WCHAR path[MAX_PATH + 16];
    wsprintfW(path, L"%s\\%s", directory, fileName);
    WCHAR format[kLineChars + 1];
    GetDlgItemTextW(hwnd, controlId, format, kLineChars + 1);
    WCHAR version[kLineChars + 1];
    ReadFileVersion(path, version);
    // Format, file name and version are each at most 63 characters, so the
    // line fits this buffer before it is cut to the control's limit.
    WCHAR line[4 * (kLineChars + 1)];
    wsprintfW(line, format, fileName, version);
    line[kLineChars] = 0;
    SetDlgItemTextW(hwnd, controlId, line);
}

void AboutDialog::FormatHeading() {
    WCHAR format[kHeadingChars + 1];
    GetDlgItemTextW(hwnd, IDC_ABOUT_HEADING, format, kHeadingChars + 1);
    WCHAR heading[kHeadingChars + 64];
    wsprintfW(heading, format, L"Windows 2000/XP");
    SetDlgItemTextW(hwnd, IDC_ABOUT_HEADING, heading);
}
