// DrvDeviceCapabilities as applications' print dialogs call it: the answer
// and exactly the bytes it writes, for every index, with and without room.
#include "UiExports.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace uitest {
namespace {

constexpr BYTE kUntouched = 0xCD;
constexpr DWORD kGdiError = 0xFFFFFFFF;

std::vector<BYTE> Words(std::initializer_list<uint16_t> words) {
    std::vector<BYTE> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<BYTE>(w & 0xFF));
        bytes.push_back(static_cast<BYTE>(w >> 8));
    }
    return bytes;
}

std::vector<BYTE> Longs(std::initializer_list<int32_t> values) {
    std::vector<BYTE> bytes;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> shift));
    return bytes;
}

// Each name in a field of `chars` UTF-16 characters, zero-padded.
std::vector<BYTE> Names(std::initializer_list<const char*> names, size_t chars) {
    std::vector<BYTE> bytes;
    for (const char* name : names) {
        std::u16string text = hosted::ToUtf16(name);
        text.resize(chars, u'\0');
        for (char16_t c : text) {
            bytes.push_back(static_cast<BYTE>(c & 0xFF));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
    }
    return bytes;
}

struct Capability {
    const char* name;
    WORD index;
    DWORD result;
    std::vector<BYTE> written; // what a buffer receives; nothing else of it changes
};

const std::vector<Capability>& Table() {
    static const std::vector<Capability> table = {
        {"DC_FIELDS", DC_FIELDS, 0x01806F13, {}},
        {"DC_PAPERS", DC_PAPERS, 2, Words({292, 293})},
        {"DC_PAPERSIZE", DC_PAPERSIZE, 2, Longs({2100, 2970, 2160, 3560})},
        {"DC_MINEXTENT", DC_MINEXTENT, (2970u << 16) | 2100u, {}},
        {"DC_MAXEXTENT", DC_MAXEXTENT, (3560u << 16) | 2160u, {}},
        {"DC_BINS", DC_BINS, 1, Words({1})},
        {"DC_DUPLEX", DC_DUPLEX, 0, {}},
        {"DC_SIZE", DC_SIZE, 220, {}},
        {"DC_EXTRA", DC_EXTRA, 2116, {}},
        {"DC_VERSION", DC_VERSION, 0x0401, {}},
        {"DC_DRIVER", DC_DRIVER, 0x0500, {}},
        {"DC_BINNAMES", DC_BINNAMES, 1, Names({"Standard"}, 24)},
        {"DC_ENUMRESOLUTIONS", DC_ENUMRESOLUTIONS, 1, Longs({314, 314})},
        {"DC_FILEDEPENDENCIES", DC_FILEDEPENDENCIES, 0, Words({0})},
        {"DC_TRUETYPE", DC_TRUETYPE, DCTT_BITMAP, {}},
        {"DC_PAPERNAMES", DC_PAPERNAMES, 2, Names({"A4", "Letter Long"}, 64)},
        {"DC_ORIENTATION", DC_ORIENTATION, 90, {}},
        {"DC_COPIES", DC_COPIES, 50, {}},
        {"DC_COLLATE", DC_COLLATE, 0, {}},
        {"DC_PERSONALITY", DC_PERSONALITY, 0, Words({0})},
        {"DC_MEDIAREADY", DC_MEDIAREADY, 2, Names({"A4", "Letter Long"}, 64)},
        {"DC_STAPLE", DC_STAPLE, 0, {}},
        {"DC_COLORDEVICE", DC_COLORDEVICE, 1, {}},
        {"DC_NUP", DC_NUP, 0, {}},
        {"index 0", 0, kGdiError, {}},
        {"DC_BINADJUST", DC_BINADJUST, kGdiError, {}},
        {"DC_EMF_COMPLIANT", DC_EMF_COMPLIANT, kGdiError, {}},
        {"DC_DATATYPE_PRODUCED", DC_DATATYPE_PRODUCED, kGdiError, {}},
        {"DC_MANUFACTURER", DC_MANUFACTURER, kGdiError, {}},
        {"DC_MODEL", DC_MODEL, kGdiError, {}},
        {"DC_PRINTRATE", DC_PRINTRATE, kGdiError, {}},
        {"DC_PRINTRATEUNIT", DC_PRINTRATEUNIT, kGdiError, {}},
        {"DC_PRINTERMEM", DC_PRINTERMEM, kGdiError, {}},
        {"DC_PRINTRATEPPM", DC_PRINTRATEPPM, kGdiError, {}},
        {"index 34", 34, kGdiError, {}},
        {"index 0xFFFF", 0xFFFF, kGdiError, {}},
    };
    return table;
}

using Buffer = std::array<BYTE, 1024>;

Buffer Sentinel() {
    Buffer b;
    b.fill(kUntouched);
    return b;
}

// The written prefix must be exactly `expected`, and every byte after it
// untouched.
void ExpectWritten(const Buffer& buffer, const std::vector<BYTE>& expected) {
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + expected.size()), expected);
    size_t changed = 0;
    for (size_t i = expected.size(); i < buffer.size(); ++i)
        changed += buffer[i] != kUntouched;
    EXPECT_EQ(changed, 0u) << "bytes written beyond the answer";
}

