// The printer application's command-line checks, in-process: what each bad
// command line is told (exit status 2, nothing made), and what a good one
// hands on to the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "AppArguments.h"

namespace {

// The program's own parse and checks over args (without the program's
// name); a CLI11 parse error comes back as "parse: ...".
std::string Read(std::vector<std::string> args, AppArguments& out) {
    CLI::App app;
    DefineAppOptions(app, out);
    std::reverse(args.begin(), args.end()); // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        return std::string("parse: ") + e.what();
    }
    return CheckAppOptions(out);
}

TEST(AppArguments, BadCommandLinesAreToldWhatIsWrong) {
    // CLI11 words its own refusals; each must at least name the option.
    const struct {
        std::vector<std::string> args;
        const char* named;
    } refused[] = {
        {{}, "--spool"},
        {{"--port", "0"}, "--port"},
        {{"--port", "65536"}, "--port"},
        {{"--port", "ipp"}, "--port"},
        {{"--log-level", "verbose"}, "--log-level"},
        {{"--log-level", "INFO"}, "--log-level"},
        {{"--threads", "0"}, "--threads"},
        {{"--threads", "65"}, "--threads"},
        {{"--threads", "two"}, "--threads"},
        {{"--colour-dir", "c"}, "--colour-dir"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = c.args;
        if (!args.empty()) {
            args.insert(args.end(), {"--spool", "s"});
        }
        AppArguments parsed;
        const std::string problem = Read(args, parsed);
        EXPECT_EQ(problem.rfind("parse: ", 0), 0u) << problem;
        EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
    }
    // The device URIs the app has no device for, told in the app's words.
    for (const char* device : {"lpd://printer/queue", "/dev/usb/lp0", "USB://x", "", "file:/x"}) {
        AppArguments parsed;
        EXPECT_EQ(Read({"--spool", "s", "--device", device}, parsed),
                  std::string("unsupported device URI ") + device);
    }
}

TEST(AppArguments, AGoodCommandLineGivesTheRunItsSettings) {
    AppArguments plain;
    ASSERT_EQ(Read({"--spool", "/var/spool/zr80"}, plain), "");
    EXPECT_EQ(plain.port, 8631);
    EXPECT_EQ(plain.listen, "localhost");
    EXPECT_EQ(plain.device, "auto");
    EXPECT_EQ(plain.level, "info");
    EXPECT_EQ(plain.threads, 0);
    EXPECT_EQ(plain.name, "VESTRA ZR8000D");
    EXPECT_EQ(plain.authService, "zr80-printer-app");
    EXPECT_EQ(plain.adminGroup, "lpadmin");
    EXPECT_EQ(plain.state, "/var/spool/zr80/zr80-printer-app.state");
    EXPECT_EQ(plain.logFile, "/var/spool/zr80/zr80-printer-app.log");
    // Made by the run, which creates their folders.
    EXPECT_EQ(plain.colorDir, "");
    EXPECT_EQ(plain.output, "");

    AppArguments given;
    ASSERT_EQ(Read({"--spool", "s", "--port", "65535", "--listen", "*", "--device",
                    "usb://VESTRA/ZR8000D?serial=1", "--output", "o", "--color-dir", "c",
                    "--state", "/etc/zr80.state", "--log", "-", "--log-level", "debug",
                    "--name", "Studio", "--threads", "64", "--auth-service", "login",
                    "--admin-group", "staff"},
                   given),
              "");
    EXPECT_EQ(given.port, 65535);
    EXPECT_EQ(given.listen, "*");
    EXPECT_EQ(given.device, "usb://VESTRA/ZR8000D?serial=1");
    EXPECT_EQ(given.output, "o");
    EXPECT_EQ(given.colorDir, "c");
    EXPECT_EQ(given.state, "/etc/zr80.state");
    EXPECT_EQ(given.logFile, "-");
    EXPECT_EQ(given.level, "debug");
    EXPECT_EQ(given.name, "Studio");
    EXPECT_EQ(given.threads, 64);
    EXPECT_EQ(given.authService, "login");
    EXPECT_EQ(given.adminGroup, "staff");

    AppArguments low;
    ASSERT_EQ(Read({"--spool", "s", "--port", "1", "--threads", "1", "--device",
                    "file:///tmp/out.zr80"},
                   low),
              "");
    EXPECT_EQ(low.port, 1);
    EXPECT_EQ(low.threads, 1);
}

TEST(AppArguments, SubCommandsTakeTheirOwnOptions) {
    // Today's command lines start the server; so does "server".
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--spool", "s", "--port", "9000"},
          std::vector<std::string>{"server", "--spool", "s", "--port", "9000"}}) {
        AppArguments parsed;
        ASSERT_EQ(Read(args, parsed), "");
        EXPECT_EQ(parsed.command, "server");
        EXPECT_EQ(parsed.port, 9000);
        EXPECT_EQ(parsed.state, "s/zr80-printer-app.state");
    }
    const std::string photo = ::testing::TempDir() + "/zr80-photo.jpg";
    std::ofstream(photo) << "x";
    AppArguments submit;
    ASSERT_EQ(Read({"submit", "--port", "9001", "-d", "studio", "-n", "3", "-o",
                    "zr80-density=high-contrast", "-o", "media=na_legal_8.5x14in", "-u", "ann",
                    photo},
                   submit),
              "");
    EXPECT_EQ(submit.command, "submit");
    EXPECT_EQ(submit.port, 8631); // the server's own, untouched
    EXPECT_EQ(submit.client.port, 9001);
    EXPECT_EQ(submit.client.host, "localhost");
    EXPECT_EQ(submit.client.printer, "studio");
    EXPECT_EQ(submit.client.copies, 3);
    EXPECT_EQ(submit.client.user, "ann");
    EXPECT_EQ(submit.client.options,
              (std::vector<std::string>{"zr80-density=high-contrast", "media=na_legal_8.5x14in"}));
    EXPECT_EQ(submit.client.files, std::vector<std::string>{photo});
    AppArguments cancel;
    ASSERT_EQ(Read({"cancel", "-d", "studio", "12"}, cancel), "");
    EXPECT_EQ(cancel.client.jobId, "12");
    EXPECT_EQ(cancel.client.port, 8631);
    // The server's port given before the sub-command is the one it asks,
    // unless the sub-command names its own.
    AppArguments before;
    ASSERT_EQ(Read({"--port", "9002", "jobs"}, before), "");
    EXPECT_EQ(before.client.port, 9002);
    AppArguments both;
    ASSERT_EQ(Read({"--port", "9002", "jobs", "--port", "9003"}, both), "");
    EXPECT_EQ(both.client.port, 9003);

    // What each bad one is told: CLI11's refusals name the option, ours say
    // what is missing.
    const struct {
        std::vector<std::string> args;
        const char* told;
    } refused[] = {
        {{"server"}, "--spool"},
        {{"submit"}, "files"},
        {{"submit", "/nonexistent/photo.jpg"}, "/nonexistent/photo.jpg"},
        {{"submit", "-n", "51", photo}, "--copies"},
        {{"status", "--port", "0"}, "--port"},
        {{"add", "-d", "studio"}, "--device"},
        {{"delete"}, "--printer"},
        {{"modify", "-d", "studio"}, "-o"},
        {{"printers", "extra"}, "extra"},
        {{"cancel"}, "cancel needs a job id or -a"},
        {{"cancel", "-a", "12"}, "cancel takes a job id or -a, not both"},
        {{"cancel", "12a"}, "job ids are numbers: 12a"},
        {{"modify", "-o", "zr80-density"}, "-o takes NAME=VALUE: zr80-density"},
        {{"submit", "-o", "=photo", photo}, "-o takes NAME=VALUE: =photo"},
    };
    for (const auto& c : refused) {
        AppArguments parsed;
        const std::string problem = Read(c.args, parsed);
        EXPECT_NE(problem, "") << c.args[0];
        EXPECT_NE(problem.find(c.told), std::string::npos) << problem;
    }
}

} // namespace
