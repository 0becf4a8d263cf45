// zr80print: prints pictures, a colour fill or the built-in test page through
// the ZR8000D rendering DLL into the printer's command stream.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "PrintArguments.h"
#include "PrintOptions.h"

namespace {

// The driver built beside zr80print (the hosted layer loads it from the
// build's module folder), on a printer named as the INF installs it.
const PrintDriver kDriver{"zr80rend.dll", "VESTRA ZR8000D(USB)", "VESTRA ZR8000D(USB)"};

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
