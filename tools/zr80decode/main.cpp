// zr80decode: reads a printer command stream, checks every block and shows
// what the printer would print.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ImageIO.h"
#include "OutputTarget.h"
#include "Preview.h"
#include "StreamDecoder.h"

namespace {

bool ReadAll(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    bool ok = !std::ferror(file);
    if (!ok) {
        error = path + ": " + std::strerror(errno);
    }
    if (file != stdin) {
        std::fclose(file);
    }
    return ok;
}

const char* DensityName(int density) {
    return density == 1 ? "high-contrast" : "photo";
}

std::size_t BandCount(const DecodedPage& page, int p) {
    return page.bands[p].size();
}

void PrintSummary(const std::vector<DecodedPage>& pages, std::size_t total) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const DecodedPage& page = pages[i];
        PagePaper paper = page.Paper();
        std::printf("page %zu at byte %zu: %s, %s, %d %s, density %s, printable %d x %d dots\n",
                    i + 1, page.offset, paper.name, page.rotated ? "rotated" : "not rotated",
                    page.copies, page.copies == 1 ? "copy" : "copies", DensityName(page.density),
                    page.pageWidth, page.pageHeight);
        std::printf("  band records: yellow %zu, magenta %zu, cyan %zu; %d print command%s; "
                    "%zu bytes\n",
                    BandCount(page, 0), BandCount(page, 1), BandCount(page, 2), page.printCommands,
                    page.printCommands == 1 ? "" : "s", page.bytes);
        if (page.originX != 0 || page.originY != 0) {
            std::printf("  bands placed on the paper, moved by %d, %d dots\n", page.originX,
                        page.originY);
        }
        if (page.identicalToPrevious) {
            std::printf("  identical to page %zu\n", i);
        }
    }
    std::printf("%zu page%s, %zu bytes, valid\n", pages.size(), pages.size() == 1 ? "" : "s",
                total);
}

void PrintJson(const std::vector<DecodedPage>& pages, std::size_t total) {
    std::printf("{\n  \"valid\": true,\n  \"bytes\": %zu,\n  \"pages\": [", total);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const DecodedPage& page = pages[i];
        PagePaper paper = page.Paper();
        std::printf("%s\n    {\"page\": %zu, \"offset\": %zu, \"bytes\": %zu, \"paper\": \"%s\", "
                    "\"rotated\": %s, \"copies\": %d, \"density\": \"%s\", "
                    "\"printableWidth\": %d, \"printableHeight\": %d, "
                    "\"portraitWidth\": %d, \"portraitHeight\": %d, "
                    "\"originX\": %d, \"originY\": %d, "
                    "\"bandRecords\": {\"yellow\": %zu, \"magenta\": %zu, \"cyan\": %zu}, "
                    "\"printCommands\": %d, \"identicalToPrevious\": %s}",
                    i == 0 ? "" : ",", i + 1, page.offset, page.bytes, paper.name,
                    page.rotated ? "true" : "false", page.copies, DensityName(page.density),
                    page.pageWidth, page.pageHeight, page.portraitWidth, page.portraitHeight,
                    page.originX, page.originY, BandCount(page, 0), BandCount(page, 1),
                    BandCount(page, 2), page.printCommands,
                    page.identicalToPrevious ? "true" : "false");
    }
    std::printf("\n  ]\n}\n");
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A malformed stream still gets its JSON answer, for programs that read it.
void PrintJsonMalformed(const StreamDecoder& decoder, std::size_t total) {
    std::printf("{\n  \"valid\": false,\n  \"bytes\": %zu,\n  \"offset\": %zu,\n"
                "  \"expected\": %s,\n  \"pagesBefore\": %zu\n}\n",
                total, decoder.ErrorOffset(), JsonString(decoder.Expected()).c_str(),
                decoder.Pages().size());
}

std::string PlanePath(const std::string& prefix, int plane) {
    const char* names[] = {"yellow", "magenta", "cyan"};
    return prefix + "-" + names[plane] + ".pgm";
}

// Each output goes through a temporary file renamed onto it once every one
// is written, so a failed run (a full disk, no memory) leaves no part of a
// file and keeps what was there.
bool WriteOutputs(const std::string& previewPath, const std::string& planesPrefix,
                  const DecodedPage& page, const std::vector<std::uint8_t> planes[3],
                  std::string& error) {
    ReplacedFile files[4];
    auto write = [&](ReplacedFile& file, const std::string& path, auto&& writer) {
        if (!file.Open(path, error)) {
            return false;
        }
        if (!writer(file.WritePath())) {
            if (error.rfind(file.WritePath(), 0) == 0) {
                error = path + error.substr(file.WritePath().size()); // the user's name
            }
            return false;
        }
        return true;
    };
    if (!previewPath.empty()) {
        RgbImage image = RenderPreview(page, planes);
        if (!write(files[0], previewPath, [&](const std::string& to) {
                return WritePng(to, image.width, image.height, 3, image.pixels.data(), error);
            })) {
            return false;
        }
    }
    if (!planesPrefix.empty()) {
        for (int p = 0; p < 3; ++p) {
            if (!write(files[1 + p], PlanePath(planesPrefix, p), [&](const std::string& to) {
                    return WritePgm(to, page.pageWidth, page.pageHeight, planes[p].data(), error);
                })) {
                return false;
            }
        }
    }
    for (ReplacedFile& file : files) {
        if (!file.Commit(error)) {
            return false;
        }
    }
    return true;
}

