// The host that plays GDI for a print job on the hosted build: it loads the
// rendering DLL, enables the driver and a device for a printer with the job's
// DEVMODE, and prints documents page by page, drawing each band's share of
// every page (pictures through the driver's DrvStretchBlt hook) in the order
// GDI calls the hooks. The printer's WritePrinter bytes go to the spooler's
// sink for that printer. Driver code never includes this header.
#pragma once

#include <windows.h>
#include <winddi.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef ED_ABORTDOC
#define ED_ABORTDOC 1
#endif

namespace hosted {

// The memory of a picture's dots: whole pages of their own, with huge pages
// asked for, because a photograph placed on the page is tens of megabytes
// touched once from start to end, and faulting it in 4 KiB at a time costs
// more than filling it. Fresh memory reads as zero. Throws std::bad_alloc.
class PictureBits {
public:
    PictureBits() = default;
    ~PictureBits();
    PictureBits(const PictureBits&) = delete;
    PictureBits& operator=(const PictureBits&) = delete;

    // bytes of fresh memory; what was held before goes.
    void Allocate(size_t bytes);
    BYTE* data() { return bytes_; }
    const BYTE* data() const { return bytes_; }
    size_t size() const { return size_; }
    BYTE& operator[](size_t i) { return bytes_[i]; }
    const BYTE& operator[](size_t i) const { return bytes_[i]; }

private:
    void Release();
    BYTE* bytes_ = nullptr;
    size_t size_ = 0;
};

// A picture as an application hands it to StretchBlt: 24 bits per dot,
// bytes blue, green, red, rows top to bottom, each row padded to 4 bytes.
struct HostPicture {
    LONG width = 0;
    LONG height = 0;
    PictureBits bits;

    static LONG Stride(LONG width) { return (3 * width + 3) / 4 * 4; }
    BYTE* Row(LONG y) { return bits.data() + size_t(y) * Stride(width); }
    // A white picture.
    void Resize(LONG w, LONG h) {
        ResizeUnfilled(w, h);
        std::memset(bits.data(), 0xFF, bits.size());
    }
    // For a caller that writes every row itself: the dots read as zero until
    // then, and no time goes into filling them first.
    void ResizeUnfilled(LONG w, LONG h) {
        width = w;
        height = h;
        bits.Allocate(size_t(Stride(w)) * size_t(h));
    }
};

// One drawing call of a page, in page dots (origin at the top left of the
// printable area).
struct PageItem {
    enum class Kind { Fill, Picture } kind = Kind::Fill;
    RECTL rect = {};
    ULONG rgb = 0xFFFFFF;                       // Fill: 0x00RRGGBB
    std::shared_ptr<const HostPicture> picture; // Picture: stretched onto rect
    ULONG stretchMode = HALFTONE;               // what the application asked for
};

struct HostPage {
    std::vector<PageItem> items;
    // Set by the page source instead of drawing the page: the document ends
    // before it (an application that calls EndDoc where another StartPage
    // could have come).
    bool endOfDocument = false;
};

class PrintHost {
public:
    PrintHost() = default;
    ~PrintHost();
    PrintHost(const PrintHost&) = delete;
    PrintHost& operator=(const PrintHost&) = delete;

    // Loads the driver file, opens the spooler's printer and creates the
    // device (DrvEnablePDEV with devMode, which may be null; DrvCompletePDEV;
    // DrvEnableSurface). False with Error() when any step fails.
    bool Open(const std::string& printerName, const DEVMODEW* devMode,
              const std::string& driverFile = "zr80rend.dll");

    // What the device reported to GDI; valid after a successful Open.
    const GDIINFO& Caps() const { return gdiInfo; }

    // Asks for page i (0-based) just before it is printed; false (with a
    // message) abandons the job.
    using PageSource = std::function<bool(int index, HostPage& page, std::string& error)>;
    // Called after each page has been sent.
    using PageDone = std::function<void(int index)>;
    // Called when the page's drawing has gone into a band (in page dots),
    // before the driver takes the band: what the walk has passed is the
    // application's to let go.
    using BandDrawn = std::function<void(int index, const RECTL& band)>;

    // Prints one document of pageCount pages, or of kUntilSourceEnds: as
    // many as the source gives before it sets endOfDocument (whose pages
    // are not all known when the document starts). A hook returning FALSE (or the
    // page source failing) abandons the document as GDI does: DrvEndDoc with
    // ED_ABORTDOC, and false with Error() naming the hook.
    static constexpr int kUntilSourceEnds = -1;
    bool PrintDocument(const std::string& name, int pageCount, const PageSource& source,
                       const PageDone& pageDone = {}, const BandDrawn& bandDrawn = {});

    // Disables the surface, the device and the driver and unloads the DLL;
    // also done on destruction.
    void Close();

    const std::string& Error() const { return error; }
    // The last error of the step that failed (ERROR_NOT_ENOUGH_MEMORY when
    // memory ran out), 0 when it set none.
    DWORD ErrorCode() const { return errorCode; }

private:
    bool Fail(std::string message);
    bool HookFailed(const char* hook, int page);
    using PictureSurfaces = std::vector<std::pair<const HostPicture*, HSURF>>;
    bool DrawBand(const HostPage& page, const POINTL& origin, PictureSurfaces& sources);
    bool PrintPage(int index, const HostPage& page, const BandDrawn& bandDrawn);

    HMODULE module = nullptr;
    HANDLE printer = nullptr;
    HDEV hdev = nullptr;
    DHPDEV dhpdev = nullptr;
    HSURF surface = nullptr;
    SURFOBJ* surfobj = nullptr;
    bool driverEnabled = false;
    GDIINFO gdiInfo = {};
    DEVINFO devInfo = {};
    std::string error;
    DWORD errorCode = 0;

    PFN_DrvDisableDriver disableDriver = nullptr;
    PFN_DrvEnablePDEV enablePDEV = nullptr;
    PFN_DrvCompletePDEV completePDEV = nullptr;
    PFN_DrvDisablePDEV disablePDEV = nullptr;
    PFN_DrvEnableSurface enableSurface = nullptr;
    PFN_DrvDisableSurface disableSurface = nullptr;
    PFN_DrvStartDoc startDoc = nullptr;
    PFN_DrvEndDoc endDoc = nullptr;
    PFN_DrvStartPage startPage = nullptr;
    PFN_DrvSendPage sendPage = nullptr;
    PFN_DrvStartBanding startBanding = nullptr;
    PFN_DrvNextBand nextBand = nullptr;
    PFN_DrvStretchBlt stretchBlt = nullptr;
};

} // namespace hosted
