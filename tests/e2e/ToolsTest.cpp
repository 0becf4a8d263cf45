// zr80print and zr80decode as users run them: pictures, a colour fill and the
// test page printed to streams that the decoder accepts, previews that show
// the print, argument errors, failed jobs that leave nothing behind, and
// damaged streams that the decoder pins to the byte.
#include "ToolsFixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace e2e;

namespace {

TEST_F(Tools, PrintsTheTestPageAPhotographAndAColourToValidStreams) {
    WriteJpeg(dir / "photo.jpg", Photo(1200, 800));
    struct Case {
        const char* args;
        const char* summary; // a line the decoder prints for the stream
    } cases[] = {
        {"-o test.zr80 --preview test.png", "A4, not rotated, 1 copy, density photo, printable "
                                            "2508 x 3134 dots"},
        {"photo.jpg --orientation landscape -o photo.zr80 --preview photo.png",
         "A4, rotated, 1 copy, density photo, printable 3134 x 2508 dots"},
        {"--fill 255,0,0 --paper letter-long --density high-contrast -o red.zr80 "
         "--preview red.png",
         "Letter Long, not rotated, 1 copy, density high-contrast, printable 2508 x 3762 dots"},
    };
    for (const Case& c : cases) {
        Outcome printed = Print(c.args);
        ASSERT_EQ(printed.status, 0) << c.args << ": " << printed.err;
        std::string stream = std::string(c.args).substr(std::string(c.args).find("-o ") + 3);
        stream = stream.substr(0, stream.find(' '));
        Outcome decoded = Decode(stream);
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_NE(decoded.out.find(c.summary), std::string::npos) << decoded.out;
    }
    // The previews are the paper with the print at its margins.
    struct Preview {
        const char* file;
        int width, height;
        int insideX, insideY; // a dot inside the printed area
        int r, g, b, tolerance;
    } previews[] = {
        {"red.png", 2670, 4400, 1000, 2000, 255, 0, 0, 40},
        {"photo.png", 3671, 2596, 1835, 1298, -1, -1, -1, 0},
        {"test.png", 2596, 3671, 37 + 1254, 197 + 3134 - 100, -1, -1, -1, 0},
    };
    for (const Preview& p : previews) {
        RgbImage image;
        std::string error;
        ASSERT_TRUE(ReadImage((dir / p.file).string(), image, error)) << error;
        EXPECT_EQ(image.width, p.width) << p.file;
        EXPECT_EQ(image.height, p.height) << p.file;
        const std::uint8_t* corner = image.Row(0);
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255) << p.file << ": white paper";
        const std::uint8_t* inside = image.Row(p.insideY) + 3 * p.insideX;
        if (p.r >= 0) {
            EXPECT_NEAR(inside[0], p.r, p.tolerance) << p.file;
            EXPECT_NEAR(inside[1], p.g, p.tolerance) << p.file;
            EXPECT_NEAR(inside[2], p.b, p.tolerance) << p.file;
        } else {
            EXPECT_LT(inside[0] + inside[1] + inside[2], 3 * 250) << p.file << ": printed";
        }
    }
}

// A picture of exactly the printable size lands dot for dot: its left half
// red, its right half white, split at column 1254.
TEST_F(Tools, APictureOfThePrintableSizeIsPrintedDotForDot) {
    RgbImage img;
    img.width = 2508;
    img.height = 3134;
    img.pixels.assign(size_t(img.width) * img.height * 3, 255);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < 1254; ++x) {
            img.Row(y)[3 * x + 1] = img.Row(y)[3 * x + 2] = 0;
        }
    }
    std::string error;
    ASSERT_TRUE(
        WritePng((dir / "half.png").string(), img.width, img.height, 3, img.pixels.data(), error));
    ASSERT_EQ(Print("half.png --sharpness none -o half.zr80").status, 0);
    DecodedPage page;
    std::vector<std::uint8_t> planes[3];
    ASSERT_TRUE(Planes("half.zr80", page, planes));
    for (int y : {0, 1567, 3133}) {
        const std::uint8_t* yellow = planes[0].data() + size_t(y) * 2508;
        EXPECT_EQ(yellow[0], 233);
        EXPECT_EQ(yellow[1253], 233) << "row " << y;
        EXPECT_EQ(yellow[1254], 0) << "row " << y;
        EXPECT_EQ(yellow[2507], 0);
    }
}