// No output may be the stream or another output.
std::string CheckFiles(const std::string& streamPath, const std::string& previewPath,
                       const std::string& planesPrefix) {
    std::vector<NamedFile> inputs, outputs;
    AddNamed(inputs, "STREAM", streamPath, STDIN_FILENO);
    if (!previewPath.empty()) {
        AddNamed(outputs, "--preview", previewPath, STDOUT_FILENO);
    }
    if (!planesPrefix.empty()) {
        for (int p = 0; p < 3; ++p) {
            AddNamed(outputs, "--planes", PlanePath(planesPrefix, p), STDOUT_FILENO);
        }
    }
    return FindClash(inputs, outputs, "; nothing was written");
}

int Run(int argc, char** argv);

} // namespace

int main(int argc, char** argv) {
    // Running out of memory anywhere (the options, the stream, the page's
    // planes) ends the run as a failure; the outputs' temporaries have been
    // removed by their owners on the way out.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("zr80decode: out of memory; nothing was written\n", stderr);
        return 1;
    }
}

namespace {

int Run(int argc, char** argv) {
    CLI::App app{"Reads a ZR8000D printer command stream, checks every block and shows what the "
                 "printer would print.\nExit status: 0 valid, 1 malformed stream or failed "
                 "output, 2 bad arguments."};
    app.name("zr80decode");
    app.set_version_flag("--version", "zr80decode " ZR80_VERSION);
    std::string streamPath, previewPath, planesPrefix;
    bool json = false;
    int pageNumber = 1;
    std::string page;
    app.add_option("STREAM", streamPath, "the command stream (- for standard input)")->required();
    app.add_flag("--json", json, "print the summary as JSON");
    app.add_option("--preview", previewPath,
                   "write the chosen page as the printer would print it, on its paper (PNG)");
    app.add_option("--page", page, "page for --preview and --planes (default 1)");
    app.add_option("--planes", planesPrefix,
                   "write the chosen page's ink planes as PREFIX-yellow.pgm, PREFIX-magenta.pgm "
                   "and PREFIX-cyan.pgm (ink amounts, 0 = none)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::fprintf(stderr, "zr80decode: %s\nRun with --help for the options.\n", e.what());
        return 2;
    }
    // An empty value is a mistake, not an option left out; the page is a
    // decimal number, spaces around it allowed on either side.
    for (const char* name : {"STREAM", "--preview", "--planes", "--page"}) {
        for (const std::string& value : app.get_option(name)->results()) {
            if (value.find_first_not_of(" \t") == std::string::npos) {
                std::fprintf(stderr, "zr80decode: %s: the value is empty\n", name);
                return 2;
            }
        }
    }
    if (!page.empty()) {
        const size_t first = page.find_first_not_of(" \t");
        const std::string digits = page.substr(first, page.find_last_not_of(" \t") - first + 1);
        if (digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) < 1 || std::stoi(digits) > (1 << 20)) {
            std::fprintf(stderr, "zr80decode: --page: '%s' is not a page number from 1 to %d\n",
                         page.c_str(), 1 << 20);
            return 2;
        }
        pageNumber = std::stoi(digits);
    }

    std::string error = CheckFiles(streamPath, previewPath, planesPrefix);
    if (!error.empty()) {
        std::fprintf(stderr, "zr80decode: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadAll(streamPath, bytes, error)) {
        std::fprintf(stderr, "zr80decode: %s\n", error.c_str());
        return 1;
    }
    StreamDecoder decoder;
    if (!decoder.Decode(bytes.data(), bytes.size())) {
        if (json) {
            PrintJsonMalformed(decoder, bytes.size());
        }
        std::fprintf(stderr, "zr80decode: %s: malformed at byte %zu: expected %s\n",
                     streamPath.c_str(), decoder.ErrorOffset(), decoder.Expected().c_str());
        return 1;
    }
    const std::vector<DecodedPage>& pages = decoder.Pages();
    if ((!previewPath.empty() || !planesPrefix.empty()) && std::size_t(pageNumber) > pages.size()) {
        std::fprintf(stderr, "zr80decode: --page %d: the stream has %zu page%s\n", pageNumber,
                     pages.size(), pages.size() == 1 ? "" : "s");
        return 2;
    }
    if (json) {
        PrintJson(pages, bytes.size());
    } else {
        PrintSummary(pages, bytes.size());
    }
    if (!previewPath.empty() || !planesPrefix.empty()) {
        const DecodedPage& page = pages[pageNumber - 1];
        std::vector<std::uint8_t> planes[3];
        if (!decoder.Planes(page, planes, error)) {
            std::fprintf(stderr, "zr80decode: %s: %s\n", streamPath.c_str(), error.c_str());
            return 1;
        }
        if (!WriteOutputs(previewPath, planesPrefix, page, planes, error)) {
            std::fprintf(stderr, "zr80decode: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace
