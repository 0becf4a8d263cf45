// Any bytes as a picture file: the readers recognise the format, refuse
// what they cannot read with a message that names the picture, state sizes
// within their limit, and deliver rows until the picture ends or is found
// damaged; memory never follows a size the data does not back (the
// fuzzer's malloc limit stops a run that asks for more).
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PictureReadOptions options;
    options.acceptDamaged = size % 2 == 1;
    options.warn = [](const std::string&) {};
    std::string error;
    std::unique_ptr<PictureSource> source =
        OpenPictureMemory(data, size, "fuzz.pic", options, error);
    if (source == nullptr) {
        FUZZ_CHECK(error.find("fuzz.pic") != std::string::npos, "a refusal names the picture");
        return 0;
    }
    const PictureInfo& info = source->Info();
    FUZZ_CHECK(info.width > 0 && info.height > 0 && info.width <= 65535 && info.height <= 65535,
               "a picture's size lies within the readers' limit");
    FUZZ_CHECK(info.orientation >= 1 && info.orientation <= 8, "an orientation is one of eight");
    if (size % 3 == 0) {
        source->ReduceTo(1 + int(size % 97), 1 + int(size % 89));
    }
    const int width = source->Width();
    const int height = source->Height();
    FUZZ_CHECK(width > 0 && height > 0 && width <= info.width && height <= info.height,
               "a reduced picture is no larger than the stored one");
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    // Enough rows to reach any damage in a small input, without decoding a
    // huge but valid picture to the end.
    const long budget = 4'000'000 / width + 1;
    for (int y = 0; y < height && y < budget; ++y) {
        if (!source->ReadRows(row.data(), row.size(), 1, error)) {
            FUZZ_CHECK(!error.empty(), "a failed row says why");
            break;
        }
        FUZZ_CHECK(source->RowsRead() == y + 1, "rows are counted as they come");
    }
    return 0;
}
