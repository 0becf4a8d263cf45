/*
 * Parses a printer stream held in memory, page by page, and stops at the first byte that breaks
 * the format. Decode calls ParsePage until the bytes run out; ParsePage reads the header blocks,
 * then the bands of three planes and the print commands, all moving one shared position forward.
 * Bands are recorded as offsets into the stream, and Planes later copies their rasters into
 * full-page planes, so the stream's bytes must stay alive and unchanged until then. A failed check
 * stores its offset and the expected content through Fail, and false travels up the calls.
 */
#include "StreamDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kBlock = 64;
constexpr std::uint8_t ESC = 0x1B;
constexpr int kDpi = 314;

// A paper is recognised by its long-paper flag and printable size alone; the millimetre fields
// only serve to work out the sheet and its margins in dots.
struct KnownPaper {
    const char* name;
    bool longPaper;
    int portraitWidth, portraitHeight; // printable dots
    int widthMm, lengthMm;
    int leftMm, topMm;                   // portrait margins
    int landscapeLeftMm, landscapeTopMm; // landscape margins
};

constexpr KnownPaper kPapers[] = {
    {"A4", false, 2508, 3134, 210, 297, 3, 16, 27, 3},
    {"Letter Long", true, 2508, 3762, 216, 356, 6, 24, 27, 6},
};

// Millimetres to dots as the driver converts them (tenths of a millimetre
// for the paper, whole millimetres for the margins, both truncated).
int PaperDots(int mm) {
    // 210 mm gives 2100 * 314 / 254 = 2596 dots. Dividing last keeps the loss to one truncation.
    return mm * 10 * kDpi / 254;
}
int MarginDots(int mm) {
    // 3 mm gives 9420 / 254 = 37 dots, and 16 mm gives 197.
    return mm * kDpi * 10 / 254;
}

const KnownPaper* FindPaper(const DecodedPage& page) {
    for (const KnownPaper& p : kPapers) {
        if (p.longPaper == page.longPaper && p.portraitWidth == page.portraitWidth &&
            p.portraitHeight == page.portraitHeight) {
            return &p;
        }
    }
    return nullptr;
}

// Reads a 16-bit number, high byte first: 0x09 0xCC is 9 * 256 + 204 = 2508.
int Word(const std::uint8_t* p) {
    return p[0] << 8 | p[1];
}

// Positions are unsigned 16-bit on the wire; placed on the paper they can
// wrap below zero, so read them back as signed.
int Signed16(int v) {
    return std::int16_t(std::uint16_t(v & 0xFFFF));
}

// 64-bit FNV-1a. ParsePage uses it as a quick test before comparing whole pages, so a collision
// costs time but never a wrong answer.
std::uint64_t Fnv1a(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 0x100000001b3ull;
    }
    return h;
}

// Planes are numbered from 1, as in the stream; any number outside 1 to 3 would index past the
// table.
const char* PlaneName(int plane) {
    static const char* names[] = {"yellow", "magenta", "cyan"};
    return names[plane - 1];
}

std::string Hex(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

} // namespace

// The result is in the same orientation as pageWidth and pageHeight. A size that matches no known
// paper gets a sheet as large as the page, with no margins.
PagePaper DecodedPage::Paper() const {
    const KnownPaper* known = FindPaper(*this);
    if (known == nullptr) {
        return {"unknown", pageWidth, pageHeight, 0, 0};
    }
    // The page's frame: a rotated page is drawn landscape on the paper.
    if (rotated) {
        return {known->name, PaperDots(known->lengthMm), PaperDots(known->widthMm),
                MarginDots(known->landscapeLeftMm), MarginDots(known->landscapeTopMm)};
    }
    return {known->name, PaperDots(known->widthMm), PaperDots(known->lengthMm),
            MarginDots(known->leftMm), MarginDots(known->topMm)};
}

// Returns false in every case, so that a check can record its error and leave with a single
// return.
bool StreamDecoder::Fail(std::size_t at, std::string what) {
    errorOffset = at;
    expected = std::move(what);
    return false;
}

// The position never passes size, because each advance follows a successful Need; the subtraction
// therefore cannot wrap, as pos + count could. The error is placed at the stream's end, where the
// bytes run out, not at pos.
bool StreamDecoder::Need(std::size_t pos, std::size_t count, const char* what) {
    if (size - pos < count) {
        return Fail(size, std::to_string(count) + " bytes of " + what + "; the stream ends after " +
                              std::to_string(size - pos));
    }
    return true;
}

