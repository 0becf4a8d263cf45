// DevModeHolder against the hosted spooler and the device description that
// zr80rend carries: defaults, the merge rules, derived fields, attaching a
// caller's buffer, and what happens when a record or the printer is missing.
#include <windows.h>
#include <winspool.h>

#include <hosted/Faults.h>
#include <hosted/Resources.h>
#include <hosted/Spooler.h>
#include <hosted/Utf.h>

#include "DevModeHolder.h"
#include "ExpectedDevMode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace hosted;

constexpr char kPrinter[] = "Photo Room";
constexpr char kDriver[] = "VESTRA ZR8000D(USB)";

// Copies the record's raw bytes, so that a comparison also covers fields a test does not name.
std::vector<BYTE> Bytes(const PrivateDevMode& dm) {
    const auto* p = reinterpret_cast<const BYTE*>(&dm);
    return std::vector<BYTE>(p, p + sizeof(dm));
}

// Loads the module once for the suite and gives each test a reset spooler with one printer of
// model 1. Handles from Open() belong to the fixture: the holders borrow them, and TearDown closes
// them after the holders of the test body are gone.
class DevModeHolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = LoadLibraryW(hosted::AsWide(u"zr80rend.dll"));
        ASSERT_NE(module, nullptr);
    }
    static void TearDownTestSuite() { FreeLibrary(module); }

    void SetUp() override {
        // The reset has to come before AddPrinter, or it would take the new printer away again.
        SpoolerReset();
        hosted::ShowAllResources();
        // With no stored DEVMODE, BuildDefaults has to work the settings out from the driver name
        // and the records.
        AddPrinter(kPrinter, kDriver, {});
    }
    void TearDown() override {
        for (HANDLE h : handles) {
            ClosePrinter(h);
        }
        // A test may end with a resource hidden or, after a failed assertion, with a fault still
        // armed; neither may reach the next test.
        hosted::ShowAllResources();
        hosted::ResetAllocationFaults();
    }

    // stored is the DEVMODE the spooler keeps for the printer; empty means it has none.
    static void AddPrinter(const std::string& name, const std::string& driver,
                           std::vector<BYTE> stored) {
        PrinterSetup setup;
        setup.name = name;
        setup.driverName = driver;
        setup.devMode = std::move(stored);
        ASSERT_TRUE(SpoolerAddPrinter(setup));
    }

    HANDLE Open(const std::string& name) {
        const std::u16string wide = hosted::ToUtf16(name);
        HANDLE h = nullptr;
        // OpenPrinterW takes a non-const string, hence the cast.
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(hosted::AsWide(wide)), &h, nullptr));
        handles.push_back(h);
        return h;
    }

    // The settings a default printer of ours resolves to.
    PrivateDevMode Defaults() {
        DevModeHolder holder(module, Open(kPrinter));
        EXPECT_TRUE(holder.BuildDefaults());
        // The record belongs to the holder, so it is copied out before the holder is destroyed.
        return *holder.DevMode();
    }

    // Static because the set-up of the suite runs without a fixture object.
    static HMODULE module;
    std::vector<HANDLE> handles;
};

HMODULE DevModeHolderTest::module = nullptr;

TEST_F(DevModeHolderTest, DefaultsOfThePrinterModel) {
    const PrivateDevMode d = Defaults();
    EXPECT_EQ(hosted::ToUtf8(d.dm.dmDeviceName), kPrinter);
    expected::ExpectDefaultDevMode(d);

    // The colour settings must equal what a plain ResetColorAdjust gives, byte for byte.
    ColorAdjustSettings colours;
    ResetColorAdjust(colours);
    EXPECT_EQ(std::memcmp(&d.colorAdjust, &colours, sizeof(colours)), 0);
}

// The driver name decides the model, so a name in lower case must lead to the same model 1 and
// paper 292 as the usual spelling.
TEST_F(DevModeHolderTest, DriverNameMatchesWithoutRegardToCase) {
    AddPrinter("Lower", "vestra zr8000d(usb)", {});
    DevModeHolder holder(module, Open("Lower"));
    EXPECT_TRUE(holder.BuildDefaults());
    EXPECT_EQ(holder.DevMode()->modelIndex, 1);
    EXPECT_EQ(holder.DevMode()->paperId, 292);
}

