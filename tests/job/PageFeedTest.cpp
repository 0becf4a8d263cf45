// Pages fed to a running job from another thread, or asked for by the job
// one at a time, print the stream the same pictures print as files, and a
// feed that goes wrong ends the job with its reason, no output and no giver
// left waiting.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PageFeed.h"
#include "PrintOptions.h"

namespace fs = std::filesystem;

namespace {

const char kModel[] = "VESTRA ZR8000D(USB)";
const PrintDriver kDriver{"zr80rend.dll", kModel, kModel};

// A binary PPM whose dots differ from page to page and across the page.
std::vector<std::uint8_t> Ppm(int width, int height, int seed) {
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes.push_back(std::uint8_t(x * 255 / width));
            bytes.push_back(std::uint8_t((y * 7 + seed * 90) & 0xFF));
            bytes.push_back(std::uint8_t((x ^ y) * seed));
        }
    }
    return bytes;
}

class PageFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zr80-feed-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The job run on a thread of its own while this one gives it pages
    // (each Put's result kept), then closes or abandons the feed.
    struct FedRun {
        int status = -1;
        std::string error;
        std::vector<bool> put;
    };
    static FedRun Feed(const PrintDriver& driver, PrintOptions o,
                       const std::vector<PageFeed::Page>& pages, bool abandon = false) {
        PageFeed feed;
        o.feed = &feed;
        FedRun run;
        std::thread job([&] { run.status = RunPrintJob(driver, o, run.error); });
        for (const PageFeed::Page& page : pages) {
            run.put.push_back(feed.Put(page));
        }
        abandon ? feed.Abandon() : feed.Close();
        job.join();
        return run;
    }

    fs::path dir;
};

TEST_F(PageFeedTest, FedPagesPrintTheStreamOfTheSameFiles) {
    struct Case {
        const char* name;
        bool letterLong, landscape;
        int imageDpi, copies, pages, width, height;
    };
    const Case cases[] = {
        {"a4-fitted", false, false, 0, 1, 3, 240, 180},
        {"ll-landscape-dot-for-dot", true, true, 314, 2, 2, 900, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintOptions o;
        o.letterLong = c.letterLong;
        o.landscape = c.landscape;
        o.orientationGiven = true;
        o.imageDpi = c.imageDpi;
        o.copies = c.copies;
        o.signalHandlers = false;
        std::vector<PageFeed::Page> pages;
        PrintOptions files = o;
        for (int i = 0; i < c.pages; ++i) {
            pages.push_back({Ppm(c.width, c.height, i + 1), "page " + std::to_string(i + 1)});
            const fs::path file = dir / (std::string(c.name) + std::to_string(i) + ".ppm");
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(pages.back().picture.data()),
                       std::streamsize(pages.back().picture.size()));
            files.images.push_back(file.string());
        }
        std::string error;
        files.output = (dir / (std::string(c.name) + "-files.zr80")).string();
        ASSERT_EQ(RunPrintJob(kDriver, files, error), 0) << error;

        o.output = (dir / (std::string(c.name) + "-fed.zr80")).string();
        const FedRun run = Feed(kDriver, o, pages);
        ASSERT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(run.put, std::vector<bool>(pages.size(), true));
        const std::string stream = Slurp(files.output);
        EXPECT_GT(stream.size(), 1000000u);
        EXPECT_TRUE(Slurp(o.output) == stream) << "the fed pages' stream differs";

        // The same pages asked for, one buffer filled again for each.
        PrintOptions asked = o;
        asked.feed = nullptr;
        asked.output = (dir / (std::string(c.name) + "-asked.zr80")).string();
        size_t next = 0;
        asked.nextPage = [&](std::vector<std::uint8_t>& page, bool& end, std::string&) {
            end = next == pages.size();
            if (!end) {
                page = pages[next++].picture;
            }
            return !end;
        };
        ASSERT_EQ(RunPrintJob(kDriver, asked, error), 0) << error;
        EXPECT_EQ(next, pages.size());
        EXPECT_TRUE(Slurp(asked.output) == stream) << "the asked pages' stream differs";
    }
}

TEST_F(PageFeedTest, APageThatCannotBeMadeEndsTheJobWithItsReason) {
    PrintOptions o;
    o.signalHandlers = false;
    o.output = (dir / "asked.zr80").string();
    int asked = 0;
    o.nextPage = [&](std::vector<std::uint8_t>& page, bool& end, std::string& error) {
        if (++asked == 1) {
            page = Ppm(120, 90, 1);
            return true;
        }
        end = false;
        error = "the document could not be read";
        return false;
    };
    std::string error;
    EXPECT_EQ(RunPrintJob(kDriver, o, error), 1);
    EXPECT_EQ(error, "the document could not be read");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(fs::is_empty(dir)) << "the job left a file behind";
}

TEST_F(PageFeedTest, AFeedThatGoesWrongEndsTheJobWithItsReasonAndNoOutput) {
    const std::vector<std::uint8_t> good = Ppm(120, 90, 1);
    const std::vector<std::uint8_t> bad = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    struct Case {
        const char* name;
        std::vector<PageFeed::Page> pages;
        bool abandon;
        std::string driver;
        std::vector<bool> put;
        std::string error; // the start of the job's message
    };
    const Case cases[] = {
        // The page that is no picture is refused, and so is every page after.
        {"bad-page", {{good, "page 1"}, {bad, "page 2"}, {good, "page 3"}}, false, "zr80rend.dll",
         {true, false, false}, "page 2: "},
        {"abandoned", {{good, "page 1"}}, true, "zr80rend.dll", {true},
         "the job was abandoned before its last page"},
        {"no-page", {}, false, "zr80rend.dll", {}, "the document has no page"},
        // A job that fails before it takes a page lets its giver go.
        {"no-driver", {{good, "page 1"}}, false, "zr80nothere.dll", {false},
         "cannot load the driver zr80nothere.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintOptions o;
        o.signalHandlers = false;
        o.output = (dir / (std::string(c.name) + ".zr80")).string();
        const FedRun run = Feed({c.driver, kModel, kModel}, o, c.pages, c.abandon);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.put, c.put);
        EXPECT_EQ(run.error.rfind(c.error, 0), 0u) << run.error;
        EXPECT_FALSE(fs::exists(o.output));
        EXPECT_TRUE(fs::is_empty(dir)) << "the job left a file behind";
    }
}

} // namespace
