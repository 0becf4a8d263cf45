// The real zr80lm.dll under Wine. Over a port monitor of the test's own it
// must hand every call on unchanged, the printer stream byte for byte in
// writes of any size, and report a failed or short write below as such.
// Wine's spooler loads it through AddMonitorA and lets DeleteMonitorA
// remove it.
#include "DriverInstall.h"

#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kMonitorName[] = "VESTRA ZR8000 Language Monitor";

// ---------------------------------------------------------------------------
// The port monitor below: one port, everything it is given is recorded.

struct FakePort {
    // Gets the bytes each write took, in call order, including those a failing write took before
    // it failed.
    std::vector<BYTE> received;
    std::wstring openedName;
    std::wstring docPrinter;
    DWORD docJob = 0;
    DWORD docLevel = 0;
    // Kept as a bare address: the tests compare it with the pointer they passed in and nothing
    // follows it.
    LPBYTE docInfo = nullptr;
    int starts = 0;
    int ends = 0;
    int closes = 0;
    // Raised at the start of each write, so the first write is number 1. A failAt or shortAt of 0
    // therefore matches no write and switches that fault off.
    int writes = 0;
    // Faults: the write numbered failAt (1-based) fails with failError
    // after taking failTake bytes; shortAt takes only shortTake bytes.
    int failAt = 0;
    DWORD failError = 0;
    DWORD failTake = 0;
    int shortAt = 0;
    DWORD shortTake = 0;
    BOOL openResult = TRUE;
    DWORD openError = 0;
    std::vector<BYTE> toRead;
    DWORD control = 0;
    COMMTIMEOUTS timeouts = {};
};

// The callbacks below are plain functions, so they share this one global. It outlives a test:
// SetUp resets it, and a test that loops over cases must reset it again before each case, or
// counts and bytes of the last one carry over.
FakePort port;
// Only the address matters: the tests pass it as the lower monitor's handle and BelowOpenPort
// expects the same address back. The value is not read.
DWORD belowMonitorHandle = 0x4D4F4E;
// An invented value that is compared and never dereferenced. Since the other callbacks expect it,
// they also prove that the monitor under test swaps its own handle for the one BelowOpenPort gave
// it.
const HANDLE kBelowPort = reinterpret_cast<HANDLE>(0x1234);

// On failure *handle stays untouched, so a null handle seen by the caller after a failed open must
// come from the monitor under test.
BOOL WINAPI BelowOpenPort(HANDLE monitor, LPWSTR name, PHANDLE handle) {
    EXPECT_EQ(monitor, &belowMonitorHandle);
    port.openedName = name;
    if (!port.openResult) {
        SetLastError(port.openError);
        return FALSE;
    }
    *handle = kBelowPort;
    return TRUE;
}

BOOL WINAPI BelowStartDocPort(HANDLE handle, LPWSTR printer, DWORD job, DWORD level,
                              LPBYTE info) {
    EXPECT_EQ(handle, kBelowPort);
    port.docPrinter = printer;
    port.docJob = job;
    port.docLevel = level;
    port.docInfo = info;
    ++port.starts;
    return TRUE;
}

// Decides how much to take, records it, then reports. A failure wins over a short write if both
// name the same call. With failAt 2, failTake 17 and a second write of 4096 bytes, 17 bytes are
// recorded, *written becomes 17 and the result is FALSE with failError set.
BOOL WINAPI BelowWritePort(HANDLE handle, LPBYTE buffer, DWORD size, LPDWORD written) {
    EXPECT_EQ(handle, kBelowPort);
    ++port.writes;
    DWORD take = size;
    bool fail = port.writes == port.failAt;
    if (fail) {
        take = std::min(size, port.failTake);
    } else if (port.writes == port.shortAt) {
        take = std::min(size, port.shortTake);
    }
    port.received.insert(port.received.end(), buffer, buffer + take);
    *written = take;
    if (fail) {
        SetLastError(port.failError);
        return FALSE;
    }
    return TRUE;
}

// Hands out the start of toRead without consuming it, so a second read returns the same bytes.
BOOL WINAPI BelowReadPort(HANDLE handle, LPBYTE buffer, DWORD size, LPDWORD read) {
    EXPECT_EQ(handle, kBelowPort);
    DWORD n = std::min<DWORD>(size, static_cast<DWORD>(port.toRead.size()));
    std::memcpy(buffer, port.toRead.data(), n);
    *read = n;
    return TRUE;
}

