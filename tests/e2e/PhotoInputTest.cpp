// zr80print with photographs as cameras and editors write them: 16-bit and
// colour-managed pictures, EXIF orientation, the layout choices, damaged
// pictures, standard input and output, and jobs that end early without
// leaving files behind.
#include <csignal>
#include <cstring>
#include <sys/stat.h>

#include "TestPictures.h"
#include "ToolsFixture.h"

using namespace e2e;

namespace {

constexpr int kA4Width = 2508, kA4Height = 3134;

class Photos : public Tools {
protected:
    void Save(const std::string& name, const ::Bytes& bytes) { SaveBytes((dir / name).string(), bytes); }

    // Page 1's planes of a stream printed with args; fails the test when the
    // job or the decoding fails.
    void PrintPlanes(const std::string& args, std::vector<std::uint8_t> planes[3]) {
        Outcome o = Print(args + " -o planes.zr80");
        ASSERT_EQ(o.status, 0) << args << ": " << o.err;
        DecodedPage page;
        ASSERT_TRUE(Planes("planes.zr80", page, planes)) << args;
    }

    // How many dots of the row (of the cyan plane, A4 portrait) carry ink.
    static bool A4(const std::vector<std::uint8_t> planes[3]) {
        return planes[2].size() == std::size_t(kA4Width) * kA4Height;
    }
    static int InkedAcross(const std::vector<std::uint8_t> planes[3], int row) {
        if (!A4(planes)) {
            return -1;
        }
        const std::uint8_t* cyan = planes[2].data() + std::size_t(row) * kA4Width;
        return int(std::count_if(cyan, cyan + kA4Width, [](std::uint8_t v) { return v > 128; }));
    }
    static int InkedDown(const std::vector<std::uint8_t> planes[3], int column) {
        if (!A4(planes)) {
            return -1;
        }
        int n = 0;
        for (int y = 0; y < kA4Height; ++y) {
            n += planes[2][std::size_t(y) * kA4Width + column] > 128;
        }
        return n;
    }
    // The largest difference between two prints' planes.
    static int Largest(const std::vector<std::uint8_t> a[3], const std::vector<std::uint8_t> b[3]) {
        int most = 0;
        for (int p = 0; p < 3; ++p) {
            if (a[p].size() != b[p].size()) {
                return 256;
            }
            for (std::size_t i = 0; i < a[p].size(); ++i) {
                most = std::max(most, std::abs(int(a[p][i]) - int(b[p][i])));
            }
        }
        return most;
    }
};

// A 16-bit PNG without gamma prints as the 8-bit PNG of the same colours.
TEST_F(Photos, SixteenBitPngWithoutGammaPrintsAsItsEightBitTwin) {
    for (std::uint8_t level : {std::uint8_t(77), std::uint8_t(200)}) {
        const std::uint8_t rgb[3] = {level, std::uint8_t(level / 2), 50};
        std::vector<std::uint16_t> samples;
        for (int i = 0; i < 40 * 30; ++i) {
            samples.insert(samples.end(), {std::uint16_t(rgb[0] * 257), std::uint16_t(rgb[1] * 257),
                                           std::uint16_t(rgb[2] * 257)});
        }
        Save("deep.png", EncodePng16(40, 30, samples));
        Save("flat.png", EncodePng8(Solid(40, 30, rgb[0], rgb[1], rgb[2])));
        std::vector<std::uint8_t> deep[3], flat[3];
        PrintPlanes("deep.png --sharpness none", deep);
        PrintPlanes("flat.png --sharpness none", flat);
        EXPECT_EQ(Largest(deep, flat), 0) << "level " << int(level);
    }
}

// A picture with an embedded profile prints as its colours converted to
// sRGB: grey 77 in linear light is sRGB 149.
TEST_F(Photos, EmbeddedProfilesAreHonoured) {
    PictureExtras linear;
    linear.icc = LinearRgbProfile();
    Save("linear.jpg", EncodeJpeg(Solid(60, 40, 77, 77, 77), linear));
    Save("srgb.png", EncodePng8(Solid(60, 40, 149, 149, 149)));
    std::vector<std::uint8_t> managed[3], reference[3];
    PrintPlanes("linear.jpg --sharpness none", managed);
    PrintPlanes("srgb.png --sharpness none", reference);
    EXPECT_LE(Largest(managed, reference), 3);
    // Both intents are offered; a matrix profile gives the same colours.
    EXPECT_EQ(Print("linear.jpg --intent relative -o r.zr80").status, 0);
    EXPECT_EQ(Print("linear.jpg --intent vivid -o r.zr80").status, 2);
}

// A camera's JPEG turned on its side (EXIF orientation 6) prints as the
// same picture stored upright; a landscape picture is turned onto the
// portrait page unless the page's orientation is given.
TEST_F(Photos, PicturesAreTurnedUprightAndOntoThePage) {
    // Upright: 300 x 400, the top quarter black.
    RgbImage upright = Solid(300, 400, 255, 255, 255);
    for (int y = 0; y < 100; ++y) {
        std::fill_n(upright.Row(y), 900, 0);
    }
    // Stored as a camera held sideways stores it: turned a quarter anticlockwise.
    RgbImage sideways = Solid(400, 300, 255, 255, 255);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            std::memcpy(sideways.Row(y) + 3 * x, upright.Row(x) + 3 * (299 - y), 3);
        }
    }
    PictureExtras six;
    six.orientation = 6;
    Save("upright.png", EncodePng8(upright));
    Save("camera.jpg", EncodeJpeg(sideways, six));
    std::vector<std::uint8_t> a[3], b[3];
    PrintPlanes("upright.png --sharpness none", a);
    PrintPlanes("camera.jpg --sharpness none", b);
    ASSERT_TRUE(A4(a) && A4(b));
    // The black quarter is at the top of the page in both.
    const int middle = kA4Width / 2;
    EXPECT_GT(a[2][std::size_t(300) * kA4Width + middle], 200);
    EXPECT_GT(b[2][std::size_t(300) * kA4Width + middle], 200) << "the camera's picture is upright";
    EXPECT_LT(b[2][std::size_t(kA4Height - 300) * kA4Width + middle], 50);

    // Without EXIF the sideways picture is landscape, its black quarter on
    // the left. Turned a quarter anticlockwise onto the portrait page, that
    // quarter is at the bottom; with --orientation portrait it stays left.
    Save("landscape.png", EncodePng8(sideways));
    auto inked = [](const std::vector<std::uint8_t> planes[3], int x, int y) {
        return planes[2][std::size_t(y) * kA4Width + x] > 128;
    };
    PrintPlanes("landscape.png --sharpness none", a);
    ASSERT_TRUE(A4(a));
    EXPECT_TRUE(inked(a, middle, kA4Height - 100));
    EXPECT_FALSE(inked(a, middle, 100));
    PrintPlanes("landscape.png --sharpness none --orientation portrait", b);
    ASSERT_TRUE(A4(b));
    EXPECT_TRUE(inked(b, 100, kA4Height / 2));
    EXPECT_FALSE(inked(b, kA4Width - 100, kA4Height / 2));
}

