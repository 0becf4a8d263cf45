// The stream decoder over any bytes: a refusal names an offset inside the
// stream and what was expected there; an accepted stream's pages, bands and
// rasters lie inside it, and a page is assembled (planes and the picture the
// printer would print) only within the decoder's stated limit.
#include "FuzzCheck.h"
#include "Preview.h"
#include "StreamDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs one decoder over the whole input and splits on its answer: a refusal has only its offset
// and expectation checked, while an accepted stream is walked page by page. A running end ties the
// pages together, since each must start where the one before stopped and the last must stop at the
// stream's size. For each page the band records are checked first, then the planes are assembled
// and handed to the preview. A page refused for its size skips only that last stage, and the walk
// goes on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StreamDecoder decoder;
    if (!decoder.Decode(data, size)) {
        FUZZ_CHECK(decoder.ErrorOffset() <= size, "the error offset lies inside the stream");
        FUZZ_CHECK(!decoder.Expected().empty(), "a refusal says what was expected");
        return 0;
    }
    FUZZ_CHECK(!decoder.Pages().empty(), "an accepted stream has a page");
    std::size_t end = 0;
    for (const DecodedPage& page : decoder.Pages()) {
        FUZZ_CHECK(page.offset == end, "pages follow one another");
        // The check above has made the offset equal to the last page's end, which is at most size,
        // so the subtraction cannot wrap.
        FUZZ_CHECK(page.bytes <= size - page.offset, "a page lies inside the stream");
        end = page.offset + page.bytes;
        for (int p = 0; p < 3; ++p) {
            for (const BandRecord& band : page.bands[p]) {
                FUZZ_CHECK(band.width == page.pageWidth, "bands span the page");
                FUZZ_CHECK(band.rows > 0, "a band has rows");
                const std::uint64_t raster = std::uint64_t(band.width) * std::uint64_t(band.rows);
                // The raster's start is tested against end first, so that end - band.raster cannot
                // wrap. With a page at 100 of 50 bytes, a 10 by 3 raster at 120 ends at 150 and
                // just fits.
                FUZZ_CHECK(band.raster >= page.offset && band.raster <= end &&
                               raster <= end - band.raster,
                           "a band's raster lies inside its page");
                FUZZ_CHECK(band.y - page.originY >= 0 &&
                               band.y - page.originY + band.rows <= page.pageHeight,
                           "a band lies inside its page");
            }
        }
        std::vector<std::uint8_t> planes[3];
        std::string error;
        // A negative side counts as zero; cast directly to 64 bits it would become a huge number.
        const std::uint64_t dots = std::uint64_t(page.pageWidth > 0 ? page.pageWidth : 0) *
                                   std::uint64_t(page.pageHeight > 0 ? page.pageHeight : 0);
        if (!decoder.Planes(page, planes, error)) {
            // This holds one way only: a refusal proves the page is over the limit, but a page
            // over the limit is not required to be refused.
            FUZZ_CHECK(dots > StreamDecoder::kMaxPageDots, "only a page over the limit is refused");
            FUZZ_CHECK(!error.empty(), "a refused page says why");
            continue;
        }
        for (const std::vector<std::uint8_t>& plane : planes) {
            FUZZ_CHECK(plane.size() == dots, "a plane holds the page's dots");
        }
        const RgbImage picture = RenderPreview(page, planes);
        FUZZ_CHECK(picture.pixels.size() ==
                       std::size_t(picture.width) * std::size_t(picture.height) * 3,
                   "the picture holds its dots");
    }
    FUZZ_CHECK(end == size, "the pages fill the stream");
    return 0;
}
