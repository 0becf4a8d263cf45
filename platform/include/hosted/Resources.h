// Test hooks of the hosted resource lookup.
#pragma once

#include <windows.h>
#include <stddef.h>

namespace hosted {

// Makes resource (type, id) of every module whose file name is moduleName
// (compared without case, no folder: "zr80rend.dll") unfindable for
// FindResource*, EngFindResource and LoadStringW (for RT_STRING give the block
// id). Works before the module is loaded and across reloads.
void HideResource(const char* moduleName, WORD type, WORD id);

// Makes every hidden resource findable again.
void ShowAllResources();

// A module that carries only the given .res image (copied), for tests that
// feed damaged resource data to the lookup. GetModuleFileNameW reports name;
// FreeLibrary releases it.
HMODULE LoadResourceOnlyModule(const void* res, size_t size, const char* name);

// Overrides the user's UI language (0 = back to the environment: LANG,
// LC_ALL or LC_MESSAGES starting with "ja" selects Japanese, else English).
void SetUserLanguage(LANGID lang);

} // namespace hosted
