// The hosted spooler against what Windows does: the level-2 size protocol,
// the records living inside the caller's buffer, the output sinks and their
// faults, the enumeration and the deletions with their error codes.
#include "hosted/Spooler.h"
#include "hosted/Utf.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace hosted;

namespace {

// A name as the W calls take it.
std::u16string Wide(const std::string& text) {
    return ::hosted::ToUtf16(text);
}

// A DEVMODEW of this driver's shape: 220 public bytes and `extra` private ones.
std::vector<BYTE> DevMode(WORD extra) {
    // The vector's size equals dmSize + dmDriverExtra, the length the header claims.
    // GetPrinterRefusals breaks exactly this rule.
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + extra);
    // Zeroed, so the copied name is terminated and the fields not set below have known values for
    // the later comparison.
    DEVMODEW dm = {};
    const char* name = "ZR8000D";
    for (int i = 0; name[i] != 0; ++i) {
        dm.dmDeviceName[i] = static_cast<WCHAR>(name[i]);
    }
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = extra;
    dm.dmFields = DM_ORIENTATION | DM_COPIES;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmCopies = 3;
    dm.dmICMIntent = 0x01020304;
    std::memcpy(bytes.data(), &dm, sizeof dm);
    for (WORD i = 0; i < extra; ++i) {
        // Neighbouring bytes differ (1, 8, 15, ...), so a private part copied from the wrong
        // offset fails the comparison.
        bytes[sizeof dm + i] = static_cast<BYTE>(i * 7 + 1);
    }
    return bytes;
}

// Fields not named here keep PrinterSetup's defaults. The port is one of them:
// GetPrinterLevel2SizeProtocol expects "USB001" without setting it.
PrinterSetup Printer(const std::string& name, const std::string& driver,
                     std::vector<BYTE> devMode = {}) {
    PrinterSetup p;
    p.name = name;
    p.driverName = driver;
    p.devMode = std::move(devMode);
    return p;
}

// The spooler's state outlives a single test, so it is reset on both sides of each. Each test has
// to close the handles it opened, since TearDown counts those still open before it resets.
class Spooler : public ::testing::Test {
protected:
    void SetUp() override { SpoolerReset(); }
    void TearDown() override {
        EXPECT_EQ(SpoolerOpenHandles(), 0u) << "a test leaked a printer handle";
        SpoolerReset();
    }

    // Opens a printer that is expected to exist. An access of 0 passes no defaults at all, which
    // is how a program asks for plain use; DeletePrinter is refused on such a handle.
    HANDLE Open(const std::string& name, DWORD access = 0) {
        std::u16string wide = Wide(name);
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
        HANDLE h = reinterpret_cast<HANDLE>(0x1);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a handle.
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(::hosted::AsWide(wide)), &h,
                                 access ? &defaults : nullptr))
            << name;
        return h;
    }
};

// Checks a single address, and the end of the buffer counts as outside. To check a whole object,
// pass the address of its last byte.
bool Inside(const void* p, const std::vector<BYTE>& buffer) {
    auto* b = static_cast<const BYTE*>(p);
    return b >= buffer.data() && b < buffer.data() + buffer.size();
}

