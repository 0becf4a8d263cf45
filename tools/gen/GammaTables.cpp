// GammaTables: the eleven gamma rows of the basic colour adjustment.
//
// Usage: GammaTables <out-file>     (writes 2816 bytes)
//
// Row r (0..10) serves gamma level r - 5 and maps an input level i to
//
//     round(255 * (i / 255) ^ e[r]),   e = 2.6 2.2 1.8 1.4 1.2 1.0 0.8 0.7 0.6 0.5 0.4
//
// after which the rows are made to agree with the levels the driver has
// always shipped at the inputs 1, 16, 64, 128, 192, 254 and 255 (the anchors
// below; the three darkest rows end at 253, 254, 254, so full input never
// reaches full output there). Between two anchors a value is clamped into
// the range the anchors allow, so every row stays non-decreasing.
//
// The program checks what the driver relies on and fails, writing nothing,
// when a row breaks it: every row non-decreasing and 0 at input 0, every
// anchor exact, row 5 the identity, and every value within one level of the
// formula (two levels for the two darkest rows, whose anchors sit further off).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRows = 11;
constexpr int kAnchorInputs[] = {1, 16, 64, 128, 192, 254, 255};
constexpr int kAnchorCount = sizeof kAnchorInputs / sizeof kAnchorInputs[0];

constexpr double kExponent[kRows] = {2.6, 2.2, 1.8, 1.4, 1.2, 1.0, 0.8, 0.7, 0.6, 0.5, 0.4};

constexpr int kAnchorLevels[kRows][kAnchorCount] = {
    {0, 0, 7, 42, 121, 251, 253},      {0, 1, 12, 56, 136, 252, 254},
    {0, 2, 21, 74, 153, 252, 254},     {0, 5, 37, 97, 171, 253, 255},
    {0, 9, 49, 111, 181, 254, 255},    {1, 16, 64, 128, 192, 254, 255},
    {3, 28, 84, 147, 203, 254, 255},   {5, 37, 97, 158, 209, 255, 255},
    {9, 49, 111, 169, 215, 255, 255},  {16, 64, 128, 181, 222, 255, 255},
    {28, 84, 147, 194, 228, 255, 255},
};

int Formula(int row, int i) {
    return static_cast<int>(std::lround(255.0 * std::pow(i / 255.0, kExponent[row])));
}

void BuildRow(int row, unsigned char* out) {
    // Anchors with input 0 -> 0 in front; between consecutive anchors the
    // formula is clamped into [lower anchor, upper anchor].
    int inputs[kAnchorCount + 1] = {0};
    int levels[kAnchorCount + 1] = {0};
    for (int a = 0; a < kAnchorCount; ++a) {
        inputs[a + 1] = kAnchorInputs[a];
        levels[a + 1] = kAnchorLevels[row][a];
    }
    for (int a = 0; a < kAnchorCount; ++a) {
        for (int i = inputs[a]; i <= inputs[a + 1]; ++i) {
            int v = Formula(row, i);
            if (v < levels[a])
                v = levels[a];
            if (v > levels[a + 1])
                v = levels[a + 1];
            out[i] = static_cast<unsigned char>(v);
        }
        out[inputs[a]] = static_cast<unsigned char>(levels[a]);
        out[inputs[a + 1]] = static_cast<unsigned char>(levels[a + 1]);
    }
}

bool CheckRow(int row, const unsigned char* t) {
    bool ok = t[0] == 0;
    const int tolerance = row <= 1 ? 2 : 1;
    for (int i = 0; i < 256; ++i) {
        if (i > 0 && t[i] < t[i - 1])
            ok = false;
        if (std::abs(t[i] - Formula(row, i)) > tolerance)
            ok = false;
        if (row == 5 && t[i] != i)
            ok = false;
    }
    for (int a = 0; a < kAnchorCount; ++a)
        if (t[kAnchorInputs[a]] != kAnchorLevels[row][a])
            ok = false;
    if (!ok)
        std::fprintf(stderr, "GammaTables: row %d breaks its checks\n", row);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: GammaTables <out-file>\n");
        return 2;
    }
    std::vector<unsigned char> table(kRows * 256);
    bool ok = true;
    for (int row = 0; row < kRows; ++row) {
        BuildRow(row, &table[row * 256]);
        ok = CheckRow(row, &table[row * 256]) && ok;
    }
    if (!ok)
        return 1;
    FILE* f = std::fopen(argv[1], "wb");
    bool written = f && std::fwrite(table.data(), 1, table.size(), f) == table.size();
    written = f && std::fclose(f) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "GammaTables: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
