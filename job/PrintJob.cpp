// The print job of zr80print: a printer in the hosted spooler whose output
// goes to a file, the driver's own DEVMODE for the options, and the print
// host playing GDI through the real zr80rend.
#include <windows.h>
#include <winspool.h>

#include <hosted/PrintHost.h>
#include <hosted/Spooler.h>
#include <hosted/Utf.h>

#include <malloc.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ColorFile.h"
#include "DevModeHolder.h"
#include "DriverSettings.h"
#include "ImageIO.h"
#include "OutputTarget.h"
#include "PageFeed.h"
#include "Picture.h"
#include "Preview.h"
#include "PrintOptions.h"
#include "PrivateDevMode.h"
#include "StreamDecoder.h"
#include "TestPage.h"

namespace {


// The job's printer in the hosted spooler; one already there by that name
// (an earlier job of this process) is kept as it is.
void AddPrinter(const PrintDriver& d) {
    hosted::PrinterSetup setup;
    setup.name = d.printer;
    setup.driverName = d.name;
    hosted::SpoolerAddPrinter(setup);
}

// A system call that ran out of memory fails the run as out of memory,
// not as a problem of the file it was about.
std::string SystemError(const std::string& what) {
    if (errno == ENOMEM) {
        throw std::bad_alloc();
    }
    return what + ": " + std::strerror(errno);
}

// Files of the job that a failed job must not leave behind. A signal that
// ends the job (SIGTERM, SIGINT, SIGHUP) removes them before the process
// exits, so the list is plain memory the handler can read, changed only with
// those signals blocked.
class JobFiles {
public:
    static constexpr int kSlots = 64;

    static int Add(const std::string& path) {
        Blocker block;
        for (int i = 0; i < kSlots; ++i) {
            if (!used[i] && path.size() < sizeof paths[i]) {
                std::memcpy(paths[i], path.c_str(), path.size() + 1);
                used[i] = 1;
                return i;
            }
        }
        return -1;
    }
    static void Drop(int slot) {
        if (slot >= 0) {
            Blocker block;
            used[slot] = 0;
        }
    }
    static void InstallHandlers() {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        for (int sig : kSignals) {
            sigaction(sig, &action, nullptr);
        }
        // A reader of standard output that goes away fails the write, and
        // the job ends as any failed job, its files removed.
        std::signal(SIGPIPE, SIG_IGN);
    }

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    struct Blocker {
        sigset_t old;
        Blocker() {
            sigset_t set;
            sigemptyset(&set);
            for (int sig : kSignals) {
                sigaddset(&set, sig);
            }
            sigprocmask(SIG_BLOCK, &set, &old);
        }
        ~Blocker() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    };

    static void OnSignal(int sig) {
        for (int i = 0; i < kSlots; ++i) {
            if (used[i]) {
                unlink(paths[i]);
            }
        }
        const char* text = sig == SIGINT    ? "zr80print: interrupted; the job was abandoned\n"
                           : sig == SIGHUP  ? "zr80print: hung up; the job was abandoned\n"
                                            : "zr80print: terminated; the job was abandoned\n";
        ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
        (void)ignored;
        _exit(1);
    }

    static inline char paths[kSlots][4096] = {};
    static inline volatile sig_atomic_t used[kSlots] = {};
};

// A file of the job, removed when the job does not keep it.
class JobFile {
public:
    JobFile() = default;
    explicit JobFile(std::string p) : path(std::move(p)), slot(JobFiles::Add(path)) {}
    ~JobFile() { Remove(); }
    JobFile(JobFile&& other) noexcept : path(std::move(other.path)), slot(other.slot) {
        other.slot = -1;
        other.path.clear();
    }
    JobFile& operator=(JobFile&& other) noexcept {
        if (this != &other) {
            Remove();
            path = std::move(other.path);
            slot = other.slot;
            other.slot = -1;
            other.path.clear();
        }
        return *this;
    }

    const std::string& Path() const { return path; }
    // The job keeps the file (it was renamed to its final name or is final).
    void Keep() {
        JobFiles::Drop(slot);
        slot = -1;
        path.clear();
    }
    void Remove() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
        Keep();
    }

private:
    std::string path;
    int slot = -1;
};

// Where the stream is written: a temporary file beside the output, renamed
// over it only when the job has succeeded, so a failed job leaves nothing
// behind. Standard output gets the finished file's bytes; an existing
// device or pipe is written directly.
class OutputFile {
public:
    ~OutputFile() { Discard(); }

