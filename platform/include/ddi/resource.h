// Engine services for a driver's own resources.
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The data of resource (iType, iName) of module h, its size in *pulSize; NULL
// when there is none.
PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);
VOID APIENTRY EngFreeModule(HANDLE h);

#ifdef __cplusplus
}
#endif
