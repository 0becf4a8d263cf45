// Reads a printer command stream back and checks every block of it: page
// headers, band records of the three planes with their sizes and fill, print
// commands, and that each plane's bands tile the page from the bottom up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BandRecord {
    std::size_t offset = 0; // of the band header
    int p1 = 0, p2 = 0, s1 = 0, s2 = 0;
    int x = 0, y = 0; // top-left corner in page dots (placement offset included)
    int width = 0, rows = 0;
    std::size_t raster = 0; // offset of the first raster byte
};

struct PagePaper {
    const char* name; // "A4", "Letter Long" or "unknown"
    int physWidth;    // paper in dots, in the page's frame
    int physHeight;
    int offsetX; // paper corner to printable area, dots
    int offsetY;
};

struct DecodedPage {
    std::size_t offset = 0; // of the page header
    std::size_t bytes = 0;  // header to last print command
    bool longPaper = false;
    bool rotated = false;
    int copies = 0;        // ESC N
    int density = 0;       // ESC F C
    int portraitWidth = 0; // ESC Z S
    int portraitHeight = 0;
    int pageWidth = 0; // printable size as drawn (landscape swaps)
    int pageHeight = 0;
    int originX = 0; // where the bands place the printable area's corner
    int originY = 0;
    std::vector<BandRecord> bands[3];
    int printCommands = 0;
    std::uint64_t contentHash = 0; // bands and commands after the header
    bool identicalToPrevious = false; // byte for byte the page before it

    PagePaper Paper() const;
};

class StreamDecoder {
public:
    // Decodes the whole stream; false on the first malformed or missing byte,
    // with ErrorOffset and Expected saying where and what should have been there.
    // pageDone, when given, is told after each page how far the stream has
    // been read, for a caller that lets go of what lies behind.
    bool Decode(const std::uint8_t* data, std::size_t size,
                const std::function<void(std::size_t)>& pageDone = {});

    const std::vector<DecodedPage>& Pages() const { return pages; }
    std::size_t ErrorOffset() const { return errorOffset; }
    const std::string& Expected() const { return expected; }

    // The largest page whose planes (and picture) are assembled, in dots:
    // about four times the long paper's 9.4 million. A page header alone can
    // name up to 65535 x 65535 dots, which no band need back up.
    static constexpr std::uint64_t kMaxPageDots = 40'000'000;

    // Assembles the three planes (yellow, magenta, cyan) of a decoded page,
    // pageWidth x pageHeight ink bytes each, rows top to bottom. False, with
    // nothing allocated and why in error, for a page over kMaxPageDots.
    bool Planes(const DecodedPage& page, std::vector<std::uint8_t> planes[3],
                std::string& error) const;

private:
    bool ParsePage(std::size_t& pos);
    bool ParseHeader(std::size_t& pos, DecodedPage& page);
    bool ParseBands(std::size_t& pos, DecodedPage& page, int plane);
    bool ParsePrint(std::size_t& pos, DecodedPage& page, const char* after);
    bool Fail(std::size_t at, std::string what);
    bool Need(std::size_t pos, std::size_t count, const char* what);

    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::vector<DecodedPage> pages;
    std::size_t errorOffset = 0;
    std::string expected;
};