    bool Prepare(const std::string& output, std::string& error) {
        shown = output;
        toStdout = output == "-";
        std::string dir;
        if (toStdout) {
            const char* tmp = std::getenv("TMPDIR");
            dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        } else {
            OutputTarget where = ResolveOutput(output);
            if (where.inPlace) {
                streamPath = output;
                direct = true;
                return true;
            }
            // A link is written through: its target is replaced, the link stays.
            target = where.path;
            dir = where.folder;
        }
        const mode_t mode = NewFileMode();
        std::string pattern = TemporaryPattern(dir, "zr80print");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0) {
            error = SystemError(toStdout ? dir : output);
            return false;
        }
        try {
            streamPath = name.data();
            temporary = JobFile(streamPath);
        } catch (...) {
            // Out of memory before the job knows the file: it goes here.
            unlink(name.data());
            close(fd);
            throw;
        }
        // mkstemp makes the file private; the stream is the user's file and
        // gets the mode a new file of theirs gets (standard output's copy is
        // only ever read by this process).
        if (!toStdout && fchmod(fd, mode) != 0) {
            error = SystemError(output);
            close(fd);
            return false;
        }
        close(fd);
        return true;
    }

    const std::string& StreamPath() const { return streamPath; }
    bool IsDirect() const { return direct; }

    bool Commit(std::string& error) {
        if (direct) {
            return true;
        }
        if (toStdout) {
            return CopyToStdout(error);
        }
        if (std::rename(streamPath.c_str(), target.c_str()) != 0) {
            error = SystemError(shown);
            return false;
        }
        temporary.Keep();
        return true;
    }

    void Discard() { temporary.Remove(); }

private:
    bool CopyToStdout(std::string& error) {
        FILE* in = std::fopen(streamPath.c_str(), "rb");
        if (in == nullptr) {
            error = SystemError(streamPath);
            return false;
        }
        char chunk[1 << 16];
        size_t got;
        bool ok = true;
        while (ok && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
            ok = std::fwrite(chunk, 1, got, stdout) == got;
        }
        ok = ok && !std::ferror(in) && std::fflush(stdout) == 0;
        std::fclose(in);
        if (!ok) {
            error = SystemError("standard output");
        }
        Discard();
        return ok;
    }

    std::string shown;  // as the user named it
    std::string target; // where the finished stream is renamed to
    std::string streamPath;
    bool toStdout = false;
    bool direct = false;
    JobFile temporary;
};

// The settings are packed: their 16-bit values are written one by one, never
// through a pointer.
#define ZR80_SET_CHANNELS(basic, field, same, v)                                                   \
    do {                                                                                           \
        for (int i = 0; i < 3; ++i) {                                                              \
            (basic).field[i] = SHORT((v)[i]);                                                      \
        }                                                                                          \
        (basic).same = (v)[0] == (v)[1] && (v)[1] == (v)[2];                                       \
    } while (0)

// The job's DEVMODE: the driver's defaults for the printer with the options
// written into it. The driver merges it by its own rules in DrvEnablePDEV.
bool BuildJobDevMode(const PrintDriver& d, const PrintOptions& o, const BasicAdjustSettings* fileBasic,
                     const FineAdjustSettings* fileFine, PrivateDevMode& job, std::string& error) {
    std::u16string driver = hosted::ToUtf16(d.file);
    HMODULE module = LoadLibraryW(hosted::AsWide(driver));
    if (module == nullptr) {
        if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
            throw std::bad_alloc();
        }
        error = "cannot load the driver " + d.file;
        return false;
    }
    std::u16string name = hosted::ToUtf16(d.printer);
    HANDLE printer = nullptr;
    bool ok = OpenPrinterW(const_cast<LPWSTR>(hosted::AsWide(name)), &printer, nullptr);
    DWORD why = ok ? 0 : GetLastError();
    if (ok) {
        DevModeHolder holder(module, printer);
        ok = holder.BuildDefaults() && holder.DevMode() != nullptr;
        why = ok ? 0 : GetLastError();
        if (ok) {
            job = *holder.DevMode();
        }
        ClosePrinter(printer);
    }
    FreeLibrary(module);
    if (why == ERROR_NOT_ENOUGH_MEMORY) {
        throw std::bad_alloc();
    }
    if (!ok) {
        error = "the driver could not build its settings for the printer";
        return false;
    }
    job.dm.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES;
    job.dm.dmOrientation = o.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    job.dm.dmPaperSize = SHORT(o.letterLong ? kLetterLongPaperId : kA4PaperId);
    job.dm.dmCopies = SHORT(o.copies);
    job.dm.dmScale = SHORT(o.scale);
    job.sharpness = SHORT(o.sharpness);
    if (job.density != -1) { // a model without the choice keeps "none"
        job.density = SHORT(o.density);
    }
    BasicAdjustSettings& basic = job.colorAdjust.basicAdjust;
    if (fileBasic != nullptr) {
        basic = *fileBasic;
        job.colorAdjust.fineAdjust = *fileFine;
    }
    // Values given on the command line win over those of a colour file.
    if (o.gamma) {
        ZR80_SET_CHANNELS(basic, gamma, gammaSame, *o.gamma);
    }
    if (o.brightness) {
        ZR80_SET_CHANNELS(basic, brightness, brightnessSame, *o.brightness);
    }
    if (o.contrast) {
        ZR80_SET_CHANNELS(basic, contrast, contrastSame, *o.contrast);
    }
    if (o.gamma || o.brightness || o.contrast) {
        basic.enabled = 1;
    }
    return true;
}

