// zr80print: prints pictures, a colour fill or the built-in test page through
// the ZR8000D rendering DLL into the printer's command stream.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "PrintOptions.h"

namespace {

// The driver built beside zr80print (the hosted layer loads it from the
// build's module folder), on a printer named as the INF installs it.
const PrintDriver kDriver{"zr80rend.dll", "VESTRA ZR8000D(USB)", "VESTRA ZR8000D(USB)"};

// Spaces around a value (or around a number of a list) are no part of it,
// on either side: " 3" and "3 " are both 3.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal number, optionally signed: "0x10" or "1e3" are not numbers here,
// whatever a C library would make of them.
bool ParseDecimal(const std::string& text, int& value) {
    const std::string digits = Trim(text);
    size_t at = digits.size() > 1 && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
    if (at == digits.size() || digits.size() - at > 9) {
        return false;
    }
    for (size_t i = at; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') {
            return false;
        }
    }
    value = std::stoi(digits);
    return true;
}

// A whole number within [low, high].
std::string ParseNumber(const std::string& option, const std::string& text, int low, int high,
                        int& out) {
    int v = 0;
    if (!ParseDecimal(text, v)) {
        return option + ": '" + text + "' is not a decimal number";
    }
    if (v < low || v > high) {
        return option + ": " + std::to_string(v) + " is out of range " + std::to_string(low) +
               " to " + std::to_string(high);
    }
    out = v;
    return {};
}

// "V" or "R,G,B", each within [low, high]; one value stands for all three.
std::string ParseChannels(const std::string& option, const std::string& text, int low, int high,
                          std::optional<ChannelValues>& out) {
    std::vector<int> values;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int v = 0;
        if (!ParseDecimal(part, v)) {
            return option + ": '" + text + "' is not a number or three numbers R,G,B";
        }
        if (v < low || v > high) {
            return option + ": " + std::to_string(v) + " is out of range " + std::to_string(low) +
                   " to " + std::to_string(high);
        }
        values.push_back(v);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (values.size() == 1) {
        out = ChannelValues{values[0], values[0], values[0]};
    } else if (values.size() == 3) {
        out = ChannelValues{values[0], values[1], values[2]};
    } else {
        return option + ": give one value or three values R,G,B";
    }
    return {};
}

