// The printer application's command line: the option table, and the checks
// that CLI11's own do not make. Kept apart from the run so that the checks
// can be tried in-process.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

// What a sub-command other than the server takes: where the running
// server is, who asks, and what the command is about.
struct ClientArguments {
    std::string host = "localhost";
    int port = 8631;
    std::string user;           // empty: the user running the command
    bool passwordStdin = false; // the login's password is the first line of standard input
    std::string printer;        // -d: empty for the default printer
    std::vector<std::string> options; // -o NAME=VALUE
    std::vector<std::string> files;   // submit
    std::string title;                // submit
    int copies = 0;                   // submit: 0 for the printer's default
    std::string jobId;                // cancel
    bool all = false;                 // cancel -a, jobs -a
    std::string device;               // add -v
    std::string driver = "vestra_zr8000d"; // add -m
};

// What the command line gave; the empty ones are filled in from --spool by
// CheckAppOptions, or by the run where a folder has to be made for them.
struct AppArguments {
    // The sub-command: "server" (also when none is given) or one of the
    // client commands, which talk IPP to a running server.
    std::string command = "server";
    std::string spool, listen = "localhost", device = "auto", output, logFile, level = "info";
    std::string colorDir, state, name = "VESTRA ZR8000D";
    std::string authService = "zr80-printer-app", adminGroup = "lpadmin";
    int port = 8631;
    int threads = 0; // 0: as the CPUs allow
    bool autoAdd = false;    // a queue for every printer of the model that appears
    std::string testDevices; // a folder of simulated printers, for the tests only
    ClientArguments client;
};

// The options, their help, the sub-commands and the program's name and
// version on app, read into arguments when app parses.
void DefineAppOptions(CLI::App& app, AppArguments& arguments);

// After app has parsed: the problem that makes the command line a bad
// argument (exit status 2, nothing made), or empty with the state and log
// files filled in from the spool where they were not given.
std::string CheckAppOptions(AppArguments& arguments);