// BuildDefaults reports false but still fills in what needs no match: the device name, model 1 and
// scale 100. Paper, resolution, printable size and print mode stay 0.
TEST_F(DevModeHolderTest, UnknownDriverLeavesModelOneWithoutPaper) {
    AddPrinter("Other", "Some Other Printer", {});
    DevModeHolder holder(module, Open("Other"));
    EXPECT_FALSE(holder.BuildDefaults());
    const PrivateDevMode& d = *holder.DevMode();
    EXPECT_EQ(hosted::ToUtf8(d.dm.dmDeviceName), "Other");
    EXPECT_EQ(d.modelIndex, 1);
    EXPECT_EQ(d.paperId, 0);
    EXPECT_EQ(d.dm.dmPaperSize, 0);
    EXPECT_EQ(d.dm.dmPrintQuality, 0);
    EXPECT_EQ(d.printableWidth, 0);
    EXPECT_EQ(d.printMode, 0);
    EXPECT_EQ(d.dm.dmScale, 100);
}

// Without a printer there is no name to match, so even the model stays 0, whereas an unknown
// driver name gives model 1.
TEST_F(DevModeHolderTest, NoPrinterLeavesOnlyTheFixedDefaults) {
    // The cast picks the constructor that takes a handle; a bare nullptr would fit the one that
    // takes a printer name just as well.
    DevModeHolder holder(module, static_cast<HANDLE>(nullptr));
    EXPECT_FALSE(holder.BuildDefaults());
    const PrivateDevMode& d = *holder.DevMode();
    EXPECT_TRUE(HasDriverSignature(&d.dm));
    EXPECT_EQ(d.dm.dmDeviceName[0], 0);
    EXPECT_EQ(d.modelIndex, 0);
    EXPECT_EQ(d.paperId, 0);
    EXPECT_EQ(d.dm.dmPrintQuality, 0);
    EXPECT_EQ(d.dm.dmYResolution, 0);
    EXPECT_EQ(d.printMode, 0);
    EXPECT_EQ(d.dm.dmCopies, 1);
    EXPECT_EQ(d.sharpness, 4);
}

// Lets a holder build a valid record that differs from the defaults, stores it with a few more
// changes and expects the same bytes back. That includes the device name: it stays Photo Room
// although the printer is called Stored.
TEST_F(DevModeHolderTest, StoredSignedDevModeIsTakenByteForByte) {
    // Letter Long landscape with its derived fields as the records give them.
    PrivateDevMode stored = Defaults();
    {
        PrivateDevMode in = stored;
        // The flags name the public fields Merge may take; without DM_PAPERSIZE the 293 would be
        // passed over.
        in.dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        in.dm.dmPaperSize = 293;
        in.dm.dmOrientation = 2;
        DevModeHolder holder(module, Open(kPrinter));
        // Merge works on top of the current record, so the defaults have to be there first.
        holder.BuildDefaults();
        holder.Merge(&in.dm);
        stored = *holder.DevMode();
    }
    // Stops here if the merge did not take the paper, since the comparison below would then say
    // nothing about a record with another paper.
    ASSERT_EQ(stored.paperId, 293);
    // These differ from the defaults, so a holder that built a new record instead of taking this
    // one is caught.
    stored.sharpness = 6;
    stored.dm.dmScale = 1000; // only the print-time check cares
    stored.colorAdjust.basicAdjust.gamma[1] = 3;
    // A driver name no model string matches: the strings are not consulted.
    AddPrinter("Stored", "Not Our Driver", Bytes(stored));
    DevModeHolder holder(module, Open("Stored"));
    EXPECT_TRUE(holder.BuildDefaults());
    EXPECT_EQ(Bytes(*holder.DevMode()), Bytes(stored));
}

