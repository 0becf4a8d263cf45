// The seed inputs of the fuzz targets, made by the project's own code: small
// streams written by the driver's command-stream code, DEVMODEs the holder
// builds, the compiled .res files of both DLLs, colour-adjustment records the
// record code packs, a machine image with the package installed, small
// pictures, and raster page headers and documents.
// Usage: fuzz_seeds FOLDER RENDER_RES UI_RES
#include <windows.h>
#include <winspool.h>

#include <hosted/Machine.h>
#include <hosted/Spooler.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BandNode.h"
#include "ColorAdjustRecord.h"
#include "CommandStream.h"
#include "DevModeHolder.h"
#include "ImageIO.h"
#include "MachineFixture.h"
#include "PwgHeader.h"
#include "RenderDevice.h"

namespace fs = std::filesystem;

namespace {

// Set once by main before the seed functions run. Both Write overloads and PictureSeeds build
// their paths from it, so none of them may be called earlier.
fs::path root;

// Each target gets its own folder under root, made on first use. A second seed with the same
// target and name replaces the first, since the stream opens the file truncated.
void Write(const std::string& target, const std::string& name, const void* bytes, size_t size) {
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary)
        .write(static_cast<const char*>(bytes), std::streamsize(size));
}

void Write(const std::string& target, const std::string& name, const std::vector<BYTE>& bytes) {
    Write(target, name, bytes.data(), bytes.size());
}

// The narrow and the wide name must spell the same printer: the spooler calls take the narrow one,
// OpenPrinterW takes the wide one.
constexpr char kPrinter[] = "Seed Printer";
constexpr char16_t kPrinterWide[] = u"Seed Printer";
constexpr char kDriver[] = "VESTRA ZR8000D(USB)";

// Registers the printer and points its output at memory before opening it, so that SmallStream can
// fetch the written bytes with SpoolerWritten. The caller owns the handle and closes it.
HANDLE OpenSeedPrinter() {
    hosted::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = kDriver;
    hosted::SpoolerAddPrinter(setup);
    hosted::SpoolerSetSink(kPrinter, hosted::SinkKind::Memory);
    HANDLE printer = nullptr;
    OpenPrinterW(const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(kPrinterWide)), &printer,
                 nullptr);
    return printer;
}

