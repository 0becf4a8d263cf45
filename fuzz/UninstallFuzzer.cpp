// drvremove over a fuzzed machine image: the input is the image's
// machine.txt, then after a line "==" the drive's entries, one a line:
// "F path" a file, "R path" a read-only file, "D path" a folder, "L path
// target" a link (target as given: it may lead out of the image). Beside the
// image lies a folder with a file of its own. What must hold: the program
// ends with one of its exit codes, the image can be saved, and nothing
// outside the image is removed or changed, whatever its links say.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hosted/Machine.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DrvRemove.h"
#include "FuzzCheck.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A relative path that stays inside the folder it is made in.
bool Inside(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return false;
    }
    for (const auto& part : fs::path(path)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

void MakeEntries(const fs::path& drive, const std::string& list) {
    std::istringstream lines(list);
    std::string line;
    int made = 0;
    while (std::getline(lines, line) && made++ < 64) {
        if (line.size() < 3 || line[1] != ' ') {
            continue;
        }
        std::string rest = line.substr(2);
        std::string target;
        if (line[0] == 'L') {
            const size_t space = rest.find(' ');
            if (space == std::string::npos) {
                continue;
            }
            target = rest.substr(space + 1);
            rest = rest.substr(0, space);
        }
        if (!Inside(rest)) {
            continue;
        }
        const fs::path at = drive / rest;
        std::error_code ec;
        fs::create_directories(at.parent_path(), ec);
        switch (line[0]) {
        case 'D':
            fs::create_directories(at, ec);
            break;
        case 'F':
        case 'R':
            std::ofstream(at, std::ios::binary) << "data";
            if (line[0] == 'R') {
                ::chmod(at.c_str(), 0444);
            }
            break;
        case 'L':
            fs::create_symlink(target, at, ec);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The program's report and questions are not the fuzzer's business; its
    // answers come from a file of "n" keys.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n==\n");
    const std::string machine = input.substr(0, split);
    const std::string entries = split == std::string::npos ? "" : input.substr(split + 4);

    char base[] = "/tmp/zr80-fuzz-uninstall-XXXXXX";
    FUZZ_CHECK(::mkdtemp(base) != nullptr, "a temporary folder can be made");
    const fs::path image = fs::path(base) / "image";
    const fs::path outside = fs::path(base) / "outside";
    fs::create_directories(image / "C");
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "not the image's";
    std::ofstream(image / "machine.txt", std::ios::binary) << machine;
    MakeEntries(image / "C", entries);
    {
        std::ofstream keys(fs::path(base) / "keys");
        for (int i = 0; i < 64; ++i) {
            keys << "n\n";
        }
    }
    const int saved = ::dup(STDIN_FILENO);
    const int keys = ::open((fs::path(base) / "keys").c_str(), O_RDONLY);
    ::dup2(keys, STDIN_FILENO);
    ::close(keys);

    std::string error;
    if (hosted::MachineAttach(image.string(), &error)) {
        char program[] = "drvremove";
        char model[] = "zr8000d";
        char* argv[] = {program, model, nullptr};
        const int code = RunDrvRemove(2, argv);
        FUZZ_CHECK(code == 0 || code == 1, "drvremove ends with one of its exit codes");
        hosted::MachineSave(&error);
        hosted::MachineDetach();
    } else {
        FUZZ_CHECK(!error.empty(), "a refused image says why");
    }
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);

    FUZZ_CHECK(Slurp(outside / "keep.txt") == "not the image's",
               "nothing outside the image is touched");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(image, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink()) {
            ::chmod(it->path().c_str(), 0755);
        }
    }
    fs::remove_all(base, ec);
    return 0;
}
