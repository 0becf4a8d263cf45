// The printer command stream as the driver writes it for whole print jobs:
// sizes and headers byte for byte, band placement, copies, print modes and
// the write discipline when the printer stops taking bytes.
#include <gtest/gtest.h>

#include <hosted/Faults.h>

#include <cstring>

#include "PrintJobFixture.h"
#include "SharpenReference.h"

namespace {

using namespace printjob;

constexpr SHORT kA4 = 292;
constexpr SHORT kLetterLong = 293;

// Builds the 64-byte record that commands and band headers occupy: the lead bytes, then zeros. The
// list holds int because callers pass computed values such as '0' + plane and y >> 8, which would
// be narrowing conversions in a list of BYTE. At most 64 lead bytes fit.
std::vector<BYTE> Block(std::initializer_list<int> lead) {
    std::vector<BYTE> block(64, 0);
    size_t i = 0;
    for (int b : lead) {
        block[i++] = BYTE(b);
    }
    return block;
}

// A range reaching past the end gives an empty vector, so a stream that is too short fails the
// comparison instead of being read out of bounds.
std::vector<BYTE> At(const std::vector<BYTE>& s, size_t offset, size_t count = 64) {
    if (offset + count > s.size()) {
        return {};
    }
    return std::vector<BYTE>(s.begin() + offset, s.begin() + offset + count);
}

// Has no range check of its own, unlike At, so the stream's size must be asserted before this is
// called.
bool AllZero(const std::vector<BYTE>& s, size_t offset, size_t count) {
    for (size_t i = offset; i < offset + count; ++i) {
        if (s[i] != 0) {
            return false;
        }
    }
    return true;
}

// Keeps the order of the stream, in which a page's bottom band comes first: index 0 is the short
// band and the last index is the band at the top of the page.
std::vector<Piece> Bands(const std::vector<Piece>& pieces, int plane) {
    std::vector<Piece> out;
    for (const Piece& p : pieces) {
        if (p.kind == Piece::Band && p.plane == plane) {
            out.push_back(p);
        }
    }
    return out;
}

// Sharpness defaults to 0, so that raster bytes are the converted ink with no filter applied.
PrivateDevMode Portrait(SHORT sharpness = 0) {
    return JobDevMode([&](PrivateDevMode& dm) { dm.sharpness = sharpness; });
}

// A4 portrait, one copy: 2508 x 3134 dots in 24 bands, the bottom one 6 rows.
TEST(CommandStream, A4PortraitPageMatchesTheExampleStream) {
    JobResult job = Print(Portrait(), {FillPage(0x336699)});
    ASSERT_TRUE(job.ok) << job.error;
    const std::vector<BYTE>& s = job.bytes;
    // Each record is filled up to a multiple of 64 bytes. A plane is 15168 bytes for the bottom
    // band plus 23 * 341184 for the others, 7862400 in all; three planes, the 512-byte header and
    // the 64-byte print command make 23587776.
    ASSERT_EQ(s.size(), 23587776u);

    // Positions and sizes are sent high byte first: 0x09CC is 2508 dots across and 0x0C3E is 3134
    // rows.
    const std::vector<std::vector<BYTE>> header = {
        Block({}),
        Block({0x1B, 'Q'}),
        Block({0x1B, 'Z', 'F', 0x00}),
        Block({0x1B, 'N', 1}),
        Block({0x1B, 'F', 'S'}),
        Block({0x1B, 'Y'}),
        Block({0x1B, 'F', 'C', 0}),
        Block({0x1B, 'Z', 'S', 0x09, 0xCC, 0x0C, 0x3E}),
    };
    for (size_t i = 0; i < header.size(); ++i) {
        EXPECT_EQ(At(s, 64 * i), header[i]) << "header block " << i + 1;
    }
    // Plane 1, bottom band: rows 3128 to 3133, 15048 raster bytes, 56 zero bytes.
    EXPECT_EQ(At(s, 512), Block({0x1B, 'Z', '1', 0, 0, 0x0C, 0x38, 0x09, 0xCC, 0, 6}));
    EXPECT_TRUE(AllZero(s, 512 + 64 + 15048, 56));
    // Then 23 bands of 136 rows at 2992, 2856, ..., 0, each 64 + 341088 + 32 bytes.
    size_t offset = 512 + 64 + 15048 + 56;
    for (int plane = 1; plane <= 3; ++plane) {
        // Plane 1's bottom band was checked above and offset already stands behind it, so just
        // planes 2 and 3 have theirs checked and stepped over here.
        if (plane > 1) {
            EXPECT_EQ(
                At(s, offset, 11),
                At(Block({0x1B, 'Z', '0' + plane, 0, 0, 0x0C, 0x38, 0x09, 0xCC, 0, 6}), 0, 11));
            offset += 64 + 15048 + 56;
        }
        for (int band = 0; band < 23; ++band) {
            const int y = 2992 - 136 * band;
            // Stops at the first mismatch, because offset is a running sum and every later check
            // depends on it. The first y, 2992, is sent as 0x0B 0xB0.
            ASSERT_EQ(At(s, offset, 11), At(Block({0x1B, 'Z', '0' + plane, 0, 0, y >> 8, y & 0xFF,
                                                   0x09, 0xCC, 0, 136}),
                                            0, 11))
                << "plane " << plane << " band at row " << y;
            EXPECT_TRUE(AllZero(s, offset + 64 + 341088, 32));
            offset += 64 + 341088 + 32;
        }
    }
    EXPECT_EQ(At(s, offset), Block({0x1B, 'P'}));
    // The print command is the last record; nothing follows it in the stream.
    EXPECT_EQ(offset + 64, s.size());
    // One write per command block, band header, raster row and fill.
    EXPECT_EQ(job.writeCalls, 8u + 3u * (24u + 3134u + 24u) + 1u);
}

// No job header or trailer: each page is its own header, planes and print.
TEST(CommandStream, EveryPageStartsWithItsOwnHeader) {
    // The two pages differ in colour, so equal headers show that the header does not depend on
    // what the page holds.
    JobResult job = Print(Portrait(), {FillPage(0x000000), FillPage(0xFFFF00)});
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(job.bytes.size(), 2 * 23587776u);
    EXPECT_EQ(At(job.bytes, 0, 512), At(job.bytes, 23587776, 512));
    std::vector<Piece> pieces = Outline(job.bytes);
    // A page is 74 pieces: one header, 72 bands and one print command. Index 73 is therefore the
    // first page's print command and index 74 the second page's header.
    ASSERT_EQ(pieces.size(), 2u * (1 + 3 * 24 + 1));
    EXPECT_EQ(pieces[1 + 72].kind, Piece::Print);
    EXPECT_EQ(pieces[1 + 72 + 1].kind, Piece::Header);
    EXPECT_EQ(pieces[1 + 72 + 1].offset, 23587776u);
}

// Rotation swaps the roles of the band fields: p1 and s1 now carry the position and the number of
// the page's rows, while s2 is the row length of 3134 dots. The raster itself is still sent in the
// page's own rows.
TEST(CommandStream, LandscapeA4IsSentRotated) {
    JobResult job = Print(JobDevMode([](PrivateDevMode& dm) {
                              dm.dm.dmOrientation = DMORIENT_LANDSCAPE;
                              dm.sharpness = 0;
                          }),
                          {FillPage(0xFFFFFF)});
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(job.bytes[64 * 2 + 3], 0x40); // ESC Z F: rotated
    // ESC Z S keeps the portrait frame.
    EXPECT_EQ(At(job.bytes, 64 * 7, 7), At(Block({0x1B, 'Z', 'S', 0x09, 0xCC, 0x0C, 0x3E}), 0, 7));
    std::vector<Piece> pieces = Outline(job.bytes);
    ASSERT_EQ(Count(pieces, Piece::Unknown), 0u);
    for (int plane = 1; plane <= 3; ++plane) {
        std::vector<Piece> bands = Bands(pieces, plane);
        // The 2508 rows split into a bottom band of 12 and 24 bands of 104. p1 counts up from the
        // bottom edge: 0, 12, 116 and so on to 2404 for the band at the top.
        ASSERT_EQ(bands.size(), 25u);
        EXPECT_EQ(bands[0].p1, 0);
        EXPECT_EQ(bands[0].p2, 0);
        EXPECT_EQ(bands[0].s1, 12);
        EXPECT_EQ(bands[0].s2, 3134);
        EXPECT_EQ(bands[1].p1, 12);
        EXPECT_EQ(bands[1].s1, 104);
        EXPECT_EQ(bands[24].p1, 2508 - 104);
    }
}

// On this paper the copies are made by sending the page again, so the copies byte stays 1 in each
// header, and every plane gets a print command of its own: 3 copies * 3 planes = 9.
TEST(CommandStream, LetterLongRepeatsThePageForEveryCopy) {
    JobResult job = Print(JobDevMode([](PrivateDevMode& dm) {
                              dm.dm.dmPaperSize = kLetterLong;
                              dm.dm.dmCopies = 3;
                              dm.sharpness = 0;
                          }),
                          {FillPage(0xFF0000)});
    ASSERT_TRUE(job.ok) << job.error;
    std::vector<Piece> pieces = Outline(job.bytes);
    ASSERT_EQ(Count(pieces, Piece::Unknown), 0u);
    EXPECT_EQ(Count(pieces, Piece::Header), 3u);
    EXPECT_EQ(Count(pieces, Piece::Print), 9u);
    for (const Piece& p : pieces) {
        if (p.kind == Piece::Header) {
            EXPECT_EQ(job.bytes[p.offset + 64 * 2 + 3], 0x04) << "ESC Z F long paper";
            EXPECT_EQ(job.bytes[p.offset + 64 * 3 + 2], 1) << "ESC N 1";
        }
    }
    // Each copy: header, then each plane's 28 bands followed by ESC P.
    ASSERT_EQ(pieces.size(), 3u * (1 + 3 * (28 + 1)));
    EXPECT_EQ(pieces[1 + 28].kind, Piece::Print);
    EXPECT_EQ(pieces[1 + 29 + 28].kind, Piece::Print);
}

// Here the printer is told the number of copies and the page is sent once, with a single print
// command even for 50 copies. A density of -1 goes out as 0, not as the byte 0xFF.
TEST(CommandStream, HeaderCarriesCopiesAndDensity) {
    struct Case {
        SHORT copies, density;
        BYTE copiesByte, densityByte;
    } cases[] = {{1, 0, 1, 0}, {7, 1, 7, 1}, {50, -1, 50, 0}};
    for (const Case& c : cases) {
        JobResult job = Print(JobDevMode([&](PrivateDevMode& dm) {
                                  dm.dm.dmCopies = c.copies;
                                  dm.density = c.density;
                                  dm.sharpness = 0;
                              }),
                              {FillPage(0)});
        ASSERT_TRUE(job.ok) << job.error;
        EXPECT_EQ(job.bytes[64 * 3 + 2], c.copiesByte) << "copies " << c.copies;
        EXPECT_EQ(job.bytes[64 * 6 + 3], c.densityByte) << "density " << c.density;
        EXPECT_EQ(Count(Outline(job.bytes), Piece::Print), 1u);
    }
}

// The first band sent is the bottom one, so its position shows the paper offset directly. Portrait
// moves from 0, 3128 to 37, 3325; in landscape the sum is 2508 - 12 - 2459 = 37, the same offset
// seen along the other axis.
TEST(CommandStream, PrintModeTwoPlacesBandsOnThePaper) {
    struct Case {
        SHORT orientation, printMode;
        int firstP1, firstP2;
    } cases[] = {
        {DMORIENT_PORTRAIT, 1, 0, 3128},
        {DMORIENT_PORTRAIT, 2, 37, 3128 + 197},
        // Rotated: P1 = pageHeight - rows - (bandY - physOffsetY), P2 = bandX + physOffsetX.
        {DMORIENT_LANDSCAPE, 2, 2508 - 12 - (2496 - 37), 333},
    };
    for (const Case& c : cases) {
        JobResult job = Print(JobDevMode([&](PrivateDevMode& dm) {
                                  dm.dm.dmOrientation = c.orientation;
                                  dm.printMode = c.printMode;
                                  dm.sharpness = 0;
                              }),
                              {FillPage(0x808080)});
        ASSERT_TRUE(job.ok) << job.error;
        std::vector<Piece> bands = Bands(Outline(job.bytes), 1);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(bands[0].p1, c.firstP1) << "print mode " << c.printMode;
        EXPECT_EQ(bands[0].p2, c.firstP2) << "print mode " << c.printMode;
    }
}

// The job still succeeds, but not even a page header goes out, for the first page or the second.
TEST(CommandStream, PrintModeZeroWritesNothing) {
    JobResult job = Print(JobDevMode([](PrivateDevMode& dm) { dm.printMode = 0; }),
                          {FillPage(0x123456), FillPage(0)});
    EXPECT_TRUE(job.ok) << job.error;
    EXPECT_TRUE(job.bytes.empty());
    EXPECT_EQ(job.writeCalls, 0u);
}

// A printer that stops taking bytes stops the stream at that byte: nothing
// is written after the short write, the job is abandoned at the hook that
// wrote, and every page's memory is still released.
TEST(CommandStream, ShortWriteStopsTheStream) {
    // atByte is the total the printer accepts. At 100 the first 64-byte block passes and the
    // second is cut after 36 bytes, which makes two calls.
    struct Case {
        const char* where;
        uint64_t atByte;
        uint64_t calls; // the short write is the last one made
        const char* hook;
    } cases[] = {
        {"second header block", 100, 2, "DrvStartBanding"},
        {"first raster row", 512 + 64 + 100, 8 + 1 + 1, "DrvNextBand"},
        {"print command", 23587776 - 10, 8 + 3 * (24 + 3134 + 24) + 1, "DrvNextBand"},
    };
    for (const Case& c : cases) {
        const size_t blocksBefore = hosted::LiveGlobalBlocks();
        // The second page is there to show that the job does not go on to it after the short
        // write.
        JobResult job = Print(Portrait(), {FillPage(0x00FF00), FillPage(0x0000FF)},
                              {hosted::WriteFault::Short, c.atByte});
        EXPECT_FALSE(job.ok) << c.where;
        // Header blocks are written while banding starts, rasters and the print command while
        // moving to the next band, so the failing hook depends on where the stream was cut.
        EXPECT_NE(job.error.find(c.hook), std::string::npos) << c.where << ": " << job.error;
        EXPECT_EQ(job.bytes.size(), c.atByte) << c.where;
        EXPECT_EQ(job.writeCalls, c.calls) << c.where;
        EXPECT_EQ(hosted::LiveGlobalBlocks(), blocksBefore) << c.where;
    }
}

// Sharpening works on the planes only: a flat colour stays the colour's ink.
TEST(CommandStream, FlatPagesAreTheSameWithAndWithoutSharpening) {
    JobResult plain = Print(Portrait(0), {FillPage(0xFF0000)});
    JobResult sharp = Print(Portrait(7), {FillPage(0xFF0000)});
    ASSERT_TRUE(plain.ok && sharp.ok);
    EXPECT_TRUE(plain.bytes == sharp.bytes);
    // Pure red: ink 233, 235 and 3 in the three planes.
    std::vector<Piece> pieces = Outline(plain.bytes);
    // Planes 1, 2 and 3 carry yellow, magenta and cyan.
    const BYTE inks[] = {233, 235, 3};
    for (int plane = 1; plane <= 3; ++plane) {
        // Index 5 is a full band of 136 rows. Skipping its 64-byte header and 1000 dots lands
        // inside its first row, well away from the fill.
        const Piece band = Bands(pieces, plane)[5];
        EXPECT_EQ(plain.bytes[band.offset + 64 + 1000], inks[plane - 1]) << "plane " << plane;
    }
}

// A page of blocks in many colours, drawn dot for dot.
hosted::HostPage BlockPage(LONG width, LONG height) {
    auto picture = std::make_shared<hosted::HostPicture>();
    picture->Resize(width, height);
    unsigned seed = 12345;
    std::vector<BYTE> colours(3 * 4096);
    for (BYTE& c : colours) {
        seed = seed * 1103515245 + 12345;
        // Takes the top byte of the 32-bit state, since the low bits of such a generator repeat
        // after a short period.
        c = BYTE(seed >> 24);
    }
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = picture->Row(y);
        for (LONG x = 0; x < width; ++x) {
            // Blocks are 37 dots wide and 29 rows high. Dot x = 40, y = 30 is in block 97 + 1 = 98
            // and takes colour bytes 294 to 296. Neither 136 nor 104 is a multiple of 29, so joins
            // between bands fall inside blocks, some close to an edge: the join at row 408 is two
            // rows below the edge at 406.
            const size_t block = size_t((y / 29) * 97 + x / 37) % 4096;
            for (int c = 0; c < 3; ++c) {
                row[3 * x + c] = colours[3 * block + size_t(c)];
            }
        }
    }
    hosted::HostPage page;
    hosted::PageItem item;
    item.kind = hosted::PageItem::Kind::Picture;
    item.rect = {0, 0, width, height};
    item.picture = picture;
    page.items.push_back(item);
    return page;
}

