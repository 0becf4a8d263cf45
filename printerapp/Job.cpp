// Jobs of the printer application. Every document becomes pages for
// zr80print's own job (PrintJob.cpp): JPEG and PNG files as they are, so
// that the picture front-end reads them exactly as it does for zr80print;
// raster pages as the printable area cut out of the sheet, a PPM in memory
// at the page's resolution handed to the job as it arrives (PageFeed.h) and
// placed as zr80print --image-dpi places the same PPM file. The stream goes
// to the device a whole page at a time as the pages render (StreamSender,
// ForSpool), so the spool holds about a page of it; the device is opened
// only once the first page has rendered, so a job that fails before leaves
// nothing on it, and a file device keeps nothing of a job that fails.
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

std::size_t WhitePage(std::vector<std::uint8_t>& page, long width, long height) {
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    page.assign(header.size() + size_t(width) * size_t(height) * 3, 0xFF);
    std::memcpy(page.data(), header.data(), header.size());
    return header.size();
}

void FailJob(pappl_job_t* job, pappl_jreason_t reason, const std::string& message) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    if (reason != PAPPL_JREASON_NONE) {
        papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
    }
}

// The job's value of one of the driver's own attributes: its own, else the
// printer's default, else FALLBACK. PAPPL 1.3.1 gives a job only the vendor
// attributes it names, never the printer's xxx-default: without this, a
// default set on the printing defaults page would print nothing, and it is
// the only way a CUPS queue's jobs get these settings (CUPS sends none).
static std::string Vendor(pappl_job_t* job, const pappl_pr_options_t* options, const char* name,
                          const char* fallback) {
    if (const char* value = cupsGetOption(name, options->num_vendor, options->vendor)) {
        return value;
    }
    std::string value = fallback;
    ipp_t* attrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
    const std::string defaultName = std::string(name) + "-default";
    ipp_attribute_t* given = ippFindAttribute(attrs, defaultName.c_str(), IPP_TAG_KEYWORD);
    if (given != nullptr && ippGetString(given, 0, nullptr) != nullptr) {
        value = ippGetString(given, 0, nullptr);
    }
    ippDelete(attrs);
    return value;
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
    const std::string density = Vendor(job, options, "zr80-density", kDensityChoices[0].ippKeyword);
    const SettingChoice* densityChoice = ChoiceByKeyword(kDensityChoices, density.c_str());
    if (densityChoice == nullptr) {
        error = std::string("zr80-density ") + density + " is not supported";
        return false;
    }
    o.density = densityChoice->value;
    const std::string sharpness =
        Vendor(job, options, "zr80-sharpness",
               ChoiceByValue(kSharpnessChoices, kDefaultSharpness)->ippKeyword);
    o.sharpness = SharpnessIndex(sharpness.c_str());
    if (o.sharpness < 0) {
        error = std::string("zr80-sharpness ") + sharpness + " is not supported";
        return false;
    }
    const std::string color = Vendor(job, options, "zr80-color-adjustment", "none");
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
    // Job ids are each printer's own: the printer's id keeps two printers'
    // jobs of one id apart (the first printer's names are as they were).
    const int printer = papplPrinterGetID(papplJobGetPrinter(job));
    return Config().spoolDir + "/zr80-job" + std::to_string(papplJobGetID(job)) +
           (printer == 1 ? "" : "-p" + std::to_string(printer)) + what;
}

// The job's stream on its way to the job's own output, handed in as it is
// rendered, a page at a time: what is handed in is always whole pages, so
// a job that ends early leaves the printer with whole pages only, never
// waiting for the rest of one. Every write but a short stream's only one is
// 64 KiB or more: PAPPL's device buffers smaller writes, and its flush
// reports no failure, so writing past the buffer is what lets a failing
// device show in the result of the write. The output is opened with the
// first bytes, so a job that fails before its first page leaves nothing.
namespace {
class StreamSender {
public:
    explicit StreamSender(pappl_job_t* job) : job_(job), buffer_(2 * kChunk) {}
    ~StreamSender() { Abandon(); }
    StreamSender(const StreamSender&) = delete;
    StreamSender& operator=(const StreamSender&) = delete;