// A stored DEVMODE with the signature but damaged fields: what follows from
// model, paper, orientation and resolution is derived again, and what the
// merge range-checks is taken as the merge would take it; the rest stays.
TEST_F(DevModeHolderTest, DamagedStoredDevModeIsDerivedAgain) {
    // damage spoils the stored record and expect adjusts the expected one; an empty expect means
    // the sound values come back. Where just the public paper size is set to 293, the private
    // paperId is still 292 and wins, so dmPaperSize returns to 292.
    struct Case {
        const char* what;
        std::function<void(PrivateDevMode&)> damage;
        std::function<void(PrivateDevMode&)> expect; // from the sound record
    };
    const Case cases[] = {
        {"printable 32767 x 32767",
         [](PrivateDevMode& d) { d.printableWidth = d.printableHeight = 32767; },
         {}},
        {"portrait 100 x 50",
         [](PrivateDevMode& d) {
             // The portrait size follows from the paper, so it is derived again just like the
             // printable size.
             d.portraitWidth = 100;
             d.portraitHeight = 50;
         },
         {}},
        {"paper size and offsets",
         [](PrivateDevMode& d) {
             // None of these is a setting of its own: they follow from paper, orientation and
             // resolution, so the stored values do not count.
             d.dm.dmPaperWidth = -1;
             d.dm.dmPaperLength = 30000;
             d.offsetLeft = 999;
             d.offsetTop = -999;
             d.invertOrientation = 5;
             d.resolutionId = 7;
         },
         {}},
        {"public paper size of another paper",
         [](PrivateDevMode& d) { d.dm.dmPaperSize = 293; },
         {}},
        {"copies 256", [](PrivateDevMode& d) { d.dm.dmCopies = 256; },
         [](PrivateDevMode& d) { d.dm.dmCopies = 1; }},
        {"copies 0", [](PrivateDevMode& d) { d.dm.dmCopies = 0; },
         [](PrivateDevMode& d) { d.dm.dmCopies = 1; }},
        {"orientation 3", [](PrivateDevMode& d) { d.dm.dmOrientation = 3; }, {}},
        {"scale 0", [](PrivateDevMode& d) { d.dm.dmScale = 0; }, {}},
        {"scale -32768", [](PrivateDevMode& d) { d.dm.dmScale = -32768; }, {}},
        {"colour 1, source 7",
         [](PrivateDevMode& d) {
             // Both have a fixed value, colour 2 and source 1, so whatever is stored gives way to
             // it.
             d.dm.dmColor = 1;
             d.dm.dmDefaultSource = 7;
         },
         {}},
        {"resolution not listed",
         [](PrivateDevMode& d) {
             // The pair 600 by 600 is not among the model's resolutions, so both fields go back to
             // 314.
             d.dm.dmPrintQuality = 600;
             d.dm.dmYResolution = 600;
         },
         {}},
        {"paper the model does not list",
         [](PrivateDevMode& d) {
             // Both ids name the same unlisted paper, so neither can correct the other and the
             // paper falls back to 292.
             d.paperId = 9;
             d.dm.dmPaperSize = 9;
         },
         {}},
    };
    const PrivateDevMode sound = Defaults();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateDevMode stored = sound;
        // These two are valid but not the defaults. That they survive shows the record was
        // repaired and not replaced by a new one.
        stored.sharpness = 2; // kept as stored
        stored.colorAdjust.basicAdjust.contrast[2] = -7;
        // Copied after the kept settings and before the damage, so it holds just what must come
        // back.
        PrivateDevMode expected = stored;
        c.damage(stored);
        // Calling an empty std::function would throw, so the cases without an expect skip this.
        if (c.expect) {
            c.expect(expected);
        }
        // The printers added earlier in the loop are still there, so each case needs a name of its
        // own.
        const std::string name = "Damaged " + std::to_string(++n);
        AddPrinter(name, kDriver, Bytes(stored));
        DevModeHolder holder(module, Open(name));
        EXPECT_TRUE(holder.BuildDefaults());
        // The expected record carries the device name Photo Room, so this also shows that the
        // stored name is left alone.
        EXPECT_EQ(Bytes(*holder.DevMode()), Bytes(expected));
    }
}

// With another driver version the record is not ours. Nothing is taken from it, not even
// orientation 2, which would be valid.
TEST_F(DevModeHolderTest, StoredDevModeOfAnotherDriverVersionIsIgnored) {
    PrivateDevMode stored = Defaults();
    stored.dm.dmDriverVersion = 0x0400;
    stored.dm.dmOrientation = 2;
    stored.sharpness = 6;
    AddPrinter("Old", kDriver, Bytes(stored));
    DevModeHolder holder(module, Open("Old"));
    EXPECT_TRUE(holder.BuildDefaults());
    // These defaults belong to Photo Room, while the holder built its record anew for Old and
    // filled in that name.
    PrivateDevMode expected = Defaults();
    // The printers' names differ; compare the rest.
    std::memset(expected.dm.dmDeviceName, 0, sizeof(expected.dm.dmDeviceName));
    std::memset(holder.DevMode()->dm.dmDeviceName, 0, sizeof(expected.dm.dmDeviceName));
    EXPECT_EQ(std::memcmp(holder.DevMode(), &expected, sizeof(expected)), 0);
}

// ---------------------------------------------------------------------------
// Merge rules

enum class Source { Ours, Foreign };

// One merge: input edits a copy of the defaults, and check looks at the holder's record
// afterwards. name also becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct MergeCase {
    const char* name;
    Source source;
    std::function<void(PrivateDevMode&)> input;
    std::function<void(const PrivateDevMode&)> check;
};

// GoogleTest finds this function through its argument type and prints the name; without it, a
// failure would show the raw bytes of the case.
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class MergeRules : public DevModeHolderTest, public ::testing::WithParamInterface<MergeCase> {};

