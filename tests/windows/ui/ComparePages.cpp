// compare-pages, a program of the build machine: the captures of the x64
// tree's Wine tests against the x86 tree's, page by page.
//
//   compare-pages TOLERANCE X86_FOLDER X64_FOLDER [ENDING]
//
// Every PNG in X86_FOLDER (whose name ends in ENDING, when given) must have a twin of the same name and size in
// X64_FOLDER whose pixels differ from it by at most TOLERANCE levels in any
// channel. Prints one line per page (identical, or how many pixels differ
// and by how much at most) and exits 1 when a page is missing, of another
// size or beyond the tolerance, or when X86_FOLDER holds no capture.
//
// The captures are the test harness's own PNGs (tests/windows/ui/harness/
// PngWriter.cpp): 8-bit RGBA, filter 0 on every row, stored deflate blocks.
// That is all this reads; any other PNG is refused by name.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows without their filter byte
};

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool Fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

bool Read(const fs::path& path, Image& image, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
        return Fail(error, "not a PNG");
    }
    std::vector<uint8_t> zlib;
    bool header = false;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = Big32(&file[at]);
        if (length > file.size() - at - 12) {
            return Fail(error, "a chunk runs past the end of the file");
        }
        std::string type(file.begin() + at + 4, file.begin() + at + 8);
        const uint8_t* data = &file[at + 8];
        if (type == "IHDR") {
            if (length != 13 || data[8] != 8 || data[9] != 6 || data[10] != 0 || data[11] != 0 ||
                data[12] != 0) {
                return Fail(error, "not an 8-bit RGBA capture without interlace");
            }
            image.width = Big32(data);
            image.height = Big32(data + 4);
            header = true;
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), data, data + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (!header || image.width == 0 || image.height == 0 || image.width > 16384 ||
        image.height > 16384) {
        return Fail(error, "no usable IHDR");
    }
    // The zlib header, then stored blocks: a byte with BFINAL and BTYPE 00,
    // LEN and its complement, LEN bytes.
    std::vector<uint8_t> raw;
    size_t at = 2;
    for (bool last = false; !last;) {
        if (zlib.size() < 2 || at + 5 > zlib.size() || (zlib[at] & 0x06) != 0) {
            return Fail(error, "the image data is not in stored deflate blocks");
        }
        last = (zlib[at] & 1) != 0;
        uint32_t len = zlib[at + 1] | uint32_t(zlib[at + 2]) << 8;
        uint32_t nlen = zlib[at + 3] | uint32_t(zlib[at + 4]) << 8;
        if ((len ^ 0xffff) != nlen || at + 5 + len > zlib.size()) {
            return Fail(error, "a stored block is damaged");
        }
        raw.insert(raw.end(), zlib.begin() + at + 5, zlib.begin() + at + 5 + len);
        at += 5 + len;
    }
    const size_t row = size_t(image.width) * 4;
    if (raw.size() != (row + 1) * image.height) {
        return Fail(error, "the image data is not width x height pixels");
    }
    image.rgba.reserve(row * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* line = &raw[y * (row + 1)];
        if (line[0] != 0) {
            return Fail(error, "a row has a filter other than none");
        }
        image.rgba.insert(image.rgba.end(), line + 1, line + 1 + row);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: compare-pages TOLERANCE X86_FOLDER X64_FOLDER [ENDING]\n");
        return 2;
    }
    const int tolerance = std::atoi(argv[1]);
    const fs::path x86 = argv[2], x64 = argv[3];
    const std::string ending = argc == 5 ? argv[4] : ".png";
    auto ends = [&](const std::string& name) {
        return name.size() >= ending.size() &&
               name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
    };
    std::vector<fs::path> pages;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(x86, failed)) {
        if (entry.path().extension() == ".png" && ends(entry.path().filename().string())) {
            pages.push_back(entry.path().filename());
        }
    }
    std::sort(pages.begin(), pages.end());
    if (pages.empty()) {
        std::fprintf(stderr, "compare-pages: no captures in %s (run the x86 tree's tests first)\n",
                     x86.c_str());
        return 1;
    }
    int bad = 0;
    for (const fs::path& page : pages) {
        Image a, b;
        std::string error;
        if (!Read(x86 / page, a, &error) || !Read(x64 / page, b, &error)) {
            std::printf("%s: %s\n", page.c_str(), error.c_str());
            ++bad;
            continue;
        }
        if (a.width != b.width || a.height != b.height) {
            std::printf("%s: x86 %ux%u, x64 %ux%u\n", page.c_str(), a.width, a.height, b.width,
                        b.height);
            ++bad;
            continue;
        }
        size_t differing = 0;
        int largest = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4) {
            int most = 0;
            for (size_t c = 0; c < 4; ++c) {
                most = std::max(most, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
            }
            differing += most != 0;
            largest = std::max(largest, most);
        }
        if (differing == 0) {
            std::printf("%s: identical (%ux%u)\n", page.c_str(), a.width, a.height);
        } else {
            std::printf("%s: %zu of %zu pixels differ, by at most %d levels%s\n", page.c_str(),
                        differing, a.rgba.size() / 4, largest,
                        largest > tolerance ? " (beyond the tolerance)" : "");
            bad += largest > tolerance;
        }
    }
    std::printf("%zu pages, %d differ beyond %d levels\n", pages.size(), bad, tolerance);
    return bad == 0 ? 0 : 1;
}