class DeviceCapabilitiesTest : public UiTest {
protected:
    DWORD Ask(HANDLE printer, WORD index, void* out, DEVMODEW* dm = nullptr,
              const char* deviceName = nullptr) {
        std::u16string name = Wide(deviceName != nullptr ? deviceName : "");
        return Ui().deviceCapabilities(
            printer, deviceName != nullptr ? const_cast<LPWSTR>(hosted::AsWide(name)) : nullptr,
            index, out, dm);
    }
};

TEST_F(DeviceCapabilitiesTest, EveryIndexAnswersWithAndWithoutABuffer) {
    HANDLE printer = Open();
    ASSERT_NE(printer, nullptr);
    for (const Capability& c : Table()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ask(printer, c.index, nullptr), c.result) << "without a buffer";
        Buffer buffer = Sentinel();
        EXPECT_EQ(Ask(printer, c.index, buffer.data()), c.result) << "with a buffer";
        ExpectWritten(buffer, c.written);
    }
}

// A caller that names the printer but gives no handle (as some spoolers do)
// gets the same answers; with a handle the name is not looked at.
TEST_F(DeviceCapabilitiesTest, PrinterNameServesWhenThereIsNoHandle) {
    AddPrinter("Stranger", "Some Other Printer");
    HANDLE ours = Open();
    for (const Capability& c : Table()) {
        SCOPED_TRACE(c.name);
        Buffer buffer = Sentinel();
        EXPECT_EQ(Ask(nullptr, c.index, buffer.data(), nullptr, kPrinterName), c.result);
        ExpectWritten(buffer, c.written);
        EXPECT_EQ(Ask(ours, c.index, nullptr, nullptr, "Stranger"), c.result);
    }
}

TEST_F(DeviceCapabilitiesTest, JapaneseNamesComeFromTheJapaneseTable) {
    hosted::SetUserLanguage(kJapanese);
    HANDLE printer = Open();
    Buffer buffer = Sentinel();
    EXPECT_EQ(Ask(printer, DC_BINNAMES, buffer.data()), 1u);
    ExpectWritten(buffer, Names({"標準"}, 24));
    buffer = Sentinel();
    EXPECT_EQ(Ask(printer, DC_PAPERNAMES, buffer.data()), 2u);
    EXPECT_EQ(hosted::ToUtf8(reinterpret_cast<const WCHAR*>(buffer.data())), "A4");
}

