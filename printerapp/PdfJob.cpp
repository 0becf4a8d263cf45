// PDF documents. Ghostscript (gs, run as a program of its own with -dSAFER,
// so that a document it chokes on ends its job and nothing else) renders
// each page onto the job's whole sheet at the device's resolution, a page
// of another size or orientation fitted and turned onto it; the sheet's
// printable area is then cut out and printed as a raster page is: placed
// dot for dot, copies by the driver's rule. A PDF from a CUPS queue has been
// laid out for the paper by CUPS already (orientation-requested, scaling),
// so the pages are never turned again here. Ghostscript writes its sheets
// into a pipe and each is cut out as the job asks for its next page, so the
// spool holds the document alone, and Ghostscript waits while the driver
// prints (the pipe is full) instead of rendering the whole document ahead.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PrinterApp.h"

extern char** environ;

namespace zr80app {

namespace {

// A document that keeps Ghostscript longer than this holds the printer for
// no print anybody wants: a 50-page PDF renders in well under a minute.
constexpr int kRenderSeconds = 600;

// Ghostscript's sheets as they come out of its pipe. Every wait for them
// is bounded: a cancelled job stops reading, and so does a document that
// has kept the job waiting for Ghostscript longer than kRenderSeconds in
// all (the time the printer takes, or waits to be switched on, is not
// Ghostscript's).
class SheetPipe {
public:
    SheetPipe(pappl_job_t* job, int fd) : job_(job), fd_(fd) {}

    // The next byte, or EOF at the pipe's end or on a stop (Stopped()).
    int Byte() {
        if (at_ == have_ && !Fill()) {
            return EOF;
        }
        return buffer_[at_++];
    }
    // size bytes into out; false at the pipe's end or on a stop.
    bool Read(unsigned char* out, size_t size) {
        while (size > 0) {
            if (at_ == have_ && !Fill()) {
                return false;
            }
            const size_t take = std::min(size, have_ - at_);
            std::memcpy(out, buffer_ + at_, take);
            at_ += take;
            out += take;
            size -= take;
        }
        return true;
    }
    bool Cancelled() const { return cancelled_; }
    bool TooLong() const { return tooLong_; }

private:
    bool Fill() {
        at_ = have_ = 0;
        for (;;) {
            if (papplJobIsCanceled(job_)) {
                cancelled_ = true;
                return false;
            }
            if (waited_ > std::chrono::seconds(kRenderSeconds)) {
                tooLong_ = true;
                return false;
            }
            pollfd p = {fd_, POLLIN, 0};
            const auto before = std::chrono::steady_clock::now();
            const int ready = poll(&p, 1, 50);
            waited_ += std::chrono::steady_clock::now() - before;
            if (ready < 0 && errno != EINTR) {
                return false;
            }
            if (ready <= 0) {
                continue;
            }
            const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            have_ = size_t(got);
            return true;
        }
    }

