// The GDI driver interface (DDI) and engine services of the hosted build.
#pragma once

#include <windows.h>
#include "ddi/types.h"
#include "ddi/entry.h"
#include "ddi/engine.h"
#include "ddi/resource.h"
