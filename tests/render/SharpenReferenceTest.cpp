// Every sharpening kernel against the plain reference filter: pages of A4
// width made of bands as the band walk makes them, random and photographic,
// for every sharpness setting and both directions, and whole A4 pages of
// every sharpness against the plain kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "BandNode.h"
#include "Kernel.h"
#include "PageContent.h"
#include "Sharpen.h"
#include "SharpenReference.h"

namespace {

using Image = std::vector<BYTE>;

constexpr int kA4Width = 2508;
constexpr int kBandRows = 136;

// One plane of a page as bands in list order, the bottom (partial) band first.
class BandedPlane {
public:
    BandedPlane(const Image& plane, int width, int height) : width(width), height(height) {
        int top = height;
        while (top > 0) {
            const int rows = head == nullptr && top % kBandRows != 0 ? top % kBandRows : kBandRows;
            top -= rows;
            BandNode* node = AllocateBandNode(DWORD(width), DWORD(rows));
            std::copy_n(plane.begin() + size_t(top) * width, size_t(rows) * width,
                        node->plane2->Raster());
            AppendBandNode(head, tail, node);
        }
    }
    ~BandedPlane() { FreeBandList(head, tail); }

    Image Plane() const {
        Image out(size_t(width) * height);
        int top = height;
        for (BandNode* node = head; node != nullptr; node = node->next) {
            top -= int(node->rows);
            std::copy_n(node->plane2->Raster(), size_t(node->rows) * width,
                        out.begin() + size_t(top) * width);
        }
        return out;
    }

    BandNode* head = nullptr;

private:
    BandNode* tail = nullptr;
    int width, height;
};

// A photographic plane: the red channel of the made-up photograph, inverted
// as ink is.
Image PhotoPlane(int width, int height, unsigned seed) {
    const std::vector<BYTE> bgr = page_content::Photo(width, height, seed);
    Image plane(size_t(width) * height);
    for (size_t i = 0; i < plane.size(); ++i) {
        plane[i] = BYTE(255 - bgr[3 * i + 2]);
    }
    return plane;
}

size_t FirstDifference(const Image& a, const Image& b) {
    return size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

class SharpenKernels : public ::testing::Test {
protected:
    void SetUp() override { before = ActiveKernel(); }
    void TearDown() override { SelectKernel(before); }

    // The plane sharpened band by band with each kernel equals the reference.
    static void ExpectKernelsMatch(const Image& plane, int width, int height, int type,
                                   int direction, const char* content) {
        const Image want = sharpen_reference::Reference(plane, width, height, type, direction);
        for (Kernel k : {Kernel::Plain, Kernel::Avx2, Kernel::Avx512}) {
            if (int(k) > int(BestKernel())) {
                continue;
            }
            SelectKernel(k);
            BandedPlane page(plane, width, height);
            SharpenPlane(page.head, 2, type, direction);
            const Image got = page.Plane();
            EXPECT_TRUE(got == want)
                << KernelName(k) << ", " << content << ", type " << type << ", direction "
                << direction << ": first difference at dot " << FirstDifference(got, want);
        }
    }

    Kernel before = Kernel::Plain;
};

TEST_F(SharpenKernels, EverySharpnessAndDirectionEqualsTheReference) {
    // A4 width (78 vector steps and a tail of 12) and a partial bottom band.
    const int height = kBandRows + 21;
    const Image random = page_content::Random(size_t(kA4Width) * height, 5);
    const Image photo = PhotoPlane(kA4Width, height, 6);
    for (int sharpness = 1; sharpness <= 7; ++sharpness) {
        const int type = SharpenFilter::FilterTypeFor(sharpness);
        for (int direction : {2, 3}) {
            ExpectKernelsMatch(random, kA4Width, height, type, direction, "random");
            ExpectKernelsMatch(photo, kA4Width, height, type, direction, "photograph");
        }
    }
}

// Whole A4 pages, portrait and landscape, for every sharpness: the vector
// kernels filtering band by band against the plain kernel filtering the page
// as one image (itself held to the reference by the test above).
TEST_F(SharpenKernels, WholePagesOfEverySharpnessEqualThePlainFilter) {
    const struct {
        const char* name;
        int width, height, direction;
        Image plane;
    } pages[] = {
        // Every content and direction meets every sharpness in the test above;
        // the whole pages are noise upright (the harshest case for the
        // clamps) and the photograph turned.
        {"portrait random", kA4Width, 3134, 2, page_content::Random(size_t(kA4Width) * 3134, 8)},
        {"landscape photograph", 3134, kA4Width, 3, PhotoPlane(3134, kA4Width, 9)},
    };
    for (const auto& page : pages) {
        for (int sharpness = 1; sharpness <= 7; ++sharpness) {
            const int type = SharpenFilter::FilterTypeFor(sharpness);
            SelectKernel(Kernel::Plain);
            Image want(page.plane.size());
            ASSERT_TRUE(Filter(page.plane.data(), page.width, page.height, want.data(), type,
                               page.direction));
            for (Kernel k : {Kernel::Avx2, Kernel::Avx512}) {
                if (int(k) > int(BestKernel())) {
                    continue;
                }
                SelectKernel(k);
                BandedPlane banded(page.plane, page.width, page.height);
                SharpenPlane(banded.head, 2, type, page.direction);
                const Image got = banded.Plane();
                EXPECT_TRUE(got == want)
                    << KernelName(k) << ", " << page.name << ", sharpness " << sharpness
                    << ": first difference at dot " << FirstDifference(got, want);
            }
        }
    }
}

// Narrow pages leave whole rows, or their ends, to the plain loop.
TEST_F(SharpenKernels, WidthsAroundTheVectorStepEqualTheReference) {
    for (int width : {31, 32, 33, 63, 64, 65, 100}) {
        const Image plane = page_content::Random(size_t(width) * 150, unsigned(width));
        ExpectKernelsMatch(plane, width, 150, 9, 2, "random");
        ExpectKernelsMatch(plane, width, 150, 0, 3, "random");
    }
}

} // namespace