std::shared_ptr<hosted::HostPicture> ToHostPicture(const RgbImage& image) {
    auto picture = std::make_shared<hosted::HostPicture>();
    picture->Resize(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.Row(y);
        BYTE* out = picture->Row(y);
        for (int x = 0; x < image.width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return picture;
}

struct PlacedRect {
    long left, top, right, bottom;
};

hosted::PageItem PictureItem(std::shared_ptr<hosted::HostPicture> picture, const PlacedRect& r) {
    hosted::PageItem item;
    item.kind = hosted::PageItem::Kind::Picture;
    item.rect = {LONG(r.left), LONG(r.top), LONG(r.right), LONG(r.bottom)};
    item.picture = std::move(picture);
    // Photo applications ask for halftoning; the driver's hook decides.
    item.stretchMode = HALFTONE;
    return item;
}

std::string PreviewPath(const std::string& base, int page) {
    if (page == 1) {
        return base;
    }
    size_t dot = base.rfind('.');
    size_t slash = base.rfind('/');
    std::string suffix = "-" + std::to_string(page);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return base + suffix;
    }
    return base.substr(0, dot) + suffix + base.substr(dot);
}

// The stream passed on page by page as it renders (PrintOptions::pageBytes):
// after each page, the sink's file is flushed, the bytes since the last page
// are read from it and handed on, and their space in the file is given back
// (a hole that reads as zeros; the file keeps its size), so the job's file
// holds one page at most, whatever the number of pages. Where the file
// system cannot make holes, the file keeps the space, as without passing on.
class PassedPages {
public:
    PassedPages(const PrintOptions& o, const PrintDriver& d) : options(o), driver(d) {}
    ~PassedPages() {
        if (fd >= 0) {
            close(fd);
        }
    }
    PassedPages(const PassedPages&) = delete;
    PassedPages& operator=(const PassedPages&) = delete;

    bool On() const { return bool(options.pageBytes); }
    // Why the stream could not be passed on; empty while it could.
    const std::string& Failure() const { return failure; }

    // After a page: passes on what the driver has written since the last.
    void PageWritten(const std::string& streamPath) {
        if (!On() || !failure.empty()) {
            return;
        }
        if (!hosted::SpoolerFlushSink(driver.printer)) {
            failure = "writing the stream failed: " + hosted::SpoolerSinkError(driver.printer);
            return;
        }
        Pass(streamPath, hosted::SpoolerBytesWritten(driver.printer));
    }

    // Passes on the bytes of streamPath from the last call's end to end.
    bool Pass(const std::string& streamPath, std::uint64_t end) {
        if (!On() || !failure.empty()) {
            return failure.empty();
        }
        if (fd < 0) {
            fd = open(streamPath.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                failure = SystemError(streamPath);
                return false;
            }
        }
        std::vector<std::uint8_t> piece(std::size_t(1) << 20);
        while (passed < end) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(piece.size(), end - passed));
            const ssize_t got = pread(fd, piece.data(), want, off_t(passed));
            if (got <= 0) {
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                failure = got < 0 ? SystemError(streamPath) : streamPath + " ends early";
                return false;
            }
            std::string why;
            if (!options.pageBytes(piece.data(), std::size_t(got), why)) {
                failure = why.empty() ? "the stream could not be passed on" : why;
                return false;
            }
            passed += std::uint64_t(got);
        }
        if (end > 0 && fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, off_t(end)) != 0) {
            // Not on this file system: the bytes stay, as they would unpassed.
        }
        return true;
    }

private:
    const PrintOptions& options;
    const PrintDriver& driver;
    int fd = -1;
    std::uint64_t passed = 0;
    std::string failure;
};

// A stream file mapped for reading, whose pages already read can be given
// back: they are the file's, read again from it when touched again.
class MappedStream {
public:
    ~MappedStream() {
        if (data != nullptr) {
            munmap(data, size);
        }
    }
    bool Map(const std::string& path, std::string& error) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            error = SystemError(path);
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        size = std::size_t(st.st_size);
        if (size > 0) {
            void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (at == MAP_FAILED) {
                error = SystemError(path);
                close(fd);
                size = 0;
                return false;
            }
            data = static_cast<std::uint8_t*>(at);
        }
        close(fd);
        return true;
    }
    const std::uint8_t* Data() const { return data; }
    std::size_t Size() const { return size; }
    // Gives back the whole memory pages below upTo.
    void Release(std::size_t upTo) {
        const std::size_t pageSize = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t end = std::min(upTo, size) / pageSize * pageSize;
        if (data != nullptr && end > 0) {
            madvise(data, end, MADV_DONTNEED);
        }
    }

private:
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = SystemError(path);
        return false;
    }
    std::uint8_t chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) {
        error = SystemError(path);
    }
    return ok;
}

// The previews come from the stream itself, read back as the printer would
// read it, one PNG per page the job printed. The stream alone cannot tell a
// page from a copy the driver repeats (Letter Long copies are pages of the
// stream, A4 copies are the printer's), but the job knows how many pages it
// printed and how each lands in the stream.
bool WritePreviews(const std::string& streamPath, const std::string& base, int pages,
                   int streamPagesPerPage, std::vector<JobFile>& written, std::string& error) {
    // The stream is mapped, not read: what the decoder has passed is let go
    // page by page (the file is there to read it again), so the previews
    // hold one page's planes and no more of the stream than one page.
    MappedStream stream;
    if (!stream.Map(streamPath, error)) {
        return false;
    }
    StreamDecoder decoder;
    if (!decoder.Decode(stream.Data(), stream.Size(),
                        [&](std::size_t done) { stream.Release(done); })) {
        error = "the printer stream does not decode at byte " +
                std::to_string(decoder.ErrorOffset()) + ": expected " + decoder.Expected();
        return false;
    }
    stream.Release(stream.Size());
    if (decoder.Pages().size() != std::size_t(pages) * std::size_t(streamPagesPerPage)) {
        error = "the printer stream holds " + std::to_string(decoder.Pages().size()) +
                " pages, not the " + std::to_string(pages * streamPagesPerPage) +
                " the job printed";
        return false;
    }
    for (int page = 0; page < pages; ++page) {
        const DecodedPage& decoded = decoder.Pages()[std::size_t(page * streamPagesPerPage)];
        std::vector<std::uint8_t> planes[3];
        if (!decoder.Planes(decoded, planes, error)) {
            return false;
        }
        stream.Release(stream.Size());
        // Written row by row from the planes: the page's picture is never
        // made whole.
        const PagePaper paper = decoded.Paper();
        const auto row = [&](int y, std::uint8_t* out) { RenderPreviewRow(decoded, planes, y, out); };
        auto writeTo = [&](const std::string& to) {
            return WritePngRows(to, paper.physWidth, paper.physHeight, row, error);
        };
        if (base == "-") {
            if (!WritePngRows(stdout, paper.physWidth, paper.physHeight, row, error) ||
                std::fflush(stdout) != 0) {
                error = "the preview could not be written to standard output";
                return false;
            }
            continue;
        }
        std::string path = PreviewPath(base, page + 1);
        const OutputTarget where = ResolveOutput(path);
        if (where.inPlace) {
            // A device or a pipe takes the preview as it is written, as -o's
            // stream; nothing of it is the job's to remove.
            if (!writeTo(path)) {
                return false;
            }
            continue;
        }
        const mode_t mode = NewFileMode();
        std::string pattern = TemporaryPattern(where.folder, "zr80print");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) {
            error = SystemError(path);
            return false;
        }
        JobFile temp;
        try {
            temp = JobFile(name.data());
        } catch (...) {
            unlink(name.data());
            close(fd);
            throw;
        }
        const bool moded = fchmod(fd, mode) == 0;
        close(fd);
        if (!moded) {
            error = SystemError(path);
            return false;
        }
        if (!writeTo(temp.Path())) {
            if (error.rfind(temp.Path(), 0) == 0) {
                error = path + error.substr(temp.Path().size()); // the user's name, not ours
            }
            return false;
        }
        // A link is written through: its target is replaced, the link stays.
        JobFile done(where.path);
        if (std::rename(temp.Path().c_str(), where.path.c_str()) != 0) {
            error = SystemError(path);
            done.Keep(); // not ours: the rename did not happen
            return false;
        }
        temp.Keep();
        written.push_back(std::move(done));
    }
    return true;
}