std::string Lowered(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// --sharpness in the Options page's terms: "none", or -3 (soft) to 3 (hard)
// with 0 normal; the driver stores the list index (0 none, 1 to 7).
std::string ParseSharpness(const std::string& text, int& index) {
    const std::string lower = Lowered(Trim(text));
    if (lower == "none") {
        index = 0;
        return {};
    }
    int v = 0;
    if (!ParseDecimal(lower, v) || v < -3 || v > 3) {
        return "--sharpness: '" + text + "' is not none or a level from -3 to 3";
    }
    index = v + 4;
    return {};
}

// A page's converted planes are a few dozen blocks of a few hundred
// kilobytes, allocated band by band, written once and freed when the page is
// sent. They are kept in the heap instead of mapped one by one, so a page's
// end unmaps nothing and the next page faults nothing in again; and the heap
// is grown once, far enough for a page, with huge pages asked for, because
// faulting the planes in 4 KiB at a time took about a fifth of a one-colour
// job. All of it is advice: without it the job only runs slower.
void PrepareHeap() {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    void* grow = std::malloc(std::size_t(30) << 20); // below the mapping threshold
    if (grow == nullptr) {
        return;
    }
    const auto from = (reinterpret_cast<std::uintptr_t>(grow) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Only the heap just grown: an allocator of its own (a sanitizer's) puts
    // the block elsewhere.
    if (to > from && to - from < (std::uintptr_t(128) << 20)) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    std::free(grow);
}

} // namespace

int main(int argc, char** argv) {
    PrepareHeap();
    CLI::App app{"Prints pictures through the ZR8000D driver into the printer's command stream.\n"
                 "Every IMAGE (PNG, JPEG, PPM/PGM; - for standard input) is one page, fitted to\n"
                 "the printable area and centred, turned upright by its EXIF orientation and a\n"
                 "quarter turn onto the page when its shape suits the page better that way\n"
                 "(unless --orientation is given), and converted to sRGB by its colour profile.\n"
                 "Without IMAGE and --fill the built-in test page is printed.\n"
                 "Exit status: 0 printed, 1 the job failed, 2 bad arguments."};
    app.name("zr80print");
    app.set_version_flag("--version", "zr80print " ZR80_VERSION);

    PrintOptions o;
    std::string paper = "a4", orientation, density = "photo", sharpness = "0", imageDpi;
    std::string intent = "perceptual";
    std::string gamma, brightness, contrast, fill;
    bool fit = false;
    app.add_option("IMAGE", o.images, "pictures to print, one page each (- for standard input)");
    app.add_option("-o,--output", o.output, "the command stream file (- for standard output)")
        ->required();
    app.add_option("--paper", paper, "a4 or letter-long (default a4)")
        ->transform(Trim)
        ->check(CLI::IsMember({"a4", "letter-long"}, CLI::ignore_case));
    app.add_option("--orientation", orientation,
                   "portrait or landscape (default portrait, with pictures turned to suit it)")
        ->transform(Trim)
        ->check(CLI::IsMember({"portrait", "landscape"}, CLI::ignore_case));
    std::string copies, scale;
    app.add_option("--copies", copies, "copies, 1 to 50 (default 1)");
    app.add_option("--scale", scale,
                   "scaling in percent, 25 to 400 (default 100), about the page's centre; "
                   "above 100 the picture is cut at the printable area");
    auto* fitFlag =
        app.add_flag("--fit", fit, "fit pictures inside the printable area, aspect kept (default)");
    app.add_flag("--crop", o.crop,
                 "fill the printable area with the picture, aspect kept, centred, cutting off "
                 "what overflows")
        ->excludes(fitFlag);
    app.add_option("--density", density, "photo or high-contrast (default photo)")
        ->transform(Trim)
        ->check(CLI::IsMember({"photo", "high-contrast"}, CLI::ignore_case));
    app.add_option("--sharpness", sharpness,
                   "none, or -3 (soft) to 3 (hard); default 0 (normal), as on the Options page");
    app.add_option("--gamma", gamma, "gamma R[,G,B], -5 to +5; switches the basic adjustment on");
    app.add_option("--brightness", brightness,
                   "brightness R[,G,B], -128 to +128; switches the basic adjustment on");
    app.add_option("--contrast", contrast,
                   "contrast R[,G,B], -128 to +128; switches the basic adjustment on");
    app.add_option("--color-file", o.colorFile,
                   "colour-adjustment file (.ZRC) for the basic and fine adjustment; "
                   "--gamma, --brightness and --contrast override its values");
    app.add_option("--fill", fill, "one page of one colour R,G,B (0 to 255 each)");
    app.add_option("--image-dpi", imageDpi,
                   "place pictures at their physical size: N dots per inch (10 to 10000), or "
                   "'file' for the resolution each picture states; scaled by --scale. A warning "
                   "tells when the printable area cuts the picture");
    app.add_option("--intent", intent,
                   "how colours beyond sRGB of a picture with a colour profile are brought in: "
                   "perceptual (default) or relative (relative colorimetric with black point "
                   "compensation)")
        ->transform(Trim)
        ->check(CLI::IsMember({"perceptual", "relative"}, CLI::ignore_case));
    app.add_flag("--accept-damaged", o.acceptDamaged,
                 "print a truncated or damaged picture as far as it goes, with a warning "
                 "(without it such a picture fails the job)");
    app.add_option("--preview", o.preview,
                   "also write what the printer would print as PNG, one per page printed "
                   "(FILE-2.png and so on); - writes a one-page job's preview to standard output");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::fprintf(stderr, "zr80print: %s\nRun with --help for the options.\n", e.what());
        return 2;
    }

    // An option given with an empty value is a mistake to point out, not an
    // option left out: "--fill ''" must not print the test page.
    std::string problem;
    for (const char* name : {"--output", "--paper", "--orientation", "--copies", "--scale",
                             "--density", "--sharpness", "--gamma", "--brightness", "--contrast",
                             "--color-file", "--fill", "--image-dpi", "--intent", "--preview"}) {
        const CLI::Option* option = app.get_option(name);
        for (const std::string& value : option->results()) {
            if (problem.empty() && Trim(value).empty()) {
                problem = std::string(name) + ": the value is empty";
            }
        }
    }
    if (problem.empty() && !copies.empty()) {
        problem = ParseNumber("--copies", copies, 1, 50, o.copies);
    }
    if (problem.empty() && !scale.empty()) {
        problem = ParseNumber("--scale", scale, 25, 400, o.scale);
    }
    if (problem.empty()) {
        problem = ParseSharpness(sharpness, o.sharpness);
    }
    if (problem.empty() && !gamma.empty()) {
        problem = ParseChannels("--gamma", gamma, -5, 5, o.gamma);
    }
    if (problem.empty() && !brightness.empty()) {
        problem = ParseChannels("--brightness", brightness, -128, 128, o.brightness);
    }
    if (problem.empty() && !contrast.empty()) {
        problem = ParseChannels("--contrast", contrast, -128, 128, o.contrast);
    }
    if (problem.empty() && !fill.empty()) {
        problem = ParseChannels("--fill", fill, 0, 255, o.fill);
        if (problem.empty() && fill.find(',') == std::string::npos) {
            problem = "--fill: give the colour as R,G,B";
        }
    }
    if (problem.empty() && !imageDpi.empty()) {
        const std::string lower = Lowered(Trim(imageDpi));
        if (lower == "file") {
            o.imageDpiFromFile = true;
        } else if (!ParseDecimal(lower, o.imageDpi) || o.imageDpi < 10 || o.imageDpi > 10000) {
            problem = "--image-dpi: '" + imageDpi + "' is not 'file' or a number from 10 to 10000";
        }
        if (problem.empty() && o.crop) {
            problem = "--image-dpi places pictures at their size and does not go with --crop";
        }
    }
    if (problem.empty() && o.fill && !o.images.empty()) {
        problem = "--fill prints one page of one colour and takes no IMAGE";
    }
    if (problem.empty() && std::count(o.images.begin(), o.images.end(), "-") > 1) {
        problem = "IMAGE: standard input (-) can be read only once";
    }
    if (problem.empty() && o.output.empty()) {
        problem = "--output: name the stream file (- for standard output)";
    }
    if (problem.empty() && o.preview == "-") {
        if (o.output == "-") {
            problem = "--preview -: standard output already carries the stream (-o -)";
        } else if (o.images.size() > 1 || (o.letterLong && o.copies > 1)) {
            problem = "--preview -: standard output takes the preview of a one-page job only";
        }
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "zr80print: %s\n", problem.c_str());
        return 2;
    }
    o.letterLong = Lowered(paper) == "letter-long";
    o.orientationGiven = !orientation.empty();
    o.landscape = Lowered(orientation) == "landscape";
    o.density = Lowered(density) == "high-contrast" ? 1 : 0;
    o.relativeColorimetric = Lowered(intent) == "relative";
    o.progress = isatty(STDERR_FILENO) != 0;

    std::string error;
    int status = 1;
    try {
        status = RunPrintJob(kDriver, o, error);
    } catch (const std::bad_alloc&) {
        // The job's files are gone by now: their owners were unwound.
        error = "out of memory; the job was abandoned and nothing was written";
        status = 1;
    }
    if (status != 0) {
        std::fprintf(stderr, "zr80print: %s\n", error.c_str());
    }
    return status;
}
