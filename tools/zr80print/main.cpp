// zr80print: prints pictures, a colour fill or the built-in test page through
// the ZR8000D rendering DLL into the printer's command stream.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "JobHeap.h"
#include "PrintArguments.h"
#include "PrintOptions.h"

namespace {

// The driver built beside zr80print (the hosted layer loads it from the
// build's module folder), on a printer named as the INF installs it.
const PrintDriver kDriver{"zr80rend.dll", "VESTRA ZR8000D(USB)", "VESTRA ZR8000D(USB)"};

int Run(int argc, char** argv);

} // namespace

int main(int argc, char** argv) {
    PrepareJobHeap();
    // Running out of memory anywhere, the command line's set-up and parsing
    // included, ends the run as a failed job; the job's files are gone by
    // now, their owners unwound.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("zr80print: out of memory; the job was abandoned and nothing was written\n",
                   stderr);
        return 1;
    }
}

namespace {

int Run(int argc, char** argv) {
    CLI::App app;
    PrintArguments arguments;
    DefinePrintOptions(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        std::fprintf(stderr, "zr80print: %s\nRun with --help for the options.\n", e.what());
        return 2;
    }
    const std::string problem = CheckPrintOptions(app, arguments);
    if (!problem.empty()) {
        std::fprintf(stderr, "zr80print: %s\n", problem.c_str());
        return 2;
    }
    PrintOptions& o = arguments.options;
    o.progress = isatty(STDERR_FILENO) != 0;

    std::string error;
    const int status = RunPrintJob(kDriver, o, error);
    if (status != 0) {
        std::fprintf(stderr, "zr80print: %s\n", error.c_str());
    }
    return status;
}

} // namespace