// Lets go of the rows of a page's picture that the band walk has passed.
// The driver walks the page from the bottom up and keeps each finished band
// converted, so without this the picture and its converted planes would both
// be held whole at the end of the page. Only a walk that keeps going up is
// followed; a band that comes back over released rows fails the job rather
// than print them blank.
class PassedRows {
    static constexpr LONG kNone = std::numeric_limits<LONG>::max();

public:
    void Follow(std::shared_ptr<hosted::HostPicture> p, LONG pageTop) {
        picture = std::move(p);
        top = pageTop;
        releasedFrom = picture->height;
        lastTop = kNone;
        following = true;
    }

    void BandDrawn(const RECTL& band) {
        if (picture == nullptr) {
            return;
        }
        if (releasedFrom < picture->height && band.bottom - top > releasedFrom &&
            band.top - top < picture->height) {
            walkedBack = true; // a band over rows already let go
        }
        if (!following || band.top >= lastTop) {
            following = false;
            return;
        }
        if (lastTop == kNone && band.bottom < top + picture->height) {
            following = false; // the walk did not start at the bottom
            return;
        }
        lastTop = band.top;
        const LONG from = std::max<LONG>(band.top - top, 0);
        if (from >= releasedFrom) {
            return;
        }
        // Whole memory pages inside the rows only; they read as zero if
        // touched again, which the walk does not do.
        const long pageSize = sysconf(_SC_PAGESIZE);
        const std::size_t stride = std::size_t(hosted::HostPicture::Stride(picture->width));
        auto begin = reinterpret_cast<std::uintptr_t>(picture->bits.data() + from * stride);
        auto end = reinterpret_cast<std::uintptr_t>(picture->bits.data() + releasedFrom * stride);
        begin = (begin + pageSize - 1) / pageSize * pageSize;
        end = end / pageSize * pageSize;
        if (end > begin) {
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
        }
        releasedFrom = from;
    }

    void PageDone() { picture.reset(); }
    bool WalkedBack() const { return walkedBack; }

private:
    std::shared_ptr<hosted::HostPicture> picture;
    LONG top = 0;
    LONG releasedFrom = 0; // rows from here down are released
    LONG lastTop = kNone;
    bool following = false;
    bool walkedBack = false;
};

// One picture of the job onto the page, read and placed in rows straight
// into the bitmap the driver is handed: BGR, only the visible part, at its
// size on the page, so the driver copies it dot for dot. The picture is the
// file at path, or fed: a page in memory, read as its file would be.
bool PlacePicture(const PrintOptions& o, const std::vector<std::uint8_t>& inputProfile,
                  const std::string& path, const PageFeed::Page* fed, const GDIINFO& caps,
                  hosted::HostPage& page, PassedRows& passed, std::string& why) {
    PictureReadOptions read;
    read.inputProfile = inputProfile;
    read.intent =
        o.relativeColorimetric ? RenderingIntent::RelativeColorimetric : RenderingIntent::Perceptual;
    read.acceptDamaged = o.acceptDamaged;
    read.warn = [](const std::string& w) { std::fprintf(stderr, "zr80print: warning: %s\n", w.c_str()); };
    std::unique_ptr<PictureSource> source =
        fed != nullptr ? OpenPictureMemory(fed->picture.data(), fed->picture.size(), fed->name,
                                           read, why)
                       : OpenPicture(path, read, why);
    if (source == nullptr) {
        return false;
    }
    const PictureInfo& info = source->Info();
    const long width = long(caps.ulHorzRes);
    const long height = long(caps.ulVertRes);
    int orientation = info.orientation;
    long pictureWidth = OrientedWidth(info), pictureHeight = OrientedHeight(info);
    // A landscape picture on a portrait page (or the other way) is turned a
    // quarter anticlockwise, as the driver turns a landscape page, unless
    // the user chose the page's orientation.
    if (!o.orientationGiven && pictureWidth != pictureHeight &&
        (pictureWidth > pictureHeight) != (width > height)) {
        orientation = TurnedAnticlockwise(orientation);
        std::swap(pictureWidth, pictureHeight);
    }
    PicturePlacement where;
    double dpiX = o.imageDpi, dpiY = o.imageDpi;
    if (o.imageDpiFromFile) {
        dpiX = info.dpiX;
        dpiY = info.dpiY;
        if (OrientationSwapsSides(orientation)) {
            std::swap(dpiX, dpiY);
        }
        if (dpiX <= 0 || dpiY <= 0) {
            read.warn(info.name + " states no resolution; it is fitted to the printable area");
        }
    }
    if (dpiX > 0 && dpiY > 0) {
        // The logical resolution carries the scaling, as in applications.
        where = PlaceAtDpi(pictureWidth, pictureHeight, dpiX, dpiY, double(caps.ulLogPixelsX),
                           double(caps.ulLogPixelsY), width, height);
        if (where.Crops()) {
            char text[160];
            std::snprintf(text, sizeof text,
                          " at %.0f dpi is %.0f x %.0f mm, larger than the printable area "
                          "(%.0f x %.0f mm); what lies outside is cut off",
                          dpiX, pictureWidth / dpiX * 25.4, pictureHeight / dpiY * 25.4,
                          width * 25.4 / double(caps.ulLogPixelsX) * (o.scale / 100.0),
                          height * 25.4 / double(caps.ulLogPixelsY) * (o.scale / 100.0));
            read.warn(info.name + text);
        }
    } else {
        where = o.crop ? PlaceCropped(pictureWidth, pictureHeight, width, height)
                       : PlaceFitted(pictureWidth, pictureHeight, width, height);
        // The driver leaves scaling to the application: the job scales what
        // it placed, about the page's centre.
        if (o.scale != 100) {
            where = ScalePlacement(where, o.scale);
        }
    }
    PlacedPicture placed;
    placed.SetThreads(o.threads);
    if (!placed.Start(*source, where, orientation, PixelOrder::Bgr, why)) {
        return false;
    }
    const PageRect& visible = placed.Visible();
    auto picture = std::make_shared<hosted::HostPicture>();
    picture->ResizeUnfilled(LONG(visible.Width()), LONG(visible.Height()));
    if (!placed.ReadAll(picture->bits.data(), std::size_t(hosted::HostPicture::Stride(picture->width)),
                        why)) {
        return false;
    }
    passed.Follow(picture, LONG(visible.top));
    page.items.push_back(
        PictureItem(std::move(picture), {visible.left, visible.top, visible.right, visible.bottom}));
    return true;
}