// Keeps the caller's pointer, not a copy. Pages completed before a failure remain in the list, and
// pageDone, if given, receives the offset just past each finished page.
bool StreamDecoder::Decode(const std::uint8_t* bytes, std::size_t count,
                           const std::function<void(std::size_t)>& pageDone) {
    data = bytes;
    size = count;
    pages.clear();
    expected.clear();
    errorOffset = 0;
    if (size == 0) {
        return Fail(0, "a page header; the stream is empty");
    }
    std::size_t pos = 0;
    while (pos < size) {
        if (!ParsePage(pos)) {
            return false;
        }
        if (pageDone) {
            pageDone(pos);
        }
    }
    return true;
}

namespace {

struct HeaderBlock {
    const char* name;
    std::uint8_t lead[3];
    int leadBytes;
    int paramBytes;
};

// Blocks are required in exactly this order. The first has no command, so its one lead byte is a
// zero that ParseHeader compares like any other lead, and the check of the remaining bytes covers
// the other 63.
constexpr HeaderBlock kHeader[8] = {
    {"page header block 1 (64 zero bytes)", {0, 0, 0}, 1, 0},
    {"ESC Q", {ESC, 'Q', 0}, 2, 0},
    {"ESC Z F", {ESC, 'Z', 'F'}, 3, 1},
    {"ESC N", {ESC, 'N', 0}, 2, 1},
    {"ESC F S", {ESC, 'F', 'S'}, 3, 0},
    {"ESC Y", {ESC, 'Y', 0}, 2, 0},
    {"ESC F C", {ESC, 'F', 'C'}, 3, 1},
    {"ESC Z S", {ESC, 'Z', 'S'}, 3, 4},
};

} // namespace

bool StreamDecoder::ParseHeader(std::size_t& pos, DecodedPage& page) {
    for (const HeaderBlock& b : kHeader) {
        if (!Need(pos, kBlock, b.name)) {
            return false;
        }
        const std::uint8_t* block = data + pos;
        for (int i = 0; i < b.leadBytes; ++i) {
            if (block[i] != b.lead[i]) {
                return Fail(pos + i, Hex(b.lead[i]) + " of " + b.name + " (page header)");
            }
        }
        // The parameter bytes are skipped here and checked below, by the command they belong to.
        for (std::size_t i = b.leadBytes + b.paramBytes; i < kBlock; ++i) {
            if (block[i] != 0) {
                return Fail(pos + i, std::string("0x00 in the rest of ") + b.name);
            }
        }
        const std::uint8_t* param = block + b.leadBytes;
        if (b.lead[1] == 'Z' && b.lead[2] == 'F') {
            // Any bit outside the two options is refused: 0x44 passes with both set, 0x45 fails.
            if (param[0] & ~0x44) {
                return Fail(pos + 3,
                            "ESC Z F option bits 0x04 (long paper) and 0x40 (rotated) only");
            }
            page.longPaper = param[0] & 0x04;
            page.rotated = param[0] & 0x40;
        } else if (b.lead[1] == 'N') {
            // Relies on longPaper, which is already set because ESC Z F precedes ESC N in the
            // table.
            if (param[0] == 0 || (page.longPaper && param[0] != 1)) {
                return Fail(pos + 2, page.longPaper ? "ESC N 1: copies of the long paper are "
                                                      "repeated pages"
                                                    : "ESC N with 1 or more copies");
            }
            page.copies = param[0];
        } else if (b.lead[1] == 'F' && b.lead[2] == 'C') {
            if (param[0] > 1) {
                return Fail(pos + 3, "ESC F C density 0 (photo) or 1 (high contrast)");
            }
            page.density = param[0];
        } else if (b.lead[1] == 'Z' && b.lead[2] == 'S') {
            page.portraitWidth = Word(param);
            page.portraitHeight = Word(param + 2);
            if (page.portraitWidth == 0 || page.portraitHeight == 0) {
                return Fail(pos + 3, "ESC Z S with a printable size above 0 x 0");
            }
        }
        pos += kBlock;
    }
    // From here on sizes are in the page's frame: a rotated 2508 x 3134 page becomes 3134 wide and
    // 2508 high.
    page.pageWidth = page.rotated ? page.portraitHeight : page.portraitWidth;
    page.pageHeight = page.rotated ? page.portraitWidth : page.portraitHeight;
    return true;
}

