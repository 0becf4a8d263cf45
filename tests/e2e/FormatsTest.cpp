// The formats photographers, print shops and phones write, each printed as
// ImageMagick renders it (colour-managed into sRGB, turned upright): CMYK
// and YCCK JPEG with and without their own profile, TIFF of 8 and 16 bits
// in RGB, grey and CMYK, HEIC and WebP; and --input-profile, which gives a
// picture a profile or replaces its own. The pictures are made here with
// ImageMagick (Debian package imagemagick, installed by ./zr80 test).
#include <libheif/heif.h>

#include <cstring>

#include "ToolsFixture.h"

using namespace e2e;

namespace {

constexpr int kA4Width = 2508, kA4Height = 3134;
const std::string kGhostscriptProfiles = "/usr/share/color/icc/ghostscript/";

void Put16(::Bytes& out, unsigned v) { out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }

// An EXIF TIFF structure with only the orientation.
::Bytes ExifOrientation(int orientation) {
    ::Bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8};
    Put16(tiff, 1);
    Put16(tiff, 0x0112), Put16(tiff, 3), Put16(tiff, 0), Put16(tiff, 1);
    Put16(tiff, unsigned(orientation)), Put16(tiff, 0);
    tiff.insert(tiff.end(), 4, 0);
    return tiff;
}

// The JPEG with an EXIF orientation (an APP1 after the start marker).
::Bytes JpegOriented(::Bytes jpeg, int orientation) {
    ::Bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    ::Bytes tiff = ExifOrientation(orientation);
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    app1[2] = std::uint8_t((app1.size() - 2) >> 8), app1[3] = std::uint8_t(app1.size() - 2);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

// The extended WebP with an EXIF chunk at its end and the flag that says so.
::Bytes WebpOriented(::Bytes webp, int orientation) {
    if (webp.size() < 21 || std::memcmp(webp.data() + 12, "VP8X", 4) != 0) {
        return {};
    }
    webp[20] |= 0x08;
    ::Bytes tiff = ExifOrientation(orientation);
    const std::uint32_t n = std::uint32_t(tiff.size());
    webp.insert(webp.end(), {'E', 'X', 'I', 'F', std::uint8_t(n), std::uint8_t(n >> 8),
                             std::uint8_t(n >> 16), std::uint8_t(n >> 24)});
    webp.insert(webp.end(), tiff.begin(), tiff.end());
    if (n % 2 != 0) {
        webp.push_back(0);
    }
    const std::uint32_t riff = std::uint32_t(webp.size() - 8);
    webp[4] = std::uint8_t(riff), webp[5] = std::uint8_t(riff >> 8);
    webp[6] = std::uint8_t(riff >> 16), webp[7] = std::uint8_t(riff >> 24);
    return webp;
}

// A HEIC as phones write it, through libheif's encoder, with the ICC profile
// given (ImageMagick 6 writes HEIC without one, and reads none from it).
::Bytes EncodeHeic(const RgbImage& picture, const ::Bytes& icc) {
    heif_image* image = nullptr;
    heif_image_create(picture.width, picture.height, heif_colorspace_RGB,
                      heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(plane + std::size_t(y) * stride, picture.Row(y), std::size_t(picture.width) * 3);
    }
    heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size());
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ::Bytes out;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
        heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 95);
        heif_writer writer = {1, [](heif_context*, const void* data, size_t size, void* to) {
                                  auto* bytes = static_cast<::Bytes*>(to);
                                  const auto* p = static_cast<const std::uint8_t*>(data);
                                  bytes->insert(bytes->end(), p, p + size);
                                  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                              }};
        if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code !=
                heif_error_Ok ||
            heif_context_write(context, &writer, &out).code != heif_error_Ok) {
            out.clear();
        }
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    heif_image_release(image);
    return out;
}

class Formats : public Tools {
protected:
    void SetUp() override {
        Tools::SetUp();
        SaveBytes((dir / "srgb.icc").string(), SrgbProfile());
    }