// A small page (width x height dots in bands of bandRows) written by the
// driver's own stream code, as PrintPage sends it.
std::vector<BYTE> SmallStream(LONG width, LONG height, LONG bandRows, SHORT paperId, LONG copies,
                              BOOL rotated, SHORT density) {
    // Starts from zero, so a field not set below is 0 or null when the stream code sees it.
    RenderDevice device = {};
    device.printer = OpenSeedPrinter();
    device.status = 1;
    device.printMode = 1;
    device.paperId = paperId;
    device.copies = copies;
    device.rotated = rotated;
    device.density = density;
    device.pageWidth = width;
    device.pageHeight = height;
    // Width and height are the page as it is rasterised; the portrait pair swaps them back when
    // rotated. The 12 x 9 rotated seed has portraitWidth 9 and portraitHeight 12.
    device.portraitWidth = SHORT(rotated ? height : width);
    device.portraitHeight = SHORT(rotated ? width : height);
    SendPageHeader(device);
    BandNode* head = nullptr;
    BandNode* tail = nullptr;
    // Bands run from the bottom of the page to the top, starting at the last multiple of bandRows
    // below height. For height 11 and bandRows 5 that is 10 / 5 * 5 = 10, then 5, then 0.
    for (LONG y = (height - 1) / bandRows * bandRows; y >= 0; y -= bandRows) {
        device.bandX = 0;
        device.bandY = y;
        device.bandWidth = width;
        // Only the bottom band can be short: with height 11 and bandRows 5, the band at y = 10 has
        // min(5, 1) = 1 row and the others have 5.
        device.bandHeight = std::min(bandRows, height - y);
        BandNode* node = AllocateBandNode(DWORD(width), DWORD(device.bandHeight));
        // PlaceBand is given nothing but the device, so the four band fields have to be set for
        // this band before the call.
        const BandPlacement placement = PlaceBand(device);
        for (int plane = 1; plane <= 3; ++plane) {
            // The three planes of a band share one placement and differ in the digit given to
            // BandHeader: '1', '2' or '3'.
            const CommandBlock header = BandHeader(BYTE('0' + plane), placement);
            std::memcpy(node->Plane(plane)->header, header.bytes, kBandHeaderBytes);
            // The fill depends on the dot, the band and the plane, so that swapped planes or bands
            // would show in the bytes. The first dot at y = 4 is 44 in plane 1 and 84 in plane 2;
            // larger sums wrap at 256.
            for (DWORD i = 0; i < DWORD(width * device.bandHeight); ++i) {
                node->Plane(plane)->Raster()[i] = BYTE(i * 7 + y + plane * 40);
            }
        }
        AppendBandNode(head, tail, node);
    }
    // The device gets the list only once it is complete; SendPlane and FreeBandList work from it
    // after this.
    device.bandHead = head;
    device.bandTail = tail;
    const bool longPaper = paperId == kLongPaperId;
    // Long paper repeats the whole page for each copy; other paper is sent once, whatever its copy
    // count. Three copies on long paper make three headers and nine planes, two copies on other
    // paper one header and three planes.
    for (LONG copy = 0; copy < (longPaper ? copies : 1); ++copy) {
        // The header for the first copy went out before the bands were built, so only later copies
        // send one here.
        if (copy != 0) {
            SendPageHeader(device);
        }
        for (int plane = 1; plane <= 3; ++plane) {
            // The last argument is true for each plane on long paper, but only for plane 3, the
            // last one, on other paper.
            SendPlane(device, plane, longPaper || plane == 3);
        }
    }
    // The bands are freed only after the last copy, because each copy sends the same list again.
    // The printer is closed before its written bytes are fetched.
    FreeBandList(device.bandHead, device.bandTail);
    ClosePrinter(device.printer);
    return hosted::SpoolerWritten(kPrinter);
}

void StreamSeeds() {
    Write("stream", "small-a4", SmallStream(16, 8, 4, 292, 2, FALSE, 0));
    // 13 x 11 dots in bands of 5 give an odd width and a bottom band of a single row.
    Write("stream", "odd-fill", SmallStream(13, 11, 5, 292, 1, FALSE, 1));
    Write("stream", "rotated", SmallStream(12, 9, 4, 292, 1, TRUE, 0));
    Write("stream", "long-paper-copies", SmallStream(8, 6, 3, 293, 3, FALSE, 0));
    // Two complete streams end to end. The second page has bandRows equal to its height, so it is
    // one band of 8 rows where the first page has two of 4.
    std::vector<BYTE> twoPages = SmallStream(16, 8, 4, 292, 1, FALSE, 0);
    const std::vector<BYTE> second = SmallStream(16, 8, 8, 292, 1, FALSE, 1);
    twoPages.insert(twoPages.end(), second.begin(), second.end());
    Write("stream", "two-pages", twoPages);
}

// The printer's settings resolved by the holder, then edits.
PrivateDevMode Settings(HMODULE module, void (*edit)(PrivateDevMode&) = nullptr) {
    HANDLE printer = OpenSeedPrinter();
    PrivateDevMode settings = {};
    {
        // The inner scope ends the holder before its printer is closed. The settings are copied
        // out by value first, as the holder's DEVMODE is not used after it.
        DevModeHolder holder(module, printer);
        holder.BuildDefaults();
        settings = *holder.DevMode();
    }
    ClosePrinter(printer);
    // The edit comes after the holder is gone, so edited values reach the seed exactly as set,
    // with nothing derived from them again.
    if (edit != nullptr) {
        edit(settings);
    }
    return settings;
}

