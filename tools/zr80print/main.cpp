// zr80print: prints pictures, a colour fill or the built-in test page through
// the ZR8000D rendering DLL into the printer's command stream.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "PrintOptions.h"

namespace {

// "V" or "R,G,B", each within [low, high]; one value stands for all three.
std::string ParseChannels(const std::string& option, const std::string& text, int low, int high,
                          std::optional<ChannelValues>& out) {
    std::vector<int> values;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t used = 0;
        int v = 0;
        try {
            v = std::stoi(part, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (part.empty() || used != part.size()) {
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

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Prints pictures through the ZR8000D driver into the printer's command stream.\n"
                 "Every IMAGE (PNG, JPEG, PPM/PGM) is one page, fitted to the printable area\n"
                 "and centred; without IMAGE and --fill the built-in test page is printed.\n"
                 "Exit status: 0 printed, 1 the job failed, 2 bad arguments."};
    app.name("zr80print");
    app.set_version_flag("--version", "zr80print " ZR80_VERSION);

    PrintOptions o;
    std::string paper = "a4", orientation = "portrait", density = "photo";
    std::string gamma, brightness, contrast, fill;
    app.add_option("IMAGE", o.images, "pictures to print, one page each");
    app.add_option("-o,--output", o.output, "the command stream file (- for standard output)")
        ->required();
    app.add_option("--paper", paper, "a4 or letter-long (default a4)")
        ->check(CLI::IsMember({"a4", "letter-long"}));
    app.add_option("--orientation", orientation, "portrait or landscape (default portrait)")
        ->check(CLI::IsMember({"portrait", "landscape"}));
    app.add_option("--copies", o.copies, "copies, 1 to 50 (default 1)")->check(CLI::Range(1, 50));
    app.add_option("--scale", o.scale, "scaling in percent, 25 to 400 (default 100)")
        ->check(CLI::Range(25, 400));
    app.add_option("--density", density, "photo or high-contrast (default photo)")
        ->check(CLI::IsMember({"photo", "high-contrast"}));
    app.add_option("--sharpness", o.sharpness,
                   "0 none, 1 to 7 for -3 (soft) to +3 (hard); default 4 (normal)")
        ->check(CLI::Range(0, 7));
    app.add_option("--gamma", gamma, "gamma R[,G,B], -5 to +5; switches the basic adjustment on");
    app.add_option("--brightness", brightness,
                   "brightness R[,G,B], -128 to +128; switches the basic adjustment on");
    app.add_option("--contrast", contrast,
                   "contrast R[,G,B], -128 to +128; switches the basic adjustment on");
    app.add_option("--color-file", o.colorFile,
                   "colour-adjustment file (.ZRC) for the basic and fine adjustment; "
                   "--gamma, --brightness and --contrast override its values");
    app.add_option("--fill", fill, "one page of one colour R,G,B (0 to 255 each)");
    app.add_option("--image-dpi", o.imageDpi,
                   "place pictures at their physical size, N dots per inch (10 to 10000), "
                   "scaled by --scale; without it pictures are fitted to the printable area")
        ->check(CLI::Range(10, 10000));
    app.add_option("--preview", o.preview,
                   "also write what the printer would print as PNG (FILE-2.png and so on for "
                   "further pages)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::fprintf(stderr, "zr80print: %s\nRun with --help for the options.\n", e.what());
        return 2;
    }

    std::string problem;
    if (!gamma.empty()) {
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
    if (problem.empty() && o.fill && !o.images.empty()) {
        problem = "--fill prints one page of one colour and takes no IMAGE";
    }
    if (problem.empty() && o.output.empty()) {
        problem = "--output: name the stream file (- for standard output)";
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "zr80print: %s\n", problem.c_str());
        return 2;
    }
    o.letterLong = paper == "letter-long";
    o.landscape = orientation == "landscape";
    o.density = density == "high-contrast" ? 1 : 0;
    o.progress = isatty(STDERR_FILENO) != 0;

    std::string error;
    int status = RunPrintJob(o, error);
    if (status != 0) {
        std::fprintf(stderr, "zr80print: %s\n", error.c_str());
    }
    return status;
}