// Reads one plane's bands, from the bottom of the page up, until a block that is not this plane's
// band header; that block is left for the caller. For plane 1, `first` and `bands` are the same
// list, and the later planes are checked against it.
bool StreamDecoder::ParseBands(std::size_t& pos, DecodedPage& page, int plane) {
    std::vector<BandRecord>& bands = page.bands[plane - 1];
    const std::vector<BandRecord>& first = page.bands[0];
    const std::string digit = "ESC Z " + std::to_string(plane);
    // Three bytes are enough to recognise a band, so a header cut off after them is reported as a
    // short band header and not as a missing print command.
    while (size - pos >= 3 && data[pos] == ESC && data[pos + 1] == 'Z' &&
           data[pos + 2] == '0' + plane) {
        if (!Need(pos, kBlock, "a band header")) {
            return false;
        }
        const std::uint8_t* h = data + pos;
        // The header uses 11 bytes: three of command, then four 16-bit words.
        for (std::size_t i = 11; i < kBlock; ++i) {
            if (h[i] != 0) {
                return Fail(pos + i, "0x00 in the rest of the band header");
            }
        }
        BandRecord band;
        band.offset = pos;
        band.p1 = Word(h + 3);
        band.p2 = Word(h + 5);
        band.s1 = Word(h + 7);
        band.s2 = Word(h + 9);
        if (band.s1 == 0 || band.s2 == 0) {
            return Fail(pos + (band.s1 == 0 ? 7 : 9), "band sizes S1 and S2 above 0");
        }
        // On a rotated page the stream's axes are swapped and P1 counts up from the bottom edge.
        // With height 2508 and S1 = 256, P1 = 0 gives y = 2252 and P1 = 256 gives y = 1996,
        // directly above it.
        if (page.rotated) {
            band.x = Signed16(band.p2);
            band.y = Signed16(page.pageHeight - band.s1 - band.p1);
            band.width = band.s2;
            band.rows = band.s1;
        } else {
            band.x = Signed16(band.p1);
            band.y = Signed16(band.p2);
            band.width = band.s1;
            band.rows = band.s2;
        }
        if (band.width != page.pageWidth) {
            return Fail(pos + (page.rotated ? 9 : 7),
                        "a band as wide as the page, " + std::to_string(page.pageWidth) + " dots");
        }
        std::size_t index = bands.size();
        if (plane == 1) {
            // The first band fixes the origin that later bands are held to. Its lower edge is
            // taken as the page's bottom, so originY is the row where the page's top must lie. On
            // a rotated page this works out as -P1, hence the negated top margin in the check
            // below.
            if (index == 0) {
                page.originX = band.x;
                page.originY = band.y + band.rows - page.pageHeight;
                PagePaper paper = page.Paper();
                // Bands are placed on the printable area, or (a model's second
                // print mode) on the paper, moved by the margins.
                bool onPrintable = page.originX == 0 && page.originY == 0;
                bool onPaper = std::strcmp(paper.name, "unknown") != 0 &&
                               page.originX == paper.offsetX &&
                               page.originY == (page.rotated ? -paper.offsetY : paper.offsetY);
                if (!onPrintable && !onPaper) {
                    return Fail(pos + 3, "the bottom band of the page first, ending at row " +
                                             std::to_string(page.pageHeight) + " at column 0");
                }
            } else {
                // Each further band must touch the one below it without gap or overlap and must
                // not rise above the page top.
                const BandRecord& below = bands.back();
                if (band.x != page.originX || band.y + band.rows != below.y ||
                    band.y < page.originY) {
                    return Fail(pos + 3,
                                "the band directly above the previous one, ending at row " +
                                    std::to_string(below.y - page.originY));
                }
            }
        } else if (index >= first.size() || first[index].p1 != band.p1 ||
                   first[index].p2 != band.p2 || first[index].s1 != band.s1 ||
                   first[index].s2 != band.s2) {
            // The index test comes first in the condition, so a surplus band is refused before
            // `first` is read past its end.
            return Fail(pos + 3, digit + " with the position and size of band " +
                                     std::to_string(index + 1) + " of plane 1");
        }
        pos += kBlock;
        // One byte per dot, padded to a whole block: 2508 x 10 = 25080 bytes leave 56 over, so 8
        // fill bytes follow. The outer remainder turns a fill of 64 into 0 when the raster already
        // ends on a block.
        std::size_t raster = std::size_t(band.s1) * band.s2;
        std::size_t fill = (kBlock - raster % kBlock) % kBlock;
        if (!Need(pos, raster, "band raster")) {
            return false;
        }
        band.raster = pos;
        pos += raster;
        if (!Need(pos, fill, "zero fill after the band raster")) {
            return false;
        }
        for (std::size_t i = 0; i < fill; ++i) {
            if (data[pos + i] != 0) {
                return Fail(pos + i, "0x00 of the fill after the band raster");
            }
        }
        pos += fill;
        bands.push_back(band);
    }
    const std::string what =
        std::string("plane ") + std::to_string(plane) + " (" + PlaneName(plane) + ")";
    // Together with the checks on each band, this makes plane 1 cover every row exactly once. A
    // plane without bands is accepted, and the later planes must then be empty too.
    if (plane == 1 && !bands.empty() && bands.back().y != page.originY) {
        return Fail(pos, "another " + digit + " band: " + what + " stops at row " +
                             std::to_string(bands.back().y - page.originY) + " below the page top");
    }
    if (plane > 1 && bands.size() < first.size()) {
        return Fail(pos, "another " + digit + " band: " + what + " has " +
                             std::to_string(bands.size()) + " bands, plane 1 has " +
                             std::to_string(first.size()));
    }
    return true;
}