// --image-dpi places a picture at its physical size through the logical
// resolution, so --scale shrinks and enlarges it as in applications.
TEST_F(Tools, ImageDpiPlacesPicturesAtTheirSizeScaledByScale) {
    RgbImage img;
    img.width = img.height = 100;
    img.pixels.assign(100 * 100 * 3, 0); // black: ink in every plane
    std::string error;
    ASSERT_TRUE(WritePng((dir / "black.png").string(), 100, 100, 3, img.pixels.data(), error));
    struct Case {
        const char* args;
        int side; // inked dots across
    } cases[] = {
        {"--image-dpi 100", 314},            // one inch at 314 dpi
        {"--image-dpi 100 --scale 50", 157}, // half the logical resolution
        {"--image-dpi 200 --scale 200", 314},
        {"", 2508}, // fitted to the printable width
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Print(std::string("black.png --sharpness none -o dpi.zr80 ") + c.args).status, 0);
        DecodedPage page;
        std::vector<std::uint8_t> planes[3];
        ASSERT_TRUE(Planes("dpi.zr80", page, planes));
        const std::uint8_t* middle = planes[2].data() + size_t(3134 / 2) * 2508;
        int inked = 0;
        for (int x = 0; x < 2508; ++x) {
            inked += middle[x] > 128;
        }
        EXPECT_EQ(inked, c.side) << c.args;
    }
}

TEST_F(Tools, ArgumentErrorsNameTheOptionAndWriteNothing) {
    struct Case {
        const char* args;
        const char* mentions;
    } cases[] = {
        {"--copies 0 -o x.zr80", "--copies"},
        {"--copies 51 -o x.zr80", "--copies"},
        {"--scale 24 -o x.zr80", "--scale"},
        {"--scale 401 -o x.zr80", "--scale"},
        {"--sharpness 8 -o x.zr80", "--sharpness"},
        {"--gamma 6 -o x.zr80", "--gamma: 6 is out of range -5 to 5"},
        {"--gamma 1,2 -o x.zr80", "--gamma"},
        {"--brightness 0,0,129 -o x.zr80", "--brightness: 129 is out of range -128 to 128"},
        {"--contrast -129 -o x.zr80", "--contrast"},
        {"--contrast abc -o x.zr80", "--contrast"},
        {"--fill 256,0,0 -o x.zr80", "--fill"},
        {"--fill 7 -o x.zr80", "--fill"},
        {"--fill 1,2,3 a.png -o x.zr80", "--fill"},
        {"--paper b5 -o x.zr80", "--paper"},
        {"--orientation sideways -o x.zr80", "--orientation"},
        {"--density soft -o x.zr80", "--density"},
        {"--image-dpi 5 -o x.zr80", "--image-dpi"},
        {"--threads 0 -o x.zr80", "--threads"},
        {"--threads 65 -o x.zr80", "--threads"},
        {"", "--output"},
        {"--frobnicate -o x.zr80", "frobnicate"},
        // An empty value is not an option left out; numbers are decimal.
        {"--fill '' -o x.zr80", "--fill: the value is empty"},
        {"--fill 1,2,3 --gamma '' -o x.zr80", "--gamma: the value is empty"},
        {"--fill 1,2,3 --preview '' -o x.zr80", "--preview: the value is empty"},
        {"--fill 1,2,3 --color-file ' ' -o x.zr80", "--color-file: the value is empty"},
        {"--fill 1,2,3 -o ''", "--output: the value is empty"},
        {"--copies 0x10 -o x.zr80", "--copies: '0x10' is not a decimal number"},
        {"--scale 1e2 -o x.zr80", "--scale: '1e2' is not a decimal number"},
        {"--gamma 0x1 -o x.zr80", "--gamma"},
        {"--image-dpi 0x20 -o x.zr80", "--image-dpi"},
    };
    for (const Case& c : cases) {
        Outcome o = Print(c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        EXPECT_NE(o.err.find(c.mentions), std::string::npos) << c.args << ": " << o.err;
        EXPECT_TRUE(Files().empty()) << c.args;
    }
    EXPECT_EQ(Print("--help").status, 0);
    EXPECT_EQ(Print("--version").status, 0);
}

// A job that fails leaves no output file, complete or partial, behind.
TEST_F(Tools, AFailedJobLeavesNoOutputBehind) {
    std::ofstream(dir / "broken.png") << "not a picture";
    std::ofstream(dir / "short.zrc") << "ZR";
    WriteJpeg(dir / "ok.jpg", Photo(64, 48));
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"ok.jpg broken.png -o out.zr80 --preview out.png", "broken.png"},
        {"missing.jpg -o out.zr80", "missing.jpg"},
        {"--color-file short.zrc -o out.zr80", "Could not read an adjusted file correctly."},
    };
    for (const Case& c : cases) {
        Outcome o = Print(c.args);
        EXPECT_EQ(o.status, 1) << c.args;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        std::vector<std::string> left = Files();
        std::erase_if(left, [](const std::string& n) {
            return n == "broken.png" || n == "short.zrc" || n == "ok.jpg";
        });
        EXPECT_TRUE(left.empty()) << c.args << ": " << (left.empty() ? "" : left[0]);
    }
}