// --scale scales a fitted picture about the page's centre; --crop fills the
// printable area; --image-dpi file takes the picture's own resolution.
TEST_F(Photos, LayoutChoicesPlaceThePicture) {
    Save("black.png", EncodePng8(Solid(100, 100, 0, 0, 0)));
    PictureExtras at100;
    at100.dpi = 100;
    Save("dpi.jpg", EncodeJpeg(Solid(100, 100, 0, 0, 0), at100));
    Save("wide.png", EncodePng8(Solid(300, 100, 0, 0, 0)));
    struct Case {
        const char* args;
        int across, down; // inked dots through the middle
    } cases[] = {
        {"black.png", kA4Width, kA4Width},
        {"black.png --scale 50", kA4Width / 2, kA4Width / 2},
        {"black.png --scale 25", kA4Width / 4, kA4Width / 4},
        {"black.png --scale 200", kA4Width, kA4Height},
        {"black.png --crop", kA4Width, kA4Height},
        {"wide.png --crop --orientation portrait", kA4Width, kA4Height},
        {"dpi.jpg --image-dpi file", 314, 314},
        {"dpi.jpg --image-dpi file --scale 50", 157, 157},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> planes[3];
        PrintPlanes(std::string(c.args) + " --sharpness none", planes);
        EXPECT_EQ(InkedAcross(planes, kA4Height / 2), c.across) << c.args;
        EXPECT_EQ(InkedDown(planes, kA4Width / 2), c.down) << c.args;
    }
    Outcome cropped = Print("black.png --image-dpi 10 -o big.zr80");
    EXPECT_EQ(cropped.status, 0);
    EXPECT_NE(cropped.err.find("warning: black.png at 10 dpi"), std::string::npos) << cropped.err;
    EXPECT_NE(cropped.err.find("cut off"), std::string::npos) << cropped.err;
    Outcome none = Print("black.png --image-dpi file -o none.zr80");
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.err.find("states no resolution"), std::string::npos) << none.err;
    EXPECT_EQ(Print("black.png --fit --crop -o x.zr80").status, 2);
}