// Merges the input of each case into fresh defaults for the same printer, so a field that differs
// afterwards can only have come through the merge.
TEST_P(MergeRules, TakesOnlyWhatPassesTheChecks) {
    const MergeCase& c = GetParam();
    PrivateDevMode input = Defaults();
    // Cleared so that a public field counts just where the case sets its flag.
    input.dm.dmFields = 0;
    if (c.source == Source::Foreign) {
        // The version alone makes the input foreign. Its private part still has our layout, so a
        // merge that skipped this check would copy it without any visible sign.
        input.dm.dmDriverVersion = 0x0400;
    }
    c.input(input);
    DevModeHolder holder(module, Open(kPrinter));
    holder.BuildDefaults();
    holder.Merge(&input.dm);
    const PrivateDevMode& out = *holder.DevMode();
    c.check(out);
    // Never changed by a merge, whatever the input says.
    EXPECT_EQ(out.dm.dmFields, 0x01806F13u);
    EXPECT_EQ(out.dm.dmDefaultSource, 1);
    EXPECT_EQ(out.dm.dmColor, 2);
    EXPECT_EQ(out.dm.dmTTOption, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeRules,
    ::testing::Values(MergeCase{"ForeignTakesOnlyOrientationAndCopies", Source::Foreign,
                                [](PrivateDevMode& in) {
                                    // Five fields are flagged and the private part is changed as
                                    // well, yet just orientation and copies may arrive.
                                    in.dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE |
                                                     DM_COPIES | DM_PRINTQUALITY;
                                    in.dm.dmOrientation = 2;
                                    in.dm.dmPaperSize = DMPAPER_A4;
                                    in.dm.dmScale = 50;
                                    in.dm.dmCopies = 3;
                                    in.dm.dmPrintQuality = 600;
                                    in.sharpness = 7;
                                    in.colorAdjust.basicAdjust.enabled = 1;
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.dm.dmOrientation, 2);
                                    EXPECT_EQ(out.dm.dmCopies, 3);
                                    EXPECT_EQ(out.dm.dmPaperSize, 292);
                                    EXPECT_EQ(out.dm.dmScale, 100);
                                    EXPECT_EQ(out.dm.dmPrintQuality, 314);
                                    EXPECT_EQ(out.sharpness, 4);
                                    EXPECT_EQ(out.colorAdjust.basicAdjust.enabled, 0);
                                    // Derived for landscape.
                                    EXPECT_EQ(out.printableWidth, 3134);
                                    // Landscape swaps the sides: in portrait the printable area is
                                    // 2508 wide and 3134 high.
                                    EXPECT_EQ(out.printableHeight, 2508);
                                    EXPECT_EQ(out.offsetLeft, 27);
                                    EXPECT_EQ(out.offsetTop, 3);
                                }},
                      MergeCase{"ForeignPublicFieldsEndAtItsSize", Source::Foreign,
                                [](PrivateDevMode& in) {
                                    in.dm.dmFields = DM_ORIENTATION | DM_COPIES;
                                    in.dm.dmOrientation = 2;
                                    in.dm.dmCopies = 3;
                                    // The input ends right after dmOrientation, a SHORT of 2
                                    // bytes. dmCopies lies behind that end, so its flag alone must
                                    // not cause a read there.
                                    in.dm.dmSize = offsetof(DEVMODEW, dmOrientation) + 2;
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.dm.dmOrientation, 2);
                                    EXPECT_EQ(out.dm.dmCopies, 1); // lies past the input's end
                                }},
                      MergeCase{"OwnLetterLong", Source::Ours,
                                [](PrivateDevMode& in) {
                                    in.dm.dmFields = DM_PAPERSIZE;
                                    in.dm.dmPaperSize = 293;
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.paperId, 293);
                                    EXPECT_EQ(out.dm.dmPaperSize, 293);
                                    // A DEVMODE gives paper sizes in tenths of a millimetre, so
                                    // this is 216 by 356 mm.
                                    EXPECT_EQ(out.dm.dmPaperWidth, 2160);
                                    EXPECT_EQ(out.dm.dmPaperLength, 3560);
                                    // The printable width is the same as for paper 292; the height
                                    // grows from 3134 to 3762. In portrait, portraitHeight equals
                                    // the printable height.
                                    EXPECT_EQ(out.printableWidth, 2508);
                                    EXPECT_EQ(out.printableHeight, 3762);
                                    EXPECT_EQ(out.portraitHeight, 3762);
                                    EXPECT_EQ(out.offsetLeft, 6);
                                    EXPECT_EQ(out.offsetTop, 24);
                                }},
                      MergeCase{"OwnPaperTheModelDoesNotList", Source::Ours,
                                [](PrivateDevMode& in) {
                                    in.dm.dmFields = DM_PAPERSIZE;
                                    in.dm.dmPaperSize = DMPAPER_A4;
                                    // The private id names a paper the model does list, but it is
                                    // no fallback for the refused public one: the holder keeps its
                                    // 292.
                                    in.paperId = 293;
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.paperId, 292);
                                    EXPECT_EQ(out.dm.dmPaperSize, 292);
                                }},
                      MergeCase{"PaperSizeWithoutItsFlag", Source::Ours,
                                [](PrivateDevMode& in) { in.dm.dmPaperSize = 293; },
                                [](const PrivateDevMode& out) { EXPECT_EQ(out.paperId, 292); }},
                      MergeCase{"FiftyCopiesAreTaken", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // 50 is the highest count the merge accepts; 51 in the next
                                    // case is refused and leaves the 1 of the defaults.
                                    in.dm.dmFields = DM_COPIES;
                                    in.dm.dmCopies = 50;
                                },
                                [](const PrivateDevMode& out) { EXPECT_EQ(out.dm.dmCopies, 50); }},
                      MergeCase{"FiftyOneCopiesAreNot", Source::Foreign,
                                [](PrivateDevMode& in) {
                                    // A foreign input meets the same copy limit as one of ours.
                                    in.dm.dmFields = DM_COPIES;
                                    in.dm.dmCopies = 51;
                                },
                                [](const PrivateDevMode& out) { EXPECT_EQ(out.dm.dmCopies, 1); }},
                      MergeCase{"ZeroCopiesAreNot", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // The flag is set, so it is the value that is refused, this
                                    // time at the lower end of the range.
                                    in.dm.dmFields = DM_COPIES;
                                    in.dm.dmCopies = 0;
                                },
                                [](const PrivateDevMode& out) { EXPECT_EQ(out.dm.dmCopies, 1); }},
                      MergeCase{"OrientationThreeIsNot", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // Orientation can be 1 or 2. A refused value leaves portrait
                                    // in place, and with it the printable width of 2508.
                                    in.dm.dmFields = DM_ORIENTATION;
                                    in.dm.dmOrientation = 3;
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.dm.dmOrientation, 1);
                                    EXPECT_EQ(out.printableWidth, 2508);
                                }},
                      MergeCase{"PrintQualityWithoutYResolution", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // DM_YRESOLUTION is not set, so the 600 is not considered: the
                                    // one flagged value stands for both directions and gives 314
                                    // by 314.
                                    in.dm.dmFields = DM_PRINTQUALITY;
                                    in.dm.dmPrintQuality = 314;
                                    in.dm.dmYResolution = 600;
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.dm.dmPrintQuality, 314);
                                    EXPECT_EQ(out.dm.dmYResolution, 314);
                                }},
                      MergeCase{"UnlistedPrintQualityIsNot", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // Here both flags are set, so the pair is looked up as asked.
                                    // It is not listed, and the current pair stays as a whole.
                                    in.dm.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
                                    in.dm.dmPrintQuality = 600;
                                    in.dm.dmYResolution = 600;
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.dm.dmPrintQuality, 314);
                                    EXPECT_EQ(out.dm.dmYResolution, 314);
                                }},
                      MergeCase{"ScaleInRange", Source::Ours,
                                [](PrivateDevMode& in) {
                                    in.dm.dmFields = DM_SCALE;
                                    in.dm.dmScale = 50;
                                },
                                [](const PrivateDevMode& out) { EXPECT_EQ(out.dm.dmScale, 50); }},
                      MergeCase{"ZeroScaleKeepsTheCurrent", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // Zero and negative scales are dropped, not raised to the
                                    // nearest valid value, so the 100 of the defaults remains.
                                    in.dm.dmFields = DM_SCALE;
                                    in.dm.dmScale = 0;
                                },
                                [](const PrivateDevMode& out) { EXPECT_EQ(out.dm.dmScale, 100); }},
                      MergeCase{"NegativeScaleKeepsTheCurrent", Source::Ours,
                                [](PrivateDevMode& in) {
                                    in.dm.dmFields = DM_SCALE;
                                    in.dm.dmScale = -40;
                                },
                                [](const PrivateDevMode& out) { EXPECT_EQ(out.dm.dmScale, 100); }},
                      MergeCase{"SmallScaleIsTakenAsAsked", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // The merge does not raise a small scale to some minimum.
                                    in.dm.dmFields = DM_SCALE;
                                    in.dm.dmScale = 10;
                                },
                                [](const PrivateDevMode& out) { EXPECT_EQ(out.dm.dmScale, 10); }},
                      MergeCase{
                          "LargestScaleIsTakenAsAsked", Source::Ours,
                          [](PrivateDevMode& in) {
                              // This is the largest value a SHORT can hold, so the merge sets no
                              // upper limit of its own.
                              in.dm.dmFields = DM_SCALE;
                              in.dm.dmScale = 32767;
                          },
                          [](const PrivateDevMode& out) { EXPECT_EQ(out.dm.dmScale, 32767); }},
                      MergeCase{"PrivateSettingsAreCopied", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // dmFields is still 0 here: its flags govern public fields,
                                    // and the private settings of our own DEVMODE are taken
                                    // without one.
                                    in.sharpness = 7;
                                    in.density = 1;
                                    in.printMode = 2;
                                    in.colorAdjust.fineAdjust.enabled = 1;
                                    in.colorAdjust.basicAdjust.contrast[2] = -90;
                                    in.printableWidth = 1; // derived: never taken
                                    in.dm.dmColor = 1;     // fixed: never taken
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.sharpness, 7);
                                    EXPECT_EQ(out.density, 1);
                                    EXPECT_EQ(out.printMode, 2);
                                    EXPECT_EQ(out.colorAdjust.fineAdjust.enabled, 1);
                                    EXPECT_EQ(SHORT(out.colorAdjust.basicAdjust.contrast[2]),
                                              -90); // packed: copy out
                                    EXPECT_EQ(out.printableWidth, 2508);
                                }},
                      MergeCase{"OwnDevModeOfAnotherModel", Source::Ours,
                                [](PrivateDevMode& in) {
                                    // The signature is ours but the model is not the holder's, so
                                    // the input is treated like a foreign one: orientation is
                                    // taken, paper and sharpness are not.
                                    in.modelIndex = 2;
                                    in.dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
                                    in.dm.dmPaperSize = 293;
                                    in.dm.dmOrientation = 2;
                                    in.sharpness = 7;
                                },
                                [](const PrivateDevMode& out) {
                                    EXPECT_EQ(out.paperId, 292);
                                    EXPECT_EQ(out.sharpness, 4);
                                    EXPECT_EQ(out.dm.dmOrientation, 2);
                                }}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// Null means there is nothing to merge, and the whole record must stay as it was.
