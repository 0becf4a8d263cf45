// PDF documents. Ghostscript (gs, run as a program of its own with -dSAFER,
// so that a document it chokes on ends its job and nothing else) renders
// each page onto the job's whole sheet at the device's resolution, a page
// of another size or orientation fitted and turned onto it; the sheet's
// printable area is then cut out and printed as a raster page is: placed
// dot for dot, copies by the driver's rule. A PDF from a CUPS queue has been
// laid out for the paper by CUPS already (orientation-requested, scaling),
// so the pages are never turned again here.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PrinterApp.h"

extern char** environ;

namespace zr80app {

namespace {

// The header of a binary PPM as Ghostscript writes it (P6, comments, 255).
bool ReadPpmHeader(FILE* in, long& width, long& height) {
    auto number = [in](long& value) {
        int c = std::fgetc(in);
        while (c == '#' || (c != EOF && std::strchr(" \t\r\n", c) != nullptr)) {
            if (c == '#') {
                while (c != EOF && c != '\n') {
                    c = std::fgetc(in);
                }
            }
            c = std::fgetc(in);
        }
        if (c < '0' || c > '9') {
            return false;
        }
        value = 0;
        for (; c >= '0' && c <= '9'; c = std::fgetc(in)) {
            if (value > 1000000) {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        return c != EOF; // the one white-space character after the number
    };
    long maxValue = 0;
    return std::fgetc(in) == 'P' && std::fgetc(in) == '6' && number(width) && number(height) &&
           number(maxValue) && maxValue == 255 && width > 0 && height > 0;
}

// Writes the printable area of the sheet SHEET (a PPM at the paper's
// resolution) to AREA; what lies outside the sheet stays paper white.
bool CutArea(const std::string& sheet, const std::string& area, const PageGeometry& g,
             std::string& error) {
    FILE* in = std::fopen(sheet.c_str(), "rb");
    long width = 0, height = 0;
    if (in == nullptr || !ReadPpmHeader(in, width, height)) {
        error = "Ghostscript wrote no readable page";
        if (in != nullptr) {
            std::fclose(in);
        }
        return false;
    }
    FILE* out = std::fopen(area.c_str(), "wb");
    if (out == nullptr) {
        error = area + ": " + std::strerror(errno);
        std::fclose(in);
        return false;
    }
    std::fprintf(out, "P6\n%ld %ld\n255\n", g.width, g.height);
    std::vector<unsigned char> line(size_t(width) * 3);
    std::vector<unsigned char> row(size_t(g.width) * 3);
    bool ok = true;
    for (long y = 0; ok && y < g.offsetY + g.height; ++y) {
        const bool have = y < height && std::fread(line.data(), 1, line.size(), in) == line.size();
        if (y < g.offsetY) {
            continue;
        }
        std::fill(row.begin(), row.end(), 0xFF);
        const long n = std::min(g.width, width - g.offsetX);
        if (have && n > 0) {
            std::memcpy(row.data(), &line[size_t(g.offsetX) * 3], size_t(n) * 3);
        }
        ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        error = "writing " + area + " failed";
    }
    return ok;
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

// A document that keeps Ghostscript longer than this holds the printer for
// no print anybody wants: a 50-page PDF renders in well under a minute.
constexpr int kRenderSeconds = 600;

// Runs gs with ARGS, its output to LOG; false with the reason when it could
// not run, failed or took too long. A cancelled job stops it.
bool RunGhostscript(pappl_job_t* job, const std::vector<std::string>& args,
                    const std::string& log, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Not PAPPL's sockets and files: a gs left running must not hold the port.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "PDF documents need Ghostscript (gs), which could not be started: " +
                std::string(std::strerror(spawned));
        return false;
    }
    int status = 0;
    for (int waited = 0;; ++waited) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) {
            break;
        }
        const bool tooLong = waited >= kRenderSeconds * 20;
        if (papplJobIsCanceled(job) || tooLong) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            if (tooLong) {
                error = "the PDF document took Ghostscript more than " +
                        std::to_string(kRenderSeconds / 60) + " minutes; it was stopped";
            }
            return false;
        }
        usleep(50 * 1000);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    const std::string why = GhostscriptSays(log);
    error = "the PDF document could not be read" + (why.empty() ? std::string() : ": " + why);
    return false;
}

// gs names its output files with printf's %d: a % of the spool's own path
// must reach it doubled.
std::string OutputPattern(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        escaped += c;
        if (c == '%') {
            escaped += '%';
        }
    }
    return escaped;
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
    const std::string sheets = SpoolPath(job, "-pdfsheet");
    const std::string log = SpoolPath(job, "-gs.log");
    const std::vector<std::string> args = {
        // PDFSTOPONERROR: a damaged document fails its job, as a damaged
        // picture does, instead of printing the part Ghostscript could draw.
        "gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-dPDFSTOPONERROR",
        "-sDEVICE=ppmraw",
        "-r" + std::to_string(g.dpiX) + "x" + std::to_string(g.dpiY),
        "-g" + std::to_string(g.sheetWidth) + "x" + std::to_string(g.sheetHeight),
        "-dFIXEDMEDIA", "-dPDFFitPage", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
        "-sOutputFile=" + OutputPattern(sheets) + "%d.ppm", "-f", file};
    std::vector<std::string> pages;
    auto cleanUp = [&]() {
        for (int n = 1;; ++n) {
            const std::string sheet = sheets + std::to_string(n) + ".ppm";
            if (std::remove(sheet.c_str()) != 0) {
                break;
            }
        }
        for (const std::string& page : pages) {
            std::remove(page.c_str());
        }
        std::remove(log.c_str());
    };
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG,
                "Rendering the PDF onto a %ldx%ld-dot sheet at %ldx%ld dpi, printable area %ldx%ld "
                "at %ld,%ld.",
                g.sheetWidth, g.sheetHeight, g.dpiX, g.dpiY, g.width, g.height, g.offsetX,
                g.offsetY);
    ok = RunGhostscript(job, args, log, error);
    for (int n = 1; ok; ++n) {
        const std::string sheet = sheets + std::to_string(n) + ".ppm";
        if (access(sheet.c_str(), F_OK) != 0) {
            break;
        }
        const std::string page = SpoolPath(job, "-pdfpage" + std::to_string(n) + ".ppm");
        pages.push_back(page);
        ok = CutArea(sheet, page, g, error);
        std::remove(sheet.c_str());
    }
    if (ok && pages.empty()) {
        ok = false;
        error = "the PDF document has no page";
    }
    if (!ok) {
        if (!papplJobIsCanceled(job)) {
            FailJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, ForClients(job, error));
        }
        cleanUp();
        return false;
    }
    papplJobSetImpressions(job, int(pages.size()));
    o.images = pages;
    o.imageDpi = int(g.dpiX);
    o.imageDpiFromFile = false;
    o.crop = false;
    o.landscape = false;
    o.orientationGiven = true;
    ok = PrintPages(job, o, int(pages.size()));
    cleanUp();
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
