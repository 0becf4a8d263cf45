// Wine's GDI has no engine services. The render core finds its colour tables
// and gamma rows with EngFindResource, which for a user-mode printer driver is
// a resource of the DLL's own module; the Wine test programs that link the
// render core play that one service over the Win32 resource calls, so the
// tables they use come from the real zr80rend.dll.
#include <windows.h>
#include <winddi.h>

extern "C" PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
    HMODULE module = static_cast<HMODULE>(h);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (!loaded) {
        *pulSize = 0;
        return nullptr;
    }
    *pulSize = SizeofResource(module, found);
    return LockResource(loaded);
}