bool ReadInputProfile(const std::string& path, std::vector<std::uint8_t>& bytes,
                      std::string& error) {
    if (!ReadFile(path, bytes, error)) {
        error = "--input-profile " + error;
        return false;
    }
    // An ICC profile says "acsp" at byte 36; what it describes is checked
    // against each picture's pixels when the picture is read.
    if (bytes.size() < 128 || std::memcmp(bytes.data() + 36, "acsp", 4) != 0) {
        error = "--input-profile " + path + ": not an ICC colour profile";
        return false;
    }
    return true;
}

// No output may be an input or another output: writing the stream over
// the photograph it came from, or one preview over the stream, loses a
// file. Told before anything is written, as a bad argument.
std::string CheckJobFiles(const PrintOptions& o) {
    std::vector<NamedFile> inputs, outputs;
    for (const std::string& image : o.images) {
        AddNamed(inputs, "IMAGE", image, STDIN_FILENO);
    }
    if (!o.colorFile.empty()) {
        AddNamed(inputs, "--color-file", o.colorFile, STDIN_FILENO);
    }
    if (!o.inputProfile.empty()) {
        AddNamed(inputs, "--input-profile", o.inputProfile, STDIN_FILENO);
    }
    AddNamed(outputs, "--output", o.output, STDOUT_FILENO);
    if (!o.preview.empty()) {
        const int pages = o.images.empty() ? 1 : int(o.images.size());
        for (int page = 1; page <= (o.preview == "-" ? 1 : pages); ++page) {
            AddNamed(outputs, "--preview", o.preview == "-" ? o.preview : PreviewPath(o.preview, page),
                     STDOUT_FILENO);
        }
    }
    return FindClash(inputs, outputs, "; nothing was written");
}

int RunJob(const PrintDriver& d, const PrintOptions& o, std::string& error);

} // namespace

