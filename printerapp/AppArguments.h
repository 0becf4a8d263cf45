// The printer application's command line: the option table, and the checks
// that CLI11's own do not make. Kept apart from the run so that the checks
// can be tried in-process.
#pragma once

#include <string>

namespace CLI {
class App;
}

// What the command line gave; the empty ones are filled in from --spool by
// CheckAppOptions, or by the run where a folder has to be made for them.
struct AppArguments {
    std::string spool, listen = "localhost", device = "auto", output, logFile, level = "info";
    std::string colorDir, state, name = "VESTRA ZR8000D";
    std::string authService = "zr80-printer-app", adminGroup = "lpadmin";
    int port = 8631;
    int threads = 0; // 0: as the CPUs allow
};

// The options, their help and the program's name and version on app, read
// into arguments when app parses.
void DefineAppOptions(CLI::App& app, AppArguments& arguments);

// After app has parsed: the problem that makes the command line a bad
// argument (exit status 2, nothing made), or empty with the state and log
// files filled in from the spool where they were not given.
std::string CheckAppOptions(AppArguments& arguments);
