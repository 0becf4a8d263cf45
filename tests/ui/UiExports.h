// The interface DLL as its callers see it: zr80ui loaded by name, its exports
// found by name, and a spooler with one printer of ours.
#pragma once

#include <windows.h>
#include <winddiui.h>
#include <winspool.h>

#include "PrivateDevMode.h"
#include "hosted/Resources.h"
#include "hosted/Spooler.h"
#include "hosted/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace uitest {

inline constexpr char kPrinterName[] = "Photo Printer";
inline constexpr char kDriverName[] = "VESTRA ZR8000D(USB)";
inline constexpr LANGID kEnglish = 1033;
inline constexpr LANGID kJapanese = 1041;

using DevQueryPrintExFn = decltype(&DevQueryPrintEx);
using DrvDeviceCapabilitiesFn = decltype(&DrvDeviceCapabilities);
using DrvConvertDevModeFn = decltype(&DrvConvertDevMode);
using DrvPrinterEventFn = decltype(&DrvPrinterEvent);
using DrvDocumentPropertySheetsFn = decltype(&DrvDocumentPropertySheets);
using DrvDevicePropertySheetsFn = decltype(&DrvDevicePropertySheets);

struct Exports {
    HMODULE module = nullptr;
    DevQueryPrintExFn devQueryPrintEx = nullptr;
    DrvDeviceCapabilitiesFn deviceCapabilities = nullptr;
    DrvConvertDevModeFn convertDevMode = nullptr;
    DrvPrinterEventFn printerEvent = nullptr;
    DrvDocumentPropertySheetsFn documentPropertySheets = nullptr;
    DrvDevicePropertySheetsFn devicePropertySheets = nullptr;
};

// GetProcAddress hands back a generic function pointer; going through void*
// is the usual way to give it the export's real type.
template <typename Fn> Fn Find(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded once for the whole program, as a process loads it once.
inline const Exports& Ui() {
    static const Exports exports = [] {
        Exports e;
        e.module = LoadLibraryW(L"zr80ui.dll");
        e.devQueryPrintEx = Find<DevQueryPrintExFn>(e.module, "DevQueryPrintEx");
        e.deviceCapabilities = Find<DrvDeviceCapabilitiesFn>(e.module, "DrvDeviceCapabilities");
        e.convertDevMode = Find<DrvConvertDevModeFn>(e.module, "DrvConvertDevMode");
        e.printerEvent = Find<DrvPrinterEventFn>(e.module, "DrvPrinterEvent");
        e.documentPropertySheets =
            Find<DrvDocumentPropertySheetsFn>(e.module, "DrvDocumentPropertySheets");
        e.devicePropertySheets =
            Find<DrvDevicePropertySheetsFn>(e.module, "DrvDevicePropertySheets");
        return e;
    }();
    return exports;
}

inline std::u16string Wide(const std::string& text) {
    return hosted::ToUtf16(text);
}

// A zero-filled PrivateDevMode-sized buffer, as callers of the conversions
// hand one over.
inline PrivateDevMode ZeroDevMode() {
    PrivateDevMode dm;
    std::memset(&dm, 0, sizeof(dm));
    return dm;
}

// A DEVMODE that is none of ours: only the public part, another driver's
// version numbers.
inline DEVMODEW ForeignDevMode() {
    DEVMODEW dm;
    std::memset(&dm, 0, sizeof(dm));
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = 0x0001;
    dm.dmSize = sizeof(DEVMODEW);
    return dm;
}

// Every test starts with an empty spooler holding our one printer (no
// stored DEVMODE unless the test adds one) and the English interface.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Ui().module, nullptr) << "zr80ui.dll did not load";
        hosted::SpoolerReset();
        AddPrinter(kPrinterName, kDriverName);
        hosted::SetUserLanguage(kEnglish);
    }
    void TearDown() override {
        for (HANDLE h : handles_)
            ClosePrinter(h);
        hosted::SetUserLanguage(0);
        hosted::ShowAllResources();
        hosted::SpoolerReset();
    }

    static void AddPrinter(const std::string& name, const std::string& driver,
                           const std::vector<BYTE>& devMode = {}) {
        hosted::PrinterSetup setup;
        setup.name = name;
        setup.driverName = driver;
        setup.devMode = devMode;
        ASSERT_TRUE(hosted::SpoolerAddPrinter(setup));
    }

    // A handle the test owns; closed at the end of the test.
    HANDLE Open(const std::string& name = kPrinterName) {
        std::u16string wide = Wide(name);
        HANDLE h = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(hosted::AsWide(wide)), &h, nullptr))
            return nullptr;
        handles_.push_back(h);
        return h;
    }

    // The printer's default settings as our conversion makes them.
    PrivateDevMode DriverDefaults(const std::string& printer = kPrinterName) {
        PrivateDevMode dm = ZeroDevMode();
        std::u16string name = Wide(printer);
        LONG size = sizeof(dm);
        EXPECT_TRUE(Ui().convertDevMode(const_cast<LPWSTR>(hosted::AsWide(name)), nullptr, &dm.dm,
                                        &size, CDM_DRIVER_DEFAULT));
        return dm;
    }

private:
    std::vector<HANDLE> handles_;
};

inline std::vector<BYTE> Bytes(const PrivateDevMode& dm) {
    const auto* p = reinterpret_cast<const BYTE*>(&dm);
    return std::vector<BYTE>(p, p + sizeof(dm));
}

} // namespace uitest
