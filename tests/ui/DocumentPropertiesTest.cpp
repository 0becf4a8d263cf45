// DrvDocumentPropertySheets called without a sheet, as DocumentProperties
// calls it when the caller wants no user interface.
#include "UiExports.h"

#include <hosted/Faults.h>

namespace uitest {
namespace {

class DocumentPropertiesTest : public UiTest {
protected:
    LONG Call(DWORD mode, DEVMODEW* in, DEVMODEW* out, HANDLE printer,
              const char* printerName = nullptr) {
        std::u16string name = Wide(printerName != nullptr ? printerName : "");
        DOCUMENTPROPERTYHEADER header{};
        header.cbSize = sizeof(header);
        header.hPrinter = printer;
        header.pszPrinterName =
            printerName != nullptr ? const_cast<LPWSTR>(hosted::AsWide(name)) : nullptr;
        header.pdmIn = in;
        header.pdmOut = out;
        header.cbOut = out != nullptr ? sizeof(PrivateDevMode) : 0;
        header.fMode = mode;
        return Ui().documentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header));
    }
};

TEST_F(DocumentPropertiesTest, SizeIsTheAnswerWithoutModeOrOutput) {
    HANDLE printer = Open();
    PrivateDevMode out = ZeroDevMode();
    EXPECT_EQ(Call(0, nullptr, &out.dm, printer), 2336);
    EXPECT_EQ(Call(DM_COPY, nullptr, nullptr, printer), 2336);
    EXPECT_EQ(Call(DM_COPY | DM_IN_BUFFER, nullptr, nullptr, printer), 2336);
    EXPECT_EQ(Bytes(out), Bytes(ZeroDevMode()));
}

TEST_F(DocumentPropertiesTest, CopyGivesThePrintersSettings) {
    // Fresh printer: our defaults, named after the printer.
    PrivateDevMode out = ZeroDevMode();
    EXPECT_EQ(Call(DM_COPY, nullptr, &out.dm, Open()), 1);
    EXPECT_EQ(Bytes(out), Bytes(DriverDefaults()));
    EXPECT_EQ(hosted::ToUtf8(out.dm.dmDeviceName), kPrinterName);

    // A printer with stored settings: those, byte for byte.
    PrivateDevMode stored = DriverDefaults();
    stored.dm.dmCopies = 3;
    stored.density = 1;
    AddPrinter("Stored", kDriverName, Bytes(stored));
    PrivateDevMode fromStored = ZeroDevMode();
    EXPECT_EQ(Call(DM_UPDATE, nullptr, &fromStored.dm, Open("Stored")), 1);
    EXPECT_EQ(Bytes(fromStored), Bytes(stored));

    // A spooler building a new printer's settings may name the printer
    // without giving a handle; the name then leads to the same settings.
    PrivateDevMode byName = ZeroDevMode();
    EXPECT_EQ(Call(DM_COPY, nullptr, &byName.dm, nullptr, "Stored"), 1);
    EXPECT_EQ(Bytes(byName), Bytes(stored));
    PrivateDevMode fresh = ZeroDevMode();
    EXPECT_EQ(Call(DM_COPY, nullptr, &fresh.dm, nullptr, kPrinterName), 1);
    EXPECT_EQ(Bytes(fresh), Bytes(DriverDefaults()));
}

TEST_F(DocumentPropertiesTest, InputIsMergedOnlyIntoACopiedOutput) {
    PrivateDevMode in = DriverDefaults();
    in.dm.dmCopies = 12;
    in.dm.dmFields |= DM_COPIES;

    PrivateDevMode untouched;
    std::memset(&untouched, 0x77, sizeof(untouched));
    const std::vector<BYTE> before = Bytes(untouched);
    EXPECT_EQ(Call(DM_IN_BUFFER, &in.dm, &untouched.dm, Open()), 1);
    EXPECT_EQ(Bytes(untouched), before);

    PrivateDevMode out = ZeroDevMode();
    EXPECT_EQ(Call(DM_COPY | DM_IN_BUFFER, &in.dm, &out.dm, Open()), 1);
    EXPECT_TRUE(HasDriverSignature(&out.dm));
    EXPECT_EQ(out.dm.dmCopies, 12);
}

// Whichever allocation of the call fails, the caller still gets a complete
// DEVMODE of ours (the stored settings or, without memory to read them, the
// defaults), nothing leaks and nothing is thrown.
TEST_F(DocumentPropertiesTest, EveryFailedAllocationStillGivesACompleteDevMode) {
    PrivateDevMode stored = DriverDefaults();
    stored.dm.dmCopies = 3;
    AddPrinter("Stored", kDriverName, Bytes(stored));
    HANDLE printer = Open("Stored");
    const unsigned long before = hosted::AllocationCount();
    PrivateDevMode out = ZeroDevMode();
    ASSERT_EQ(Call(DM_COPY, nullptr, &out.dm, printer), 1);
    const unsigned long made = hosted::AllocationCount() - before;
    ASSERT_GT(made, 0u);
    for (unsigned n = 1; n <= made; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made) + " fails");
        const size_t live = hosted::LiveGlobalBlocks();
        PrivateDevMode failed = ZeroDevMode();
        hosted::FailNthAllocation(n);
        EXPECT_EQ(Call(DM_COPY, nullptr, &failed.dm, printer), 1);
        hosted::ResetAllocationFaults();
        EXPECT_TRUE(HasDriverSignature(&failed.dm));
        EXPECT_TRUE(failed.dm.dmCopies == 3 || failed.dm.dmCopies == DriverDefaults().dm.dmCopies);
        EXPECT_EQ(hosted::LiveGlobalBlocks(), live);
    }
}

TEST_F(DocumentPropertiesTest, NoHeaderIsAnError) {
    SetLastError(0);
    EXPECT_LT(Ui().documentPropertySheets(nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
} // namespace uitest
