// DevQueryPrintEx: which job DEVMODEs the printer takes, and the message and
// length protocol of a refusal in both languages.
#include "UiExports.h"

#include <functional>

namespace uitest {
namespace {

// One reason for refusal. The code exists only inside these tests: it ties a broken field to the
// text expected in each language. The export hands back text and no code, so a refusal is
// recognised by its wording.
struct Message {
    int code;
    const char* english;
    const char* japanese;
};

const Message kMessages[] = {
    {100, "Invalid DEVMODE structure.", "無効なDEVMODE構造体です。"},
    {101, "Invalid orientation.", "用紙の向きが無効です。"},
    {102, "Invalid scale factor.", "拡大率が無効です。"},
    {103, "Invalid number of copies.", "印刷枚数が無効です。"},
    {104, "Invalid resolution.", "解像度が無効です。"},
};

// Code 0 stands for an accepted job and has no entry, so it yields the empty text. That is also
// what Query reads from an untouched buffer, which lets one comparison serve both outcomes.
const char* EnglishFor(int code) {
    for (const Message& m : kMessages)
        if (m.code == code)
            return m.english;
    return "";
}

// Marks buffer characters nobody has written. Query depends on this value not occurring in any of
// the messages.
constexpr WCHAR kUntouched = 0xCDCD;

// Query wraps the export in a marked buffer, so each test can check the answer, the text, the
// reported length and the exact extent of the write together.
class DevQueryPrintTest : public UiTest {
protected:
    struct Result {
        BOOL accepted;
        std::string text; // what the buffer holds up to its first NUL
        DWORD cchNeeded;
        size_t untouchedFrom; // characters written, text and NUL
    };