BOOL WINAPI BelowEndDocPort(HANDLE handle) {
    EXPECT_EQ(handle, kBelowPort);
    ++port.ends;
    return TRUE;
}

BOOL WINAPI BelowClosePort(HANDLE handle) {
    EXPECT_EQ(handle, kBelowPort);
    ++port.closes;
    return TRUE;
}

// Echoes the input into the output, cut to the smaller of the two sizes, which are in bytes. This
// lets a test see that both buffers and both sizes arrived in their places.
BOOL WINAPI BelowGetPrinterDataFromPort(HANDLE handle, DWORD control, LPWSTR, LPWSTR in,
                                        DWORD inSize, LPWSTR out, DWORD outSize,
                                        LPDWORD returned) {
    EXPECT_EQ(handle, kBelowPort);
    port.control = control;
    DWORD n = std::min(inSize, outSize);
    std::memcpy(out, in, n);
    *returned = n;
    return TRUE;
}

BOOL WINAPI BelowSetPortTimeOuts(HANDLE handle, LPCOMMTIMEOUTS timeouts, DWORD) {
    EXPECT_EQ(handle, kBelowPort);
    port.timeouts = *timeouts;
    return TRUE;
}

// Zeroing first leaves the entries not set here null, so a call the monitor should not make below
// has no function to land in.
MONITOR2 BelowTable() {
    MONITOR2 table = {};
    table.cbSize = sizeof table;
    table.pfnOpenPort = BelowOpenPort;
    table.pfnStartDocPort = BelowStartDocPort;
    table.pfnWritePort = BelowWritePort;
    table.pfnReadPort = BelowReadPort;
    table.pfnEndDocPort = BelowEndDocPort;
    table.pfnClosePort = BelowClosePort;
    table.pfnGetPrinterDataFromPort = BelowGetPrinterDataFromPort;
    table.pfnSetPortTimeOuts = BelowSetPortTimeOuts;
    return table;
}

// Has static lifetime because pfnOpenPortEx receives its address, and the monitor may go on using
// the table until the port is closed.
MONITOR2 below = BelowTable();

// ---------------------------------------------------------------------------
// The monitor under test, loaded from beside the program.

using InitializeFn = LPMONITOR2(WINAPI*)(PMONITORINIT, PHANDLE);

