// Jobs of the printer application. Every document becomes pages for
// zr80print's own job (PrintJob.cpp): JPEG and PNG files as they are, so
// that the picture front-end reads them exactly as it does for zr80print;
// raster pages as the printable area cut out of the sheet, a PPM in memory
// at the page's resolution handed to the job as it arrives (PageFeed.h) and
// placed as zr80print --image-dpi places the same PPM file. The stream is
// written to the spool folder first and goes to the device only when the
// whole job has rendered, so a job that fails or is cancelled while it
// renders leaves nothing on the device.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "DriverSettings.h"
#include "PageCheck.h"
#include "PageFeed.h"
#include "PrinterApp.h"
#include "StreamDecoder.h"

namespace zr80app {

void FailJob(pappl_job_t* job, pappl_jreason_t reason, const std::string& message) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    if (reason != PAPPL_JREASON_NONE) {
        papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
    }
}

static const char* Vendor(const pappl_pr_options_t* options, const char* name, const char* fallback) {
    const char* value = cupsGetOption(name, options->num_vendor, options->vendor);
    return value != nullptr ? value : fallback;
}

// The job's settings in zr80print's terms.
bool JobSettings(pappl_job_t* job, const pappl_pr_options_t* options, PrintOptions& o,
                 const Paper*& paper, std::string& error) {
    paper = FindPaper(options->media.size_name);
    if (paper == nullptr) {
        error = std::string("the printer has no paper ") + options->media.size_name;
        return false;
    }
    o.letterLong = paper->letterLong;
    o.threads = Config().threads;
    // The driver turns pages a quarter turn only; the reversed orientations
    // print as their plain ones (a photo print is the same either way up).
    o.landscape = options->orientation_requested == IPP_ORIENT_LANDSCAPE ||
                  options->orientation_requested == IPP_ORIENT_REVERSE_LANDSCAPE;
    // A job that names no orientation gets zr80print's choice: a landscape
    // picture is turned onto the portrait page.
    ipp_attribute_t* asked = papplJobGetAttribute(job, "orientation-requested");
    o.orientationGiven = asked != nullptr && ippGetInteger(asked, 0) != IPP_ORIENT_NONE;
    // print-scaling in zr80print's terms: fill crops, none prints the
    // picture at the resolution it states, the others fit it (the printer
    // has no borderless mode, so auto fits too).
    o.crop = options->print_scaling == PAPPL_SCALING_FILL;
    o.imageDpiFromFile = options->print_scaling == PAPPL_SCALING_NONE;
    if (options->copies < 1 || options->copies > kMaxCopies) {
        error = "copies must be 1 to " + std::to_string(kMaxCopies);
        return false;
    }
    o.copies = options->copies;
    const char* density = Vendor(options, "zr80-density", kDensityChoices[0].ippKeyword);
    const SettingChoice* densityChoice = ChoiceByKeyword(kDensityChoices, density);
    if (densityChoice == nullptr) {
        error = std::string("zr80-density ") + density + " is not supported";
        return false;
    }
    o.density = densityChoice->value;
    const char* sharpness = Vendor(options, "zr80-sharpness",
                                   ChoiceByValue(kSharpnessChoices, kDefaultSharpness)->ippKeyword);
    o.sharpness = SharpnessIndex(sharpness);
    if (o.sharpness < 0) {
        error = std::string("zr80-sharpness ") + sharpness + " is not supported";
        return false;
    }
    const std::string color = Vendor(options, "zr80-color-adjustment", "none");
    if (color != "none") {
        auto files = ColorFiles();
        auto found = files.find(color);
        if (found == files.end()) {
            error = "there is no colour-adjustment file " + color;
            return false;
        }
        o.colorFile = found->second;
    }
    return true;
}

std::string SpoolPath(pappl_job_t* job, const std::string& what) {
    return Config().spoolDir + "/zr80-job" + std::to_string(papplJobGetID(job)) + what;
}