int RunPrintJob(const PrintDriver& d, const PrintOptions& o, std::string& error) {
    // However the job ends, a giver waiting for it to read a page is let go.
    struct FeedEnd {
        PageFeed* feed;
        ~FeedEnd() {
            if (feed != nullptr) {
                feed->JobEnded();
            }
        }
    } feedEnd{o.feed};
    // Running out of memory anywhere in the job (the picture's libraries,
    // the colour transforms, the driver and the layer under it) ends it
    // here, its files removed by their owners as it unwound.
    try {
        return RunJob(d, o, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory; the job was abandoned and nothing was written";
        return 1;
    }
}

namespace {

int RunJob(const PrintDriver& d, const PrintOptions& o, std::string& error) {
    error = CheckJobFiles(o);
    if (!error.empty()) {
        return 2;
    }
    if (o.pageBytes && !o.preview.empty()) {
        error = "a preview needs the whole stream, which goes elsewhere page by page";
        return 2;
    }
    // The user's profile is read and checked once, before anything is
    // written: a file that is no profile is a bad argument.
    std::vector<std::uint8_t> inputProfile;
    if (!o.inputProfile.empty() && !ReadInputProfile(o.inputProfile, inputProfile, error)) {
        return 2;
    }
    BasicAdjustSettings fileBasic = {};
    FineAdjustSettings fileFine = {};
    const bool haveColorFile = !o.colorFile.empty();
    if (haveColorFile && !ReadColorFile(o.colorFile, fileBasic, fileFine, error)) {
        return 1;
    }
    if (o.signalHandlers) {
        JobFiles::InstallHandlers();
    }
    OutputFile output;
    if (!output.Prepare(o.output, error)) {
        return 1;
    }
    if (o.pageBytes && (output.IsDirect() || o.output == "-")) {
        error = o.output + ": the stream passed on page by page needs a file of its own";
        return 2;
    }
    AddPrinter(d);
    if (!hosted::SpoolerSetSink(d.printer, hosted::SinkKind::File, output.StreamPath())) {
        error = SystemError(o.output);
        return 1;
    }
    PrivateDevMode job = {};
    if (!BuildJobDevMode(d, o, haveColorFile ? &fileBasic : nullptr, &fileFine, job, error)) {
        return 1;
    }

    hosted::PrintHost host;
    if (!host.Open(d.printer, &job.dm, d.file)) {
        // The driver or the layer ran out of memory: the job's files go as
        // it unwinds, and it ends as out of memory.
        if (host.ErrorCode() == ERROR_NOT_ENOUGH_MEMORY) {
            throw std::bad_alloc();
        }
        error = host.Error();
        return 1;
    }
    const GDIINFO& caps = host.Caps();
    const long width = long(caps.ulHorzRes);
    const long height = long(caps.ulVertRes);
    // A fed document's pages are counted as they come.
    int pages = o.images.empty() ? 1 : int(o.images.size());
    const bool openEnded = o.feed != nullptr || bool(o.nextPage);
    if (openEnded) {
        pages = 0;
    }
    PageFeed::Page asked; // the page nextPage fills, kept for the next
    PassedRows passed;
    PassedPages passedPages(o, d);
    auto source = [&](int index, hosted::HostPage& page, std::string& why) {
        // A page that could not be passed on ends the job before the next.
        if (!passedPages.Failure().empty()) {
            why = passedPages.Failure();
            return false;
        }
        if (o.nextPage) {
            bool end = false;
            if (!o.nextPage(asked.picture, end, why)) {
                if (!end) {
                    return false;
                }
                if (index == 0) {
                    why = why.empty() ? "the document has no page" : why;
                    return false;
                }
                page.endOfDocument = true;
                return true;
            }
            asked.name = "page " + std::to_string(index + 1);
            bool placed = false;
            try {
                placed = PlacePicture(o, inputProfile, {}, &asked, caps, page, passed, why);
            } catch (const std::bad_alloc&) {
                why = asked.name + ": out of memory for the page; the job was abandoned";
            }
            if (placed) {
                ++pages;
            }
            return placed;
        }
        if (o.feed != nullptr) {
            const PageFeed::Page* fed = nullptr;
            switch (o.feed->Take(fed)) {
            case PageFeed::Next::Abandoned:
                why = "the job was abandoned before its last page";
                return false;
            case PageFeed::Next::End:
                if (index == 0) {
                    why = "the document has no page";
                    return false;
                }
                page.endOfDocument = true;
                return true;
            case PageFeed::Next::Page:
                break;
            }
            bool placed = false;
            try {
                placed = PlacePicture(o, inputProfile, {}, fed, caps, page, passed, why);
            } catch (const std::bad_alloc&) {
                why = fed->name + ": out of memory for the page; the job was abandoned";
            }
            // Read into the driver's page, or failed: the giver's again.
            o.feed->Read(placed);
            if (placed) {
                ++pages;
            }
            return placed;
        }
        if (o.fill) {
            hosted::PageItem item;
            item.rect = {0, 0, LONG(width), LONG(height)};
            item.rgb = ULONG((*o.fill)[0] << 16 | (*o.fill)[1] << 8 | (*o.fill)[2]);
            page.items.push_back(item);
            return true;
        }
        if (o.images.empty()) {
            RgbImage test = MakeTestPage(int(width), int(height));
            page.items.push_back(PictureItem(ToHostPicture(test), {0, 0, width, height}));
            return true;
        }
        try {
            return PlacePicture(o, inputProfile, o.images[index], nullptr, caps, page, passed, why);
        } catch (const std::bad_alloc&) {
            why = (o.images[index] == "-" ? std::string("standard input") : o.images[index]) +
                  ": out of memory for the picture; the job was abandoned";
            return false;
        }
    };
    auto done = [&](int index) {
        passed.PageDone();
        passedPages.PageWritten(output.StreamPath());
        // The page's planes go back to the system once it is sent: kept in
        // the heap, they stayed resident beside the next page's picture,
        // which has memory of its own, and ten 40 MP pictures on Letter Long
        // peaked at 64.5 MiB instead of one page's 38.5 (now 38.7). Faulting
        // the next page's planes in again costs about 10 ms a page there
        // (2.2 s -> 2.3 s for the ten).
        malloc_trim(0);
        if (o.progress && openEnded) {
            std::fprintf(stderr, "zr80print: page %d sent\n", index + 1);
        } else if (o.progress) {
            std::fprintf(stderr, "zr80print: page %d of %d sent\n", index + 1, pages);
        }
    };
    std::string name = o.images.empty() ? (o.fill ? "colour fill" : "test page") : o.images[0];
    if (openEnded) {
        name = "document";
    }
    const int count = openEnded ? hosted::PrintHost::kUntilSourceEnds : pages;
    const bool printed = host.PrintDocument(name, count, source, done,
                                            [&](int, const RECTL& band) { passed.BandDrawn(band); });
    host.Close();
    // Let the sink go, which closes the file, and make sure every byte the
    // driver wrote is in it: a full disk may show only when the file closes.
    const uint64_t accepted = hosted::SpoolerBytesWritten(d.printer);
    hosted::SpoolerSetSink(d.printer, hosted::SinkKind::Null);
    // A job that stopped because its output could not be written says so
    // first, with the file and the system's reason; the hook that gave up
    // follows as the detail.
    const std::string sinkError = hosted::SpoolerSinkError(d.printer);
    const std::string outputName = o.output == "-" ? output.StreamPath() : o.output;
    if (!printed) {
        if (sinkError.empty() && host.ErrorCode() == ERROR_NOT_ENOUGH_MEMORY) {
            throw std::bad_alloc();
        }
        error = sinkError.empty()
                    ? host.Error()
                    : "writing " + outputName + " failed: " + sinkError + " (" + host.Error() + ")";
        return 1;
    }
    if (passed.WalkedBack()) {
        error = "the driver's band walk came back over rows of a picture it had passed; "
                "the job was abandoned";
        return 1;
    }
    struct stat st;
    if (!sinkError.empty() || (!output.IsDirect() && (stat(output.StreamPath().c_str(), &st) != 0 ||
                                                      uint64_t(st.st_size) != accepted))) {
        error = "writing " + outputName + " failed" + (sinkError.empty() ? "" : ": " + sinkError);
        return 1;
    }
    // What the document's end wrote after the last page, and a last page
    // that could not be passed on.
    if (!passedPages.Pass(output.StreamPath(), accepted)) {
        error = passedPages.Failure();
        return 1;
    }
    std::vector<JobFile> previews;
    const int streamPagesPerPage = o.letterLong ? o.copies : 1;
    if (!o.preview.empty() &&
        !WritePreviews(output.StreamPath(), o.preview, pages, streamPagesPerPage, previews, error)) {
        return 1; // the previews written so far go with their JobFiles
    }
    if (!output.Commit(error)) {
        return 1;
    }
    for (JobFile& preview : previews) {
        preview.Keep();
    }
    return 0;
}

} // namespace

bool QueryPageGeometry(const PrintDriver& d, const PrintOptions& o, PageGeometry& g,
                       std::string& error) {
    AddPrinter(d);
    PrivateDevMode job = {};
    if (!BuildJobDevMode(d, o, nullptr, nullptr, job, error)) {
        return false;
    }
    hosted::PrintHost host;
    if (!host.Open(d.printer, &job.dm, d.file)) {
        // The driver or the layer ran out of memory: the job's files go as
        // it unwinds, and it ends as out of memory.
        if (host.ErrorCode() == ERROR_NOT_ENOUGH_MEMORY) {
            throw std::bad_alloc();
        }
        error = host.Error();
        return false;
    }
    const GDIINFO& caps = host.Caps();
    g.width = long(caps.ulHorzRes);
    g.height = long(caps.ulVertRes);
    g.offsetX = caps.ptlPhysOffset.x;
    g.offsetY = caps.ptlPhysOffset.y;
    g.sheetWidth = caps.szlPhysSize.cx;
    g.sheetHeight = caps.szlPhysSize.cy;
    // The logical resolution carries the scale; at 100 % it is the dot pitch.
    g.dpiX = long(caps.ulLogPixelsX) * 100 / std::max(1, o.scale);
    g.dpiY = long(caps.ulLogPixelsY) * 100 / std::max(1, o.scale);
    host.Close();
    return true;
}

bool CheckColorFile(const std::string& path, std::string& error) {
    BasicAdjustSettings basic = {};
    FineAdjustSettings fine = {};
    return ReadColorFile(path, basic, fine, error);
}
