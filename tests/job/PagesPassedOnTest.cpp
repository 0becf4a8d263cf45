// A job whose stream is passed on page by page hands on exactly the stream
// it would have written, while its own file never holds much more than a
// page; a receiver that refuses a piece ends the job with its reason.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PrintOptions.h"

namespace fs = std::filesystem;

namespace {

const char kModel[] = "VESTRA ZR8000D(USB)";
const PrintDriver kDriver{"zr80rend.dll", kModel, kModel};
constexpr std::uint64_t kA4PageBytes = 23587776; // one A4 page of the stream

class PagesPassedOnTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zr80-passed-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Three pictures, three A4 pages.
        for (int i = 0; i < 3; ++i) {
            const fs::path file = dir / ("page" + std::to_string(i) + ".ppm");
            std::ofstream out(file, std::ios::binary);
            out << "P6\n64 48\n255\n";
            for (int dot = 0; dot < 64 * 48; ++dot) {
                out.put(char(dot * (i + 1))).put(char(dot >> 4)).put(char(90 * i));
            }
            pictures.push_back(file.string());
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    // The space the folder's files take on the disk (holes take none).
    std::uint64_t DiskBytes() const {
        std::uint64_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            struct stat st;
            if (stat(entry.path().c_str(), &st) == 0) {
                bytes += std::uint64_t(st.st_blocks) * 512;
            }
        }
        return bytes;
    }

    PrintOptions Job(const std::string& name) const {
        PrintOptions o;
        o.images = pictures;
        o.output = (dir / (name + ".zr80")).string();
        o.signalHandlers = false;
        return o;
    }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
    std::vector<std::string> pictures;
};

TEST_F(PagesPassedOnTest, ThePiecesAreTheStreamAndTheFileHoldsAboutAPage) {
    std::string error;
    const PrintOptions whole = Job("whole");
    ASSERT_EQ(RunPrintJob(kDriver, whole, error), 0) << error;
    const std::string stream = Slurp(whole.output);
    ASSERT_EQ(stream.size(), 3 * kA4PageBytes);
    fs::remove(whole.output);

    PrintOptions o = Job("passed");
    std::string passed;
    std::uint64_t mostOnDisk = 0;
    o.pageBytes = [&](const std::uint8_t* bytes, std::size_t size, std::string&) {
        passed.append(reinterpret_cast<const char*>(bytes), size);
        mostOnDisk = std::max(mostOnDisk, DiskBytes());
        return true;
    };
    ASSERT_EQ(RunPrintJob(kDriver, o, error), 0) << error;
    EXPECT_TRUE(passed == stream) << "passed on " << passed.size() << " bytes, not the stream";
    // Beside the pictures, the page being passed on and a little of the
    // next; without giving space back, three pages.
    EXPECT_LT(mostOnDisk, kA4PageBytes * 3 / 2);
    EXPECT_LT(DiskBytes(), kA4PageBytes / 2);
}

TEST_F(PagesPassedOnTest, APieceRefusedEndsTheJobWithTheReceiversReason) {
    PrintOptions o = Job("refused");
    std::uint64_t taken = 0;
    int callsAfterRefusal = 0;
    bool refused = false;
    o.pageBytes = [&](const std::uint8_t*, std::size_t size, std::string& why) {
        if (refused) {
            ++callsAfterRefusal;
        }
        // Refuses the second page's second piece.
        if (taken > kA4PageBytes + size) {
            refused = true;
            why = "the printer did not take the job's data";
            return false;
        }
        taken += size;
        return true;
    };
    std::string error;
    EXPECT_EQ(RunPrintJob(kDriver, o, error), 1);
    EXPECT_EQ(error, "the printer did not take the job's data");
    EXPECT_TRUE(refused);
    EXPECT_EQ(callsAfterRefusal, 0) << "passed on more after the refusal";
    EXPECT_FALSE(fs::exists(o.output));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3)
        << "the job left a file beside the pictures";

    o.preview = (dir / "preview.png").string();
    EXPECT_EQ(RunPrintJob(kDriver, o, error), 2);
    EXPECT_EQ(error, "a preview needs the whole stream, which goes elsewhere page by page");
}

} // namespace