// Loads the DLL afresh for each test and calls its entry point as a spooler would. The calls under
// test then go through table_, while `port` shows what came out underneath.
class LanguageMonitor : public testing::Test {
protected:
    void SetUp() override {
        port = FakePort();
        module_ = LoadLibraryW(L"zr80lm.dll");
        ASSERT_NE(module_, nullptr) << GetLastError();
        auto init =
            reinterpret_cast<InitializeFn>(reinterpret_cast<void (*)()>(
                GetProcAddress(module_, "InitializePrintMonitor2")));
        ASSERT_NE(init, nullptr);
        MONITORINIT monitorInit = {};
        monitorInit.cbSize = sizeof monitorInit;
        monitorInit.bLocal = TRUE;
        table_ = init(&monitorInit, &monitor_);
        ASSERT_NE(table_, nullptr);
        ASSERT_NE(monitor_, nullptr);
    }
    // GoogleTest runs this even when an ASSERT in SetUp stopped it half way, hence the null
    // checks. Shutdown has to come before FreeLibrary, because the function it calls is code
    // inside the DLL.
    void TearDown() override {
        if (table_ != nullptr && table_->pfnShutdown != nullptr) {
            table_->pfnShutdown(monitor_);
        }
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    // A failed open is recorded but does not stop the test, and may return null; callers assert on
    // the handle before they use it. A test that wants the open to fail must call pfnOpenPortEx
    // itself.
    HANDLE Open() {
        HANDLE handle = nullptr;
        wchar_t portName[] = L"USB001";
        wchar_t printerName[] = L"ZR8000D";
        EXPECT_TRUE(table_->pfnOpenPortEx(monitor_, &belowMonitorHandle, portName, printerName,
                                          &handle, &below));
        return handle;
    }

    // Job 42 and level 1 are fixed here, and the whole-stream test looks for the same numbers in
    // `port`.
    bool StartDoc(HANDLE handle, DOC_INFO_1W* info) {
        wchar_t printerName[] = L"ZR8000D";
        return table_->pfnStartDocPort(handle, printerName, 42, 1,
                                       reinterpret_cast<LPBYTE>(info)) != FALSE;
    }

    HMODULE module_ = nullptr;
    HANDLE monitor_ = nullptr;
    LPMONITOR2 table_ = nullptr;
};

// A job of the printer's kind: 64-byte command blocks around raster records
// of three planes of a long page, with every byte value in the raster.
std::vector<BYTE> PrinterStream() {
    // Comes to 78 blocks of 64 bytes and 72 bands of 50144 bytes, 3615360 in all. The seed is
    // fixed, so each call builds the same stream.
    std::vector<BYTE> stream;
    auto block = [&](BYTE a, BYTE b) {
        // The bytes after the first three are zero, as the rest of a partly initialised array is.
        BYTE command[64] = {0x1B, a, b};
        stream.insert(stream.end(), command, command + 64);
    };
    block('N', 1);
    block('Z', 'F');
    block('F', 'C');
    DWORD seed = 12345;
    for (int plane = 0; plane < 3; ++plane) {
        for (int band = 0; band < 24; ++band) {
            block('Z', 'S');
            for (int i = 0; i < 3134 * 16; ++i) {
                // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The byte
                // is taken from bits 16 to 23 because the lowest bits of such a generator repeat
                // after very short periods.
                seed = seed * 1103515245u + 12345u;
                stream.push_back(static_cast<BYTE>(seed >> 16));
            }
        }
        block('P', 0);
    }
    return stream;
}

TEST_F(LanguageMonitor, TableHoldsThePortCallsOnly) {
    // Windows XP's table: the 2000 one (which the headers declare for a
    // build for 2000) and the bidirectional call after it.
    EXPECT_EQ(table_->cbSize, sizeof(MONITOR2) + sizeof(void*));
    // A language monitor is opened through pfnOpenPortEx, which brings the table of the monitor
    // below; listing, adding and deleting ports is the port monitor's work.
    EXPECT_EQ(table_->pfnOpenPort, nullptr);
    EXPECT_EQ(table_->pfnEnumPorts, nullptr);
    EXPECT_EQ(table_->pfnAddPort, nullptr);
    EXPECT_EQ(table_->pfnDeletePort, nullptr);
    for (const void* f :
         {reinterpret_cast<const void*>(table_->pfnOpenPortEx),
          reinterpret_cast<const void*>(table_->pfnStartDocPort),
          reinterpret_cast<const void*>(table_->pfnWritePort),
          reinterpret_cast<const void*>(table_->pfnReadPort),
          reinterpret_cast<const void*>(table_->pfnEndDocPort),
          reinterpret_cast<const void*>(table_->pfnClosePort),
          reinterpret_cast<const void*>(table_->pfnGetPrinterDataFromPort),
          reinterpret_cast<const void*>(table_->pfnSetPortTimeOuts)}) {
        EXPECT_NE(f, nullptr);
    }
}

// The sizes sit on and around the 64-byte block and 4096 bytes, so writes both match and straddle
// the stream's blocks. A chunk of 1 << 20 takes four calls, the last of 469632 bytes; a chunk of
// `total` takes one.
TEST_F(LanguageMonitor, AWholeStreamPassesUnchangedInWritesOfEverySize) {
    const std::vector<BYTE> stream = PrinterStream();
    const DWORD total = static_cast<DWORD>(stream.size());
    for (DWORD chunk : {DWORD(1), DWORD(2), DWORD(3), DWORD(63), DWORD(64), DWORD(65),
                        DWORD(4095), DWORD(4096), DWORD(65536), DWORD(1) << 20, total}) {
        SCOPED_TRACE(chunk);
        port = FakePort();
        HANDLE handle = Open();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(port.openedName, L"USB001");
        DOC_INFO_1W info = {};
        ASSERT_TRUE(StartDoc(handle, &info));
        EXPECT_EQ(port.docPrinter, L"ZR8000D");
        EXPECT_EQ(port.docJob, 42u);
        EXPECT_EQ(port.docLevel, 1u);
        EXPECT_EQ(port.docInfo, reinterpret_cast<LPBYTE>(&info));
        DWORD calls = 0;
        for (DWORD at = 0; at < total; at += chunk) {
            DWORD size = std::min(chunk, total - at);
            DWORD written = 0;
            // ASSERT stops at the first bad write; with a chunk of 1 there are over three million.
            // The const_cast is needed for the LPBYTE parameter, and the port below only reads
            // from the buffer.
            ASSERT_TRUE(table_->pfnWritePort(handle, const_cast<BYTE*>(stream.data()) + at, size,
                                             &written));
            ASSERT_EQ(written, size);
            ++calls;
        }
        EXPECT_TRUE(table_->pfnEndDocPort(handle));
        EXPECT_TRUE(table_->pfnClosePort(handle));
        // Equal counts show that the monitor neither split nor joined writes, which the byte
        // comparison alone would not reveal.
        EXPECT_EQ(port.writes, static_cast<int>(calls));
        EXPECT_EQ(port.starts, 1);
        EXPECT_EQ(port.ends, 1);
        EXPECT_EQ(port.closes, 1);
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the contents
        // of the vectors.
        EXPECT_TRUE(port.received == stream) << port.received.size() << " of " << total;
    }
}

TEST_F(LanguageMonitor, FailedAndShortWritesBelowAreReportedAsSuch) {
    // The faults are aimed at write 2, since write 1 is a good 64-byte one. The last two fields
    // are what the caller must see from the second write.
    struct Case {
        const char* name;
        int failAt;
        DWORD failError;
        DWORD failTake;
        int shortAt;
        DWORD shortTake;
        BOOL result;
        DWORD written;
    };
    const Case cases[] = {
        {"short", 0, 0, 0, 2, 100, TRUE, 100},
        {"nothing taken", 0, 0, 0, 2, 0, TRUE, 0},
        {"failed", 2, ERROR_NOT_READY, 0, 0, 0, FALSE, 0},
        {"failed after some bytes", 2, ERROR_PRINT_CANCELLED, 17, 0, 0, FALSE, 17},
    };
    const std::vector<BYTE> stream = PrinterStream();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port = FakePort();
        port.failAt = c.failAt;
        port.failError = c.failError;
        port.failTake = c.failTake;
        port.shortAt = c.shortAt;
        port.shortTake = c.shortTake;
        HANDLE handle = Open();
        ASSERT_NE(handle, nullptr);
        DOC_INFO_1W info = {};
        ASSERT_TRUE(StartDoc(handle, &info));
        DWORD written = 0;
        ASSERT_TRUE(table_->pfnWritePort(handle, const_cast<BYTE*>(stream.data()), 64, &written));
        // A value no case expects, so a count left unset by the call shows up. The last error is
        // cleared for the same reason.
        written = 0xdeadbeef;
        SetLastError(0);
        BOOL result =
            table_->pfnWritePort(handle, const_cast<BYTE*>(stream.data()) + 64, 4096, &written);
        // Read straight after the call, before the checks below can run anything that changes the
        // last error.
        DWORD error = GetLastError();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(written, c.written);
        if (!c.result) {
            EXPECT_EQ(error, c.failError);
        }
        // Nothing was retried or added: the port got what it took, once.
        EXPECT_EQ(port.writes, 2);
        // The good first write plus what the second one took: 64 + 100 = 164 bytes in the "short"
        // case, 64 + 17 = 81 in the last.
        std::vector<BYTE> expected(stream.begin(), stream.begin() + 64 + c.written);
        EXPECT_TRUE(port.received == expected);
        table_->pfnEndDocPort(handle);
        EXPECT_TRUE(table_->pfnClosePort(handle));
    }
}