    // A shell command in the test folder; G is Ghostscript's profiles.
    bool Shell(const std::string& command) {
        std::string spelled = command;
        for (size_t at; (at = spelled.find("G/")) != std::string::npos;) {
            spelled.replace(at, 2, kGhostscriptProfiles);
        }
        Outcome o = Run("/bin/sh", "-c '" + spelled + "'");
        EXPECT_EQ(o.status, 0) << command << ": " << o.err;
        return o.status == 0;
    }

    bool PrintPlanes(const std::string& args, std::vector<std::uint8_t> planes[3]) {
        Outcome o = Print(args + " --sharpness none -o planes.zr80");
        EXPECT_EQ(o.status, 0) << args << ": " << o.err;
        DecodedPage page;
        return o.status == 0 && Planes("planes.zr80", page, planes) &&
               planes[2].size() == std::size_t(kA4Width) * kA4Height;
    }
};

TEST_F(Formats, EachPrintsAsImageMagickRendersIt) {
    ASSERT_EQ(Run("/bin/sh", "-c 'command -v convert'").status, 0)
        << "ImageMagick's convert is needed (Debian package imagemagick)";
    // A picture with something to turn: the colours change across and down.
    const std::string picture = "-size 60x80 gradient:red-blue \\( -size 80x60 gradient:yellow-cyan "
                                "-rotate 90 \\) -compose multiply -composite";
    struct Case {
        std::string make;      // ImageMagick's commands that make the picture
        int orientation;       // EXIF orientation added to a JPEG or WebP; 0 none
        std::string file;
        std::string args;      // zr80print's, besides the picture
        std::string reference; // ImageMagick's rendering into sRGB, as ref.png
        int tolerance;         // the largest ink difference between the two prints
    } cases[] = {
        // CMYK as print shops send it: untagged (Ghostscript's default CMYK
        // is assumed, as ImageMagick is told here), and with its own profile.
        {"convert " + picture + " -colorspace cmyk plain.jpg", 0, "plain.jpg", "",
         "convert plain.jpg -profile G/default_cmyk.icc -profile srgb.icc ref.png", 3},
        {"convert " + picture + " -colorspace cmyk -profile G/ps_cmyk.icc tagged.jpg", 6,
         "tagged.jpg", "", "convert tagged.jpg -auto-orient -profile srgb.icc ref.png", 3},
        {"convert " + picture + " -colorspace cmyk -profile G/ps_cmyk.icc -compress lzw cmyk.tif", 0,
         "cmyk.tif", "", "convert cmyk.tif -profile srgb.icc ref.png", 3},
        {"convert " + picture + " -depth 16 -profile G/a98.icc -orient RightTop deep.tif", 0,
         "deep.tif", "", "convert deep.tif -auto-orient -profile srgb.icc ref.png", 3},
        {"convert " + picture + " -colorspace gray -profile G/default_gray.icc -orient LeftBottom "
         "-compress zip grey.tif", 0, "grey.tif", "",
         "convert grey.tif -auto-orient -profile srgb.icc ref.png", 3},
        // HEIC made by libheif from this PNG with Adobe RGB's profile, which
        // ImageMagick 6 does not see: it is told the profile.
        // (The two turn YCbCr into RGB with their own rounding.)
        {"convert " + picture + " heic-source.png", 0, "phone.heic", "",
         "convert phone.heic -colorspace sRGB -profile G/a98.icc -profile srgb.icc ref.png", 5},
        // YCCK, made here from this PNG (ImageMagick writes no YCCK).
        {"convert " + picture + " ycck-source.png", 0, "ycck.jpg", "",
         "convert ycck.jpg -profile G/default_cmyk.icc -profile srgb.icc ref.png", 3},
        {"convert " + picture + " -profile G/a98.icc -define webp:lossless=true web.webp", 6,
         "web.webp", "", "convert web.webp -profile srgb.icc -rotate 90 ref.png", 3},
        // --input-profile: a profile for an untagged picture, one instead of
        // the picture's own.
        {"convert " + picture + " untagged.png", 0, "untagged.png", "--input-profile G/a98.icc",
         "convert untagged.png -profile G/a98.icc -profile srgb.icc ref.png", 3},
        {"convert " + picture + " -profile G/a98.icc own.jpg", 0, "own.jpg",
         "--input-profile G/esrgb.icc",
         "convert own.jpg +profile icc -profile G/esrgb.icc -profile srgb.icc ref.png", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.args);
        ASSERT_TRUE(Shell(c.make));
        if (c.file == "ycck.jpg") {
            RgbImage source;
            std::string error;
            ASSERT_TRUE(ReadImage((dir / "ycck-source.png").string(), source, error)) << error;
            PictureExtras ycck;
            ycck.ycck = true;
            SaveBytes((dir / c.file).string(), EncodeJpeg(source, ycck));
        }
        if (c.file.ends_with(".heic")) {
            RgbImage source;
            std::string error;
            ASSERT_TRUE(ReadImage((dir / "heic-source.png").string(), source, error)) << error;
            std::ifstream a98(kGhostscriptProfiles + "a98.icc", std::ios::binary);
            const ::Bytes icc((std::istreambuf_iterator<char>(a98)), {});
            // Encoded in a child: the HEVC encoder keeps a block for the
            // process's life, which LeakSanitizer would call a leak of ours.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const ::Bytes heic = EncodeHeic(source, icc);
                if (!heic.empty()) {
                    SaveBytes((dir / c.file).string(), heic);
                }
                _exit(heic.empty() ? 1 : 0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "libheif could not encode";
        }
        if (c.orientation > 0) {
            ::Bytes bytes = Bytes(c.file);
            bytes = c.file.ends_with(".jpg") ? JpegOriented(bytes, c.orientation)
                                             : WebpOriented(bytes, c.orientation);
            ASSERT_FALSE(bytes.empty());
            SaveBytes((dir / c.file).string(), bytes);
        }
        ASSERT_TRUE(Shell(c.reference));
        std::string args = c.args;
        for (size_t at; (at = args.find("G/")) != std::string::npos;) {
            args.replace(at, 2, kGhostscriptProfiles);
        }
        std::vector<std::uint8_t> printed[3], reference[3];
        ASSERT_TRUE(PrintPlanes(c.file + " " + args, printed));
        ASSERT_TRUE(PrintPlanes("ref.png", reference));
        int most = 0;
        for (int p = 0; p < 3; ++p) {
            for (std::size_t i = 0; i < printed[p].size(); ++i) {
                most = std::max(most, std::abs(int(printed[p][i]) - int(reference[p][i])));
            }
        }
        EXPECT_LE(most, c.tolerance);
    }
}

// What cannot be printed says why: a profile given for other pixels, a file
// that is no profile, and CMYK when no CMYK profile can be had.
TEST_F(Formats, ProfilesThatDoNotFitAreRefused) {
    ASSERT_TRUE(Shell("convert -size 20x20 xc:red -colorspace cmyk c.jpg && "
                      "convert -size 20x20 xc:red rgb.png && echo hello > not.icc"));
    struct Case {
        std::string args;
        int status;
        std::string told;
    } cases[] = {
        {"c.jpg --input-profile G/a98.icc", 1,
         "c.jpg: the colour profile given (--input-profile) does not describe its CMYK pixels"},
        {"rgb.png --input-profile G/default_cmyk.icc", 1,
         "rgb.png: the colour profile given (--input-profile) does not describe its RGB pixels"},
        {"rgb.png --input-profile not.icc", 2, "--input-profile not.icc: not an ICC colour profile"},
        {"rgb.png --input-profile missing.icc", 2, "--input-profile missing.icc: No such file"},
    };
    for (const Case& c : cases) {
        std::string args = c.args;
        for (size_t at; (at = args.find("G/")) != std::string::npos;) {
            args.replace(at, 2, kGhostscriptProfiles);
        }
        Outcome o = Print(args + " -o x.zr80");
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        EXPECT_NE(o.err.find(c.told), std::string::npos) << c.args << ": " << o.err;
        EXPECT_FALSE(fs::exists(dir / "x.zr80")) << c.args;
    }
}

} // namespace