// Sends the finished stream to the job's own output. Every write but a
// short stream's only one is at least 64 KiB: PAPPL's device buffers
// smaller writes, and its flush reports no failure, so writing past the
// buffer is what lets a failing device show in the result of the write.
static bool SendStream(pappl_job_t* job, const std::string& path, std::string& error) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "the rendered stream is missing: " + std::string(std::strerror(errno));
        return false;
    }
    JobOutput output;
    if (!output.Open(job, error)) {
        std::fclose(in);
        return false;
    }
    constexpr size_t kChunk = 1 << 16;
    std::vector<unsigned char> buffer(2 * kChunk);
    size_t have = 0, sent = 0;
    bool ok = true, eof = false;
    while (ok) {
        if (papplJobIsCanceled(job)) {
            ok = false;
            break;
        }
        if (!eof) {
            size_t got = std::fread(buffer.data() + have, 1, buffer.size() - have, in);
            have += got;
            eof = got == 0 || have < buffer.size();
            if (std::ferror(in)) {
                error = "reading the rendered stream failed";
                ok = false;
                break;
            }
        }
        if (have == 0) {
            break;
        }
        // Keep a short tail with the chunk before it.
        size_t n = eof || have < 2 * kChunk ? have : kChunk;
        errno = 0;
        ssize_t wrote = output.Write(buffer.data(), n);
        if (wrote < 0 || size_t(wrote) != n) {
            error = "the printer did not take the job's data after " + std::to_string(sent) +
                    " bytes";
            if (errno != 0) {
                error += std::string(": ") + std::strerror(errno);
            }
            ok = false;
            break;
        }
        sent += n;
        std::memmove(buffer.data(), buffer.data() + n, have - n);
        have -= n;
    }
    std::fclose(in);
    // A job cancelled while its last bytes went out leaves no file; once the
    // file has its name, the job has printed.
    if (ok && papplJobIsCanceled(job)) {
        ok = false;
    }
    if (ok && !output.Finish(error)) {
        ok = false;
    }
    if (!ok) {
        output.Abandon();
        return false;
    }
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Sent %lu bytes to the printer.",
                static_cast<unsigned long>(sent));
    return true;
}

// A message for the job without the server's paths: the document is named
// by its job and document number.
std::string ForClients(pappl_job_t* job, std::string message) {
    const std::string name = "document 1 of job " + std::to_string(papplJobGetID(job));
    for (const std::string& path : {std::string(papplJobGetFilename(job) ? papplJobGetFilename(job) : ""),
                                    Config().spoolDir}) {
        if (path.empty()) {
            continue;
        }
        for (size_t at; (at = message.find(path)) != std::string::npos;) {
            message.replace(at, path.size(), path == Config().spoolDir ? "the spool" : name);
        }
    }
    return message;
}

// zr80print's job as the app runs it: into the stream file in the spool.
static PrintOptions ForSpool(pappl_job_t* job, PrintOptions o) {
    o.output = SpoolPath(job, ".zr80");
    o.preview.clear();
    o.progress = false;
    o.signalHandlers = false;
    return o;
}

// Sends the job's rendered stream, or fails the job with why it did not
// render; the stream is removed either way.
// pages: the impressions to report done; PAPPL counts raster pages itself.
static bool SendRendered(pappl_job_t* job, bool rendered, const std::string& error, int pages) {
    const std::string stream = SpoolPath(job, ".zr80");
    if (!rendered) {
        std::remove(stream.c_str());
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, ForClients(job, error));
        return false;
    }
    if (papplJobIsCanceled(job)) {
        std::remove(stream.c_str());
        return false;
    }
    // From here on the stream goes out whole: a printer left with half a
    // page waits for the rest.
    std::string why;
    const bool sent = SendStream(job, stream, why);
    std::remove(stream.c_str());
    if (!sent) {
        if (papplJobIsCanceled(job)) {
            return false;
        }
        FailJob(job, PAPPL_JREASON_NONE, why);
        return false;
    }
    if (pages > 0) {
        papplJobSetImpressionsCompleted(job, pages);
    }
    return true;
}

// Renders the pages through zr80print's job and sends the stream.
bool PrintPages(pappl_job_t* job, const PrintOptions& o, int pages) {
    std::string error;
    const bool rendered = RunPrintJob(kPrintDriver, ForSpool(job, o), error) == 0;
    return SendRendered(job, rendered, error, pages);
}