    // Bytes of whole pages; false with the reason when they cannot go out
    // (the device failed, or the job was cancelled).
    bool Add(const unsigned char* data, size_t size, std::string& error) {
        if (failed_) {
            error = failure_;
            return false;
        }
        if (papplJobIsCanceled(job_)) {
            error = "the job was cancelled";
            return false;
        }
        if (!open_) {
            if (!output_.Open(job_, error)) {
                failed_ = true;
                failure_ = error;
                return false;
            }
            open_ = true;
        }
        while (size > 0) {
            const size_t take = std::min(size, buffer_.size() - have_);
            std::memcpy(buffer_.data() + have_, data, take);
            have_ += take;
            data += take;
            size -= take;
            // A short tail is kept with the chunk before it.
            if (have_ == buffer_.size() && !Write(kChunk, error)) {
                return false;
            }
        }
        return true;
    }

    // The stream is whole: its last bytes go out and the output gets its
    // final name. A job cancelled while its last bytes went out leaves no
    // file; once the file has its name, the job has printed.
    bool Finish(std::string& error) {
        if (!open_ || failed_) {
            error = failed_ ? failure_ : "the job rendered nothing to send";
            Abandon();
            return false;
        }
        if (have_ > 0 && !Write(have_, error)) {
            Abandon();
            return false;
        }
        if (papplJobIsCanceled(job_) || !output_.Finish(error)) {
            Abandon();
            return false;
        }
        open_ = false;
        papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "Sent %lu bytes to the printer.",
                    static_cast<unsigned long>(sent_));
        return true;
    }

    // The job ends without the rest of its stream: a printer keeps the whole
    // pages it has (the kept tail goes to it too), a file device's output
    // is removed.
    void Abandon() {
        if (open_ && !failed_ && have_ > 0) {
            output_.Write(buffer_.data(), have_);
        }
        have_ = 0;
        open_ = false;
        output_.Abandon();
    }

    // The device did not take the stream (or could not be opened).
    bool DeviceFailed() const { return failed_; }

private:
    static constexpr size_t kChunk = 1 << 16;

    bool Write(size_t n, std::string& error) {
        errno = 0;
        const ssize_t wrote = output_.Write(buffer_.data(), n);
        if (wrote < 0 || size_t(wrote) != n) {
            failure_ = "the printer did not take the job's data after " + std::to_string(sent_) +
                       " bytes";
            if (errno != 0) {
                failure_ += std::string(": ") + std::strerror(errno);
            }
            failed_ = true;
            error = failure_;
            return false;
        }
        sent_ += n;
        std::memmove(buffer_.data(), buffer_.data() + n, have_ - n);
        have_ -= n;
        return true;
    }

    pappl_job_t* job_;
    JobOutput output_;
    std::vector<unsigned char> buffer_;
    size_t have_ = 0, sent_ = 0;
    bool open_ = false, failed_ = false;
    std::string failure_;
};
} // namespace

// Sends a stream file whole to the job's own output.
static bool SendStream(pappl_job_t* job, const std::string& path, std::string& error) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "the stream is missing: " + std::string(std::strerror(errno));
        return false;
    }
    StreamSender sender(job);
    std::vector<unsigned char> chunk(size_t(1) << 20);
    size_t got;
    bool ok = true;
    while (ok && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        ok = sender.Add(chunk.data(), got, error);
    }
    if (ok && std::ferror(in)) {
        error = "reading the stream failed";
        ok = false;
    }
    std::fclose(in);
    return ok && sender.Finish(error);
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

// zr80print's job as the app runs it: its stream goes to sender page by
// page as it renders, and its file in the spool holds about a page at most.
// Whole pages go out as they are done, so a job that fails or is cancelled
// part way has printed the pages before (a file device keeps none of it);
// holding the whole stream back until the end would fill the spool with
// 23.6 MB a page, 470 MB for twenty raster pages, for a printer that takes
// pages one by one anyway.
static PrintOptions ForSpool(pappl_job_t* job, PrintOptions o, StreamSender& sender) {
    o.output = SpoolPath(job, ".zr80");
    o.preview.clear();
    o.progress = false;
    o.signalHandlers = false;
    o.pageBytes = [&sender](const std::uint8_t* bytes, size_t size, std::string& error) {
        return sender.Add(bytes, size, error);
    };
    return o;
}

// Ends the job's stream: the rest goes out, or the job fails with why it did
// not render or could not be sent; the stream's file is removed either way.
// pages: the impressions to report done; PAPPL counts raster pages itself.
static bool EndStream(pappl_job_t* job, StreamSender& sender, bool rendered,
                      const std::string& error, int pages) {
    std::remove(SpoolPath(job, ".zr80").c_str());
    if (!rendered || papplJobIsCanceled(job)) {
        const bool device = sender.DeviceFailed();
        sender.Abandon();
        if (!papplJobIsCanceled(job)) {
            FailJob(job, device ? PAPPL_JREASON_NONE : PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                    ForClients(job, error));
        }
        return false;
    }
    std::string why;
    if (!sender.Finish(why)) {
        if (!papplJobIsCanceled(job)) {
            FailJob(job, PAPPL_JREASON_NONE, why);
        }
        return false;
    }
    if (pages > 0) {
        papplJobSetImpressionsCompleted(job, pages);
    }
    return true;
}

