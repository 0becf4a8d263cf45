// PDF documents. Ghostscript (gs, run as a program of its own with -dSAFER,
// so that a document it chokes on ends its job and nothing else) renders
// each page onto the job's whole sheet at the device's resolution, a page
// of another size or orientation fitted and turned onto it; the sheet's
// printable area is then cut out and printed as a raster page is: placed
// dot for dot, copies by the driver's rule. A PDF from a CUPS queue has been
// laid out for the paper by CUPS already (orientation-requested, scaling),
// so the pages are never turned again here. Ghostscript writes its sheets
// into a pipe and each is cut out as the job asks for its next page, and
// what it says goes into a second pipe, so the spool holds the document
// alone, and Ghostscript waits while the driver prints (the pipe is full)
// instead of rendering the whole document ahead.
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

// Ghostscript's sheets as they come out of its pipe, and what it says as
// it comes out of the other. Every wait for them is bounded: a cancelled
// job stops reading, and so does a document that has kept the job waiting
// for Ghostscript longer than kRenderSeconds in all (the time the printer
// takes, or waits to be switched on, is not Ghostscript's).
class SheetPipe {
public:
    SheetPipe(pappl_job_t* job, int fd, int messages) : job_(job), fd_(fd), messages_(messages) {}
    ~SheetPipe() {
        if (messages_ >= 0) {
            close(messages_);
        }
    }
    SheetPipe(const SheetPipe&) = delete;
    SheetPipe& operator=(const SheetPipe&) = delete;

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
    // Whether the sheets' pipe has ended (gs closed it, or it failed).
    bool AtEnd() const { return atEnd_; }

    // Waits for gs (PID) to end, reading what it says; false on a stop,
    // gs still running.
    bool WaitFor(pid_t pid, int& status) {
        before_ = std::chrono::steady_clock::now();
        for (;;) {
            if (Stop()) {
                return false;
            }
            const pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid || (got < 0 && errno != EINTR)) {
                ReadMessages();
                return true;
            }
            pollfd p = {messages_, POLLIN, 0};
            Counted(poll(&p, 1, 50), p);
        }
    }

    // What gs said of the document, for the job's reason: its first error
    // line, else its last line.
    std::string Says() const { return first_.empty() ? last_ : first_; }

