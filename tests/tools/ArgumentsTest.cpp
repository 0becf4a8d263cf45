// zr80print's and zr80decode's command-line checks, in-process: what each
// bad command line is told (exit status 2, nothing run), and what a good one
// hands on to the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "DecodeArguments.h"
#include "DriverSettings.h"
#include "PrintArguments.h"

namespace {

// The program's own parse and checks over args (without the program's
// name); a CLI11 parse error comes back as "parse: ...".
template <typename Arguments, typename Define, typename Check>
std::string Read(std::vector<std::string> args, Arguments& out, Define define, Check check) {
    // The parser is built afresh for each call, so no option from one case reaches the next. The
    // options are defined before the parse because that is what ties them to out, which then holds
    // the values check looks at.
    CLI::App app;
    define(app, out);
    std::reverse(args.begin(), args.end()); // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        // The prefix keeps CLI11's refusals apart from the program's own, which come back from
        // check without it.
        return std::string("parse: ") + e.what();
    }
    // Reached only when the parse succeeded. An empty string means the command line was accepted;
    // the tests for good command lines assert exactly that before they look at out.
    return check(app, out);
}

// Takes args by value, so the list reversed in Read is a copy and a caller can still print its own
// list afterwards.
std::string ReadPrint(std::vector<std::string> args, PrintArguments& out) {
    return Read(std::move(args), out, DefinePrintOptions, CheckPrintOptions);
}

std::string ReadDecode(std::vector<std::string> args, DecodeArguments& out) {
    return Read(std::move(args), out, DefineDecodeOptions, CheckDecodeOptions);
}

// Whole messages are compared, without the "parse: " prefix, so these refusals must come from
// CheckPrintOptions after CLI11 has let the text through. That is how "0x10" can be answered as
// not a decimal number while "0" is answered as out of range 1 to 50.
TEST(PrintArguments, BadCommandLinesAreToldWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"--fill", " "}, "--fill: the value is empty"},
        {{"--sharpness", ""}, "--sharpness: the value is empty"},
        {{"--copies", "0"}, "--copies: 0 is out of range 1 to 50"},
        {{"--copies", "0x10"}, "--copies: '0x10' is not a decimal number"},
        {{"--scale", "401"}, "--scale: 401 is out of range 25 to 400"},
        {{"--sharpness", "4"}, "--sharpness: '4' is not none or a level from -3 to 3"},
        {{"--sharpness", "soft"}, "--sharpness: 'soft' is not none or a level from -3 to 3"},
        {{"--gamma", "6"}, "--gamma: 6 is out of range -5 to 5"},
        {{"--contrast", "1,2"}, "--contrast: give one value or three values R,G,B"},
        {{"--brightness", "1,,2"}, "--brightness: '1,,2' is not a number or three numbers R,G,B"},
        {{"--fill", "7"}, "--fill: give the colour as R,G,B"},
        {{"--fill", "0,0,256"}, "--fill: 256 is out of range 0 to 255"},
        {{"--image-dpi", "9"}, "--image-dpi: '9' is not 'file' or a number from 10 to 10000"},
        {{"--image-dpi", "300", "--crop", "a.png"},
         "--image-dpi places pictures at their size and does not go with --crop"},
        {{"--fill", "1,2,3", "a.png"}, "--fill prints one page of one colour and takes no IMAGE"},
        {{"-", "a.png", "-"}, "IMAGE: standard input (-) can be read only once"},
        {{"--preview", "-", "--fill", "1,2,3", "-o", "-"},
         "--preview -: standard output already carries the stream (-o -)"},
        {{"--preview", "-", "a.png", "b.png"},
         "--preview -: standard output takes the preview of a one-page job only"},
        // Letter Long prints each copy as a page of its own.
        {{"--preview", "-", "--paper", "letter-long", "--copies", "2", "a.png"},
         "--preview -: standard output takes the preview of a one-page job only"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "-o") == args.end()) {
            args.insert(args.end(), {"-o", "out.zr80"});
        }
        PrintArguments parsed;
        // On failure the case's own arguments are shown, without the added output.
        EXPECT_EQ(ReadPrint(args, parsed), c.problem) << ::testing::PrintToString(c.args);
    }
    PrintArguments parsed;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with "parse: "; anything else gives npos.
    EXPECT_EQ(ReadPrint({"a.png"}, parsed).rfind("parse: ", 0), 0u) << "no --output";
}

// Several values carry stray spaces or capitals on purpose: " Letter-Long", "LANDSCAPE", " 3 " and
// "FILE" must be read like their plain forms.
TEST(PrintArguments, AGoodCommandLineGivesTheJobItsOptions) {
    PrintArguments given;
    ASSERT_EQ(ReadPrint({"-o", "job.zr80", "--paper", " Letter-Long", "--orientation", "LANDSCAPE",
                         "--copies", " 3 ", "--scale", "50", "--density", "high-contrast",
                         "--sharpness", "-3", "--gamma", "2", "--contrast", "10,0,-10",
                         "--intent", "relative", "--image-dpi", "FILE", "a.png", "b.jpg"},
                        given),
              "");
    const PrintOptions& o = given.options;
    EXPECT_EQ(o.output, "job.zr80");
    EXPECT_EQ(o.images, (std::vector<std::string>{"a.png", "b.jpg"}));
    EXPECT_TRUE(o.letterLong);
    EXPECT_TRUE(o.landscape);
    EXPECT_TRUE(o.orientationGiven);
    EXPECT_EQ(o.copies, 3);
    EXPECT_EQ(o.scale, 50);
    EXPECT_EQ(o.density, 1);
    // The option holds the settings table's value, not the level typed: level -3 is stored as 1.
    EXPECT_EQ(o.sharpness, 1);
    // One number serves all three channels, so "2" becomes 2, 2, 2, while "10,0,-10" below sets
    // each channel separately.
    EXPECT_EQ(o.gamma, (ChannelValues{2, 2, 2}));
    EXPECT_EQ(o.contrast, (ChannelValues{10, 0, -10}));
    // An adjustment that was not given stays empty, which keeps it distinct from a given 0.
    EXPECT_FALSE(o.brightness.has_value());
    EXPECT_TRUE(o.relativeColorimetric);
    EXPECT_TRUE(o.imageDpiFromFile);

    // Nothing given: the test page on A4, portrait unless a picture turns,
    // the driver's defaults.
    PrintArguments plain;
    ASSERT_EQ(ReadPrint({"-o", "-"}, plain), "");
    EXPECT_FALSE(plain.options.letterLong);
    EXPECT_FALSE(plain.options.orientationGiven);
    EXPECT_EQ(plain.options.copies, 1);
    EXPECT_EQ(plain.options.scale, 100);
    EXPECT_EQ(plain.options.density, 0);
    // This 4 is a table value too; as a typed level, 4 is refused.
    EXPECT_EQ(plain.options.sharpness, 4);
    EXPECT_FALSE(plain.options.fill.has_value());
    EXPECT_FALSE(plain.options.relativeColorimetric);
}