// A seed is one flags byte followed by the raw bytes of a PrivateDevMode, and the same bytes go to
// both DEVMODE targets. A change to that struct's layout makes the stored seeds stale.
void DevModeSeeds(HMODULE module) {
    struct Seed {
        const char* name;
        std::uint8_t flags;
        void (*edit)(PrivateDevMode&);
    };
    const Seed seeds[] = {
        {"defaults", 0, nullptr},
        {"defaults-stored", 1, nullptr},
        {"letter-long-landscape-3", 6,
         [](PrivateDevMode& d) {
             // dmFields says which public members of a DEVMODE count, so the bits are set along
             // with the values below. Orientation 2 is landscape.
             d.dm.dmFields |= DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES;
             d.dm.dmPaperSize = 293;
             d.dm.dmOrientation = 2;
             d.dm.dmCopies = 3;
         }},
        {"sharp-adjusted", 4,
         [](PrivateDevMode& d) {
             d.sharpness = 7;
             d.density = 1;
             d.colorAdjust.basicAdjust.enabled = 1;
             d.colorAdjust.basicAdjust.gamma[0] = 2;
             d.colorAdjust.basicAdjust.contrast[2] = -50;
         }},
        {"scale-and-mode", 1,
         [](PrivateDevMode& d) {
             d.dm.dmScale = 400;
             d.printMode = 2;
         }},
        {"foreign", 2, [](PrivateDevMode& d) { d.dm.dmDriverVersion = 0x0400; }},
    };
    for (const Seed& seed : seeds) {
        // Settings are built afresh for each seed, so one seed's edit does not carry over to the
        // next.
        const PrivateDevMode d = Settings(module, seed.edit);
        std::vector<BYTE> bytes(1, seed.flags);
        const auto* p = reinterpret_cast<const BYTE*>(&d);
        bytes.insert(bytes.end(), p, p + sizeof d);
        Write("devmode_ui", seed.name, bytes);
        Write("devmode_render", seed.name, bytes);
    }
}

void ResourceSeeds(const char* renderRes, const char* uiRes) {
    for (const char* res : {renderRes, uiRes}) {
        std::ifstream in(res, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A file that can't be opened and an empty one both read as no bytes, and either ends the
        // program with 1 instead of leaving the corpus without this seed.
        if (bytes.empty()) {
            std::fprintf(stderr, "fuzz_seeds: %s is missing\n", res);
            std::exit(1);
        }
        // The seed is named after the file alone, without its folder, so the two .res files need
        // different file names or the second replaces the first.
        Write("resources", fs::path(res).filename().string(), bytes.data(), bytes.size());
    }
}

void ColorFileSeeds(HMODULE module) {
    const PrivateDevMode d = Settings(module);
    // Copies, so that the same two structs can be packed once as the defaults and again after the
    // edits below.
    BasicAdjustSettings basic = d.colorAdjust.basicAdjust;
    FineAdjustSettings fine = d.colorAdjust.fineAdjust;
    ColorAdjustRecord record;
    PackRecord(basic, fine, module, record, kGammaTablesIdRender);
    Write("colorfile", "defaults", &record, sizeof record);

    basic.enabled = 1;
    basic.gamma[0] = -3;
    basic.brightness[1] = 40;
    basic.contrast[2] = 90;
    fine.enabled = 1;
    fine.eachColor = 1;
    CurveSettings& red = fine.curves[CurveRed];
    red.mode = CurveModeMultiPoint;
    // count must match the number of points copied into x and y. The curve runs through (0, 0),
    // (60, 90), (180, 170) and (255, 255), with x rising.
    red.count = 4;
    const BYTE xs[] = {0, 60, 180, 255}, ys[] = {0, 90, 170, 255};
    std::memcpy(red.x, xs, 4);
    std::memcpy(red.y, ys, 4);
    fine.curves[CurveGreen].pointIn = 100;
    fine.curves[CurveGreen].pointOut = 160;
    PackRecord(basic, fine, module, record, kGammaTablesIdRender);
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(&record),
                            reinterpret_cast<BYTE*>(&record) + sizeof record);
    Write("colorfile", "adjusted", bytes);
    // Presses and drags on the red curve after the record.
    const BYTE edits[] = {0, 120, 140, 4, 130, 150, 4, 200, 30, 0, 255, 10, 4, 250, 250, 0, 5, 5};
    // The edits start right at offset sizeof record, so the plain "adjusted" seed is the same
    // input with no edits.
    bytes.insert(bytes.end(), edits, edits + sizeof edits);
    Write("colorfile", "adjusted-edits", bytes);
}