// The colour file's basic adjustment reaches the conversion; the standard
// output gets the same stream as a file.
TEST_F(Tools, ColourFileAndStandardOutput) {
    std::vector<char> record(2873, 0);
    const char signature[] = {0x5A, 0x52, 0x7F, 0x1A, 0x38, 0x30, 0x30, 0x30};
    std::copy(signature, signature + 8, record.begin());
    record[784] = 1; // basic adjustment on
    record[785] = record[792] = record[799] = 1;
    record[793] = 100; // brightness red +100
    record[795] = 100;
    record[797] = 100;
    std::ofstream(dir / "bright.zrc", std::ios::binary).write(record.data(), record.size());
    ASSERT_EQ(Print("--fill 100,100,100 -o plain.zr80").status, 0);
    ASSERT_EQ(Print("--fill 100,100,100 --color-file bright.zrc -o bright.zr80").status, 0);
    Outcome piped = Print("--fill 100,100,100 --brightness 100 -o -");
    ASSERT_EQ(piped.status, 0);
    DecodedPage page;
    std::vector<std::uint8_t> plain[3], bright[3];
    ASSERT_TRUE(Planes("plain.zr80", page, plain));
    ASSERT_TRUE(Planes("bright.zr80", page, bright));
    for (int p = 0; p < 3; ++p) {
        EXPECT_LT(bright[p][5000], plain[p][5000]) << "brighter means less ink, plane " << p;
    }
    const std::vector<std::uint8_t> file = Bytes("bright.zr80");
    EXPECT_TRUE(std::string(file.begin(), file.end()) == piped.out);
}

// A damaged stream is reported with the offset of the first wrong byte and
// what the decoder expected there.
TEST_F(Tools, DecoderPinsDamageToTheByte) {
    ASSERT_EQ(Print("--fill 10,200,30 --sharpness none -o good.zr80").status, 0);
    const std::vector<std::uint8_t> good = Bytes("good.zr80");
    ASSERT_EQ(good.size(), 23587776u);
    struct Case {
        const char* what;
        size_t cutAt;  // truncate here (0: keep the length)
        size_t flipAt; // change this byte (npos: none)
        size_t offset; // reported offset
        const char* expected;
    } cases[] = {
        {"cut in the page header", 300, std::string::npos, 300, "bytes of ESC F S"},
        {"cut in a raster", 512 + 64 + 5000, std::string::npos, 512 + 64 + 5000,
         "bytes of band raster"},
        {"cut before the print command", good.size() - 64, std::string::npos, good.size() - 64,
         "print command ESC P after plane 3"},
        {"ESC Q damaged", 0, 65, 65, "0x51 of ESC Q"},
        {"band width damaged", 0, 512 + 8, 512 + 7, "a band as wide as the page"},
        {"fill not zero", 0, 512 + 64 + 15048 + 3, 512 + 64 + 15048 + 3, "0x00 of the fill"},
        {"print command damaged", 0, good.size() - 63, good.size() - 63,
         "print command ESC P after plane 3"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = good;
        if (c.cutAt != 0) {
            bad.resize(c.cutAt);
        }
        if (c.flipAt != std::string::npos) {
            bad[c.flipAt] ^= 0x5A;
        }
        std::ofstream(dir / "bad.zr80", std::ios::binary)
            .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
        Outcome o = Decode("bad.zr80 --preview bad.png");
        EXPECT_EQ(o.status, 1) << c.what;
        std::string at = "malformed at byte " + std::to_string(c.offset) + ": expected ";
        EXPECT_NE(o.err.find(at), std::string::npos) << c.what << ": " << o.err;
        EXPECT_NE(o.err.find(c.expected), std::string::npos) << c.what << ": " << o.err;
        EXPECT_FALSE(fs::exists(dir / "bad.png")) << c.what;
    }
    Outcome json = Decode("good.zr80 --json --planes planes");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"bytes\": 23587776"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir / "planes-cyan.pgm"),
              2508u * 3134u + 17u); // after "P5\n2508 3134\n255\n"
}

