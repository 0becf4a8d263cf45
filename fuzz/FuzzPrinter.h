// The one printer of the driver that the DEVMODE targets print on: the
// spooler emptied, then the printer added with the fuzzed bytes as its
// stored settings or with none (the driver's own then apply).
#pragma once

#include <hosted/Spooler.h>

#include "PrivateDevMode.h"

namespace fuzz {

constexpr char kPrinter[] = "Fuzz Printer";
constexpr char16_t kPrinterWide[] = u"Fuzz Printer";
constexpr char kDriver[] = "VESTRA ZR8000D(USB)";

inline void AddFuzzPrinter(const PrivateDevMode& stored, bool storeIt) {
    hosted::SpoolerReset();
    hosted::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = kDriver;
    if (storeIt) {
        const auto* bytes = reinterpret_cast<const BYTE*>(&stored);
        setup.devMode.assign(bytes, bytes + sizeof stored);
    }
    hosted::SpoolerAddPrinter(setup);
}

} // namespace fuzz