void UninstallSeeds() {
    zr80::test::MachineImage image;
    image.InstallPackage();
    std::string error;
    // The image has to be saved before machine.txt is read, so that the file holds the installed
    // package.
    hosted::MachineSave(&error);
    std::ifstream in(fs::path(image.Root()) / "machine.txt", std::ios::binary);
    std::string seed((std::istreambuf_iterator<char>(in)), {});
    // This is the separator UninstallFuzzer splits at: what stands before it becomes machine.txt,
    // what follows it the drive's entries.
    seed += "\n==\n";
    const fs::path drive = fs::path(image.Root()) / "C";
    for (const auto& entry : fs::recursive_directory_iterator(drive)) {
        // Paths are made relative to the drive because the fuzzer drops absolute ones. It looks at
        // no more than the first 64 entry lines, and writes its own short text into each file, so
        // contents are not recorded.
        const std::string rel = fs::relative(entry.path(), drive).string();
        seed += (entry.is_directory() ? "D " : "F ") + rel + "\n";
    }
    Write("uninstall", "installed", seed.data(), seed.size());
    const std::string link = seed + "L WINDOWS/system32/spool/drivers/w32x86/VESTRAZR8000D001B/out "
                                    "../../../../../../../outside\n";
    Write("uninstall", "installed-link-out", link.data(), link.size());
    // The separator at position 0 gives the fuzzer an empty machine.txt and no entries.
    const std::string empty = "\n==\n";
    Write("uninstall", "empty", empty.data(), empty.size());
}

void PictureSeeds() {
    const int w = 9, h = 7;
    // One buffer of 9 x 7 x 3 = 189 bytes serves all the pictures; the grey ones use its first 63
    // bytes. Values step by 37 and wrap at 256, so byte 7 is 259 - 256 = 3.
    std::vector<std::uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = std::uint8_t(i * 37);
    }
    std::string error;
    const fs::path dir = root / "picture";
    // The picture writers are given whole paths and do not go through Write, so the folder is made
    // here.
    fs::create_directories(dir);
    WritePng((dir / "rgb.png").string(), w, h, 3, rgb.data(), error);
    WritePng((dir / "grey.png").string(), w, h, 1, rgb.data(), error);
    WritePgm((dir / "grey.pgm").string(), w, h, rgb.data(), error);
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ppm.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    Write("picture", "rgb.ppm", ppm.data(), ppm.size());

    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // libjpeg reports errors through this manager, so it must be in place before the compressor is
    // created.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null buffer and size 0, libjpeg allocates the output itself and leaves it to the
    // caller to free.
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so the image's fields are set before this call.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = rgb.data() + size_t(y) * w * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    // out and outSize are final only after this call, so the seed is written below it. Destroying
    // the compressor does not free the buffer, hence the separate free.
    jpeg_finish_compress(&info);
    Write("picture", "rgb.jpg", out, outSize);
    jpeg_destroy_compress(&info);
    std::free(out);
}

