// DrvConvertDevMode: the size protocol, each mode, and what ends up in the
// caller's buffer.
#include "ExpectedDevMode.h"
#include "UiExports.h"

namespace uitest {
namespace {

// Convert passes every call to the driver's convertDevMode export, and the tests then look at
// three things: the return value, the last error and the whole output buffer as bytes. Buffers
// start out zeroed, as driver defaults or filled with a pattern, so a write that should not have
// happened shows up as a difference.
class ConvertDevModeTest : public UiTest {
protected:
    // `in`, `out` and `size` go through unchanged, null included, so that a test can leave out any
    // of them.
    BOOL Convert(const DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode,
                 const std::string& printer = kPrinterName) {
        // The export takes a non-const name, so the UTF-16 copy is held in a local that outlives
        // the call.
        std::u16string name = Wide(printer);
        return Ui().convertDevMode(const_cast<LPWSTR>(hosted::AsWide(name)),
                                   const_cast<DEVMODEW*>(in), out, size, mode);
    }
};

TEST_F(ConvertDevModeTest, SizeProtocol) {
    // Cleared first, so the code read below must come from this call and not from an earlier one.
    SetLastError(0);
    EXPECT_FALSE(Convert(nullptr, nullptr, nullptr, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A full DEVMODE here is 2336 bytes: 220 public plus 2116 private. The sizes tried are nothing
    // at all, the public part alone, and one byte short.
    for (LONG tooSmall : {0L, 220L, 2335L}) {
        SCOPED_TRACE(tooSmall);
        PrivateDevMode out = ZeroDevMode();
        // The size is both input and output. A refused call overwrites it with 2336, so each round
        // needs its own variable.
        LONG size = tooSmall;
        SetLastError(0);
        EXPECT_FALSE(Convert(nullptr, &out.dm, &size, CDM_DRIVER_DEFAULT));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(size, 2336);
        // The buffer really is full size whatever `size` claims, so a partial write would land in
        // it and be seen here.
        EXPECT_EQ(Bytes(out), Bytes(ZeroDevMode())) << "nothing written";
    }

    PrivateDevMode out = ZeroDevMode();
    LONG size = 2336;
    EXPECT_TRUE(Convert(nullptr, &out.dm, &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(size, 2336) << "left as the caller passed it";
}

// CDM_DRIVER_DEFAULT and CDM_CONVERT351 make the buffer a complete DEVMODE of
// ours: the printer's stored settings when it has some, else our defaults.
TEST_F(ConvertDevModeTest, DefaultModesFillAZeroBufferCompletely) {
    for (DWORD mode : {DWORD{CDM_DRIVER_DEFAULT}, DWORD{CDM_CONVERT351}}) {
        SCOPED_TRACE(mode);
        PrivateDevMode out = ZeroDevMode();
        LONG size = sizeof(out);
        ASSERT_TRUE(Convert(nullptr, &out.dm, &size, mode));
        EXPECT_EQ(hosted::ToUtf8(out.dm.dmDeviceName), kPrinterName);
        expected::ExpectDefaultDevMode(out);
    }

    // One public field (copies) and one private field (sharpness) are changed, so equality of all
    // bytes below shows that both parts come from the stored settings.
    PrivateDevMode stored = DriverDefaults();
    stored.dm.dmCopies = 7;
    stored.sharpness = 2;
    AddPrinter("Stored", kDriverName, Bytes(stored));
    PrivateDevMode out = ZeroDevMode();
    LONG size = sizeof(out);
    ASSERT_TRUE(Convert(nullptr, &out.dm, &size, CDM_DRIVER_DEFAULT, "Stored"));
    EXPECT_EQ(Bytes(out), Bytes(stored));
}

// A printer that cannot be opened still gets a defined DEVMODE: our fixed
// defaults, settled on the model we ship.
TEST_F(ConvertDevModeTest, UnknownPrinterStillYieldsOurDevMode) {
    PrivateDevMode out = ZeroDevMode();
    LONG size = sizeof(out);
    ASSERT_TRUE(Convert(nullptr, &out.dm, &size, CDM_DRIVER_DEFAULT, "No Such Printer"));
    EXPECT_TRUE(HasDriverSignature(&out.dm));
    EXPECT_EQ(out.dm.dmFields, 0x01806F13u);
    EXPECT_EQ(out.dm.dmScale, 100);
}

TEST_F(ConvertDevModeTest, ConvertMergesTheOutputBufferThenTheInput) {
    DEVMODEW foreign = ForeignDevMode();
    // The input vouches for these three fields only. Orientation and copies are expected to carry
    // over, while DMPAPER_A4 is the standard code 9 and this driver numbers its papers 292 and
    // 293.
    foreign.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    foreign.dmOrientation = DMORIENT_LANDSCAPE;
    foreign.dmPaperSize = DMPAPER_A4;
    foreign.dmCopies = 3;

    PrivateDevMode out = ZeroDevMode();
    LONG size = sizeof(out);
    ASSERT_TRUE(Convert(&foreign, &out.dm, &size, CDM_CONVERT));
    EXPECT_TRUE(HasDriverSignature(&out.dm));
    EXPECT_EQ(out.dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dm.dmCopies, 3);
    EXPECT_EQ(out.dm.dmPaperSize, 292) << "another driver's paper code is not ours";
    // A plain DEVMODEW has no such field and the output buffer was zero, so the driver has to work
    // this value out itself.
    EXPECT_EQ(out.printableWidth, 3134) << "derived for landscape";

    // The output buffer's own content counts too: our Letter Long in it
    // survives a foreign input that says nothing about paper.
    PrivateDevMode letterLong = DriverDefaults();
    // Only the public paper code is set. The expectations on paperId and dmPaperLength show that
    // conversion brings the dependent fields into line with it.
    letterLong.dm.dmPaperSize = 293;
    DEVMODEW copiesOnly = ForeignDevMode();
    copiesOnly.dmFields = DM_COPIES;
    copiesOnly.dmCopies = 5;
    // `size` is reused from the call above, which works because a successful call leaves it at the
    // full size.
    ASSERT_TRUE(Convert(&copiesOnly, &letterLong.dm, &size, CDM_CONVERT));
    EXPECT_EQ(letterLong.paperId, 293);
    EXPECT_EQ(letterLong.dm.dmPaperLength, 3560);
    EXPECT_EQ(letterLong.dm.dmCopies, 5);
}

// A converted DEVMODE that comes back (an application kept it and prints
// with it later) converts to itself, whatever the buffer it is converted
// into held: a printer whose stored settings say dmFields = 0 used to hand
// that 0 on, and the second conversion then dropped the copies.
TEST_F(ConvertDevModeTest, AConvertedDevModeConvertsToItself) {
    PrivateDevMode stored = DriverDefaults();
    stored.dm.dmFields = 0;
    AddPrinter("No Fields", kDriverName, Bytes(stored));

    DEVMODEW copies = ForeignDevMode();
    copies.dmFields = DM_COPIES;
    copies.dmCopies = 2;
    PrivateDevMode converted = ZeroDevMode();
    LONG size = sizeof(converted);
    ASSERT_TRUE(Convert(&copies, &converted.dm, &size, CDM_CONVERT, "No Fields"));
    EXPECT_EQ(converted.dm.dmCopies, 2);
    EXPECT_EQ(converted.dm.dmFields, 0x01806F13u);

    PrivateDevMode defaults = ZeroDevMode();
    ASSERT_TRUE(Convert(nullptr, &defaults.dm, &size, CDM_DRIVER_DEFAULT, "No Fields"));
    EXPECT_EQ(defaults.dm.dmFields, 0x01806F13u) << "the stored record goes out whole";
    struct Start {
        const char* name;
        PrivateDevMode buffer;
    } starts[] = {{"a zero buffer", ZeroDevMode()},
                  {"the printer's settings", defaults},
                  {"the converted DEVMODE itself", converted}};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        PrivateDevMode again = start.buffer;
        ASSERT_TRUE(Convert(&converted.dm, &again.dm, &size, CDM_CONVERT, "No Fields"));
        EXPECT_EQ(Bytes(again), Bytes(converted));
    }
}

TEST_F(ConvertDevModeTest, MissingBuffersAreRefused) {
    PrivateDevMode in = DriverDefaults();
    struct Case {
        const char* name;
        DWORD mode;
        const DEVMODEW* in;
        // A flag and not a pointer, because the output buffer is made anew for each case inside
        // the loop.
        bool withOut;
    } cases[] = {
        {"convert without input", CDM_CONVERT, nullptr, true},
        {"convert without output", CDM_CONVERT, &in.dm, false},
        {"convert351 without output", CDM_CONVERT351, &in.dm, false},
        {"driver default without output", CDM_DRIVER_DEFAULT, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDevMode out = ZeroDevMode();
        LONG size = sizeof(out);
        SetLastError(0);
        EXPECT_FALSE(Convert(c.in, c.withOut ? &out.dm : nullptr, &size, c.mode));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        // This bears on the first case, the one refused although it was handed a buffer: the
        // refusal must come before anything is written.
        EXPECT_EQ(Bytes(out), Bytes(ZeroDevMode()));
    }
}

TEST_F(ConvertDevModeTest, OtherModesConvertNothing) {
    PrivateDevMode in = DriverDefaults();
    // The defined modes are 1, 2 and 4. The value 3 combines two of them and must still count as
    // unknown, so the mode is matched as a whole and not bit by bit.
    for (DWORD mode : {0u, 3u, 8u, 0x80000000u}) {
        SCOPED_TRACE(mode);
        PrivateDevMode out;
        // A non-zero pattern reveals clearing as well as filling. The call still reports success,
        // so the bytes are the only sign that nothing was converted.
        std::memset(&out, 0x5A, sizeof(out));
        const std::vector<BYTE> before = Bytes(out);
        LONG size = sizeof(out);
        EXPECT_TRUE(Convert(&in.dm, &out.dm, &size, mode));
        EXPECT_EQ(Bytes(out), before);
    }
}

} // namespace
} // namespace uitest