    pappl_job_t* job_;
    int fd_;
    std::chrono::steady_clock::duration waited_{};
    unsigned char buffer_[1 << 16];
    size_t at_ = 0, have_ = 0;
    bool cancelled_ = false, tooLong_ = false;
};

// The header of a binary PPM as Ghostscript writes it (P6, comments, 255).
// at: whether any byte of it was there (none: the pipe's end).
bool ReadPpmHeader(SheetPipe& in, long& width, long& height, bool& at) {
    auto number = [&in](long& value) {
        int c = in.Byte();
        while (c == '#' || (c != EOF && std::strchr(" \t\r\n", c) != nullptr)) {
            if (c == '#') {
                while (c != EOF && c != '\n') {
                    c = in.Byte();
                }
            }
            c = in.Byte();
        }
        if (c < '0' || c > '9') {
            return false;
        }
        value = 0;
        for (; c >= '0' && c <= '9'; c = in.Byte()) {
            if (value > 1000000) {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        return c != EOF; // the one white-space character after the number
    };
    long maxValue = 0;
    const int first = in.Byte();
    at = first != EOF;
    return first == 'P' && in.Byte() == '6' && number(width) && number(height) &&
           number(maxValue) && maxValue == 255 && width > 0 && height > 0;
}

// The printable area of the next sheet (a PPM at the paper's resolution)
// into page, as a PPM; what lies outside the sheet stays paper white. False
// with end set at the pipe's end, else with the reason.
bool CutArea(SheetPipe& in, const PageGeometry& g, std::vector<std::uint8_t>& page, bool& end,
             std::string& error) {
    long width = 0, height = 0;
    bool any = false;
    if (!ReadPpmHeader(in, width, height, any)) {
        end = !any && !in.Cancelled() && !in.TooLong();
        error = "Ghostscript wrote no readable page";
        return false;
    }
    const std::string header =
        "P6\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n255\n";
    page.assign(header.size() + size_t(g.width) * size_t(g.height) * 3, 0xFF);
    std::memcpy(page.data(), header.data(), header.size());
    std::vector<unsigned char> line(size_t(width) * 3);
    const long n = std::min(g.width, width - g.offsetX);
    for (long y = 0; y < height; ++y) {
        if (!in.Read(line.data(), line.size())) {
            error = "Ghostscript wrote no readable page";
            return false;
        }
        if (y >= g.offsetY && y < g.offsetY + g.height && n > 0) {
            std::memcpy(&page[header.size() + size_t(y - g.offsetY) * size_t(g.width) * 3],
                        &line[size_t(g.offsetX) * 3], size_t(n) * 3);
        }
    }
    return true;
}

// What Ghostscript said of the document, for the job's reason: its first
// error line, else its last line.
std::string GhostscriptSays(const std::string& log) {
    FILE* in = std::fopen(log.c_str(), "r");
    std::string first, last, line;
    if (in == nullptr) {
        return last;
    }
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        const size_t text = line.find_first_not_of(" \t*");
        if (text != std::string::npos) {
            last = line.substr(text);
            if (first.empty() && last.compare(0, 6, "Error:") == 0) {
                first = last;
            }
        }
        line.clear();
    }
    std::fclose(in);
    const std::string& said = first.empty() ? last : first;
    return said.size() > 200 ? said.substr(0, 200) : said;
}

// Whether FILE is a PDF: "%PDF-" within its first 1024 bytes. Anything else
// would be run by Ghostscript as PostScript.
bool IsPdf(const char* file) {
    FILE* in = std::fopen(file, "rb");
    if (in == nullptr) {
        return false;
    }
    char head[1024];
    const size_t got = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    for (size_t i = 0; i + 5 <= got; ++i) {
        if (std::memcmp(head + i, "%PDF-", 5) == 0) {
            return true;
        }
    }
    return false;
}

// Starts gs with ARGS, its sheets into a pipe (out, to read) and its
// messages to LOG; false with the reason when it could not start.
bool StartGhostscript(const std::vector<std::string>& args, const std::string& log, pid_t& pid,
                      int& out, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("no pipe for Ghostscript: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Not PAPPL's sockets and files: a gs left running must not hold the port.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        error = "PDF documents need Ghostscript (gs), which could not be started: " +
                std::string(std::strerror(spawned));
        return false;
    }
    out = pipeFds[0];
    return true;
}

// Waits for gs to end (stopping it first unless it ended of itself);
// false with the reason when it failed.
bool EndGhostscript(pid_t pid, bool stop, const std::string& log, std::string& error) {
    if (stop) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!stop && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    const std::string why = GhostscriptSays(log);
    error = "the PDF document could not be read" + (why.empty() ? std::string() : ": " + why);
    return false;
}

bool PrintPdf(pappl_job_t* job) {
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
    if (!IsPdf(file)) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                ForClients(job, "the document is not a PDF"));
        return false;
    }
    const PageGeometry& g = paper->geometry;
    const std::string log = SpoolPath(job, "-gs.log");
    const std::vector<std::string> args = {
        // PDFSTOPONERROR: a damaged document fails its job, as a damaged
        // picture does, instead of printing the part Ghostscript could draw.
        // Its sheets go to standard output, what it prints to the log.
        "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-dPDFSTOPONERROR",
        "-sDEVICE=ppmraw", "-sstdout=%stderr",
        "-r" + std::to_string(g.dpiX) + "x" + std::to_string(g.dpiY),
        "-g" + std::to_string(g.sheetWidth) + "x" + std::to_string(g.sheetHeight),
        "-dFIXEDMEDIA", "-dPDFFitPage", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
        "-sOutputFile=-", "-f", file};
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG,
                "Rendering the PDF onto a %ldx%ld-dot sheet at %ldx%ld dpi, printable area %ldx%ld "
                "at %ld,%ld.",
                g.sheetWidth, g.sheetHeight, g.dpiX, g.dpiY, g.width, g.height, g.offsetX,
                g.offsetY);
    pid_t gs = 0;
    int sheets = -1;
    if (!StartGhostscript(args, log, gs, sheets, error)) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
        return false;
    }
    SheetPipe pipe(job, sheets);
    int pages = 0;
    bool ended = false; // gs has been waited for
    std::string gsError;
    o.nextPage = [&](std::vector<std::uint8_t>& page, bool& end, std::string& why) {
        if (CutArea(pipe, g, page, end, why)) {
            ++pages;
            return true;
        }
        // Whatever stopped the sheets, gs is done: its own reason comes first.
        ended = true;
        if (!EndGhostscript(gs, !end, log, gsError) && !pipe.Cancelled()) {
            end = false;
            why = pipe.TooLong() ? "the PDF document took Ghostscript more than " +
                                       std::to_string(kRenderSeconds / 60) +
                                       " minutes; it was stopped"
                                 : gsError;
        }
        if (end && pages == 0) {
            why = "the PDF document has no page";
        }
        return false;
    };
    o.imageDpi = int(g.dpiX);
    o.imageDpiFromFile = false;
    o.crop = false;
    o.landscape = false;
    o.orientationGiven = true;
    ok = PrintPages(job, o, 0);
    close(sheets);
    if (!ended) {
        EndGhostscript(gs, true, log, gsError);
    }
    std::remove(log.c_str());
    if (ok) {
        papplJobSetImpressions(job, pages);
        papplJobSetImpressionsCompleted(job, pages);
    }
    return ok;
}

} // namespace

bool PdfFilter(pappl_job_t* job, pappl_device_t*, void*) {
    bool result = false;
    if (ClaimJob(job, result) == Claim::AlreadyDone) {
        return result;
    }
    PrinterTurn turn(job);
    result = PrintPdf(job);
    EndClaim(job, result);
    return result;
}

} // namespace zr80app