// A picture printed twice gets two previews; the decoder calls the second
// page identical to the first, not a copy.
TEST_F(Photos, PreviewsFollowThePagesTheJobPrinted) {
    WriteJpeg(dir / "a.jpg", Photo(120, 90));
    Outcome twice = Print("a.jpg a.jpg -o twice.zr80 --preview twice.png");
    ASSERT_EQ(twice.status, 0) << twice.err;
    EXPECT_TRUE(fs::exists(dir / "twice.png"));
    EXPECT_TRUE(fs::exists(dir / "twice-2.png"));
    Outcome decoded = Decode("twice.zr80");
    EXPECT_NE(decoded.out.find("identical to page 1"), std::string::npos) << decoded.out;
    EXPECT_EQ(decoded.out.find("copy)"), std::string::npos) << decoded.out;

    // Letter Long copies are repeated in the stream: still one preview a page.
    ASSERT_EQ(Print("a.jpg --paper letter-long --copies 3 -o long.zr80 --preview long.png").status,
              0);
    EXPECT_TRUE(fs::exists(dir / "long.png"));
    EXPECT_FALSE(fs::exists(dir / "long-2.png"));
}

TEST_F(Photos, DamagedPicturesFailTheJobUnlessAccepted) {
    ::Bytes jpeg = EncodeJpeg(Photo(600, 400));
    jpeg.resize(jpeg.size() / 3);
    Save("cut.jpg", jpeg);
    Outcome o = Print("cut.jpg -o cut.zr80");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cut.jpg: the JPEG data ends early"), std::string::npos) << o.err;
    EXPECT_EQ(Files().size(), 1u) << "only the picture is left";
    Outcome anyway = Print("cut.jpg --accept-damaged -o cut.zr80");
    EXPECT_EQ(anyway.status, 0) << anyway.err;
    EXPECT_NE(anyway.err.find("warning: cut.jpg: the JPEG data ends early"), std::string::npos);
}

// Running out of memory is a failed job: exit 1, a message, no files.
TEST_F(Photos, AJobOutOfMemoryLeavesNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a small address space";
#endif
    WriteJpeg(dir / "p.jpg", Photo(1600, 1200));
    // The page's bitmap alone is larger than this address space.
    Outcome starved = Run("/bin/sh", "-c 'ulimit -v 20000; exec " ZR80PRINT " p.jpg -o m.zr80'");
    EXPECT_EQ(starved.status, 1) << starved.err;
    EXPECT_NE(starved.err.find("out of memory"), std::string::npos) << starved.err;
    EXPECT_EQ(starved.err.find("terminate"), std::string::npos) << starved.err;
    EXPECT_EQ(Files().size(), 1u);
}