TEST_F(DevModeHolderTest, NullInputChangesNothing) {
    DevModeHolder holder(module, Open(kPrinter));
    holder.BuildDefaults();
    const std::vector<BYTE> before = Bytes(*holder.DevMode());
    holder.Merge(nullptr);
    EXPECT_EQ(Bytes(*holder.DevMode()), before);
}

// ---------------------------------------------------------------------------
// Missing records and printer information

TEST_F(DevModeHolderTest, MergeAfterFailedDefaultsEndsUsable) {
    // A holder without a printer starts with model 0 and paper 0, and Merge has to recover from
    // that. Our own input brings paper 293 and scale 50. The foreign one flags both as well but
    // may give neither, so paper 292 and scale 100 result.
    PrivateDevMode own = Defaults();
    own.dm.dmFields = DM_PAPERSIZE | DM_SCALE;
    own.dm.dmPaperSize = 293;
    own.dm.dmScale = 50;
    PrivateDevMode foreign = own;
    // The same values under another driver version, so the signature alone makes the two results
    // differ.
    foreign.dm.dmDriverVersion = 0x0400;

    for (const PrivateDevMode* input : {&own, &foreign}) {
        DevModeHolder holder(module, static_cast<HANDLE>(nullptr));
        EXPECT_FALSE(holder.BuildDefaults());
        holder.Merge(&input->dm);
        const PrivateDevMode& out = *holder.DevMode();
        const bool ours = input == &own;
        // The model was 0 after the failed defaults; sizes and resolution can be derived once it
        // is settled to 1.
        EXPECT_EQ(out.modelIndex, 1);
        EXPECT_EQ(out.paperId, ours ? 293 : 292);
        EXPECT_EQ(out.dm.dmScale, ours ? 50 : 100);
        EXPECT_EQ(out.dm.dmPrintQuality, 314);
        EXPECT_EQ(out.dm.dmYResolution, 314);
        // The height follows the paper: 3762 for 293 and 3134 for 292.
        EXPECT_EQ(out.printableHeight, ours ? 3762 : 3134);
        EXPECT_EQ(out.resolutionId, 1000);
        // Settled to the model, it prints: the renderer writes nothing with 0.
        EXPECT_EQ(out.printMode, 1);
    }
}