// `after` only words the error message, telling which plane the command should have followed.
bool StreamDecoder::ParsePrint(std::size_t& pos, DecodedPage& page, const char* after) {
    std::string what = std::string("print command ESC P after ") + after;
    if (!Need(pos, kBlock, what.c_str())) {
        return false;
    }
    const std::uint8_t* block = data + pos;
    if (block[0] != ESC || block[1] != 'P') {
        return Fail(pos + (block[0] != ESC ? 0 : 1), what);
    }
    for (std::size_t i = 2; i < kBlock; ++i) {
        if (block[i] != 0) {
            return Fail(pos + i, "0x00 in the rest of ESC P");
        }
    }
    ++page.printCommands;
    pos += kBlock;
    return true;
}

bool StreamDecoder::ParsePage(std::size_t& pos) {
    DecodedPage page;
    page.offset = pos;
    if (!ParseHeader(pos, page)) {
        return false;
    }
    // The hash starts after the header, while the byte comparison below covers the whole page,
    // header included.
    const std::size_t body = pos;
    for (int plane = 1; plane <= 3; ++plane) {
        if (!ParseBands(pos, page, plane)) {
            return false;
        }
        // The long paper is printed plane by plane; other papers take all
        // three planes before one print command.
        if (page.longPaper || plane == 3) {
            std::string after = std::string("plane ") + std::to_string(plane);
            if (!ParsePrint(pos, page, after.c_str())) {
                return false;
            }
        }
    }
    page.bytes = pos - page.offset;
    page.contentHash = Fnv1a(data + body, pos - body);
    // A page the same as the one before may be a Letter Long copy the driver
    // repeated or a second page of the same picture: the stream cannot tell,
    // so it is only said to be identical.
    if (!pages.empty()) {
        const DecodedPage& other = pages.back();
        // The cheap comparisons run first; equal lengths also keep memcmp inside both pages.
        if (other.contentHash == page.contentHash && other.bytes == page.bytes &&
            std::memcmp(data + other.offset, data + page.offset, page.bytes) == 0) {
            page.identicalToPrevious = true;
        }
    }
    pages.push_back(std::move(page));
    return true;
}

// Expects a page from this decoder's last Decode, since the band offsets are applied to the
// current stream.
bool StreamDecoder::Planes(const DecodedPage& page, std::vector<std::uint8_t> planes[3],
                           std::string& error) const {
    // Computed in 64 bits because two 16-bit sizes can multiply to more than an int holds, and
    // tested before anything is allocated.
    const std::uint64_t dots =
        std::uint64_t(std::max(page.pageWidth, 0)) * std::uint64_t(std::max(page.pageHeight, 0));
    if (dots > kMaxPageDots) {
        error = "page of " + std::to_string(page.pageWidth) + " x " +
                std::to_string(page.pageHeight) + " dots at byte " + std::to_string(page.offset) +
                " is larger than the " + std::to_string(kMaxPageDots) + " dots this tool assembles";
        return false;
    }
    const std::size_t width = std::size_t(page.pageWidth);
    for (int p = 0; p < 3; ++p) {
        // Clears whatever the caller's vectors held, so a plane without bands comes out as zeros,
        // that is, no ink.
        planes[p].assign(width * page.pageHeight, 0);
        for (const BandRecord& band : page.bands[p]) {
            // Subtracting originY brings both placements, on the printable area or on the paper,
            // to page rows. For an accepted page, top + r stays within 0 to pageHeight - 1, and
            // each band is exactly one page width wide, so rows copy whole.
            const int top = band.y - page.originY;
            for (int r = 0; r < band.rows; ++r) {
                std::memcpy(planes[p].data() + (top + r) * width,
                            data + band.raster + std::size_t(r) * width, width);
            }
        }
    }
    return true;
}
