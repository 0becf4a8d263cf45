// zr80print's command line: the option table, and the checks that turn what
// was given into a job's options. Kept apart from the run so that the checks
// can be tried in-process.
#pragma once

#include <string>

#include "PrintOptions.h"

namespace CLI {
class App;
}

// What the command line gave, as text where zr80print checks it itself.
struct PrintArguments {
    PrintOptions options; // filled in as far as CLI11 takes it, the rest by the checks
    std::string paper = "a4", orientation, density = "photo", sharpness = "0", imageDpi;
    std::string intent = "perceptual";
    std::string gamma, brightness, contrast, fill, copies, scale, threads;
    bool fit = false;
};

// The options, their help and the program's name and version on app, read
// into arguments when app parses.
void DefinePrintOptions(CLI::App& app, PrintArguments& arguments);

// After app has parsed: the problem that makes the command line a bad
// argument (exit status 2, nothing written), or empty with arguments.options
// ready for the job.
std::string CheckPrintOptions(const CLI::App& app, PrintArguments& arguments);
