// The print job goes through the driver and onto the printer its caller
// names; a driver that is not there fails the job with its name and leaves
// no file behind.
#include <hosted/Spooler.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PrintOptions.h"

namespace fs = std::filesystem;

namespace {

const char kModel[] = "VESTRA ZR8000D(USB)";

class PrintDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zr80-job-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A page of one colour: the quickest whole job through the driver.
    PrintOptions Job(const std::string& name) const {
        PrintOptions o;
        o.output = (dir / (name + ".zr80")).string();
        o.fill = ChannelValues{200, 40, 90};
        o.signalHandlers = false;
        return o;
    }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
};

TEST_F(PrintDriverTest, TheJobPrintsOnThePrinterItsCallerNames) {
    std::string error;
    const PrintOptions usual = Job("usual");
    ASSERT_EQ(RunPrintJob({"zr80rend.dll", kModel, kModel}, usual, error), 0) << error;
    // A second printer of this process, named by its user, with the same
    // driver: its own output, the same stream.
    const PrintOptions office = Job("office");
    ASSERT_EQ(RunPrintJob({"zr80rend.dll", kModel, "Office photo printer"}, office, error), 0)
        << error;
    const std::string stream = Slurp(usual.output);
    EXPECT_GT(stream.size(), 1000u);
    EXPECT_EQ(Slurp(office.output), stream);
    const auto printer = hosted::SpoolerPrinter("Office photo printer");
    ASSERT_TRUE(printer.has_value());
    EXPECT_EQ(printer->driverName, kModel);
}

TEST_F(PrintDriverTest, AMissingDriverFailsTheJobByItsNameAndWritesNothing) {
    std::string error;
    const PrintOptions o = Job("missing");
    EXPECT_EQ(RunPrintJob({"zr80nothere.dll", kModel, "Missing driver"}, o, error), 1);
    EXPECT_EQ(error, "cannot load the driver zr80nothere.dll");
    EXPECT_FALSE(fs::exists(o.output));

    PageGeometry geometry;
    error.clear();
    EXPECT_FALSE(QueryPageGeometry({"zr80nothere.dll", kModel, "Missing driver"}, o, geometry, error));
    EXPECT_EQ(error, "cannot load the driver zr80nothere.dll");
}

} // namespace