    Result Query(DEVMODEW* dm, DWORD room) {
        // Eight characters more than the driver is told about, so a small overrun lands in marked
        // memory and is reported by the loop below.
        std::vector<WCHAR> buffer(room + 8, kUntouched);
        DEVQUERYPRINT_INFO info{};
        info.cbSize = sizeof(info);
        info.Level = 1;
        info.pDevMode = dm;
        info.pszErrorStr = buffer.data();
        info.cchErrorStr = room;
        // A value no message length would give, so a test can tell whether the driver set the
        // field or left it alone.
        info.cchNeeded = 0xDEADBEEF;
        Result r;
        r.accepted = Ui().devQueryPrintEx(&info);
        size_t n = 0;
        // The bound and the marker check keep this from running off the end when the text has no
        // NUL.
        while (n < buffer.size() && buffer[n] != 0 && buffer[n] != kUntouched)
            ++n;
        r.text = hosted::ToUtf8(buffer.data(), static_cast<int>(n));
        r.cchNeeded = info.cchNeeded;
        // The written prefix, and a check that nothing was written after it.
        r.untouchedFrom = 0;
        // Unlike the loop above, this one counts the NUL. For "Invalid orientation." the text has
        // 20 characters and untouchedFrom becomes 21.
        while (r.untouchedFrom < buffer.size() && buffer[r.untouchedFrom] != kUntouched)
            ++r.untouchedFrom;
        for (size_t i = r.untouchedFrom; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], kUntouched) << "written beyond the text at " << i;
        return r;
    }
};

TEST_F(DevQueryPrintTest, JobDevModesAreCheckedFieldByField) {
    const PrivateDevMode defaults = DriverDefaults();
    struct Case {
        const char* name;
        std::function<void(PrivateDevMode&)> change;
        int code; // 0: accepted
    } cases[] = {
        {"our defaults", [](PrivateDevMode&) {}, 0},
        {"other driver version", [](PrivateDevMode& d) { d.dm.dmDriverVersion = 0x0400; }, 100},
        {"dmSpecVersion 0x0400", [](PrivateDevMode& d) { d.dm.dmSpecVersion = 0x0400; }, 100},
        {"public part only", [](PrivateDevMode& d) { d.dm.dmDriverExtra = 0; }, 100},
        {"model we do not carry", [](PrivateDevMode& d) { d.modelIndex = 2; }, 100},
        {"model 0", [](PrivateDevMode& d) { d.modelIndex = 0; }, 100},
        {"orientation 0", [](PrivateDevMode& d) { d.dm.dmOrientation = 0; }, 101},
        {"orientation 3", [](PrivateDevMode& d) { d.dm.dmOrientation = 3; }, 101},
        {"landscape", [](PrivateDevMode& d) { d.dm.dmOrientation = 2; }, 0},
        {"scale 24", [](PrivateDevMode& d) { d.dm.dmScale = 24; }, 102},
        {"scale 25", [](PrivateDevMode& d) { d.dm.dmScale = 25; }, 0},
        {"scale 400", [](PrivateDevMode& d) { d.dm.dmScale = 400; }, 0},
        {"scale 401", [](PrivateDevMode& d) { d.dm.dmScale = 401; }, 102},
        {"copies 0", [](PrivateDevMode& d) { d.dm.dmCopies = 0; }, 103},
        {"copies 50", [](PrivateDevMode& d) { d.dm.dmCopies = 50; }, 0},
        {"copies 51", [](PrivateDevMode& d) { d.dm.dmCopies = 51; }, 103},
        {"x resolution 300", [](PrivateDevMode& d) { d.dm.dmPrintQuality = 300; }, 104},
        {"y resolution 600", [](PrivateDevMode& d) { d.dm.dmYResolution = 600; }, 104},
        {"Letter Long",
         [](PrivateDevMode& d) {
             // The public and the private paper code are set together, so the job describes one
             // paper consistently.
             d.dm.dmPaperSize = 293;
             d.paperId = 293;
         },
         0},
        {"first failure wins",
         [](PrivateDevMode& d) {
             // Both fields are out of range, but only the scale message is expected, so scale has
             // to be checked before copies.
             d.dm.dmScale = 1;
             d.dm.dmCopies = 0;
         },
         102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so no change reaches the next case.
        PrivateDevMode dm = defaults;
        c.change(dm);
        // 256 characters hold any of the messages, which keeps the length protocol out of this
        // test.
        Result r = Query(&dm.dm, 256);
        EXPECT_EQ(r.accepted, c.code == 0 ? TRUE : FALSE);
        EXPECT_EQ(r.text, EnglishFor(c.code));
    }
    Result none = Query(nullptr, 256);
    EXPECT_TRUE(none.accepted) << "a job without a DEVMODE prints with the printer's settings";
    // Acceptance writes nothing at all, not even a NUL.
    EXPECT_EQ(none.untouchedFrom, 0u);
}

// With room for the text but not its NUL nothing is copied and cchNeeded
// says how much is needed; one more character and the text arrives whole.
TEST_F(DevQueryPrintTest, MessagesFollowTheLengthProtocolInBothLanguages) {
    const PrivateDevMode defaults = DriverDefaults();
    // Breaks just the one field that leads to the given code. A code without a case would return
    // the defaults, which the driver accepts, so a new message needs a case here too.
    auto failing = [&](int code) {
        PrivateDevMode d = defaults;
        switch (code) {
        case 100:
            d.dm.dmSize = 156;
            break;
        case 101:
            d.dm.dmOrientation = 0;
            break;
        case 102:
            d.dm.dmScale = 401;
            break;
        case 103:
            d.dm.dmCopies = 51;
            break;
        case 104:
            d.dm.dmPrintQuality = 600;
            break;
        }
        return d;
    };
    for (LANGID lang : {kEnglish, kJapanese}) {
        hosted::SetUserLanguage(lang);
        for (const Message& m : kMessages) {
            const std::string text = lang == kEnglish ? m.english : m.japanese;
            // Lengths count UTF-16 units, not UTF-8 bytes. The Japanese orientation message is 11
            // units but 33 bytes, so a buffer of 11 is one short and 12 must be reported as
            // needed.
            const DWORD length = static_cast<DWORD>(hosted::ToUtf16(text).size());
            SCOPED_TRACE(text);
            PrivateDevMode dm = failing(m.code);

            Result tight = Query(&dm.dm, length);
            EXPECT_FALSE(tight.accepted);
            EXPECT_EQ(tight.cchNeeded, length + 1);
            EXPECT_EQ(tight.untouchedFrom, 0u) << "nothing copied";

            Result room = Query(&dm.dm, length + 1);
            EXPECT_FALSE(room.accepted);
            EXPECT_EQ(room.text, text);
            EXPECT_EQ(room.untouchedFrom, length + 1) << "text and NUL, nothing more";
            // The preset value from Query must survive when the text fits.
            EXPECT_EQ(room.cchNeeded, 0xDEADBEEFu) << "cchNeeded only reports a shortage";
        }
    }
    // The first message, 26 characters, is the one the spooler meets most.
    hosted::SetUserLanguage(kEnglish);
    PrivateDevMode dm = failing(100);
    // The 26 characters leave no room for the NUL, hence 27.
    EXPECT_EQ(Query(&dm.dm, 26).cchNeeded, 27u);
}

TEST_F(DevQueryPrintTest, CallerMistakesGetADefinedAnswer) {
    SetLastError(0);
    EXPECT_FALSE(Ui().devQueryPrintEx(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // No buffer at all: whatever count is named, there is no room.
    PrivateDevMode dm = DriverDefaults();
    dm.dm.dmCopies = 0;
    DEVQUERYPRINT_INFO info{};
    info.cbSize = sizeof(info);
    info.pDevMode = &dm.dm;
    info.pszErrorStr = nullptr;
    // The count claims plenty of room, but the null pointer has to win. "Invalid number of
    // copies." has 25 characters, so 26 are needed with the NUL.
    info.cchErrorStr = 1000;
    EXPECT_FALSE(Ui().devQueryPrintEx(&info));
    EXPECT_EQ(info.cchNeeded, 26u);
}

// Without its message (a damaged resource) the job is still refused, with an
// empty text.
TEST_F(DevQueryPrintTest, MissingMessageStillRefusesTheJob) {
    // String resources (type 6) are stored in blocks of 16, and string n lies in block n / 16 + 1.
    // For 2000 that is block 126, which holds strings 2000 to 2015.
    hosted::HideResource("zr80ui.dll", 6, 2000 / 16 + 1);
    PrivateDevMode dm = DriverDefaults();
    dm.dm.dmScale = 0;
    Result r = Query(&dm.dm, 0);
    EXPECT_FALSE(r.accepted);
    // An empty text still needs its NUL, so a room of 0 is one character short.
    EXPECT_EQ(r.cchNeeded, 1u);
    r = Query(&dm.dm, 10);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.text, "");
    // With room available only the NUL is written, so the caller gets a terminated string and not
    // stale buffer content.
    EXPECT_EQ(r.untouchedFrom, 1u);
}

} // namespace
} // namespace uitest
