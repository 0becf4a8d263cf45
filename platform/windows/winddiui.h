// The printer-interface DLL contract for the windows build: the toolchain's
// own winddiui.h, plus the records and exports of a printer interface DLL
// that it does not declare (shared with the hosted build's header).
#pragma once

#include_next <winddiui.h>
#include "PrinterInterfaceRecords.h"

#ifndef PRINTER_EVENT_CONFIGURATION_CHANGE
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
#endif
