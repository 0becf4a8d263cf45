/*
 * Declares zr80print's options to CLI11 and turns what was given into the PrintOptions a job runs
 * on. Parsing stores most values as text in PrintArguments, while a few strings and flags go
 * straight into its options member. CheckPrintOptions, called after the parse, converts that text
 * with the small parsers here and then tests combinations of options. The parsers and the check
 * share one convention: an empty string means success, anything else is the message to show.
 */
#include "PrintArguments.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "DriverSettings.h"

namespace {

// Spaces around a value (or around a number of a list) are no part of it,
// on either side: " 3" and "3 " are both 3.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    // The blank case has returned already, so both searches find a character. For " 3 " they both
    // give 1, and the length is 1 - 1 + 1 = 1.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal number, optionally signed: "0x10" or "1e3" are not numbers here,
// whatever a C library would make of them.
bool ParseDecimal(const std::string& text, int& value) {
    const std::string digits = Trim(text);
    // A sign is skipped only when something follows it, so a lone "+" stays in place and fails the
    // digit test below.
    size_t at = digits.size() > 1 && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
    // Catches blank text, where both sides are 0, and more than nine digits. Nine digits fit a
    // 32-bit int, so std::stoi cannot overflow; leading zeros count towards the nine.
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
    // Parsed into a local first, so out keeps its earlier value, such as a default, when the text
    // is refused.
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
    // Each turn takes the text up to the next comma, or to the end. An empty part, as in "1,,2" or
    // "1,", fails in ParseDecimal, while "1, 2, 3" passes because the spaces are trimmed there.
    while (true) {
        size_t comma = text.find(',', start);
        std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int v = 0;
        if (!ParseDecimal(part, v)) {
            return option + ": '" + text + "' is not a number or three numbers R,G,B";
        }
        // The range is tested part by part, before the number of parts is known, so "300,1" for a
        // range of 0 to 255 is reported as out of range and not as a wrong count.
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
    // The count is judged only now: "2" becomes 2,2,2, while two or more than three values are
    // refused and out stays unset.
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
        // std::tolower takes an int that must be in the range of unsigned char or EOF, hence the
        // cast before the call.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// --sharpness in the Options page's terms: "none", or -3 (soft) to 3 (hard)
// with 0 normal, written as any decimal ("+2" is 2); the driver stores the
// list index.
std::string ParseSharpness(const std::string& text, int& index) {
    std::string word = Lowered(Trim(text));
    int v = 0;
    // Rewriting the number gives it the one spelling the table is searched for: "+2" and "02" both
    // become "2", and "-0" becomes "0". Text that is no number stays as it is and is looked up
    // like that.
    if (word != "none" && ParseDecimal(word, v)) {
        word = std::to_string(v);
    }
    const SettingChoice* choice = ChoiceByWord(kSharpnessChoices, word.c_str());
    if (choice == nullptr) {
        return "--sharpness: '" + text + "' is not none or a level from -3 to 3";
    }
    // This is the table's value for the word, not the level the user typed.
    index = choice->value;
    return {};
}

// The words of a setting, for CLI11's check of a choice.
template <std::size_t N> std::vector<std::string> Words(const SettingChoice (&choices)[N]) {
    std::vector<std::string> words;
    for (const SettingChoice& c : choices) {
        words.push_back(c.commandWord);
    }
    return words;
}

} // namespace

void DefinePrintOptions(CLI::App& app, PrintArguments& a) {
    app.description("Prints pictures through the ZR8000D driver into the printer's command stream.\n"
                    "Every IMAGE (JPEG, PNG, TIFF, HEIF/HEIC, WebP, PPM/PGM; - for standard input)\n"
                    "is one page, fitted to the printable area and centred, turned upright by its\n"
                    "orientation and a quarter turn onto the page when its shape suits the page\n"
                    "better that way (unless --orientation is given), and converted to sRGB by its\n"
                    "colour profile.\n"
                    "Without IMAGE and --fill the built-in test page is printed.\n"
                    "Exit status: 0 printed, 1 the job failed, 2 bad arguments.");
    app.name("zr80print");
    app.set_version_flag("--version", "zr80print " ZR80_VERSION);

    // CLI11 keeps references to these fields and writes to them during the parse, so the
    // PrintArguments object has to outlive the app's use of it.
    PrintOptions& o = a.options;
    app.add_option("IMAGE", o.images, "pictures to print, one page each (- for standard input)");
    app.add_option("-o,--output", o.output, "the command stream file (- for standard output)")
        ->required();
    // Trim runs before the check, so " a4" is accepted. The check ignores case but leaves the
    // spelling alone, so "A4" arrives as typed and CheckPrintOptions lowers it before the lookup.
    app.add_option("--paper", a.paper, "a4 or letter-long (default a4)")
        ->transform(Trim)
        ->check(CLI::IsMember(Words(kPaperChoices), CLI::ignore_case));
    app.add_option("--orientation", a.orientation,
                   "portrait or landscape (default portrait, with pictures turned to suit it)")
        ->transform(Trim)
        ->check(CLI::IsMember({"portrait", "landscape"}, CLI::ignore_case));
    // Bound as text so that ParseDecimal, not CLI11's own conversion, decides what counts as a
    // number. The other numeric options do the same.
    app.add_option("--copies", a.copies, "copies, 1 to 50 (default 1)");
    app.add_option("--scale", a.scale,
                   "scaling in percent, 25 to 400 (default 100), about the page's centre; "
                   "above 100 the picture is cut at the printable area");
    // Fitting is the default and CheckPrintOptions does not read this flag. Its pointer is kept so
    // that --crop can exclude it, which makes giving both a parse error.
    auto* fitFlag =
        app.add_flag("--fit", a.fit, "fit pictures inside the printable area, aspect kept (default)");
    app.add_flag("--crop", o.crop,
                 "fill the printable area with the picture, aspect kept, centred, cutting off "
                 "what overflows")
        ->excludes(fitFlag);
    app.add_option("--density", a.density, "photo or high-contrast (default photo)")
        ->transform(Trim)
        ->check(CLI::IsMember(Words(kDensityChoices), CLI::ignore_case));
    app.add_option("--sharpness", a.sharpness,
                   "none, or -3 (soft) to 3 (hard); default 0 (normal), as on the Options page");
    app.add_option("--gamma", a.gamma, "gamma R[,G,B], -5 to +5; switches the basic adjustment on");
    app.add_option("--brightness", a.brightness,
                   "brightness R[,G,B], -128 to +128; switches the basic adjustment on");
    app.add_option("--contrast", a.contrast,
                   "contrast R[,G,B], -128 to +128; switches the basic adjustment on");
    app.add_option("--color-file", o.colorFile,
                   "colour-adjustment file (.ZRC) for the basic and fine adjustment; "
                   "--gamma, --brightness and --contrast override its values");
    app.add_option("--fill", a.fill, "one page of one colour R,G,B (0 to 255 each)");
    app.add_option("--image-dpi", a.imageDpi,
                   "place pictures at their physical size: N dots per inch (10 to 10000), or "
                   "'file' for the resolution each picture states; scaled by --scale. A warning "
                   "tells when the printable area cuts the picture");
    app.add_option("--intent", a.intent,
                   "how colours beyond sRGB of a picture with a colour profile are brought in: "
                   "perceptual (default) or relative (relative colorimetric with black point "
                   "compensation)")
        ->transform(Trim)
        ->check(CLI::IsMember({"perceptual", "relative"}, CLI::ignore_case));
    app.add_option("--input-profile", o.inputProfile,
                   "an ICC colour profile for the pictures' pixels: given to a picture that has "
                   "none, used instead of one it embeds");
    app.add_flag("--accept-damaged", o.acceptDamaged,
                 "print a truncated or damaged picture as far as it goes, with a warning "
                 "(without it such a picture fails the job)");
    app.add_option("--threads", a.threads,
                   "threads that place a picture, 1 to 64 (default: as the CPUs this process may "
                   "use allow, at most 2); above 2 a large JPEG is decoded in stripes, sooner on "
                   "an idle machine for several times the processor time");
    app.add_option("--preview", o.preview,
                   "also write what the printer would print as PNG, one per page printed "
                   "(FILE-2.png and so on); - writes a one-page job's preview to standard output");
}

std::string CheckPrintOptions(const CLI::App& app, PrintArguments& a) {
    // An option given with an empty value is a mistake to point out, not an
    // option left out: "--fill ''" must not print the test page.
    PrintOptions& o = a.options;
    // Holds the first problem found. Each later step runs only while it is empty, so one message
    // is returned and a.options is complete only when that message is empty.
    std::string problem;
    // Every option that takes a value, walked over as CLI11 lists them: its
    // get_option is noexcept, so running out of memory inside it would end
    // the process instead of failing the job.
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        // An option with a long name reports it with its two dashes, also --output with its short
        // form -o. A name without them is the positional one.
        if (option->get_type_size() == 0 || name.rfind("--", 0) != 0) {
            continue; // flags, and IMAGE, where an empty name is a missing file
        }
        for (const std::string& value : option->results()) {
            if (problem.empty() && Trim(value).empty()) {
                problem = name + ": the value is empty";
            }
        }
    }
    if (problem.empty()) {
        // CLI11 let only the tables' words through.
        o.letterLong = ChoiceByWord(kPaperChoices, Lowered(a.paper).c_str())->value ==
                       kLetterLongPaperId;
        // Recorded apart from landscape, because landscape is false both for an explicit portrait
        // and for no option at all.
        o.orientationGiven = !a.orientation.empty();
        o.landscape = Lowered(a.orientation) == "landscape";
        // The lookup's result is used without a null test, so the initial text of a.density has to
        // be a word of the table as well; the same goes for a.paper above.
        o.density = ChoiceByWord(kDensityChoices, Lowered(a.density).c_str())->value;
        o.relativeColorimetric = Lowered(a.intent) == "relative";
    }
    // Empty text can only mean that the option was not given, since blank values were refused
    // above; the default in o then stands. The other guards of this kind work alike.
    if (problem.empty() && !a.copies.empty()) {
        problem = ParseNumber("--copies", a.copies, 1, 50, o.copies);
    }
    if (problem.empty() && !a.scale.empty()) {
        problem = ParseNumber("--scale", a.scale, 25, 400, o.scale);
    }
    if (problem.empty() && !a.threads.empty()) {
        problem = ParseNumber("--threads", a.threads, 1, 64, o.threads);
    }
    // Has no such guard, so the initial text of a.sharpness is parsed as well and must be an
    // accepted word.
    if (problem.empty()) {
        problem = ParseSharpness(a.sharpness, o.sharpness);
    }
    // The three adjustments are optional values and stay unset when not given, which keeps "not
    // given" apart from an explicit 0.
    if (problem.empty() && !a.gamma.empty()) {
        problem = ParseChannels("--gamma", a.gamma, -5, 5, o.gamma);
    }
    if (problem.empty() && !a.brightness.empty()) {
        problem = ParseChannels("--brightness", a.brightness, -128, 128, o.brightness);
    }
    if (problem.empty() && !a.contrast.empty()) {
        problem = ParseChannels("--contrast", a.contrast, -128, 128, o.contrast);
    }
    if (problem.empty() && !a.fill.empty()) {
        problem = ParseChannels("--fill", a.fill, 0, 255, o.fill);
        // ParseChannels lets one value stand for all three, which is not wanted for a colour:
        // "--fill 128" is refused, and grey has to be written 128,128,128.
        if (problem.empty() && a.fill.find(',') == std::string::npos) {
            problem = "--fill: give the colour as R,G,B";
        }
    }
    if (problem.empty() && !a.imageDpi.empty()) {
        const std::string lower = Lowered(Trim(a.imageDpi));
        if (lower == "file") {
            // o.imageDpi keeps its default in this case, so the flag has to be looked at to tell
            // which source applies.
            o.imageDpiFromFile = true;
        } else if (!ParseDecimal(lower, o.imageDpi) || o.imageDpi < 10 || o.imageDpi > 10000) {
            problem = "--image-dpi: '" + a.imageDpi + "' is not 'file' or a number from 10 to 10000";
        }
        if (problem.empty() && o.crop) {
            problem = "--image-dpi places pictures at their size and does not go with --crop";
        }
    }
    // o.fill is tested for being set, not for its colour, so black as 0,0,0 counts too.
    if (problem.empty() && o.fill && !o.images.empty()) {
        problem = "--fill prints one page of one colour and takes no IMAGE";
    }
    // Standard input is used up by the first read, so a second "-" would find nothing left.
    if (problem.empty() && std::count(o.images.begin(), o.images.end(), "-") > 1) {
        problem = "IMAGE: standard input (-) can be read only once";
    }
    if (problem.empty() && o.output.empty()) {
        problem = "--output: name the stream file (- for standard output)";
    }
    if (problem.empty() && o.preview == "-") {
        // Both would go to the same standard output and the bytes would mix.
        if (o.output == "-") {
            problem = "--preview -: standard output already carries the stream (-o -)";
        } else if (o.images.size() > 1 || (o.letterLong && o.copies > 1)) {
            // Several images mean several previews, and so do several copies on letter-long paper,
            // whereas copies on the other paper do not count here. No image at all passes, as the
            // test page and a fill are one page.
            problem = "--preview -: standard output takes the preview of a one-page job only";
        }
    }
    return problem;
}