// SIGTERM and SIGINT in the middle of a job: exit 1, a message, no files.
TEST_F(Photos, AJobEndedBySignalsLeavesNothingBehind) {
    WriteJpeg(dir / "p.jpg", Photo(1600, 1200));
    for (int sig : {SIGTERM, SIGINT}) {
        // Many pages, so the signal comes in the middle of the job.
        std::string pages;
        for (int i = 0; i < 40; ++i) {
            pages += " p.jpg";
        }
        const std::string command = "cd '" + dir.string() + "' && exec " ZR80PRINT + pages +
                                    " -o s.zr80 --preview s.png 2>err.txt";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Wait until the job has started writing its temporary stream.
        bool started = false;
        for (int i = 0; i < 400 && !started; ++i) {
            usleep(10000);
            for (const std::string& name : Files()) {
                started = started || name.rfind(".zr80print-", 0) == 0;
            }
        }
        EXPECT_TRUE(started);
        kill(child, sig);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "signal " << sig;
        std::vector<std::string> left = Files();
        std::erase_if(left, [](const std::string& n) { return n == "p.jpg" || n == "err.txt"; });
        EXPECT_TRUE(left.empty()) << "signal " << sig << ": " << (left.empty() ? "" : left[0]);
        EXPECT_NE(Slurp(dir / "err.txt").find("the job was abandoned"), std::string::npos);
    }
}

TEST_F(Photos, TheStreamGetsTheModeOfTheUsersUmask) {
    for (const char* mask : {"022", "077", "002"}) {
        Outcome o = Run("/bin/sh", std::string("-c 'umask ") + mask + "; exec " ZR80PRINT +
                                       " --fill 1,2,3 -o m.zr80'");
        ASSERT_EQ(o.status, 0) << o.err;
        struct stat st = {};
        ASSERT_EQ(stat((dir / "m.zr80").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~std::stoul(mask, nullptr, 8)) << mask;
        fs::remove(dir / "m.zr80");
    }
}

// Standard input and output, option spellings, and the decoder's answers.
TEST_F(Photos, CommandLineEdges) {
    WriteJpeg(dir / "a.jpg", Photo(120, 90));
    Outcome piped = Run("/bin/sh", "-c '" ZR80PRINT " - -o in.zr80 < a.jpg'");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(Print("a.jpg -o file.zr80").status, 0);
    EXPECT_TRUE(Bytes("in.zr80") == Bytes("file.zr80")) << "the same picture from standard input";

    Outcome preview = Print("a.jpg -o p.zr80 --preview -");
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(preview.out.substr(0, 4), "\x89PNG");
    EXPECT_FALSE(fs::exists(dir / "-"));
    EXPECT_EQ(Print("a.jpg -o - --preview -").status, 2);

    EXPECT_EQ(Print("a.jpg --paper A4 -o case.zr80").status, 0);
    EXPECT_EQ(Print("a.jpg --paper Letter-Long -o case.zr80").status, 0);

    // none and -3 .. 3, 0 is normal: it sharpens, unlike none.
    std::vector<std::uint8_t> none[3], normal[3], byDefault[3];
    PrintPlanes("a.jpg --sharpness none", none);
    PrintPlanes("a.jpg --sharpness 0", normal);
    PrintPlanes("a.jpg", byDefault);
    EXPECT_GT(Largest(none, normal), 0);
    EXPECT_EQ(Largest(normal, byDefault), 0);
    for (const char* level : {"-3", "3", "NONE"}) {
        EXPECT_EQ(Print(std::string("a.jpg -o s.zr80 --sharpness ") + level).status, 0) << level;
    }
    for (const char* level : {"4", "-4", "soft"}) {
        Outcome bad = Print(std::string("a.jpg -o s.zr80 --sharpness ") + level);
        EXPECT_EQ(bad.status, 2) << level;
        EXPECT_NE(bad.err.find("--sharpness"), std::string::npos) << bad.err;
    }
    EXPECT_NE(Print("--help").out.find("0 (normal)"), std::string::npos);

    Outcome version = Decode("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("zr80decode ", 0), 0u) << version.out;
    const std::vector<std::uint8_t> stream = Bytes("file.zr80");
    std::ofstream(dir / "short.zr80", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), 1000);
    Outcome json = Decode("short.zr80 --json");
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"valid\": false"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"offset\": 1000"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"expected\": \""), std::string::npos) << json.out;
}

} // namespace