// Every word of the settings' table, and nothing beside it, reaches the job
// as the entry's value.
TEST(PrintArguments, TheSettingsWordsAreTheTablesWords) {
    // Each word is parsed into new arguments, and o is overwritten even when the word is refused,
    // so nothing lingers from the word before.
    const auto read = [](const char* option, const std::string& word, PrintOptions& o) {
        PrintArguments given;
        const std::string problem = ReadPrint({"-o", "-", option, word}, given);
        o = given.options;
        return problem;
    };
    PrintOptions o;
    for (const SettingChoice& c : kSharpnessChoices) {
        ASSERT_EQ(read("--sharpness", c.commandWord, o), "") << c.commandWord;
        EXPECT_EQ(o.sharpness, c.value) << c.commandWord;
    }
    for (const SettingChoice& c : kDensityChoices) {
        ASSERT_EQ(read("--density", c.commandWord, o), "") << c.commandWord;
        EXPECT_EQ(o.density, c.value) << c.commandWord;
    }
    for (const SettingChoice& c : kPaperChoices) {
        ASSERT_EQ(read("--paper", c.commandWord, o), "") << c.commandWord;
        // The job keeps paper as a yes or no, so every entry is checked by whether its id is
        // Letter Long's.
        EXPECT_EQ(o.letterLong, c.value == kLetterLongPaperId) << c.commandWord;
    }
    // A level written another way is the same level; IPP's keywords are not
    // zr80print's words.
    ASSERT_EQ(read("--sharpness", " +2", o), "");
    // The expected value is looked up in the table, so renumbering the entries does not break this
    // check.
    EXPECT_EQ(o.sharpness, ChoiceByWord(kSharpnessChoices, "2")->value);
    EXPECT_NE(read("--sharpness", "plus-2", o), "");
    EXPECT_NE(read("--sharpness", "4", o), "");
    // A word with spaces around it, in any case, is still the word.
    ASSERT_EQ(read("--density", " High-Contrast ", o), "");
    EXPECT_EQ(o.density, ChoiceByWord(kDensityChoices, "high-contrast")->value);
    EXPECT_NE(read("--paper", "iso_a4_210x297mm", o), "");
}

// Page numbers are tried just outside both ends, 0 and 1048577. In the last case neither argument
// repeats the other: the prefix "p" yields the plane file "p-cyan.pgm", which the preview would
// share.
TEST(DecodeArguments, BadCommandLinesAreToldWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"s.zr80", "--preview", ""}, "--preview: the value is empty"},
        {{" ", "--json"}, "STREAM: the value is empty"},
        {{"s.zr80", "--page", "0"}, "--page: '0' is not a page number from 1 to 1048576"},
        {{"s.zr80", "--page", "1048577"},
         "--page: '1048577' is not a page number from 1 to 1048576"},
        {{"s.zr80", "--page", "1e3"}, "--page: '1e3' is not a page number from 1 to 1048576"},
        {{"s.zr80", "--page", "-2"}, "--page: '-2' is not a page number from 1 to 1048576"},
        {{"s.zr80", "--preview", "s.zr80"},
         "--preview s.zr80 is the same file as STREAM s.zr80; nothing was written"},
        {{"s.zr80", "--planes", "p", "--preview", "p-cyan.pgm"},
         "--planes p-cyan.pgm is the same file as --preview p-cyan.pgm; nothing was written"},
    };
    for (const auto& c : cases) {
        DecodeArguments parsed;
        EXPECT_EQ(ReadDecode(c.args, parsed), c.problem) << ::testing::PrintToString(c.args);
    }
}

TEST(DecodeArguments, AGoodCommandLineGivesTheRunItsChoices) {
    DecodeArguments given;
    ASSERT_EQ(ReadDecode({"s.zr80", "--json", "--page", " 12 ", "--planes", "p"}, given), "");
    EXPECT_EQ(given.streamPath, "s.zr80");
    EXPECT_TRUE(given.json);
    EXPECT_EQ(given.pageNumber, 12);
    EXPECT_EQ(given.planesPrefix, "p");
    // Plane files are named from the prefix, a hyphen and the ink's name; index 1 is magenta.
    EXPECT_EQ(PlanePath("p", 1), "p-magenta.pgm");

    DecodeArguments plain;
    ASSERT_EQ(ReadDecode({"-"}, plain), "");
    // Without --page the first page is taken, as pages count from 1.
    EXPECT_EQ(plain.pageNumber, 1);
    EXPECT_FALSE(plain.json);
}

} // namespace