// Spoils the record in place and lets UpdateDerived settle it. A valid part is kept: the unknown
// model 9 becomes 1, but paper 293 stays, since model 1 lists it. An unlisted or missing
// resolution becomes 314 by 314.
TEST_F(DevModeHolderTest, UpdateDerivedSettlesWhatNamesNoRecord) {
    struct Case {
        const char* name;
        SHORT modelIndex, paperId, printQuality, yResolution;
        SHORT wantPaper, wantHeight;
    };
    const Case cases[] = {
        {"unknown paper", 1, 500, 314, 314, 292, 3134},
        {"unknown model", 9, 293, 314, 314, 293, 3762},
        {"unlisted resolution", 1, 293, 600, 300, 293, 3762},
        {"no resolution", 1, 292, 0, 0, 292, 3134},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevModeHolder holder(module, Open(kPrinter));
        holder.BuildDefaults();
        // A reference into the holder's record, so UpdateDerived sees the values set here and the
        // checks read its result.
        PrivateDevMode& dm = *holder.DevMode();
        dm.modelIndex = c.modelIndex;
        dm.paperId = c.paperId;
        // Both paper fields get the same id, so neither can correct the other.
        dm.dm.dmPaperSize = c.paperId;
        dm.dm.dmPrintQuality = c.printQuality;
        dm.dm.dmYResolution = c.yResolution;
        holder.UpdateDerived();
        EXPECT_EQ(dm.modelIndex, 1);
        EXPECT_EQ(dm.paperId, c.wantPaper);
        EXPECT_EQ(dm.dm.dmPaperSize, c.wantPaper);
        EXPECT_EQ(dm.dm.dmPrintQuality, 314);
        EXPECT_EQ(dm.dm.dmYResolution, 314);
        EXPECT_EQ(dm.printableHeight, c.wantHeight);
        EXPECT_EQ(dm.resolutionId, 1000);
    }
}

