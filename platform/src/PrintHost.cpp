// PrintHost: GDI's side of a print job on the hosted build.
//
// The order of calls is the one GDI uses with a banding printer driver:
//
//     DrvEnableDriver, DrvEnablePDEV, DrvCompletePDEV, DrvEnableSurface
//     per document: DrvStartDoc
//         per page: DrvStartPage, DrvStartBanding, then for each band the
//                   page's drawing clipped to the band and DrvNextBand, until
//                   the driver reports (-1, -1); DrvSendPage
//     DrvEndDoc (ED_ABORTDOC when the job is abandoned)
//     DrvDisableSurface, DrvDisablePDEV, DrvDisableDriver
//
// A hook that fails ends the document the way GDI ends it when the
// application's EndPage fails: the job is aborted and reported.
#include <hosted/PrintHost.h>

#include <winspool.h>

#include <hosted/Engine.h>
#include <hosted/Utf.h>

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace hosted {

namespace {

// Exports and table rows are generic function pointers; the hook's own type
// is known only from its index or name.
template <typename Fn, typename From> Fn As(From f) {
    // Nothing checks the signature here: pairing an index or export name with the wrong Fn
    // compiles and goes wrong when the pointer is called.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(f));
}

// Searches the driver's table in order, so the first row with the index wins. A missing hook gives
// null, which Open refuses for every hook it looks up except DrvStretchBlt.
template <typename Fn> Fn Hook(const DRVENABLEDATA& data, ULONG index) {
    for (ULONG i = 0; i < data.c; ++i) {
        if (data.pdrvfn[i].iFunc == index) {
            return As<Fn>(data.pdrvfn[i].pfn);
        }
    }
    return nullptr;
}

// Patterns GDI asks a driver for in DrvEnablePDEV (HS_DDI_MAX).
constexpr ULONG kPatternCount = 6;

// Right and bottom edges are exclusive, so rectangles that merely touch do not meet: an item with
// top 256 is outside a band with bottom 256. Both arguments must be well ordered, which is why
// DrawBand normalises the item first.
bool Intersects(const RECTL& a, const RECTL& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Puts a mirrored rectangle in order: left 300, right 100 becomes left 100, right 300.
RECTL Normalised(const RECTL& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// Reads the thread's last error, so it has to run before another call can change it. Code 0 adds
// no text to the message.
std::string LastErrorText() {
    DWORD code = GetLastError();
    return code != 0 ? " (last error " + std::to_string(code) + ")" : std::string();
}

} // namespace

PrintHost::~PrintHost() {
    Close();
}

// The result is false in every case, so a failing step can end with a single return statement.
// Nothing is torn down here.
bool PrintHost::Fail(std::string message) {
    // What the thread's last error said when the step failed: a caller tells
    // running out of memory from the rest by it.
    errorCode = GetLastError();
    error = std::move(message);
    return false;
}

PictureBits::~PictureBits() {
    Release();
}

// Unmapping needs the length as well as the address, so the two members change together. Clearing
// them makes a second call harmless, as when the destructor follows an explicit release.
void PictureBits::Release() {
    if (bytes_ != nullptr) {
        munmap(bytes_, size_);
    }
    bytes_ = nullptr;
    size_ = 0;
}

// The old contents are dropped first, so if the mapping fails and this throws, the object is left
// empty. Fresh anonymous pages read as zero.
void PictureBits::Allocate(size_t bytes) {
    Release();
    // mmap refuses a length of zero, so an empty request simply leaves the object empty.
    if (bytes == 0) {
        return;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE); // advice only: without it, small pages
#endif
    bytes_ = static_cast<BYTE*>(p);
    size_ = bytes;
}

// Each step stores what it obtained in a member before the next one runs. A failure returns with
// the earlier parts still held, and Close, called by the destructor or by the next Open, undoes
// just those.
bool PrintHost::Open(const std::string& printerName, const DEVMODEW* devMode,
                     const std::string& driverFile) {
    Close();
    error.clear();
    const std::u16string file = ToUtf16(driverFile);
    module = LoadLibraryW(AsWide(file));
    if (module == nullptr) {
        return Fail("cannot load the driver " + driverFile + LastErrorText());
    }
    auto enableDriver = As<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
    disableDriver = As<PFN_DrvDisableDriver>(GetProcAddress(module, "DrvDisableDriver"));
    if (enableDriver == nullptr || disableDriver == nullptr) {
        return Fail(driverFile + " does not export DrvEnableDriver and DrvDisableDriver");
    }
    DRVENABLEDATA data = {};
    if (!enableDriver(DDI_DRIVER_VERSION_NT5, sizeof data, &data) || data.pdrvfn == nullptr) {
        return Fail("DrvEnableDriver failed" + LastErrorText());
    }
    // Set before the hooks are checked, so that a driver turned away for a missing hook is still
    // disabled by Close.
    driverEnabled = true;
    enablePDEV = Hook<PFN_DrvEnablePDEV>(data, INDEX_DrvEnablePDEV);
    completePDEV = Hook<PFN_DrvCompletePDEV>(data, INDEX_DrvCompletePDEV);
    disablePDEV = Hook<PFN_DrvDisablePDEV>(data, INDEX_DrvDisablePDEV);
    enableSurface = Hook<PFN_DrvEnableSurface>(data, INDEX_DrvEnableSurface);
    disableSurface = Hook<PFN_DrvDisableSurface>(data, INDEX_DrvDisableSurface);
    startDoc = Hook<PFN_DrvStartDoc>(data, INDEX_DrvStartDoc);
    endDoc = Hook<PFN_DrvEndDoc>(data, INDEX_DrvEndDoc);
    startPage = Hook<PFN_DrvStartPage>(data, INDEX_DrvStartPage);
    sendPage = Hook<PFN_DrvSendPage>(data, INDEX_DrvSendPage);
    startBanding = Hook<PFN_DrvStartBanding>(data, INDEX_DrvStartBanding);
    nextBand = Hook<PFN_DrvNextBand>(data, INDEX_DrvNextBand);
    stretchBlt = Hook<PFN_DrvStretchBlt>(data, INDEX_DrvStretchBlt);
    // DrvStretchBlt is left out of this test because DrawBand can fall back on the engine's own
    // EngStretchBlt.
    if (!enablePDEV || !completePDEV || !disablePDEV || !enableSurface || !disableSurface ||
        !startDoc || !endDoc || !startPage || !sendPage || !startBanding || !nextBand) {
        return Fail("the driver's hook table lacks a hook a banding printer driver needs");
    }

    std::u16string name = ToUtf16(printerName);
    if (!OpenPrinterW(const_cast<LPWSTR>(AsWide(name)), &printer, nullptr)) {
        printer = nullptr;
        return Fail("cannot open the printer " + printerName + LastErrorText());
    }
    // The engine's device has to exist before DrvEnablePDEV, which takes its handle; the driver's
    // own handle is bound to it once that call has returned one.
    hdev = CreateDevice();
    HSURF patterns[kPatternCount] = {};
    std::u16string logAddress = ToUtf16("");
    // The driver fills gdiInfo and devInfo here. PrintPage later takes the page height from
    // gdiInfo to limit the band walk.
    dhpdev = enablePDEV(const_cast<DEVMODEW*>(devMode), const_cast<LPWSTR>(AsWide(logAddress)),
                        kPatternCount, patterns, sizeof gdiInfo, reinterpret_cast<ULONG*>(&gdiInfo),
                        sizeof devInfo, &devInfo, hdev, const_cast<LPWSTR>(AsWide(name)), printer);
    if (dhpdev == nullptr) {
        return Fail("DrvEnablePDEV failed" + LastErrorText());
    }
    BindDevice(hdev, dhpdev);
    completePDEV(dhpdev, hdev);
    surface = enableSurface(dhpdev);
    if (surface == nullptr) {
        return Fail("DrvEnableSurface failed" + LastErrorText());
    }
    // The surface stays locked until Close, because the page and document hooks all take this
    // SURFOBJ.
    surfobj = EngLockSurface(surface);
    if (surfobj == nullptr || surfobj->dhpdev != dhpdev) {
        return Fail("the driver's surface is not associated with its device");
    }
    return true;
}

// Undoes Open in reverse. Each part is tested and then cleared, so this works after a partial Open
// and does nothing when repeated. dhpdev must last until both the surface and the PDEV are
// disabled, since both hooks take it.
void PrintHost::Close() {
    if (surfobj != nullptr) {
        EngUnlockSurface(surfobj);
        surfobj = nullptr;
    }
    if (surface != nullptr) {
        disableSurface(dhpdev);
        surface = nullptr;
    }
    if (dhpdev != nullptr) {
        disablePDEV(dhpdev);
        dhpdev = nullptr;
    }
    if (hdev != nullptr) {
        DeleteDevice(hdev);
        hdev = nullptr;
    }
    if (printer != nullptr) {
        ClosePrinter(printer);
        printer = nullptr;
    }
    if (driverEnabled) {
        disableDriver();
        driverEnabled = false;
    }
    // The module goes last: disableDriver and the hooks called above are code inside it.
    if (module != nullptr) {
        FreeLibrary(module);
        module = nullptr;
    }
}

// Records the failure and leaves aborting the document to PrintDocument. page counts from 0 and is
// reported from 1, so page 0 reads "on page 1"; the document hooks pass -1 to leave the page out.
bool PrintHost::HookFailed(const char* hook, int page) {
    errorCode = GetLastError();
    std::string where = page >= 0 ? " on page " + std::to_string(page + 1) : std::string();
    error =
        std::string(hook) + " returned FALSE" + where + LastErrorText() + "; the job was abandoned";
    return false;
}

// The page's drawing clipped to one band. origin is the band's top left
// corner in page dots; the band bitmap's row 0 is the band's top row.
bool PrintHost::DrawBand(const HostPage& page, const POINTL& origin, PictureSurfaces& sources) {
    // With a bitmap 256 rows high and origin.y 512, the band covers page rows 512 to 767, and
    // band.bottom is 768.
    const RECTL band = {origin.x, origin.y, origin.x + surfobj->sizlBitmap.cx,
                        origin.y + surfobj->sizlBitmap.cy};
    SurfaceInfo info = {};
    // The driver's function is used only if it is in the table and the surface was marked as
    // hooking stretches; otherwise the engine draws.
    const bool hooked = stretchBlt != nullptr && QuerySurface(surface, &info) &&
                        (info.hooks & HOOK_STRETCHBLT) != 0;
    for (const PageItem& item : page.items) {
        if (!Intersects(Normalised(item.rect), band)) {
            continue;
        }
        // Moves the item into band coordinates: with origin.y 512, a top of 700 becomes 188, and a
        // top of 500 becomes -12. The corners keep their order, because a swapped pair tells a
        // stretch to mirror the picture.
        RECTL dest = {item.rect.left - origin.x, item.rect.top - origin.y,
                      item.rect.right - origin.x, item.rect.bottom - origin.y};
        if (item.kind == PageItem::Kind::Fill) {
            RECTL fill = Normalised(dest);
            if (!FillRect(surfobj, &fill, item.rgb)) {
                return Fail("drawing into the band failed");
            }
            continue;
        }
        const HostPicture* picture = item.picture.get();
        // A picture that is absent or has no area is skipped and does not fail the page.
        if (picture == nullptr || picture->width <= 0 || picture->height <= 0) {
            continue;
        }
        HSURF source = nullptr;
        // Pictures are matched by address, so one used by several items or crossing several bands
        // is wrapped once. The page's items keep it alive meanwhile.
        for (const auto& [known, made] : sources) {
            if (known == picture) {
                source = made;
            }
        }
        if (source == nullptr) {
            SIZEL size = {picture->width, picture->height};
            source = reinterpret_cast<HSURF>(
                EngCreateBitmap(size, HostPicture::Stride(picture->width), BMF_24BPP, BMF_TOPDOWN,
                                const_cast<BYTE*>(picture->bits.data())));
            if (source == nullptr) {
                return Fail("no memory for a picture of " + std::to_string(picture->width) + " x " +
                            std::to_string(picture->height) + " dots");
            }
            // Entered before drawing, so PrintPage deletes the bitmap even when the stretch below
            // fails.
            sources.emplace_back(picture, source);
        }
        SURFOBJ* src = EngLockSurface(source);
        CLIPOBJ clip = {};
        clip.iDComplexity = DC_TRIVIAL;
        // The bounds are the whole band in the band's own coordinates, matching dest.
        clip.rclBounds = {0, 0, surfobj->sizlBitmap.cx, surfobj->sizlBitmap.cy};
        RECTL srcRect = {0, 0, picture->width, picture->height};
        BOOL ok = hooked ? stretchBlt(surfobj, src, nullptr, &clip, nullptr, nullptr, nullptr,
                                      &dest, &srcRect, nullptr, item.stretchMode)
                         : EngStretchBlt(surfobj, src, nullptr, &clip, nullptr, nullptr, nullptr,
                                         &dest, &srcRect, nullptr, item.stretchMode);
        EngUnlockSurface(src);
        if (!ok) {
            return Fail("DrvStretchBlt failed" + LastErrorText());
        }
    }
    return true;
}

// Takes one page from DrvStartPage to DrvSendPage. On failure the error is already recorded, and
// the caller must still end the document.
bool PrintHost::PrintPage(int index, const HostPage& page, const BandDrawn& bandDrawn) {
    if (!startPage(surfobj)) {
        return HookFailed("DrvStartPage", index);
    }
    POINTL origin = {};
    if (!startBanding(surfobj, &origin)) {
        return HookFailed("DrvStartBanding", index);
    }
    // Pictures become engine bitmaps once per page.
    PictureSurfaces sources;
    // The list holds plain handles that are not freed on their own, so every exit from the band
    // walk has to call this.
    auto release = [&sources] {
        for (const auto& entry : sources) {
            EngDeleteSurface(entry.second);
        }
        sources.clear();
    };
    // A driver that never ends its walk must not hang the host: no page has
    // more bands than rows.
    const LONG maxBands = LONG(gdiInfo.ulVertRes) + 2;
    // The end mark is tested before drawing, so a driver that starts at (-1, -1) gets no bands but
    // its page is still sent. Both coordinates must be -1.
    for (LONG bands = 0; !(origin.x == -1 && origin.y == -1); ++bands) {
        // For a page of 3300 rows maxBands is 3302, so the walk is given up once 3303 bands have
        // been drawn.
        if (bands > maxBands) {
            release();
            return Fail("the driver's band walk did not end on page " + std::to_string(index + 1));
        }
        if (!DrawBand(page, origin, sources)) {
            release();
            return false;
        }
        // Called before DrvNextBand, while the surface still holds this band and origin still
        // names it.
        if (bandDrawn) {
            bandDrawn(index, RECTL{origin.x, origin.y, origin.x + surfobj->sizlBitmap.cx,
                                   origin.y + surfobj->sizlBitmap.cy});
        }
        if (!nextBand(surfobj, &origin)) {
            release();
            return HookFailed("DrvNextBand", index);
        }
    }
    release();
    if (!sendPage(surfobj)) {
        return HookFailed("DrvSendPage", index);
    }
    return true;
}

// Asks source for pages one at a time, so a single page is held in memory. Once DrvStartDoc has
// succeeded, each way out calls DrvEndDoc exactly once.
bool PrintHost::PrintDocument(const std::string& name, int pageCount, const PageSource& source,
                              const PageDone& pageDone, const BandDrawn& bandDrawn) {
    if (surfobj == nullptr) {
        return Fail("no device: Open has not succeeded");
    }
    error.clear();
    // Shared by all hosts in the process and raised before use, so the first document gets job 1.
    // A failed start uses up its number too.
    static DWORD jobId = 0;
    std::u16string docName = ToUtf16(name);
    if (!startDoc(surfobj, const_cast<LPWSTR>(AsWide(docName)), ++jobId)) {
        return HookFailed("DrvStartDoc", -1);
    }
    for (int i = 0; pageCount == kUntilSourceEnds || i < pageCount; ++i) {
        // Made anew on each pass, so no items or end mark carry over from the page before.
        HostPage page;
        std::string why;
        if (!source(i, page, why)) {
            // The source's own words become the error; the abort's result is ignored so that it
            // cannot replace them.
            error = why;
            endDoc(surfobj, ED_ABORTDOC);
            return false;
        }
        // The page carrying the end mark is not printed or reported to pageDone; the document then
        // finishes normally.
        if (page.endOfDocument) {
            break;
        }
        if (!PrintPage(i, page, bandDrawn)) {
            endDoc(surfobj, ED_ABORTDOC);
            return false;
        }
        if (pageDone) {
            pageDone(i);
        }
    }
    // Flags of 0 mean a normal end. A failure here is reported without a second DrvEndDoc to
    // abort.
    if (!endDoc(surfobj, 0)) {
        return HookFailed("DrvEndDoc", -1);
    }
    return true;
}

} // namespace hosted