// No document is started, so these calls have to work on a port that is merely open.
TEST_F(LanguageMonitor, PortControlCallsPassThrough) {
    HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);

    // Four bytes for a buffer of 16: the count must be the port's, not the buffer's. The zero
    // among them would cut the data short if it were handled as text.
    port.toRead = {0x06, 0x15, 0x00, 0xFF};
    BYTE buffer[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(table_->pfnReadPort(handle, buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), port.toRead);

    wchar_t in[] = L"status";
    wchar_t out[16] = {};
    wchar_t value[] = L"";
    DWORD returned = 0;
    EXPECT_TRUE(table_->pfnGetPrinterDataFromPort(handle, 7, value, in, sizeof in, out,
                                                  sizeof out, &returned));
    EXPECT_EQ(port.control, 7u);
    // Counts bytes with the terminator: seven WCHARs, 14 bytes, which fit the 32 of `out`.
    EXPECT_EQ(returned, sizeof in);
    EXPECT_STREQ(out, L"status");

    // In the structure's field order the third value is the constant read timeout and the fifth
    // the constant write timeout, hence 3 and 5 below.
    COMMTIMEOUTS timeouts = {1, 2, 3, 4, 5};
    EXPECT_TRUE(table_->pfnSetPortTimeOuts(handle, &timeouts, 0));
    EXPECT_EQ(port.timeouts.ReadTotalTimeoutConstant, 3u);
    EXPECT_EQ(port.timeouts.WriteTotalTimeoutConstant, 5u);

    EXPECT_TRUE(table_->pfnClosePort(handle));
    EXPECT_EQ(port.closes, 1);
}