TEST_F(DevModeHolderTest, MissingPaperRecordFallsToTheNextPaper) {
    hosted::HideResource("zr80rend.dll", 600, 301); // A4
    DevModeHolder holder(module, Open(kPrinter));
    holder.BuildDefaults();
    // Model 1 normally gives paper 292. With that paper's record hidden the next one is taken, and
    // its height of 3762 comes with it.
    EXPECT_EQ(holder.DevMode()->paperId, 293);
    EXPECT_EQ(holder.DevMode()->printableHeight, 3762);
}

TEST_F(DevModeHolderTest, WithoutTheModelRecordNothingIsReadOrDerived) {
    hosted::HideResource("zr80rend.dll", 500, 301);
    DevModeHolder holder(module, Open(kPrinter));
    EXPECT_TRUE(holder.BuildDefaults()); // the name string is still there
    // Copied from the holder itself, so signature and model match and only the hidden model record
    // can stand in the way of the copies.
    PrivateDevMode input = *holder.DevMode();
    input.dm.dmFields = DM_ORIENTATION | DM_COPIES;
    input.dm.dmOrientation = 2;
    input.dm.dmCopies = 5;
    holder.Merge(&input.dm);
    const PrivateDevMode& out = *holder.DevMode();
    EXPECT_EQ(out.dm.dmOrientation, 2);
    EXPECT_EQ(out.dm.dmCopies, 1); // no copy limit to check against
    // Without the model record there is no list of papers to choose from, so the paper stays 0,
    // and the new orientation has no sizes to derive.
    EXPECT_EQ(out.paperId, 0);
    EXPECT_EQ(out.printableWidth, 0);
}

// ---------------------------------------------------------------------------
// AttachBuffer

TEST_F(DevModeHolderTest, AttachBufferOnGarbageYieldsTheDefaults) {
    // Declared before the holder, so it outlives the holder that points to it.
    PrivateDevMode buffer;
    // The pattern has no signature of ours, so nothing of it may be merged, and a byte the holder
    // failed to write would still show as 0xA5.
    std::memset(&buffer, 0xA5, sizeof(buffer));
    DevModeHolder holder(module, Open(kPrinter));
    ASSERT_TRUE(holder.AttachBuffer(&buffer));
    EXPECT_EQ(holder.DevMode(), &buffer);
    // The buffer lives on the stack of this test, so the holder must not count it as its own and
    // free it.
    EXPECT_FALSE(holder.OwnsDevMode());
    EXPECT_EQ(Bytes(buffer), Bytes(Defaults()));
}

// AttachBuffer does the work of both BuildDefaults and Merge. The defaults go into the same memory
// the input came from, so the old content has to be set aside before they are written.
TEST_F(DevModeHolderTest, AttachBufferMergesWhatTheBufferHeld) {
    PrivateDevMode buffer = Defaults();
    buffer.dm.dmFields = DM_PAPERSIZE | DM_COPIES;
    buffer.dm.dmPaperSize = 293;
    buffer.dm.dmCopies = 4;
    buffer.sharpness = 2;
    DevModeHolder holder(module, Open(kPrinter));
    ASSERT_TRUE(holder.AttachBuffer(&buffer));
    EXPECT_EQ(buffer.paperId, 293);
    EXPECT_EQ(buffer.dm.dmCopies, 4);
    EXPECT_EQ(buffer.sharpness, 2);
    // The flags are back at the full default set, not the two the buffer came with.
    EXPECT_EQ(buffer.dm.dmFields, 0x01806F13u);
}

