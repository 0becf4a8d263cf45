// pe-check: the release's PE files carry no time and a correct checksum.
//
//   pe-check FILE...   exit 1 unless every FILE's CheckSum is the one its
//                      bytes give and its time stamps are 0
//
// Time stamps: the COFF header, the export directory and the resource
// directory each have one. The linker leaves the first two 0
// (--no-insert-timestamp), windres the third, and strip writes the first
// again unless SOURCE_DATE_EPOCH says which time to write; a time in any of
// them would make the release differ from build to build.
//
// CheckSum is the one of IMAGEHLP's CheckSumMappedFile: the file's 16-bit
// little-endian words summed with the carry folded back after each addition
// (the CheckSum field itself counting as 0, an odd last byte as a word of its
// own), then the file's length added. The linker and strip fill it in; the
// spooler does not check it, tools that verify a driver's files do.
//
// A build-time tool of the windows build, compiled with the build machine's
// compiler; it depends on nothing but the C++ library.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t Read32(const Bytes& b, size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t Read16(const Bytes& b, size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

struct Pe {
    size_t coffHeader = 0;  // the IMAGE_FILE_HEADER after "PE\0\0"
    size_t checksum = 0;    // offset of OptionalHeader.CheckSum
    size_t directories = 0; // offset of the data directory array
    std::uint32_t directoryCount = 0;
    size_t sections = 0;
    std::uint16_t sectionCount = 0;
};

// The header fields this tool reads, or an error text.
std::string Parse(const Bytes& b, Pe& pe) {
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') {
        return "not an MZ file";
    }
    const std::uint32_t at = Read32(b, 0x3C);
    if (size_t(at) + 24 > b.size() || std::memcmp(&b[at], "PE\0\0", 4) != 0) {
        return "no PE header";
    }
    pe.coffHeader = at + 4;
    pe.sectionCount = Read16(b, pe.coffHeader + 2);
    const std::uint16_t optionalSize = Read16(b, pe.coffHeader + 16);
    const size_t optional = pe.coffHeader + 20;
    if (optional + optionalSize > b.size() || optionalSize < 96) {
        return "optional header out of the file";
    }
    const std::uint16_t magic = Read16(b, optional);
    // PE32 (0x10b) and PE32+ (0x20b) differ in the fields before CheckSum
    // only after it: CheckSum is at 64 in both; the directories follow the
    // NumberOfRvaAndSizes at 92 or 108.
    size_t countAt;
    if (magic == 0x10b) {
        countAt = optional + 92;
    } else if (magic == 0x20b) {
        countAt = optional + 108;
    } else {
        return "unknown optional header magic";
    }
    pe.checksum = optional + 64;
    pe.directoryCount = Read32(b, countAt);
    pe.directories = countAt + 4;
    if (pe.directories + size_t(pe.directoryCount) * 8 > optional + optionalSize) {
        return "data directories out of the optional header";
    }
    pe.sections = optional + optionalSize;
    if (pe.sections + size_t(pe.sectionCount) * 40 > b.size()) {
        return "section table out of the file";
    }
    return "";
}

std::uint32_t Checksum(const Bytes& b, size_t checksumAt) {
    std::uint64_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 2) {
        if (i == checksumAt || i == checksumAt + 2) {
            continue;
        }
        std::uint32_t word = b[i];
        if (i + 1 < b.size()) {
            word |= std::uint32_t(b[i + 1]) << 8;
        }
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + b.size());
}

// The file offset of an RVA, or 0 when no section holds it.
size_t FileOffset(const Bytes& b, const Pe& pe, std::uint32_t rva) {
    for (int i = 0; i < pe.sectionCount; ++i) {
        const size_t s = pe.sections + size_t(i) * 40;
        const std::uint32_t va = Read32(b, s + 12);
        const std::uint32_t rawSize = Read32(b, s + 16);
        const std::uint32_t raw = Read32(b, s + 20);
        if (rva >= va && rva - va < rawSize) {
            return size_t(raw) + (rva - va);
        }
    }
    return 0;
}

// Time stamps that are not 0, as text; empty when there are none.
std::string TimeStamps(const Bytes& b, const Pe& pe) {
    std::string found;
    if (Read32(b, pe.coffHeader + 4) != 0) {
        found += " header";
    }
    // Data directories 0 (exports) and 2 (resources): their tables' time
    // stamp is the second 32-bit field of each.
    const struct {
        std::uint32_t index;
        const char* name;
    } tables[] = {{0, " exports"}, {2, " resources"}};
    for (const auto& table : tables) {
        if (table.index >= pe.directoryCount) {
            continue;
        }
        const std::uint32_t rva = Read32(b, pe.directories + table.index * 8);
        if (rva == 0) {
            continue;
        }
        const size_t at = FileOffset(b, pe, rva);
        if (at == 0 || at + 8 > b.size()) {
            found += std::string(table.name) + "(outside the file)";
        } else if (Read32(b, at + 4) != 0) {
            found += table.name;
        }
    }
    return found;
}

bool Load(const char* path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pe-check FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        Bytes bytes;
        Pe pe;
        if (!Load(argv[i], bytes)) {
            std::fprintf(stderr, "pe-check: %s cannot be read\n", argv[i]);
            return 1;
        }
        const std::string error = Parse(bytes, pe);
        if (!error.empty()) {
            std::fprintf(stderr, "pe-check: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        const std::uint32_t sum = Checksum(bytes, pe.checksum);
        const std::uint32_t stored = Read32(bytes, pe.checksum);
        const std::string stamps = TimeStamps(bytes, pe);
        if (stored != sum) {
            std::printf("%s: CheckSum %08x, its bytes give %08x\n", argv[i], stored, sum);
            status = 1;
        }
        if (!stamps.empty()) {
            std::printf("%s: time stamps not 0:%s\n", argv[i], stamps.c_str());
            status = 1;
        }
        if (stored == sum && stamps.empty()) {
            std::printf("%s: CheckSum %08x verified, no time stamps\n", argv[i], sum);
        }
    }
    return status;
}