TEST_F(LanguageMonitor, AFailedOpenBelowFailsWithItsError) {
    port.openResult = FALSE;
    port.openError = ERROR_FILE_NOT_FOUND;
    // Starts out non-null so that the null expected afterwards proves the monitor cleared it.
    HANDLE handle = reinterpret_cast<HANDLE>(1);
    wchar_t portName[] = L"USB009";
    wchar_t printerName[] = L"ZR8000D";
    SetLastError(0);
    EXPECT_FALSE(table_->pfnOpenPortEx(monitor_, &belowMonitorHandle, portName, printerName,
                                       &handle, &below));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(handle, nullptr);

    // A handle the monitor never gave out is refused, not followed.
    DWORD written = 0;
    BYTE byte = 0;
    // Real, zeroed memory, so a monitor that looks at what the handle points to can read it
    // without a fault and still has to refuse it.
    BYTE bogus[64] = {};
    EXPECT_FALSE(table_->pfnWritePort(bogus, &byte, 1, &written));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(table_->pfnWritePort(nullptr, &byte, 1, &written));
    EXPECT_EQ(port.writes, 0);
}

// ---------------------------------------------------------------------------
// Wine's spooler

std::string SystemFolder() {
    // Zeroed, so a failed call yields an empty string.
    char path[MAX_PATH] = {};
    GetSystemDirectoryA(path, MAX_PATH);
    return path;
}

// Goes through the spooler's own API instead of the fixture. AddMonitorA takes a bare DLL name and
// expects the file in the system folder, so the copy must come first; it overwrites one left by an
// earlier run.
TEST(LanguageMonitorSpooler, AddMonitorLoadsItAndDeleteMonitorRemovesIt) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string source = self;
    source = source.substr(0, source.find_last_of('\\') + 1) + "zr80lm.dll";
    std::string installed = SystemFolder() + "\\zr80lm.dll";
    ASSERT_TRUE(CopyFileA(source.c_str(), installed.c_str(), FALSE)) << GetLastError();

    // The spooler structures take non-const char pointers, so the names live in std::string
    // objects that must outlast the calls.
    std::string name = kMonitorName;
    std::string environment = "Windows NT x86";
    std::string dll = "zr80lm.dll";
    MONITOR_INFO_2A info = {name.data(), environment.data(), dll.data()};
    // EXPECT, not ASSERT, so that a failure here still reaches the removal of the monitor and of
    // the copied file.
    EXPECT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    EXPECT_TRUE(driverinstall::MonitorListed(kMonitorName));

    EXPECT_TRUE(DeleteMonitorA(nullptr, nullptr, name.data())) << GetLastError();
    EXPECT_FALSE(driverinstall::MonitorListed(kMonitorName));
    // A second removal must fail as unknown, which shows that the first one really took the
    // registration away.
    EXPECT_FALSE(DeleteMonitorA(nullptr, nullptr, name.data()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINT_MONITOR));
    DeleteFileA(installed.c_str());
}

} // namespace