TEST_F(DevModeHolderTest, SecondAttachLeavesTheFirstBufferAlone) {
    PrivateDevMode first;
    PrivateDevMode second;
    std::memset(&first, 0x5A, sizeof(first));
    std::memset(&second, 0xC3, sizeof(second));
    DevModeHolder holder(module, Open(kPrinter));
    ASSERT_TRUE(holder.AttachBuffer(&first));
    holder.DevMode()->dm.dmCopies = 7; // the pages edit in place
    // Taken after the edit, so the 7 copies are part of what the second attach must leave alone.
    const std::vector<BYTE> firstAfter = Bytes(first);
    ASSERT_TRUE(holder.AttachBuffer(&second));
    EXPECT_EQ(Bytes(first), firstAfter);
    EXPECT_EQ(holder.DevMode(), &second);
    // These are the plain defaults with 1 copy: the 7 set in the first buffer is not carried over.
    EXPECT_EQ(Bytes(second), Bytes(Defaults()));
    // Null is refused, and the holder stays on the buffer it had.
    EXPECT_FALSE(holder.AttachBuffer(nullptr));
    EXPECT_EQ(holder.DevMode(), &second);
}

// ---------------------------------------------------------------------------
// Printer handles and information

TEST_F(DevModeHolderTest, NamedPrinterIsOpenedAndClosedBorrowedOneIsNot) {
    const size_t before = SpoolerOpenHandles();
    {
        // Given a name, the holder opens the printer itself and closes it in its destructor at the
        // end of this block.
        DevModeHolder holder(module, hosted::AsWide(hosted::ToUtf16(kPrinter)));
        EXPECT_EQ(SpoolerOpenHandles(), before + 1);
        EXPECT_TRUE(holder.BuildDefaults());
        EXPECT_EQ(holder.DevMode()->paperId, 292);
    }
    EXPECT_EQ(SpoolerOpenHandles(), before);

    HANDLE mine = Open(kPrinter);
    { DevModeHolder holder(module, mine); }
    // Asks for the size without giving a buffer. On an open handle this fails for lack of room; on
    // a closed one it would fail with a different error.
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(mine, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)); // still open

    // A constructor returns no result, so a printer that cannot be opened first shows when
    // BuildDefaults fails.
    DevModeHolder missing(module, hosted::AsWide(u"No Such Printer"));
    EXPECT_FALSE(missing.BuildDefaults());
}

// The returned block holds the structure together with its strings, and the caller frees it with
// GlobalFree.
TEST_F(DevModeHolderTest, QueryPrinterInfoKeepsEverythingInItsBuffer) {
    DevModeHolder holder(module, Open(kPrinter));
    BYTE* info = holder.QueryPrinterInfo(2);
    ASSERT_NE(info, nullptr);
    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    // The structure holds pointers to its strings. They must point into this same block, or they
    // would be left dangling when other memory is released.
    const auto* name = reinterpret_cast<const BYTE*>(p2->pPrinterName);
    EXPECT_GE(name, info);
    EXPECT_LT(name, info + GlobalSize(info));
    EXPECT_EQ(hosted::ToUtf8(p2->pDriverName), kDriver);
    // p2 and name point into this block and must not be used after this.
    GlobalFree(info);

    EXPECT_EQ(holder.QueryPrinterInfo(1), nullptr); // a level the spooler refuses
    DevModeHolder none(module, static_cast<HANDLE>(nullptr));
    EXPECT_EQ(none.QueryPrinterInfo(2), nullptr);
}

// A first run without faults counts the allocations. Then each of them in turn is made to fail,
// and the number of live blocks must return to where it was.
TEST_F(DevModeHolderTest, AllocationFailuresLeakNothing) {
    // Opened before the first count, so that whatever the handle takes up is not mistaken for a
    // leak.
    HANDLE printer = Open(kPrinter);
    const size_t live = hosted::LiveGlobalBlocks();
    const unsigned long start = hosted::AllocationCount();
    {
        // The inner block destroys the holder, which releases its memory, before the counts are
        // read.
        DevModeHolder holder(module, printer);
        holder.BuildDefaults();
    }
    const unsigned long used = hosted::AllocationCount() - start;
    ASSERT_GE(used, 2u); // the record and the printer information at least
    for (unsigned n = 1; n <= used; ++n) {
        SCOPED_TRACE(n);
        hosted::FailNthAllocation(n);
        {
            // The fault may strike in the constructor or in BuildDefaults. UpdateDerived is called
            // all the same, so it must cope with whatever state the failure left.
            DevModeHolder holder(module, printer);
            holder.BuildDefaults();
            holder.UpdateDerived();
        }
        // Disarmed at the end of each round, so that a fault that has not struck cannot reach into
        // the next one.
        hosted::ResetAllocationFaults();
        EXPECT_EQ(hosted::LiveGlobalBlocks(), live);
    }
}

} // namespace
