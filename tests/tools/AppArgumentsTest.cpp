// The printer application's command-line checks, in-process: what each bad
// command line is told (exit status 2, nothing made), and what a good one
// hands on to the run.
#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