// Page headers as a client's raster document starts them: A4 at 300 dpi
// RGB, grey at the device's 314 dpi, a two-page job changing resolution,
// and the page that says it is 2^31 - 1 lines tall.
std::vector<std::uint8_t> PwgPage(std::uint32_t dpi, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t bitsPerPixel) {
    // Fields not put below stay 0, and the zero fill also ends the "PwgRaster" string.
    std::vector<std::uint8_t> header(pwg::kHeaderSize, 0);
    std::memcpy(header.data(), "PwgRaster", 9);
    pwg::Put(header.data(), pwg::kXDpi, dpi);
    pwg::Put(header.data(), pwg::kYDpi, dpi);
    pwg::Put(header.data(), pwg::kWidth, width);
    pwg::Put(header.data(), pwg::kHeight, height);
    pwg::Put(header.data(), pwg::kBitsPerColor, 8);
    pwg::Put(header.data(), pwg::kBitsPerPixel, bitsPerPixel);
    // Whole lines without padding, as the page check's fuzzer demands of an accepted page: 2480
    // dots at 24 bits are 7440 bytes.
    pwg::Put(header.data(), pwg::kBytesPerLine, width * (bitsPerPixel / 8));
    return header;
}

void RasterPageSeeds() {
    const std::vector<std::uint8_t> sync = {'R', 'a', 'S', '2'};
    // The sync word stands once per document, not once per page, and the headers follow each other
    // without lines, which is the layout RasterPageFuzzer steps through.
    auto document = [&](std::initializer_list<std::vector<std::uint8_t>> pages) {
        std::vector<std::uint8_t> bytes = sync;
        for (const auto& page : pages) {
            bytes.insert(bytes.end(), page.begin(), page.end());
        }
        return bytes;
    };
    const auto a4 = document({PwgPage(300, 2480, 3508, 24)});
    Write("raster_page", "a4-300-rgb", a4.data(), a4.size());
    const auto grey = document({PwgPage(314, 2596, 3672, 8)});
    Write("raster_page", "a4-314-grey", grey.data(), grey.size());
    const auto mixed = document({PwgPage(300, 2480, 3508, 24), PwgPage(314, 2596, 3672, 24)});
    Write("raster_page", "two-resolutions", mixed.data(), mixed.size());
    // The fuzzer allows 14 in * 300 * 1.02 + 2 = 4286 lines at this resolution, so this height
    // must be refused.
    const auto tall = document({PwgPage(300, 2480, 0x7fffffff, 24)});
    Write("raster_page", "tall", tall.data(), tall.size());
}

// Whole raster documents as CUPS's reader takes them: PWG raster (RaS2,
// each page's header and its lines) and Apple raster (UNIRAST, the page
// count, then each page's 32-byte header and its lines), small pages of
// one colour at 300 and 314 dpi, a job changing resolution, and the pages
// that say they are 2^31 - 1 lines tall or so wide that their line length
// wraps in 32 bits. The lines of both are runs: a byte for the line's
// repeats, then per run of up to 128 equal dots their count less one and
// the dot.
std::vector<std::uint8_t> Lines(std::uint32_t width, std::uint32_t height, unsigned bytesPerDot) {
    std::vector<std::uint8_t> lines;
    for (std::uint32_t y = 0; y < height; y += 256) {
        // Counts are stored less one to fit a byte: 300 lines become a group of 256 (byte 255) and
        // one of 44 (byte 43). A height of 0 gives no bytes at all.
        lines.push_back(std::uint8_t(std::min<std::uint32_t>(256, height - y) - 1));
        for (std::uint32_t x = 0; x < width; x += 128) {
            // Likewise for the dots of a line: a width of 200 becomes runs of 128 (byte 127) and
            // 72 (byte 71).
            lines.push_back(std::uint8_t(std::min<std::uint32_t>(128, width - x) - 1));
            lines.insert(lines.end(), bytesPerDot, std::uint8_t(0x80 + y % 64));
        }
    }
    return lines;
}

std::vector<std::uint8_t> UrfPage(std::uint32_t dpi, std::uint32_t width, std::uint32_t height,
                                  std::uint8_t bitsPerPixel) {
    // Unlike the PWG header, this one has a single resolution and no line length, so the reader
    // has to work the length out from width and depth.
    std::vector<std::uint8_t> header(32, 0);
    header[0] = bitsPerPixel;
    header[1] = bitsPerPixel == 8 ? 0 : 1; // sGray, sRGB
    header[2] = 1;                         // one-sided
    header[3] = 4;                         // normal quality
    pwg::Put(header.data(), 12, width);
    pwg::Put(header.data(), 16, height);
    pwg::Put(header.data(), 20, dpi);
    return header;
}

