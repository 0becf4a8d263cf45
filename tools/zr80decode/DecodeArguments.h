// zr80decode's command line: the option table, and the checks that turn what
// was given into a run's choices. Kept apart from the run so that the checks
// can be tried in-process.
#pragma once

#include <string>

namespace CLI {
class App;
}

struct DecodeArguments {
    std::string streamPath, previewPath, planesPrefix;
    std::string page; // as given; the checks make pageNumber of it
    bool json = false;
    int pageNumber = 1;
};

// The options, their help and the program's name and version on app, read
// into arguments when app parses.
void DefineDecodeOptions(CLI::App& app, DecodeArguments& arguments);

// After app has parsed: the problem that makes the command line a bad
// argument (exit status 2, nothing written), or empty with the page number
// read.
std::string CheckDecodeOptions(const CLI::App& app, DecodeArguments& arguments);

// The file of one ink plane (0 yellow, 1 magenta, 2 cyan) of --planes PREFIX.
std::string PlanePath(const std::string& prefix, int plane);