// Walks the protocol in three calls: no buffer, a buffer one byte short, and one of exactly the
// reported size. The first two must fail with the same error and report the same size; the last
// must succeed.
TEST_F(Spooler, GetPrinterLevel2SizeProtocol) {
    std::vector<BYTE> dm = DevMode(2116);
    ASSERT_TRUE(SpoolerAddPrinter(Printer("ZR8000D", "VESTRA ZR8000D(USB)", dm)));
    HANDLE h = Open("zr8000d"); // names compare without regard to case

    DWORD needed = 0xdeadbeef;
    // A value no call would set, so the error code read below has to come from this call.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Strictly greater, since the strings need room besides the record and the DEVMODE.
    ASSERT_GT(needed, sizeof(PRINTER_INFO_2W) + dm.size());

    // The fill makes a write into the short buffer visible.
    std::vector<BYTE> buffer(needed, 0xAB);
    DWORD again = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, buffer.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
    EXPECT_EQ(buffer[0], 0xAB) << "a short buffer must stay untouched";

    ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &again));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    EXPECT_EQ(::hosted::ToUtf8(info->pPrinterName), "ZR8000D");
    EXPECT_EQ(::hosted::ToUtf8(info->pDriverName), "VESTRA ZR8000D(USB)");
    EXPECT_EQ(::hosted::ToUtf8(info->pPortName), "USB001");
    for (const void* p :
         {static_cast<const void*>(info->pPrinterName), static_cast<const void*>(info->pDriverName),
          static_cast<const void*>(info->pPortName), static_cast<const void*>(info->pDatatype),
          static_cast<const void*>(info->pDevMode)}) {
        EXPECT_TRUE(Inside(p, buffer)) << "every string and the DEVMODE live in the buffer";
    }
    ASSERT_NE(info->pDevMode, nullptr);
    // The DEVMODE is read through a typed pointer, so it has to start on its own alignment within
    // the buffer, whatever the strings around it take up.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info->pDevMode) % alignof(DEVMODEW), 0u);
    // Covers the public part and the 2116 private bytes behind it.
    EXPECT_EQ(std::memcmp(info->pDevMode, dm.data(), dm.size()), 0);
    EXPECT_EQ(info->Attributes, DWORD(PRINTER_ATTRIBUTE_LOCAL));
    EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(Spooler, GetPrinterRefusals) {
    ASSERT_TRUE(SpoolerAddPrinter(Printer("Plain", "Other")));
    // A DEVMODE whose header claims more than is stored is not handed out.
    std::vector<BYTE> broken = DevMode(16);
    // The header still claims 16 private bytes while only 8 are stored.
    broken.resize(sizeof(DEVMODEW) + 8);
    ASSERT_TRUE(SpoolerAddPrinter(Printer("Broken", "Other", broken)));
    // One printer has no DEVMODE and the other a cut one; both must report a null pDevMode while
    // the call itself succeeds.
    for (const char* name : {"Plain", "Broken"}) {
        HANDLE h = Open(name);
        DWORD needed = 0;
        // Only the size is wanted here, so the failure is expected and ignored.
        GetPrinterW(h, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
        EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode, nullptr) << name;
        SetLastError(0);
        // The buffer is large enough, so only the level can be the reason for the refusal.
        EXPECT_FALSE(GetPrinterW(h, 1, buffer.data(), needed, &needed));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
        EXPECT_TRUE(ClosePrinter(h));
        // Once closed, the handle is refused for reading and for a second close.
        EXPECT_FALSE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ClosePrinter(h));
    }
    // Starts out non-null, so the null check below proves that a failed open clears the handle.
    HANDLE h = reinterpret_cast<HANDLE>(0x1);
    std::u16string unknown = Wide("Nobody");
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(::hosted::AsWide(unknown)), &h, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(h, nullptr);
}

// One run of writes against one fault. The writes and results run in parallel, one result for each
// write.
struct WriteCase {
    const char* name;
    WriteFault fault;
    std::vector<DWORD> writes;
    std::vector<std::pair<BOOL, DWORD>> results; // result and reported count per write
};

