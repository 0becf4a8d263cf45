// The driver's trace: the line a failing page and its hooks leave, naming
// the hook and the reason, and nothing at all while nothing listens.
#include "PrintJobFixture.h"

#include <hosted/Resources.h>

#include <stdlib.h>

#include <functional>
#include <string>

#include "PageTables.h"

namespace {

// What the driver sent to the hosted debug output while run ran.
std::string Traced(bool listening, const std::function<void()>& run) {
    if (listening) {
        // The last argument overwrites a value inherited from the environment, so listening means
        // "1" here whatever the caller had set.
        setenv("ZR80_TRACE", "1", 1);
    } else {
        // An inherited value would otherwise make the silent case listen.
        unsetenv("ZR80_TRACE");
    }
    // The capture brackets run alone. GoogleTest allows one stderr capturer at a time, so run must
    // not start its own, and calls of Traced cannot be nested.
    testing::internal::CaptureStderr();
    run();
    std::string out = testing::internal::GetCapturedStderr();
    // Cleared in both cases, so the setting does not carry over into the next test of the process.
    unsetenv("ZR80_TRACE");
    return out;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa", at 0 and at 1.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(DriverTrace, AFailedPageSaysWhyOnceAndEachFailingHookRepeatsIt) {
    const struct {
        const char* name;
        hosted::WriteFault fault;
        bool hideTable;
        const char* reason;
    } cases[] = {
        {"a short write", {hosted::WriteFault::Short, 200}, false,
         "the printer took fewer bytes than it was given"},
        {"a failed write", {hosted::WriteFault::Fail, 5000}, false, "WritePrinter failed"},
        {"a missing colour table", {}, true,
         "the colour tables are missing from zr80rend.dll or short, or no memory for them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivateDevMode dm = printjob::JobDevMode();
        if (c.hideTable) {
            hosted::HideResource("zr80rend.dll", kColorTableType, kCyanLevelMapId);
        }
        printjob::JobResult result;
        const std::string trace = Traced(true, [&] {
            result = printjob::Print(dm, {printjob::FillPage(0x8040C0)}, c.fault);
        });
        // The hidden table is process-wide state for the jobs that follow, so it is shown again
        // before the checks and hidden anew for the silent run.
        hosted::ShowAllResources();
        EXPECT_FALSE(result.ok);
        const std::string reason = std::string(c.reason) + "\n";
        // The page's failure first, then the hook that returned FALSE for it.
        EXPECT_EQ(trace.rfind("zr80rend: the page fails: " + reason, 0), 0u) << trace;
        EXPECT_EQ(Count(trace, "zr80rend: the page fails: "), 1u) << trace;
        // One match is the page's own line and at least one more is a hook's. The count has no
        // upper bound, as several hooks may repeat the reason.
        EXPECT_GE(Count(trace, reason), 2u) << trace;
        EXPECT_NE(trace.find("zr80rend: Drv"), std::string::npos) << trace;

        // The same job with nobody listening leaves nothing.
        if (c.hideTable) {
            hosted::HideResource("zr80rend.dll", kColorTableType, kCyanLevelMapId);
        }
        // The lambda overwrites result, so the check after it is about this silent run, which must
        // fail just as the traced one did.
        EXPECT_EQ(Traced(false, [&] {
                      result = printjob::Print(dm, {printjob::FillPage(0x8040C0)}, c.fault);
                  }),
                  "");
        hosted::ShowAllResources();
        EXPECT_FALSE(result.ok);
    }
    // A job that prints leaves nothing either.
    printjob::JobResult result;
    // Listening is on here, so the empty trace comes from the job's success and not from the
    // switch.
    EXPECT_EQ(Traced(true, [&] {
                  result = printjob::Print(printjob::JobDevMode(), {printjob::FillPage(0x8040C0)});
              }),
              "");
    EXPECT_TRUE(result.ok) << result.error;
}

TEST(DriverTrace, AHookRefusedOutrightNamesItself) {
    HMODULE module = LoadLibraryW(L"zr80rend.dll");
    ASSERT_NE(module, nullptr);
    using EnableDriver = BOOL(APIENTRY*)(ULONG, ULONG, DRVENABLEDATA*);
    // The step through void (*)() keeps GCC's function cast warning quiet, as it accepts that type
    // as a match for any function.
    auto enable = reinterpret_cast<EnableDriver>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DrvEnableDriver")));
    ASSERT_NE(enable, nullptr);
    DRVENABLEDATA data = {};
    EXPECT_EQ(Traced(true, [&] { EXPECT_FALSE(enable(0, sizeof data, &data)); }),
              "zr80rend: DrvEnableDriver: an engine older than the driver, or a short "
              "DRVENABLEDATA\n");
    // The version is valid this time, so the missing structure is the only ground for refusal.
    EXPECT_EQ(Traced(true, [&] { EXPECT_FALSE(enable(DDI_DRIVER_VERSION_NT5, sizeof data, nullptr)); }),
              "zr80rend: DrvEnableDriver: no DRVENABLEDATA\n");
    // enable points into the module, so it is released only after the last call.
    FreeLibrary(module);
}

} // namespace