// One plane of the page put together from its band records, rows top to
// bottom in the page's own frame.
std::vector<BYTE> PagePlane(const std::vector<BYTE>& s, int plane, LONG width, LONG height,
                            bool rotated) {
    std::vector<BYTE> page(size_t(width) * height);
    for (const Piece& band : Bands(Outline(s), plane)) {
        const int rows = rotated ? band.s1 : band.s2;
        // Rotated positions count from the bottom edge and are turned round here: the first band
        // has s1 = 12 and p1 = 0, so its top is 2508 - 12 - 0 = 2496.
        const int top = rotated ? height - band.s1 - band.p1 : band.p2;
        // Copies exactly the band's rows, leaving out the 64-byte header before them and the zero
        // fill behind them.
        std::copy_n(s.begin() + long(band.offset) + 64, size_t(rows) * width,
                    page.begin() + long(top) * width);
    }
    return page;
}

// The sharpened page is the converted page filtered as one image: the
// driver's bands join without seams and nothing else changes.
TEST(CommandStream, SharpenedPagesAreTheConvertedPagesFiltered) {
    struct Case {
        SHORT orientation, sharpness;
        // The filter settings that the sharpness value must lead to: 4 gives type 5 with direction
        // 2, and 7 gives type 9 with direction 3.
        int filterType, direction;
    } cases[] = {{DMORIENT_PORTRAIT, 4, 5, 2}, {DMORIENT_LANDSCAPE, 7, 9, 3}};
    for (const Case& c : cases) {
        auto devMode = [&](SHORT sharpness) {
            return JobDevMode([&](PrivateDevMode& dm) {
                dm.dm.dmOrientation = c.orientation;
                dm.sharpness = sharpness;
            });
        };
        const bool rotated = c.orientation == DMORIENT_LANDSCAPE;
        const LONG width = rotated ? 3134 : 2508, height = rotated ? 2508 : 3134;
        const hosted::HostPage page = BlockPage(width, height);
        JobResult plain = Print(devMode(0), {page});
        JobResult sharp = Print(devMode(c.sharpness), {page});
        ASSERT_TRUE(plain.ok && sharp.ok) << plain.error << sharp.error;
        ASSERT_EQ(plain.bytes.size(), sharp.bytes.size());
        for (int plane = 1; plane <= 3; ++plane) {
            std::vector<BYTE> converted = PagePlane(plain.bytes, plane, width, height, rotated);
            std::vector<BYTE> filtered = PagePlane(sharp.bytes, plane, width, height, rotated);
            // Without this check, a filter that left the plane unchanged in both the driver and
            // the reference would pass the comparison below.
            EXPECT_FALSE(filtered == converted) << "plane " << plane << " was not sharpened";
            EXPECT_TRUE(filtered == sharpen_reference::Reference(converted, width, height,
                                                                 c.filterType, c.direction))
                << "sharpness " << c.sharpness << ", plane " << plane;
        }
    }
}

} // namespace
