/*
 * Declares zr80decode's options to CLI11 and, once they are parsed, turns the raw text into
 * choices the run can use. Parsing only stores strings and a flag in DecodeArguments;
 * CheckDecodeOptions then refuses blank values, fills in pageNumber and compares the input and
 * output names. It has to run after the parse, and it hands a problem back as text, with an empty
 * string for none.
 */
#include "DecodeArguments.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "OutputTarget.h"

namespace {

// No output may be the stream or another output.
std::string CheckFiles(const std::string& streamPath, const std::string& previewPath,
                       const std::string& planesPrefix) {
    std::vector<NamedFile> inputs, outputs;
    AddNamed(inputs, "STREAM", streamPath, STDIN_FILENO);
    if (!previewPath.empty()) {
        AddNamed(outputs, "--preview", previewPath, STDOUT_FILENO);
    }
    if (!planesPrefix.empty()) {
        // The names come from PlanePath, which also names the files when they are written, so the
        // clash check sees the very paths the run will use.
        for (int p = 0; p < 3; ++p) {
            AddNamed(outputs, "--planes", PlanePath(planesPrefix, p), STDOUT_FILENO);
        }
    }
    return FindClash(inputs, outputs, "; nothing was written");
}

} // namespace

// plane has to be 0 to 2, as it indexes the three names directly. The prefix "out" with plane 1
// gives out-magenta.pgm.
std::string PlanePath(const std::string& prefix, int plane) {
    const char* names[] = {"yellow", "magenta", "cyan"};
    return prefix + "-" + names[plane] + ".pgm";
}

void DefineDecodeOptions(CLI::App& app, DecodeArguments& a) {
    app.description("Reads a ZR8000D printer command stream, checks every block and shows what the "
                    "printer would print.\nExit status: 0 valid, 1 malformed stream or failed "
                    "output, 2 bad arguments.");
    app.name("zr80decode");
    app.set_version_flag("--version", "zr80decode " ZR80_VERSION);
    app.add_option("STREAM", a.streamPath, "the command stream (- for standard input)")->required();
    app.add_flag("--json", a.json, "print the summary as JSON");
    app.add_option("--preview", a.previewPath,
                   "write the chosen page as the printer would print it, on its paper (PNG)");
    app.add_option("--page", a.page, "page for --preview and --planes (default 1)");
    app.add_option("--planes", a.planesPrefix,
                   "write the chosen page's ink planes as PREFIX-yellow.pgm, PREFIX-magenta.pgm "
                   "and PREFIX-cyan.pgm (ink amounts, 0 = none)");
}

std::string CheckDecodeOptions(const CLI::App& app, DecodeArguments& a) {
    // An empty value is a mistake, not an option left out; the page is a
    // decimal number, spaces around it allowed on either side.
    // Walked over as CLI11 lists them: its get_option is noexcept, so
    // running out of memory inside it would end the process.
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_type_size() == 0) {
            continue; // the flags
        }
        for (const std::string& value : option->results()) {
            // A value of only spaces or tabs counts as empty too. The trimming of the page below
            // relies on this: some other character is there to be found.
            if (value.find_first_not_of(" \t") == std::string::npos) {
                return option->get_name() + ": the value is empty";
            }
        }
    }
    if (!a.page.empty()) {
        const std::string& page = a.page;
        const size_t first = page.find_first_not_of(" \t");
        const std::string digits = page.substr(first, page.find_last_not_of(" \t") - first + 1);
        // The length test comes first and keeps std::stoi within int. Seven digits are enough for
        // the limit 1 << 20, which is 1048576; a sign is refused, and so is 00000001 with its
        // eight digits.
        if (digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) < 1 || std::stoi(digits) > (1 << 20)) {
            return "--page: '" + page + "' is not a page number from 1 to " +
                   std::to_string(1 << 20);
        }
        a.pageNumber = std::stoi(digits);
    }
    return CheckFiles(a.streamPath, a.previewPath, a.planesPrefix);
}
