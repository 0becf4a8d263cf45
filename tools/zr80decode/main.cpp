// zr80decode: reads a printer command stream, checks every block and shows
// what the printer would print.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "DecodeArguments.h"
#include "DriverSettings.h"
#include "ImageIO.h"
#include "OutputTarget.h"
#include "Preview.h"
#include "StreamDecoder.h"

namespace {

// Appends the whole input to bytes, from standard input when path is "-". On failure error holds
// the path and the system's reason, and bytes may already hold the part that was read.
bool ReadAll(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t chunk[1 << 16];
    std::size_t got;
    // fread returns 0 both at the end of the input and on an error, so ferror has to tell the two
    // apart after the loop.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    bool ok = !std::ferror(file);
    if (!ok) {
        // The reason is taken before fclose, which may change errno.
        error = path + ": " + std::strerror(errno);
    }
    if (file != stdin) {
        std::fclose(file);
    }
    return ok;
}

// As zr80print's --density names it (the decoder lets only the table's
// values through).
const char* DensityName(int density) {
    // A value the table lacks falls back to the first entry, so the result is never null and can
    // go straight to printf.
    const SettingChoice* choice = ChoiceByValue(kDensityChoices, density);
    return (choice != nullptr ? choice : &kDensityChoices[0])->commandWord;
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
            // i counts from 0 and pages are shown from 1, so i is the previous page's number: the
            // third page has i = 2 and reads "identical to page 2".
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
        // The comma is written before every page but the first, so none trails after the last one
        // and an empty list still closes properly.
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
    // Read as unsigned char, since a signed char would make bytes from 0x80 up negative and send
    // them into the control character branch. Here they pass through unchanged.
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
    // The text of what was expected goes through JsonString because it may hold quotes, which
    // would end the JSON string early.
    std::printf("{\n  \"valid\": false,\n  \"bytes\": %zu,\n  \"offset\": %zu,\n"
                "  \"expected\": %s,\n  \"pagesBefore\": %zu\n}\n",
                total, decoder.ErrorOffset(), JsonString(decoder.Expected()).c_str(),
                decoder.Pages().size());
}


// Each output goes through a temporary file renamed onto it once every one
// is written, so a failed run (a full disk, no memory) leaves no part of a
// file and keeps what was there.
bool WriteOutputs(const std::string& previewPath, const std::string& planesPrefix,
                  const DecodedPage& page, const std::vector<std::uint8_t> planes[3],
                  std::string& error) {
    // Slot 0 is the preview and slots 1 to 3 are the planes. They live until the function returns,
    // so leaving early destroys them all, including those already written but not committed.
    ReplacedFile files[4];
    // Opens one slot for its final path and lets writer fill the file at WritePath. The writers
    // report through the same error string that the caller receives.
    auto write = [&](ReplacedFile& file, const std::string& path, auto&& writer) {
        if (!file.Open(path, error)) {
            return false;
        }
        if (!writer(file.WritePath())) {
            // A writer only knows the temporary file's name. When its message starts with that
            // name, the name is swapped for the requested path and the rest of the message is
            // kept.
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
    // Commits start only after every requested image is written. Slots that were not asked for
    // pass through here as well, so Commit has to accept one that was never opened.
    for (ReplacedFile& file : files) {
        if (!file.Commit(error)) {
            return false;
        }
    }
    return true;
}

// Declared ahead because main, which has to stand outside the unnamed namespace, calls it before
// its definition.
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

// Works in stages that each end the run on failure: parse, check, read, decode, report, write
// images. Status 2 stands for a bad argument, including a page the stream does not have, and
// status 1 for input or output that failed.
int Run(int argc, char** argv) {
    CLI::App app;
    DecodeArguments arguments;
    DefineDecodeOptions(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version, with exit code 0; app.exit prints their
        // text. Real errors carry CLI11's own codes, which are replaced by 2 below.
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::fprintf(stderr, "zr80decode: %s\nRun with --help for the options.\n", e.what());
        return 2;
    }
    // Needs the parsed values, and also sets arguments.pageNumber, so it comes before that field
    // is copied.
    std::string error = CheckDecodeOptions(app, arguments);
    if (!error.empty()) {
        std::fprintf(stderr, "zr80decode: %s\n", error.c_str());
        return 2;
    }
    const std::string& streamPath = arguments.streamPath;
    const std::string& previewPath = arguments.previewPath;
    const std::string& planesPrefix = arguments.planesPrefix;
    const bool json = arguments.json;
    const int pageNumber = arguments.pageNumber;
    std::vector<std::uint8_t> bytes;
    if (!ReadAll(streamPath, bytes, error)) {
        std::fprintf(stderr, "zr80decode: %s\n", error.c_str());
        return 1;
    }
    StreamDecoder decoder;
    if (!decoder.Decode(bytes.data(), bytes.size())) {
        // The JSON answer goes to standard output and the message below to stderr in either mode,
        // so a program reading the JSON does not get the two mixed.
        if (json) {
            PrintJsonMalformed(decoder, bytes.size());
        }
        std::fprintf(stderr, "zr80decode: %s: malformed at byte %zu: expected %s\n",
                     streamPath.c_str(), decoder.ErrorOffset(), decoder.Expected().c_str());
        return 1;
    }
    const std::vector<DecodedPage>& pages = decoder.Pages();
    // The page number matters only when an image is asked for; otherwise a number past the end is
    // ignored. Checking before the summary keeps standard output empty on this error. A stream
    // with no pages is refused here too, as pageNumber is at least 1.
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
    // The summary is already printed at this point, so a failure from here on shows in the exit
    // status and on stderr, not in the summary.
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