// The fault's position counts bytes over all writes, not within one. Short at 15 takes the first
// 10 bytes, then 5 of the next 20 and still reports success; only the write after that fails. Fail
// at 15 refuses the crossing write as a whole, so just 10 bytes are accepted. A fault at 30 does
// not touch writes that add up to exactly 30.
TEST_F(Spooler, WritePrinterFaults) {
    const WriteCase cases[] = {
        {"no fault", {}, {10, 20, 0}, {{TRUE, 10}, {TRUE, 20}, {TRUE, 0}}},
        {"short inside a write",
         {WriteFault::Short, 15},
         {10, 20, 5},
         {{TRUE, 10}, {TRUE, 5}, {FALSE, 0}}},
        {"short at a write's start",
         {WriteFault::Short, 10},
         {10, 20, 5},
         {{TRUE, 10}, {TRUE, 0}, {FALSE, 0}}},
        {"short after the last byte", {WriteFault::Short, 30}, {10, 20}, {{TRUE, 10}, {TRUE, 20}}},
        {"fail inside a write",
         {WriteFault::Fail, 15},
         {10, 20, 5},
         {{TRUE, 10}, {FALSE, 0}, {FALSE, 0}}},
        {"fail at the first byte", {WriteFault::Fail, 0}, {1, 1}, {{FALSE, 0}, {FALSE, 0}}},
    };
    // Longer than any case needs (35 bytes at most), with every byte different and none zero.
    std::vector<BYTE> source(64);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<BYTE>(i + 1);
    }
    for (const WriteCase& c : cases) {
        // Each case adds "P" afresh, so the contents and counters start from nothing.
        SpoolerReset();
        ASSERT_TRUE(SpoolerAddPrinter(Printer("P", "D")));
        ASSERT_TRUE(SpoolerSetWriteFault("P", c.fault));
        HANDLE h = Open("P");
        uint64_t offset = 0;
        uint64_t accepted = 0;
        for (size_t i = 0; i < c.writes.size(); ++i) {
            // A refused write has to set the count to zero itself, or this value shows up in the
            // comparison.
            DWORD written = 0xdeadbeef;
            BOOL ok = WritePrinter(h, source.data() + offset, c.writes[i], &written);
            EXPECT_EQ(ok, c.results[i].first) << c.name << ", write " << i;
            EXPECT_EQ(written, c.results[i].second) << c.name << ", write " << i;
            if (!ok) {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT)) << c.name;
            }
            // Advances by what was asked, not by what was taken. The accepted bytes are still a
            // plain prefix of the source, because nothing is accepted after a short or failed
            // write.
            offset += c.writes[i];
            accepted += written;
        }
        std::vector<BYTE> expected(source.begin(), source.begin() + accepted);
        EXPECT_EQ(SpoolerWritten("P"), expected) << c.name;
        EXPECT_EQ(SpoolerBytesWritten("P"), accepted) << c.name;
        // Refused writes and writes of no bytes count as calls too.
        EXPECT_EQ(SpoolerWriteCalls("P"), c.writes.size()) << c.name;
        EXPECT_TRUE(ClosePrinter(h));
    }
}

// The Null sink counts bytes without keeping them; the File sink holds them back until a flush or
// the closing of the handle.
TEST_F(Spooler, NullAndFileSinks) {
    ASSERT_TRUE(SpoolerAddPrinter(Printer("Counter", "D")));
    ASSERT_TRUE(SpoolerAddPrinter(Printer("ToFile", "D")));
    std::string path = ::testing::TempDir() + "zr80-spooler-sink.bin";
    ASSERT_TRUE(SpoolerSetSink("Counter", SinkKind::Null));
    ASSERT_TRUE(SpoolerSetSink("ToFile", SinkKind::File, path));
    // A sink that cannot be opened is refused and the earlier one stays: the bytes written below
    // still arrive at path.
    EXPECT_FALSE(SpoolerSetSink("ToFile", SinkKind::File, "/nonexistent-folder/x.bin"));
    EXPECT_FALSE(SpoolerSetSink("Nobody", SinkKind::Memory));

    BYTE block[64];
    std::memset(block, 0x5A, sizeof block);
    HANDLE counter = Open("Counter");
    HANDLE file = Open("ToFile");
    DWORD written = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(WritePrinter(counter, block, sizeof block, &written));
    }
    ASSERT_TRUE(WritePrinter(file, block, sizeof block, &written));
    // Held back by the sink until flushed, then in the file.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(SpoolerFlushSink("ToFile"));
    EXPECT_EQ(std::filesystem::file_size(path), 64u);
    EXPECT_FALSE(SpoolerFlushSink("Nobody"));
    // 100 writes of 64 bytes.
    EXPECT_EQ(SpoolerBytesWritten("Counter"), 6400u);
    EXPECT_TRUE(SpoolerWritten("Counter").empty());
    EXPECT_TRUE(ClosePrinter(counter));
    EXPECT_TRUE(ClosePrinter(file)); // the file is complete once the handle is closed

    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::vector<char>(64, 0x5A));
    std::remove(path.c_str());

    DWORD ignored = 0;
    EXPECT_FALSE(WritePrinter(nullptr, block, 1, &ignored));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// With no printers, even a null buffer is enough: the call succeeds and reports zero bytes and
// zero records. Once there are printers, the size protocol of GetPrinterW applies.
TEST_F(Spooler, EnumPrintersLevel2) {
    // Both start with a marker value, so the zeros below must have been written by the call.
    DWORD needed = 0xdeadbeef, returned = 0xdeadbeef;
    EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);

    std::vector<BYTE> dm = DevMode(40);
    ASSERT_TRUE(SpoolerAddPrinter(Printer("First", "Driver A", dm)));
    ASSERT_TRUE(SpoolerAddPrinter(Printer("Second", "Driver B")));
    SetLastError(0);
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 2u);
    auto* infos = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    EXPECT_STREQ(infos[0].pPrinterName, "First");
    EXPECT_STREQ(infos[0].pDriverName, "Driver A");
    EXPECT_STREQ(infos[1].pPrinterName, "Second");
    EXPECT_EQ(infos[1].pDevMode, nullptr);

    // The ANSI DEVMODE: narrowed names, 64 bytes shorter, private part kept.
    const DEVMODEA* a = infos[0].pDevMode;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(Inside(a, buffer));
    EXPECT_STREQ(reinterpret_cast<const char*>(a->dmDeviceName), "ZR8000D");
    // The two 32-character names shrink from two bytes a character to one, which makes up the 64
    // bytes.
    EXPECT_EQ(a->dmSize, sizeof(DEVMODEA));
    EXPECT_EQ(a->dmDriverExtra, 40);
    EXPECT_EQ(a->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(a->dmCopies, 3);
    EXPECT_EQ(a->dmICMIntent, 0x01020304u);
    // The private part starts right behind the public one, so it moves from offset 220 to 156 with
    // its bytes unchanged.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(a) + sizeof(DEVMODEA),
                          dm.data() + sizeof(DEVMODEW), 40),
              0);

    // The level is checked before the size: a null buffer gives the level error here, not the one
    // for a short buffer.
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

// Each DEVMODE after the first starts on a pointer boundary behind the
// previous printer's strings; the reported size must include that padding.
// With these names each printer's strings end seven bytes short of one.
TEST_F(Spooler, EnumPrintersFitsEveryRecordIntoTheReportedSize) {
    for (const char* name : {"P1", "P2", "P3", "P4"}) {
        ASSERT_TRUE(SpoolerAddPrinter(Printer(name, "Driver A", DevMode(4))));
    }
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
    // Allocated to exactly the reported size, so a size that left out the padding would make the
    // next call fail or a record run past the end.
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 4u);
    auto* infos = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        const BYTE* dm = reinterpret_cast<const BYTE*>(infos[i].pDevMode);
        ASSERT_NE(dm, nullptr);
        // The address of the last private byte, since Inside checks only one.
        EXPECT_TRUE(Inside(dm + sizeof(DEVMODEA) + 4 - 1, buffer)) << i;
        for (const char* text : {infos[i].pPrinterName, infos[i].pDatatype}) {
            // Points at the terminating zero, which has to lie inside as well.
            EXPECT_TRUE(Inside(text + std::strlen(text), buffer)) << i;
        }
    }
}

// A printer without jobs goes at once, while one with a job is only marked for deletion and stays
// visible. Both deletions need a handle opened with PRINTER_ALL_ACCESS.
TEST_F(Spooler, DeletePrinterNeedsTheRightAndWaitsForJobs) {
    PrinterSetup busy = Printer("Busy", "D");
    busy.jobs = 1;
    ASSERT_TRUE(SpoolerAddPrinter(Printer("Idle", "D")));
    ASSERT_TRUE(SpoolerAddPrinter(busy));

    HANDLE use = Open("Idle");
    SetLastError(0);
    EXPECT_FALSE(DeletePrinter(use)); // opened for use only
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(ClosePrinter(use));

    HANDLE admin = Open("Idle", PRINTER_ALL_ACCESS);
    EXPECT_TRUE(DeletePrinter(admin));
    EXPECT_FALSE(SpoolerPrinter("Idle").has_value());
    DWORD written = 0;
    EXPECT_FALSE(WritePrinter(admin, &written, 1, &written)); // its printer is gone
    // The handle outlives its printer and still has to be closed, or TearDown counts it as leaked.
    EXPECT_TRUE(ClosePrinter(admin));

    HANDLE marked = Open("Busy", PRINTER_ALL_ACCESS);
    EXPECT_TRUE(DeletePrinter(marked));
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(SpoolerPrinter("Busy").has_value());
    EXPECT_TRUE(SpoolerPrinter("Busy")->pendingDeletion);
    EXPECT_TRUE(ClosePrinter(marked));
}

// Both tables run in order against one spooler, so a row depends on the ones before it: "Free" is
// unknown in the last driver row because the row before deleted it. "Stubborn" refuses to go while
// all its files are to be deleted, and goes with flags of 0. Names are matched without regard to
// case.
TEST_F(Spooler, DriverAndMonitorDeletionErrors) {
    ASSERT_TRUE(SpoolerAddDriver({"Used", "Windows NT x86", 3, {}, false}));
    ASSERT_TRUE(SpoolerAddDriver({"Free", "Windows NT x86", 3, {}, false}));
    ASSERT_TRUE(SpoolerAddDriver({"Stubborn", "Windows NT x86", 3, {}, true}));
    // This printer is what keeps the driver "Used" in use.
    ASSERT_TRUE(SpoolerAddPrinter(Printer("P", "Used")));
    ASSERT_TRUE(SpoolerAddMonitor({"Busy Monitor", true}));
    ASSERT_TRUE(SpoolerAddMonitor({"Idle Monitor", false}));

    struct DriverCase {
        const char* server;
        const char* environment;
        const char* driver;
        DWORD flags, version;
        DWORD error; // 0: succeeds
    };
    const DriverCase drivers[] = {
        {nullptr, nullptr, "Nobody", DPD_DELETE_ALL_FILES, 3, ERROR_UNKNOWN_PRINTER_DRIVER},
        {nullptr, nullptr, "used", DPD_DELETE_ALL_FILES, 3, ERROR_PRINTER_DRIVER_IN_USE},
        {nullptr, "Windows 4.0", "Free", DPD_DELETE_ALL_FILES, 3,
         1805 /* ERROR_INVALID_ENVIRONMENT */},
        {"\\\\server", nullptr, "Free", DPD_DELETE_ALL_FILES, 3, ERROR_INVALID_NAME},
        {nullptr, nullptr, "Free", DPD_DELETE_SPECIFIC_VERSION, 2, ERROR_UNKNOWN_PRINTER_DRIVER},
        {nullptr, nullptr, "Stubborn", DPD_DELETE_ALL_FILES, 3, ERROR_INVALID_PARAMETER},
        {nullptr, nullptr, "Stubborn", 0, 3, 0},
        // A driver is deleted from its own environment only.
        {nullptr, "Windows x64", "Free", DPD_DELETE_ALL_FILES, 3, ERROR_UNKNOWN_PRINTER_DRIVER},
        {nullptr, "Windows NT x86", "FREE", DPD_DELETE_ALL_FILES, 3, 0},
        {nullptr, nullptr, "Free", DPD_DELETE_ALL_FILES, 3, ERROR_UNKNOWN_PRINTER_DRIVER},
    };
    for (const DriverCase& c : drivers) {
        SetLastError(0xdeadbeef);
        BOOL ok =
            DeletePrinterDriverExA(const_cast<LPSTR>(c.server), const_cast<LPSTR>(c.environment),
                                   const_cast<LPSTR>(c.driver), c.flags, c.version);
        // Compares a BOOL with a bool, so success has to be exactly TRUE, not just any non-zero
        // value.
        EXPECT_EQ(ok, c.error == 0) << c.driver;
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error) << c.driver;
        }
    }
    EXPECT_EQ(SpoolerDrivers().size(), 1u); // only the one in use is left

    // The third row deletes the idle monitor, so the fourth no longer finds it.
    const std::pair<const char*, DWORD> monitors[] = {
        {"Never Installed", ERROR_UNKNOWN_PRINT_MONITOR},
        {"Busy Monitor", ERROR_PRINT_MONITOR_IN_USE},
        {"idle monitor", 0},
        {"Idle Monitor", ERROR_UNKNOWN_PRINT_MONITOR},
    };
    for (const auto& [name, error] : monitors) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(DeleteMonitorA(nullptr, nullptr, const_cast<LPSTR>(name)), error == 0) << name;
        if (error != 0) {
            EXPECT_EQ(GetLastError(), error) << name;
        }
    }
}

} // namespace