namespace {

// One raster job in progress. From its first page on, zr80print's job runs
// on a thread of its own and takes each page as it is cut out: the page is a
// binary PPM in memory, filled line by line as PAPPL reads the lines and lent
// to the job when it ends, and the same buffer takes the next page once the
// job has read this one into the driver's page. So the job holds one page
// being received beside the one the driver prints, never a file per page;
// reading a page from the client while the driver prints the one before is
// worth that second page of memory (about 24 MB at A4 and 314 dpi), and the
// memory does not grow with the number of pages.
struct RasterJob {
    pappl_job_t* job = nullptr;
    PrintOptions settings;
    const Paper* paper = nullptr;
    int dpi = 0;
    int pages = 0; // pages the job has read
    // The page being received: the printable area of the sheet, RGB.
    long left = 0, top = 0, width = 0, height = 0;
    unsigned linesSeen = 0;
    unsigned sheetHeight = 0;
    bool grey = false; // lines of one byte per dot
    PageFeed::Page page;
    std::size_t pixels = 0; // where the page's dots start, after its header

    // The job's rendering, once it has started. It has the printer's turn,
    // taken on this thread (PAPPL reads all of a job's pages on one) and
    // held until the job ends.
    PageFeed feed;
    std::unique_ptr<PrinterTurn> turn;
    std::thread renderer;
    bool rendered = false;
    std::string renderError;

    // Waits for the rendering to end: after the last page (finished) or
    // told to stop. True when the stream rendered whole.
    bool EndRendering(bool finished) {
        if (!renderer.joinable()) {
            return false;
        }
        if (finished) {
            feed.Close();
        } else {
            feed.Abandon();
        }
        renderer.join();
        return finished && rendered;
    }

    ~RasterJob() {
        EndRendering(false);
        if (turn != nullptr) {
            std::remove(SpoolPath(job, ".zr80").c_str());
        }
    }
};

// The raster jobs being received, by job id: PAPPL may read two at once.
// Each is only touched by the thread that reads its pages.
std::mutex g_rasterLock;
std::map<int, std::unique_ptr<RasterJob>> g_raster;

RasterJob* Current(pappl_job_t* job) {
    std::lock_guard<std::mutex> lock(g_rasterLock);
    auto found = g_raster.find(papplJobGetID(job));
    return found != g_raster.end() && found->second->job == job ? found->second.get() : nullptr;
}

// Ends the job's raster state (its rendering and stream go with it) and its
// claim.
bool EndRaster(pappl_job_t* job, bool result) {
    std::unique_ptr<RasterJob> gone;
    {
        std::lock_guard<std::mutex> lock(g_rasterLock);
        auto found = g_raster.find(papplJobGetID(job));
        if (found != g_raster.end()) {
            gone = std::move(found->second);
            g_raster.erase(found);
        }
    }
    EndClaim(job, result);
    return result;
}

// Starts the job's rendering when its first page is ready, with the
// printer's turn (waiting for it while another job prints). The pages are
// the sheet's printable area as the client laid it out: placed dot for dot
// at their resolution, never turned.
bool StartRendering(RasterJob& r, std::string& error) {
    r.turn = std::make_unique<PrinterTurn>(r.job);
    PrintOptions o = ForSpool(r.job, r.settings);
    o.feed = &r.feed;
    o.imageDpi = r.dpi;
    o.imageDpiFromFile = false;
    o.crop = false;
    o.orientationGiven = true;
    try {
        r.renderer = std::thread([&r, o] {
            std::string why;
            try {
                r.rendered = RunPrintJob(kPrintDriver, o, why) == 0;
            } catch (const std::exception& e) {
                r.rendered = false;
                why = e.what();
            }
            r.renderError = why;
        });
    } catch (const std::system_error& e) {
        error = std::string("the job could not start its rendering: ") + e.what();
        return false;
    }
    return true;
}

} // namespace

namespace {
bool PrintPicture(pappl_job_t* job);
bool SendReadyStream(pappl_job_t* job);
} // namespace