void RasterStreamSeeds() {
    struct Page {
        // linesGiven is how many lines the document really carries, apart from the height its
        // header states. This lets a page claim 2^31 - 1 lines and hold only 300.
        std::uint32_t dpi, width, height, bitsPerPixel, linesGiven;
    };
    auto pwgDocument = [](std::initializer_list<Page> pages) {
        std::vector<std::uint8_t> bytes = {'R', 'a', 'S', '2'};
        for (const Page& p : pages) {
            const auto header = PwgPage(p.dpi, p.width, p.height, p.bitsPerPixel);
            const auto lines = Lines(p.width, p.linesGiven, p.bitsPerPixel / 8);
            bytes.insert(bytes.end(), header.begin(), header.end());
            bytes.insert(bytes.end(), lines.begin(), lines.end());
        }
        return bytes;
    };
    auto urfDocument = [](std::initializer_list<Page> pages) {
        std::vector<std::uint8_t> bytes = {'U', 'N', 'I', 'R', 'A', 'S', 'T', 0, 0, 0, 0, 0};
        // The page count fills bytes 8 to 11, after the seven letters and their zero byte, so it
        // must match the number of pages appended below.
        pwg::Put(bytes.data(), 8, std::uint32_t(pages.size()));
        for (const Page& p : pages) {
            const auto header = UrfPage(p.dpi, p.width, p.height, std::uint8_t(p.bitsPerPixel));
            const auto lines = Lines(p.width, p.linesGiven, p.bitsPerPixel / 8);
            bytes.insert(bytes.end(), header.begin(), header.end());
            bytes.insert(bytes.end(), lines.begin(), lines.end());
        }
        return bytes;
    };
    // In "urf-wide", 0x55555556 dots of 3 bytes are 2^32 + 2 bytes, which wraps to a line length
    // of 2 in 32 bits. It carries no lines, as Lines would otherwise write millions of runs for
    // each group.
    const std::pair<const char*, std::vector<std::uint8_t>> seeds[] = {
        {"pwg-300-rgb", pwgDocument({{300, 200, 120, 24, 120}})},
        {"pwg-314-grey", pwgDocument({{314, 150, 90, 8, 90}})},
        {"pwg-two-resolutions", pwgDocument({{300, 64, 40, 24, 40}, {314, 64, 40, 24, 40}})},
        {"pwg-tall", pwgDocument({{300, 64, 0x7fffffff, 24, 300}})},
        {"urf-300-rgb", urfDocument({{300, 200, 120, 24, 120}})},
        {"urf-314-grey", urfDocument({{314, 150, 90, 8, 90}})},
        {"urf-two-pages", urfDocument({{300, 64, 40, 24, 40}, {300, 80, 30, 24, 30}})},
        {"urf-tall", urfDocument({{300, 64, 0x7fffffff, 24, 300}})},
        {"urf-wide", urfDocument({{300, 0x55555556, 40, 24, 0}})},
    };
    for (const auto& [name, bytes] : seeds) {
        Write("raster_stream", name, bytes.data(), bytes.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER RENDER_RES UI_RES\n");
        return 2;
    }
    root = argv[1];
    // DevModeSeeds and ColorFileSeeds build settings from this module's resources, so it stays
    // loaded until the seeds are written.
    HMODULE module = LoadLibraryW(L"zr80rend.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "fuzz_seeds: zr80rend.dll does not load\n");
        return 1;
    }
    StreamSeeds();
    DevModeSeeds(module);
    ResourceSeeds(argv[2], argv[3]);
    ColorFileSeeds(module);
    UninstallSeeds();
    PictureSeeds();
    RasterPageSeeds();
    RasterStreamSeeds();
    FreeLibrary(module);
    return 0;
}
