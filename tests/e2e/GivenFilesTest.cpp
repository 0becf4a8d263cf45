// zr80print and zr80decode never write over what they were given: an output
// that is an input, or another output, is refused before anything is
// written; devices and pipes are written in place; a link is written through
// to its target and stays a link.
#include <sys/stat.h>

#include "ToolsFixture.h"

using namespace e2e;

namespace {

// Uses lstat, which looks at the link itself, so a link whose target does not exist yet still
// counts as one. A path that is missing gives false.
bool IsLink(const fs::path& path) {
    struct stat st = {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Each case runs in a freshly made folder: its setup runs first, the bytes of the regular files
// are noted, then the command runs. A refused case must leave those bytes alone, while a printed
// one is judged by the links and files it names.
TEST_F(Tools, OutputsNeverOverwriteInputsOrEachOther) {
    enum Expect { Refused, Printed };
    struct Case {
        // Setup and command are both passed to bash inside single quotes, so neither may contain a
        // single quote itself. An empty setup is a command that succeeds.
        const char* setup;   // shell commands run in the folder first
        // Bash does not wait for the cat behind a FIFO or >(...), so those commands end in a short
        // sleep to let it finish its file before the checks read it.
        const char* command; // run by bash in the folder; ZP is zr80print, ZD zr80decode
        Expect expect;
        const char* message;                    // part of standard error when refused
        std::vector<const char*> links;         // still links afterwards
        std::vector<const char*> streams, pngs; // files that hold a stream, a PNG
    } cases[] = {
        {"", "ZP a.jpg -o a.jpg", Refused, "--output a.jpg is the same file as IMAGE a.jpg", {}, {}, {}},
        {"", "ZP a.jpg -o s.zr80 --preview a.jpg", Refused,
         "--preview a.jpg is the same file as IMAGE a.jpg", {}, {}, {}},
        {"", "ZP a.jpg -o same --preview same", Refused,
         "--preview same is the same file as --output same", {}, {}, {}},
        {"cp a.jpg p-2.png", "ZP a.jpg p-2.png -o s.zr80 --preview p.png", Refused,
         "--preview p-2.png is the same file as IMAGE p-2.png", {}, {}, {}},
        {"", "ZP a.jpg a.jpg -o p-2.png --preview p.png", Refused,
         "--preview p-2.png is the same file as --output p-2.png", {}, {}, {}},
        {"ln -s a.jpg link.jpg", "ZP a.jpg -o link.jpg", Refused, "IMAGE a.jpg", {}, {}, {}},
        {"ln a.jpg hard.jpg", "ZP hard.jpg -o ./a.jpg", Refused, "IMAGE hard.jpg", {}, {}, {}},
        {"mkdir d && ln -s ../s.zr80 d/later", "ZP a.jpg -o s.zr80 --preview d/later", Refused,
         "--preview d/later is the same file as --output s.zr80", {}, {}, {}},
        {"", "ZP - -o a.jpg < a.jpg", Refused, "--output a.jpg is the same file as IMAGE -", {}, {}, {}},
        {"", "ZP a.jpg -o - --preview p.png > p.png", Refused,
         "--preview p.png is the same file as --output -", {}, {}, {}},
        {"cp a.jpg c.zrc", "ZP --color-file c.zrc a.jpg -o c.zrc", Refused, "--color-file c.zrc", {}, {}, {}},
        {"ZP a.jpg -o s.zr80", "ZD s.zr80 --preview s.zr80", Refused, "--preview s.zr80 is the same file as STREAM", {}, {}, {}},
        // Written through links, which stay links; into a FIFO and a pipe.
        {"ln -s t.zr80 s.zr80 && ln -s t.png p.png", "ZP a.jpg -o s.zr80 --preview p.png", Printed,
         "", {"s.zr80", "p.png"}, {"t.zr80"}, {"t.png"}},
        {"ZP a.jpg -o t.zr80 --preview t.png && ln -s t.zr80 s.zr80 && ln -s t.png p.png",
         "ZP a.jpg -o s.zr80 --preview p.png", Printed, "", {"s.zr80", "p.png"}, {"t.zr80"},
         {"t.png"}},
        {"mkfifo f", "(cat f > from-fifo.png &) && ZP a.jpg -o s.zr80 --preview f && sleep 0.2",
         Printed, "", {}, {"s.zr80"}, {"from-fifo.png"}},
        {"", "ZP a.jpg -o s.zr80 --preview >(cat > piped.png) && sleep 0.2", Printed, "", {},
         {"s.zr80"}, {"piped.png"}},
        {"ZP a.jpg -o t.zr80 && ln -s q.png p.png", "ZD t.zr80 --preview p.png", Printed, "",
         {"p.png"}, {"t.zr80"}, {"q.png"}},
        {"ZP a.jpg -o t.zr80", "ZD t.zr80 --preview >(cat > piped.png) && sleep 0.2", Printed, "",
         {}, {}, {"piped.png"}},
        {"ZP a.jpg -o t.zr80", "ZD t.zr80 --preview p-cyan.pgm --planes p", Refused,
         "--planes p-cyan.pgm is the same file as --preview p-cyan.pgm", {}, {}, {}},
    };
    // The tools by their paths, in the commands' words.
    auto spelled = [](std::string command) {
        for (auto [word, tool] : {std::pair{"ZP ", ZR80PRINT " "}, std::pair{"ZD ", ZR80DECODE " "}}) {
            // The search starts again from the beginning after each replacement, so it ends only
            // because a tool's path does not itself contain the word being replaced.
            for (size_t at; (at = command.find(word)) != std::string::npos;) {
                // The 3 is the length of "ZP " or "ZD " with its space; the replacement ends in a
                // space too, so "ZP a.jpg" becomes the tool's path, a space and a.jpg.
                command.replace(at, 3, tool);
            }
        }
        return command;
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("case ") + std::to_string(index++) + ": " + c.command);
        // Without this, a link or stream left by one case would change what the next one finds.
        fs::remove_all(dir);
        fs::create_directories(dir);
        WriteJpeg(dir / "a.jpg", Photo(60, 40));
        // A setup that fails ends the whole test here, as the cases after it are not run; the
        // EXPECT checks below let the loop go on.
        ASSERT_EQ(Run("/bin/bash", "-c '" + spelled(c.setup) + "'").status, 0);
        std::vector<std::pair<std::string, std::string>> before;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            // is_regular_file follows links, so links are ruled out separately and a target is
            // noted once, under its own name. A FIFO is not a regular file and is never opened
            // here, where reading could block.
            if (entry.is_regular_file() && !IsLink(entry.path())) {
                before.emplace_back(entry.path().string(), Slurp(entry.path()));
            }
        }
        Outcome o = Run("/bin/bash", "-c '" + spelled(c.command) + "'");
        if (c.expect == Refused) {
            // Status 2 is the one for argument errors; a job that fails while running exits with
            // 1.
            EXPECT_EQ(o.status, 2) << o.err;
            EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
            for (const auto& [path, bytes] : before) {
                // These two may differ between the setup's run and the command's without failing
                // the case.
                if (fs::path(path).filename() != "stdout.txt" &&
                    fs::path(path).filename() != "stderr.txt") {
                    EXPECT_EQ(Slurp(path), bytes) << path << " was changed";
                }
            }
            for (const auto& entry : fs::recursive_directory_iterator(dir)) {
                // rfind from position 0 can match only at the start of the name, so this finds
                // temporary files such as .zr80print-... but lets s.zr80 pass.
                EXPECT_EQ(entry.path().filename().string().rfind(".zr80", 0), std::string::npos)
                    << entry.path();
            }
            continue;
        }
        EXPECT_EQ(o.status, 0) << o.err;
        // Replacing the link with a new file would also give a good print, so the link is checked
        // apart from its target's contents.
        for (const char* link : c.links) {
            EXPECT_TRUE(IsLink(dir / link)) << link << " is no longer a link";
        }
        for (const char* stream : c.streams) {
            EXPECT_EQ(Decode(stream).status, 0) << stream;
        }
        for (const char* png : c.pngs) {
            // The first four bytes of the PNG signature are enough to tell that a picture arrived,
            // and an empty file fails.
            EXPECT_EQ(Slurp(dir / png).substr(0, 4), "\x89PNG") << png;
        }
    }
}

} // namespace