// The fields our DEVMODE carries are the ones the driver fills in: neither
// an application's DEVMODE, ours or another driver's, nor a stored record
// that names more or fewer of them changes what is reported.
TEST_F(DeviceCapabilitiesTest, FieldsAreThePrintersWhateverTheCallerMerges) {
    PrivateDevMode stored = DriverDefaults();
    stored.dm.dmFields |= DM_COLLATE;
    AddPrinter("Stored", kDriverName, Bytes(stored));
    stored.dm.dmFields = 0;
    AddPrinter("Stored None", kDriverName, Bytes(stored));

    PrivateDevMode ours = DriverDefaults();
    ours.dm.dmFields = DM_ORIENTATION | DM_COPIES;
    ours.dm.dmOrientation = DMORIENT_LANDSCAPE;
    DEVMODEW foreign = ForeignDevMode();
    foreign.dmFields = 0xFFFFFFFF;

    struct Case {
        const char* printer;
        DEVMODEW* merged;
        DWORD fields;
    } cases[] = {
        {kPrinterName, nullptr, 0x01806F13},           {kPrinterName, &ours.dm, 0x01806F13},
        {kPrinterName, &foreign, 0x01806F13},          {"Stored", nullptr, 0x01806F13},
        {"Stored", &foreign, 0x01806F13},              {"Stored None", nullptr, 0x01806F13},
        {"Stored None", &ours.dm, 0x01806F13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + (c.merged ? " merged" : ""));
        EXPECT_EQ(Ask(Open(c.printer), DC_FIELDS, nullptr, c.merged), c.fields);
    }
}

// A printer we cannot read, or one whose driver name is none of our models,
// has no papers, resolutions or copy limit to report: those answers fail
// and write nothing, while what the DEVMODE alone tells still stands.
TEST_F(DeviceCapabilitiesTest, WithoutAKnownModelModelAnswersFailAndWriteNothing) {
    AddPrinter("Stranger", "Some Other Printer");
    struct Case {
        const char* name;
        HANDLE printer;
        const char* deviceName;
    } cases[] = {
        {"no printer at all", nullptr, nullptr},
        {"name of no printer", nullptr, "No Such Printer"},
        {"driver name of no model", Open("Stranger"), nullptr},
        {"driver name of no model, by name", nullptr, "Stranger"},
    };
    const WORD modelIndexes[] = {DC_PAPERS, DC_PAPERSIZE,  DC_MINEXTENT,       DC_MAXEXTENT,
                                 DC_COPIES, DC_PAPERNAMES, DC_ENUMRESOLUTIONS, DC_MEDIAREADY};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (WORD index : modelIndexes) {
            SCOPED_TRACE(index);
            Buffer buffer = Sentinel();
            EXPECT_EQ(Ask(c.printer, index, buffer.data(), nullptr, c.deviceName), kGdiError);
            ExpectWritten(buffer, {});
        }
        EXPECT_EQ(Ask(c.printer, DC_SIZE, nullptr, nullptr, c.deviceName), 220u);
        EXPECT_EQ(Ask(c.printer, DC_FIELDS, nullptr, nullptr, c.deviceName), 0x01806F13u);
        EXPECT_EQ(Ask(c.printer, DC_ORIENTATION, nullptr, nullptr, c.deviceName), 90u);
    }
}

// A paper record the DLL lacks: sizes and extents cannot be told, and the
// buffer is not half written; what needs only the model's list still works.
TEST_F(DeviceCapabilitiesTest, MissingPaperRecordFailsSizesWithoutPartialWrites) {
    hosted::HideResource("zr80ui.dll", 600, 302);
    HANDLE printer = Open();
    Buffer buffer = Sentinel();
    EXPECT_EQ(Ask(printer, DC_PAPERSIZE, buffer.data()), kGdiError);
    ExpectWritten(buffer, {});
    EXPECT_EQ(Ask(printer, DC_MINEXTENT, nullptr), kGdiError);
    EXPECT_EQ(Ask(printer, DC_PAPERS, nullptr), 2u);
    EXPECT_EQ(Ask(printer, DC_ENUMRESOLUTIONS, nullptr), 1u) << "the first paper is still there";
}

} // namespace
} // namespace uitest