// A full disk is named as such, with the file, and leaves a failed job.
TEST_F(Tools, AWriteFailureNamesItsCauseAndTheFile) {
    Outcome o = Print("--fill 0,0,0 -o /dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("/dev/full"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
}

// A page header alone can name 65535 x 65535 dots: the decoder refuses to
// assemble such a page instead of asking for gigabytes.
TEST_F(Tools, ThePageSizeOfAHeaderIsCheckedBeforeMemoryIsTaken) {
    ASSERT_EQ(Print("--fill 10,200,30 --sharpness 0 -o good.zr80").status, 0);
    std::vector<std::uint8_t> bytes = Bytes("good.zr80");
    ASSERT_GT(bytes.size(), 512u);
    bytes.resize(512);
    for (size_t i = 7 * 64 + 3; i < 7 * 64 + 7; ++i) {
        bytes[i] = 0xFF; // ESC Z S 65535 x 65535
    }
    bytes.push_back(0x1B); // the print command after three empty planes
    bytes.push_back('P');
    bytes.resize(576, 0);
    std::ofstream(dir / "huge.zr80", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Outcome summary = Decode("huge.zr80");
    EXPECT_EQ(summary.status, 0) << "the stream itself is well formed: " << summary.err;
    for (const char* args : {"huge.zr80 --preview huge.png", "huge.zr80 --planes huge"}) {
        Outcome o = Decode(args);
        EXPECT_EQ(o.status, 1) << args;
        EXPECT_NE(o.err.find("65535 x 65535"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("40000000 dots"), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(dir / "huge.png"));
        EXPECT_FALSE(fs::exists(dir / "huge-cyan.pgm"));
    }
}

// Spaces around a value count for nothing, on either side.
TEST_F(Tools, SpacesAroundValuesAreTreatedTheSameOnBothSides) {
    ASSERT_EQ(Print("--fill 10,20,30 --copies 3 --gamma 1,2,3 --sharpness -2 -o plain.zr80").status,
              0);
    const std::vector<std::uint8_t> plain = Bytes("plain.zr80");
    for (const char* spaced :
         {"--fill ' 10, 20 ,30 ' --copies ' 3' --gamma '1 ,2, 3' --sharpness ' -2'",
          "--fill '10 ,20, 30 ' --copies '3 ' --gamma ' 1,2 ,3 ' --sharpness '-2 ' --paper ' a4 "
          "'"}) {
        Outcome o = Print(std::string(spaced) + " -o spaced.zr80");
        EXPECT_EQ(o.status, 0) << spaced << ": " << o.err;
        EXPECT_TRUE(Bytes("spaced.zr80") == plain) << spaced;
    }
    ASSERT_EQ(Decode("plain.zr80 --page ' 1 ' --planes a").status, 0);
    EXPECT_EQ(Decode("plain.zr80 --page '1 ' --planes b").status, 0);
    EXPECT_EQ(Decode("plain.zr80 --page 0x1 --planes c").status, 2);
    EXPECT_EQ(Decode("plain.zr80 --preview ''").status, 2);
    EXPECT_EQ(Decode("plain.zr80 --planes ''").status, 2);
    EXPECT_FALSE(fs::exists(dir / "c-cyan.pgm"));
}

// Pictures that declare tens of thousands of dots a side in a few hundred
// bytes are refused for the data they lack, in little memory, leaving
// nothing behind.
TEST_F(Tools, APicturesStatedSizeDoesNotTakeMemoryItsDataDoesNotBack) {
    {
        std::ofstream ppm(dir / "huge.ppm", std::ios::binary);
        ppm << "P6\n65000 65000\n255\n" << std::string(100, '\x7f');
    }
    // A PNG header of 60000 x 60000 dots with a little image data.
    const std::uint8_t png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0xEA, 0x60, 0x00, 0x00, 0xEA, 0x60, 0x08, 0x02, 0x00, 0x00, 0x00, 0x0F,
        0xB0, 0xE2, 0x15, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60,
        0x18, 0x05, 0xA3, 0x60, 0x14, 0x0C, 0x77, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x01, 0xB3, 0xA6,
        0xD3, 0x46, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
    };
    std::ofstream(dir / "huge.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof png);
    for (const char* name : {"huge.ppm", "huge.png"}) {
        const fs::path err = dir / "err.txt";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.c_str()) != 0 || !freopen(err.c_str(), "w", stderr)) {
                _exit(127);
            }
            execl(ZR80PRINT, ZR80PRINT, name, "-o", "out.zr80", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage = {};
        ASSERT_EQ(wait4(child, &status, 0, &usage), child);
        const std::string message = Slurp(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name << ": " << message;
        EXPECT_NE(message.find(name), std::string::npos) << message;
        // A plane of such a picture alone would be gigabytes.
        EXPECT_LT(usage.ru_maxrss, 512 * 1024) << name << ": peak in KiB";
        EXPECT_FALSE(fs::exists(dir / "out.zr80"));
    }
}

} // namespace