private:
    bool Stop() {
        cancelled_ = cancelled_ || papplJobIsCanceled(job_);
        tooLong_ = tooLong_ || waited_ > std::chrono::seconds(kRenderSeconds);
        return cancelled_ || tooLong_;
    }

    // After a poll that took since 'before': its time counted as waiting
    // for gs, and what gs said read when there is some.
    void Counted(int ready, const pollfd& messages) {
        waited_ += std::chrono::steady_clock::now() - before_;
        before_ = std::chrono::steady_clock::now();
        if (ready > 0 && messages.revents != 0) {
            ReadMessages();
        }
    }

    bool Fill() {
        at_ = have_ = 0;
        before_ = std::chrono::steady_clock::now();
        for (;;) {
            if (Stop()) {
                return false;
            }
            pollfd p[2] = {{fd_, POLLIN, 0}, {messages_, POLLIN, 0}}; // -1: not polled
            const int ready = poll(p, 2, 50);
            Counted(ready, p[1]);
            if (ready < 0 && errno != EINTR) {
                atEnd_ = true;
                return false;
            }
            if (ready <= 0 || p[0].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                atEnd_ = true;
                return false;
            }
            have_ = size_t(got);
            return true;
        }
    }

    // Takes what gs has said so far; of its lines only the two wanted are
    // kept, however much it says.
    void ReadMessages() {
        char chunk[4096];
        while (messages_ >= 0) {
            const ssize_t got = ::read(messages_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got == 0 || errno != EAGAIN) {
                    close(messages_);
                    messages_ = -1;
                }
                return;
            }
            for (ssize_t i = 0; i < got; ++i) {
                if (chunk[i] != '\n') {
                    if (line_.size() < 1024) {
                        line_ += chunk[i];
                    }
                    continue;
                }
                const size_t text = line_.find_first_not_of(" \t*");
                if (text != std::string::npos) {
                    last_ = line_.substr(text, 200);
                    if (first_.empty() && last_.compare(0, 6, "Error:") == 0) {
                        first_ = last_;
                    }
                }
                line_.clear();
            }
        }
    }

    pappl_job_t* job_;
    int fd_;
    int messages_; // non-blocking
    std::chrono::steady_clock::duration waited_{};
    std::chrono::steady_clock::time_point before_;
    unsigned char buffer_[1 << 16];
    size_t at_ = 0, have_ = 0;
    bool cancelled_ = false, tooLong_ = false, atEnd_ = false;
    std::string line_, first_, last_;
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
    const std::size_t pixels = WhitePage(page, g.width, g.height);
    std::vector<unsigned char> line(size_t(width) * 3);
    const long n = std::min(g.width, width - g.offsetX);
    for (long y = 0; y < height; ++y) {
        if (!in.Read(line.data(), line.size())) {
            error = "Ghostscript wrote no readable page";
            return false;
        }
        if (y >= g.offsetY && y < g.offsetY + g.height && n > 0) {
            std::memcpy(&page[pixels + size_t(y - g.offsetY) * size_t(g.width) * 3],
                        &line[size_t(g.offsetX) * 3], size_t(n) * 3);
        }
    }
    return true;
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
// messages into another (messages, non-blocking); false with the reason
// when it could not start.
bool StartGhostscript(const std::vector<std::string>& args, pid_t& pid, int& out, int& messages,
                      std::string& error) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int sheetFds[2], messageFds[2];
    if (pipe2(sheetFds, O_CLOEXEC) != 0) {
        error = std::string("no pipe for Ghostscript: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(messageFds, O_CLOEXEC) != 0) {
        error = std::string("no pipe for Ghostscript: ") + std::strerror(errno);
        close(sheetFds[0]);
        close(sheetFds[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, sheetFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, messageFds[1], 2);
    // Not PAPPL's sockets and files: a gs left running must not hold the port.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(sheetFds[1]);
    close(messageFds[1]);
    if (spawned != 0) {
        close(sheetFds[0]);
        close(messageFds[0]);
        error = "PDF documents need Ghostscript (gs), which could not be started: " +
                std::string(std::strerror(spawned));
        return false;
    }
    // Only this end is non-blocking: gs writes its messages as it always does.
    fcntl(messageFds[0], F_SETFL, O_NONBLOCK);
    out = sheetFds[0];
    messages = messageFds[0];
    return true;
}

// Waits for gs to end (stopping it first when stop is set, or when the job
// stops while it waits); false with the reason when it failed or was stopped.
bool EndGhostscript(SheetPipe& pipe, pid_t pid, bool stop, std::string& error) {
    int status = 0;
    if (stop || !pipe.WaitFor(pid, status)) {
        stop = true;
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!stop && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    if (!stop && WIFSIGNALED(status)) {
        error = "Ghostscript was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                strsignal(WTERMSIG(status)) + ") while it rendered the PDF document";
        return false;
    }
    const std::string why = pipe.Says();
    error = "the PDF document could not be read" + (why.empty() ? std::string() : ": " + why);
    return false;
}

bool PrintPdf(pappl_job_t* job) {
    PrintOptions o;
    const Paper* paper = nullptr;
    const char* file = DocumentToPrint(job, o, paper);
    if (file == nullptr) {
        return false;
    }
    std::string error;
    if (!IsPdf(file)) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                ForClients(job, "the document is not a PDF"));
        return false;
    }
    const PageGeometry& g = paper->geometry;
    const std::vector<std::string> args = {
        // PDFSTOPONERROR: a damaged document fails its job, as a damaged
        // picture does, instead of printing the part Ghostscript could draw.
        // Its sheets go to standard output, what it prints to its messages.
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
    int sheets = -1, messages = -1;
    if (!StartGhostscript(args, gs, sheets, messages, error)) {
        FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, error);
        return false;
    }
    SheetPipe pipe(job, sheets, messages);
    int pages = 0;
    bool ended = false; // gs has been waited for
    std::string gsError;
    o.nextPage = [&](std::vector<std::uint8_t>& page, bool& end, std::string& why) {
        if (CutArea(pipe, g, page, end, why)) {
            ++pages;
            return true;
        }
        // Whatever stopped the sheets, gs is done. Once its output has ended
        // it is waited for, and how it ended says more than a sheet cut
        // short; one that writes what is no sheet is stopped.
        ended = true;
        const bool stop = !pipe.AtEnd();
        const bool gsOk = EndGhostscript(pipe, gs, stop, gsError);
        const std::string inside = "inside page " + std::to_string(pages + 1);
        if (pipe.Cancelled()) {
            end = false;
        } else if (pipe.TooLong()) {
            end = false;
            why = "the PDF document took Ghostscript more than " +
                  std::to_string(kRenderSeconds / 60) + " minutes; it was stopped";
        } else if (stop) {
            why = "Ghostscript wrote no readable page (" + inside + ")";
        } else if (!gsOk) {
            why = end ? gsError : gsError + " (" + inside + ")";
            end = false;
        } else if (!end) {
            why = "Ghostscript's output of the PDF document ends " + inside;
        } else if (pages == 0) {
            why = "the PDF document has no page";
        }
        return false;
    };
    o.imageDpi = int(g.dpiX);
    o.imageDpiFromFile = false;
    o.crop = false;
    o.landscape = false;
    o.orientationGiven = true;
    const bool ok = PrintPages(job, o, 0);
    close(sheets);
    if (!ended) {
        EndGhostscript(pipe, gs, true, gsError);
    }
    if (ok) {
        papplJobSetImpressions(job, pages);
        papplJobSetImpressionsCompleted(job, pages);
    }
    return ok;
}

} // namespace

bool PdfFilter(pappl_job_t* job, pappl_device_t*, void*) {
    return RunDocumentFilter(job, PrintPdf);
}

} // namespace zr80app