bool PictureFilter(pappl_job_t* job, pappl_device_t*, void*) {
    bool result = false;
    if (ClaimJob(job, result) == Claim::AlreadyDone) {
        return result;
    }
    PrinterTurn turn(job);
    result = PrintPicture(job);
    EndClaim(job, result);
    return result;
}

namespace {
bool PrintPicture(pappl_job_t* job) {
    // A job cancelled before it started has no document any more.
    const char* file = papplJobGetFilename(job);
    if (file == nullptr || papplJobIsCanceled(job)) {
        return false;
    }
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
    PrintOptions o;
    const Paper* paper = nullptr;
    std::string error;
    bool ok = JobSettings(job, options, o, paper, error);
    papplJobDeletePrintOptions(options);
    if (!ok) {
        FailJob(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, error);
        return false;
    }
    papplJobSetImpressions(job, 1);
    o.images = {file};
    return PrintPages(job, o, 1);
}
} // namespace

bool StreamFilter(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    bool result = false;
    if (ClaimJob(job, result) == Claim::AlreadyDone) {
        return result;
    }
    PrinterTurn turn(job);
    result = SendReadyStream(job);
    EndClaim(job, result);
    return result;
}

namespace {
bool SendReadyStream(pappl_job_t* job) {
    // A stream made elsewhere is checked as the printer would read it
    // before any of it is sent.
    const char* file = papplJobGetFilename(job);
    if (file == nullptr || papplJobIsCanceled(job)) {
        return false;
    }
    FILE* in = std::fopen(file, "rb");
    std::vector<std::uint8_t> bytes;
    if (in != nullptr) {
        unsigned char chunk[1 << 16];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        std::fclose(in);
    }
    StreamDecoder decoder;
    if (bytes.empty() || !decoder.Decode(bytes.data(), bytes.size())) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                "the document is not a ZR8000D printer stream (bad data at byte " +
                    std::to_string(decoder.ErrorOffset()) + ")");
        return false;
    }
    std::string error;
    if (!SendStream(job, file, error)) {
        if (!papplJobIsCanceled(job)) {
            FailJob(job, PAPPL_JREASON_NONE, error);
        }
        return false;
    }
    return true;
}
} // namespace

bool RasterStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
    bool result = false;
    if (ClaimJob(job, result) == Claim::AlreadyDone) {
        return false;
    }
    auto r = std::make_unique<RasterJob>();
    r->job = job;
    std::string error;
    if (!JobSettings(job, options, r->settings, r->paper, error)) {
        FailJob(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, error);
        return EndRaster(job, false);
    }
    std::lock_guard<std::mutex> lock(g_rasterLock);
    g_raster[papplJobGetID(job)] = std::move(r);
    return true;
}

bool RasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*,
                     unsigned page) {
    RasterJob* r = Current(job);
    if (r == nullptr) {
        return false;
    }
    const auto& h = options->header;
    RasterPageHeader header;
    header.xDpi = h.HWResolution[0];
    header.yDpi = h.HWResolution[1];
    header.bitsPerColor = h.cupsBitsPerColor;
    header.bitsPerPixel = h.cupsBitsPerPixel;
    header.bytesPerLine = h.cupsBytesPerLine;
    header.width = h.cupsWidth;
    header.height = h.cupsHeight;
    std::vector<SheetSize> sheets;
    for (int i = 0; i < PaperCount(); ++i) {
        const PageGeometry& g = PaperAt(i).geometry;
        sheets.push_back({g.sheetWidth, g.sheetHeight, g.dpiX, g.dpiY});
    }
    const std::string error = CheckRasterPage(header, page, r->dpi, sheets);
    if (!error.empty()) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
        return EndRaster(job, false);
    }
    const int dpi = int(header.xDpi);
    r->dpi = dpi;
    // The printable area of the job's paper at the page's resolution; where
    // the sheet the client sent is smaller, the rest stays paper white.
    const PageGeometry& g = r->paper->geometry;
    r->left = Scaled(g.offsetX, dpi, g.dpiX);
    r->top = Scaled(g.offsetY, dpi, g.dpiY);
    r->width = Scaled(g.width, dpi, g.dpiX);
    r->height = Scaled(g.height, dpi, g.dpiY);
    // The page as a PPM, turned a quarter turn for landscape: the sheet
    // comes portrait, the landscape page's top along its left edge (the
    // landscape margins of the device description are the portrait ones
    // turned that way). Where the sheet is narrower than the area, its dots
    // stay paper white. The buffer of the page before is filled again.
    const bool turn = r->settings.landscape;
    const std::string ppm = "P6\n" + std::to_string(turn ? r->height : r->width) + " " +
                               std::to_string(turn ? r->width : r->height) + "\n255\n";
    r->page.picture.assign(ppm.size() + size_t(r->width) * size_t(r->height) * 3, 0xFF);
    std::memcpy(r->page.picture.data(), ppm.data(), ppm.size());
    r->pixels = ppm.size();
    r->page.name = "page " + std::to_string(page);
    r->linesSeen = 0;
    r->sheetHeight = header.height;
    r->grey = header.bitsPerPixel == 8;
    return true;
}

