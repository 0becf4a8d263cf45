// The Win32 API of the hosted build, split by area like the system's own
// headers: each fragment declares only what the driver package calls.
#pragma once

#include "win/basetypes.h"
#include "winerror.h"
#include "win/kernel.h"
#include "win/strings.h"
#include "win/resources.h"
#include "win/files.h"
#include "win/registry.h"
#include "win/system.h"
#include "wingdi.h"