namespace {

// The JPEG with bytes changed: every byte at an offset of at gets bits
// flipped, counted from the end of the entropy-coded data's start (SOS).
::Bytes Flipped(::Bytes jpeg, std::initializer_list<std::pair<int, int>> flips) {
    std::size_t sos = 0;
    while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) {
        ++sos;
    }
    for (auto [at, bits] : flips) {
        jpeg[sos + 20 + std::size_t(at)] ^= std::uint8_t(bits);
    }
    return jpeg;
}

// A progressive JPEG whose frame header states another size.
::Bytes Restated(::Bytes jpeg, int width, int height) {
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
            break;
        }
    }
    return jpeg;
}

} // namespace

// What a picture's data and tags say is heard: damage anywhere in a JPEG's
// data, a grey PNG's gamma, the resolution a camera writes into EXIF, and a
// progressive picture too large to decode whole.
TEST_F(Photos, PicturesAreReadForEverythingTheySay) {
    const ::Bytes noise = EncodeJpeg(Noise(64, 48, 3));
    ::Bytes extraneous = noise;
    // Bytes before the end marker, more than the decoder's bit buffer takes
    // in ahead (it swallows a few without a word).
    extraneous.insert(extraneous.end() - 2, 40, 'x');
    PictureExtras at150;
    at150.exifDpi = 150;
    PictureExtras linearGrey;
    linearGrey.grey = true;
    linearGrey.gamma = 1.0;
    PictureExtras progressive;
    progressive.progressive = true;
    progressive.lumaH = progressive.lumaV = 1;
    Save("extraneous.jpg", extraneous);
    Save("flipped.jpg", Flipped(noise, {{40, 0x10}, {300, 0x04}, {301, 0x80}, {900, 0x02}}));
    Save("exif150.jpg", EncodeJpeg(Solid(100, 100, 0, 0, 0), at150));
    Save("exif150.png", EncodePng8(Solid(100, 100, 0, 0, 0), at150));
    Save("grey.png", EncodePng8(Solid(60, 40, 64, 64, 64), linearGrey));
    Save("srgb137.png", EncodePng8(Solid(60, 40, 137, 137, 137)));
    Save("huge.jpg", Restated(EncodeJpeg(Noise(64, 48, 4), progressive), 20000, 20000));
    struct Case {
        const char* args;
        int status;
        const char* told;     // part of standard error; "" for nothing said
        const char* reference; // a picture it prints as (the same planes within 2)
        int across;           // or: inked dots across the page's middle
    } cases[] = {
        {"extraneous.jpg", 1,
         "extraneous.jpg: the JPEG data is damaged (Corrupt JPEG data: ", "", -1},
        {"extraneous.jpg --accept-damaged", 0, "warning: extraneous.jpg: the JPEG data is damaged",
         "", -1},
        {"flipped.jpg", 1, "flipped.jpg: the JPEG data is damaged", "", -1},
        {"grey.png", 0, "", "srgb137.png", -1},
        {"exif150.jpg --image-dpi file", 0, "", "", 209}, // 100 dots at 150 dpi onto 314 dpi
        {"exif150.png --image-dpi file", 0, "", "", 209},
        {"huge.jpg", 1,
         "huge.jpg: a progressive JPEG of 20000 x 20000 dots takes 2289 MiB to decode, more than "
         "the 1024 MiB allowed", "", -1},
    };
    for (const Case& c : cases) {
        Outcome o = Print(std::string(c.args) + " --sharpness none -o case.zr80");
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        if (*c.told != '\0') {
            EXPECT_NE(o.err.find(c.told), std::string::npos) << c.args << ": " << o.err;
        } else {
            EXPECT_EQ(o.err, "") << c.args;
        }
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(dir / "case.zr80")) << c.args;
            continue;
        }
        std::vector<std::uint8_t> planes[3];
        DecodedPage page;
        ASSERT_TRUE(Planes("case.zr80", page, planes)) << c.args;
        if (*c.reference != '\0') {
            std::vector<std::uint8_t> reference[3];
            PrintPlanes(std::string(c.reference) + " --sharpness none", reference);
            EXPECT_LE(Largest(planes, reference), 2) << c.args;
        }
        if (c.across >= 0) {
            EXPECT_EQ(InkedAcross(planes, kA4Height / 2), c.across) << c.args;
        }
        fs::remove(dir / "case.zr80");
    }
}