bool RasterWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned y,
                     const unsigned char* line) {
    RasterJob* r = Current(job);
    if (r == nullptr) {
        return false;
    }
    r->linesSeen = y + 1;
    const long row = long(y) - r->top;
    if (row < 0 || row >= r->height) {
        return true;
    }
    const long sheetWidth = long(options->header.cupsWidth);
    const long n = std::min(r->width, sheetWidth - r->left);
    unsigned char* dots = r->page.picture.data() + r->pixels;
    const long size = r->grey ? 1 : 3;
    const unsigned char* in = line + r->left * size;
    if (!r->settings.landscape) {
        unsigned char* out = dots + size_t(row) * size_t(r->width) * 3;
        if (n > 0 && !r->grey) {
            std::memcpy(out, in, size_t(n) * 3);
        }
        for (long x = 0; r->grey && x < n; ++x, out += 3) {
            out[0] = out[1] = out[2] = in[x];
        }
        return true;
    }
    // The line is a column of the landscape page: portrait (x, row) is
    // landscape (H - 1 - row, x), H the portrait height, which is the
    // landscape page's width.
    unsigned char* out = dots + size_t(r->height - 1 - row) * 3;
    const size_t step = size_t(r->height) * 3;
    for (long x = 0; x < n; ++x, out += step, in += size) {
        out[0] = in[0];
        out[1] = in[r->grey ? 0 : 1];
        out[2] = in[r->grey ? 0 : 2];
    }
    return true;
}

bool RasterEndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned page) {
    RasterJob* r = Current(job);
    if (r == nullptr) {
        return false;
    }
    std::string error;
    if (papplJobIsCanceled(job)) {
        return EndRaster(job, false); // PAPPL stopped reading the page
    }
    if (r->linesSeen != r->sheetHeight) {
        error = "the raster document ends inside page " + std::to_string(page) + " (line " +
                std::to_string(r->linesSeen) + " of " + std::to_string(r->sheetHeight) + ")";
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
        return EndRaster(job, false);
    }
    if (!r->renderer.joinable() && !StartRendering(*r, error)) {
        FailJob(job, PAPPL_JREASON_NONE, error);
        return EndRaster(job, false);
    }
    // Back once the job has read the page into the driver's; a job that
    // ended instead has failed, and says why.
    if (!r->feed.Put(r->page)) {
        r->EndRendering(false);
        if (!papplJobIsCanceled(job)) {
            FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                    ForClients(job, r->renderError.empty() ? "the job stopped at " + r->page.name
                                                           : r->renderError));
        }
        return EndRaster(job, false);
    }
    ++r->pages;
    return true;
}

bool RasterEndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    RasterJob* r = Current(job);
    if (r == nullptr) {
        return false;
    }
    // The page's buffer goes before the stream is sent.
    std::vector<std::uint8_t>().swap(r->page.picture);
    bool ok = false;
    if (papplJobIsCanceled(job)) {
        r->EndRendering(false);
    } else if (r->pages == 0) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "the raster document has no page");
    } else {
        const bool rendered = r->EndRendering(true);
        ok = SendRendered(job, rendered, r->renderError, 0);
    }
    return EndRaster(job, ok);
}

} // namespace zr80app
