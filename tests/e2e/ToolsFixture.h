// The fixture of the tools' end-to-end tests: a folder per test, the tools
// run in it as a user runs them, and readers for what they leave there.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "StreamDecoder.h"
#include "TestPictures.h"

namespace fs = std::filesystem;

namespace e2e {

// Gives each test an empty folder, runs command lines in it through the shell and reads back what
// they wrote. Run sends output and errors to two files in that folder and returns them with the
// exit code as an Outcome; Print and Decode only choose the tool. Planes decodes a stream left by
// an earlier run, so the job has to come first. Files leaves out the two capture files, which lets
// tests count what a job itself left.
struct Outcome {
    int status = -1;
    std::string out, err;
};

inline std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running at the same time apart.
        dir = fs::temp_directory_path() /
              ("zr80-e2e-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run never reaches TearDown, and a later process can get the same id, so old
        // contents are cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome Run(const std::string& tool, const std::string& args) {
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        // args is not quoted, so the shell splits it into separate options; a value with spaces
        // needs its own quotes.
        std::string command = "cd '" + dir.string() + "' && '" + tool + "' " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
        int raw = std::system(command.c_str());
        Outcome o;
        // An exit code of 2 comes back from system as raw 512 and becomes 2 here. If the shell
        // could not be started or did not exit normally, status is -1.
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        o.out = Slurp(out);
        o.err = Slurp(err);
        return o;
    }
    Outcome Print(const std::string& args) { return Run(ZR80PRINT, args); }
    Outcome Decode(const std::string& args) { return Run(ZR80DECODE, args); }

    std::vector<std::uint8_t> Bytes(const std::string& name) {
        std::string s = Slurp(dir / name);
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }

    // Decodes a stream file of the test folder and hands back page 1's planes.
    bool Planes(const std::string& name, DecodedPage& page, std::vector<std::uint8_t> planes[3]) {
        stream = Bytes(name);
        // A stream can decode and still hold no pages, so this must be checked before Pages()[0].
        if (!decoder.Decode(stream.data(), stream.size()) || decoder.Pages().empty()) {
            return false;
        }
        page = decoder.Pages()[0];
        std::string error;
        return decoder.Planes(page, planes, error);
    }

    // Leftovers of a job: anything but the tool's captured output.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        // Directory order is unspecified, so search the result by name or count it.
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            if (name != "stdout.txt" && name != "stderr.txt") {
                names.push_back(name);
            }
        }
        return names;
    }

    fs::path dir;
    std::vector<std::uint8_t> stream;
    StreamDecoder decoder;
};

// A photograph-like picture: smooth colour gradients with grain.
inline RgbImage Photo(int w, int h) {
    RgbImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize(size_t(w) * h * 3);
    // The fixed seed makes the same size give the same picture every time.
    unsigned seed = 7;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245 + 12345;
            // The top four bits give 0 to 15, so grain runs from -8 to 7.
            int grain = int(seed >> 28) - 8;
            std::uint8_t* p = img.Row(y) + 3 * x;
            // Multiplying before dividing keeps the ramp in whole numbers: x 300 of 600 gives 60 +
            // 90 = 150 before grain, while x / w alone would be 0.
            p[0] = std::uint8_t(std::clamp(60 + 180 * x / w + grain, 0, 255));
            p[1] = std::uint8_t(std::clamp(40 + 150 * y / h + grain, 0, 255));
            p[2] = std::uint8_t(std::clamp(200 - 120 * x / w + grain, 0, 255));
        }
    }
    return img;
}

inline void WriteJpeg(const fs::path& path, const RgbImage& img) {
    PictureExtras extras;
    extras.quality = 90;
    SaveBytes(path.string(), EncodeJpeg(img, extras));
}

} // namespace e2e