// Renders the pages through zr80print's job and sends the stream.
bool PrintPages(pappl_job_t* job, const PrintOptions& o, int pages) {
    StreamSender sender(job);
    std::string error;
    const bool rendered = RunPrintJob(DriverFor(job), ForSpool(job, o, sender), error) == 0;
    return EndStream(job, sender, rendered, error, pages);
}

namespace {

// One raster job in progress. From its first page on, zr80print's job runs
// on a thread of its own and takes each page as it is cut out: the page is a
// binary PPM in memory, filled line by line as PAPPL reads the lines and lent
// to the job when it ends, and the same buffer takes the next page once the
// job has read this one into the driver's page. So the job holds the page
// being received beside the one the driver prints, never a file per page:
// PAPPL reads the next page from the client while the driver prints, and
// the memory does not grow with the number of pages (the app peaks at
// 64 MB for 1 page as for 20 at A4 and 314 dpi, bench/app_raster).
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
    std::unique_ptr<StreamSender> sender; // used by the renderer until it ends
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
std::map<JobKey, std::unique_ptr<RasterJob>> g_raster;

RasterJob* Current(pappl_job_t* job) {
    std::lock_guard<std::mutex> lock(g_rasterLock);
    auto found = g_raster.find(KeyOfJob(job));
    return found != g_raster.end() && found->second->job == job ? found->second.get() : nullptr;
}

// Ends the job's raster state (its rendering and stream go with it) and its
// claim.
bool EndRaster(pappl_job_t* job, bool result) {
    std::unique_ptr<RasterJob> gone;
    {
        std::lock_guard<std::mutex> lock(g_rasterLock);
        auto found = g_raster.find(KeyOfJob(job));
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
    r.sender = std::make_unique<StreamSender>(r.job);
    PrintOptions o = ForSpool(r.job, r.settings, *r.sender);
    o.feed = &r.feed;
    o.imageDpi = r.dpi;
    o.imageDpiFromFile = false;
    o.crop = false;
    o.orientationGiven = true;
    try {
        r.renderer = std::thread([&r, o] {
            std::string why;
            try {
                r.rendered = RunPrintJob(DriverFor(r.job), o, why) == 0;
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

bool RunDocumentFilter(pappl_job_t* job, bool (*print)(pappl_job_t*)) {
    bool result = false;
    if (ClaimJob(job, result) == Claim::AlreadyDone) {
        return result;
    }
    PrinterTurn turn(job);
    result = print(job);
    EndClaim(job, result);
    return result;
}

const char* DocumentToPrint(pappl_job_t* job, PrintOptions& o, const Paper*& paper) {
    // A job cancelled before it started has no document any more.
    const char* file = papplJobGetFilename(job);
    if (file == nullptr || papplJobIsCanceled(job)) {
        return nullptr;
    }
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
    std::string error;
    const bool ok = JobSettings(job, options, o, paper, error);
    papplJobDeletePrintOptions(options);
    if (!ok) {
        FailJob(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, error);
        return nullptr;
    }
    return file;
}

bool PictureFilter(pappl_job_t* job, pappl_device_t*, void*) {
    return RunDocumentFilter(job, PrintPicture);
}

namespace {
bool PrintPicture(pappl_job_t* job) {
    PrintOptions o;
    const Paper* paper = nullptr;
    const char* file = DocumentToPrint(job, o, paper);
    if (file == nullptr) {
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
    g_raster[KeyOfJob(job)] = std::move(r);
    return true;
}

bool RasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*,
                     unsigned page) {
    RasterJob* r = Current(job);
    if (r == nullptr) {
        return false;
    }
    const RasterPageHeader header = PageHeaderOf(options->header);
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
    r->pixels = WhitePage(r->page.picture, turn ? r->height : r->width,
                          turn ? r->width : r->height);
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
            FailJob(job,
                    r->sender->DeviceFailed() ? PAPPL_JREASON_NONE
                                              : PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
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
        ok = EndStream(job, *r->sender, rendered, r->renderError, 0);
    }
    return EndRaster(job, ok);
}

} // namespace zr80app
