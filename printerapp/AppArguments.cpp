#include "AppArguments.h"

#include <CLI/CLI.hpp>

void DefineAppOptions(CLI::App& app, AppArguments& a) {
    app.description("An IPP Everywhere printer application for the VESTRA ZR8000D: jobs from any\n"
                    "IPP client are printed through the real zr80rend into the printer's stream.\n"
                    "Prints the printer's ipp:// URI on a line of its own once it takes jobs.");
    app.name("zr80-printer-app");
    app.set_version_flag("--version", "zr80-printer-app " ZR80_VERSION);
    app.add_option("--spool", a.spool, "spool and state folder (created if missing)")->required();
    app.add_option("--port", a.port, "IPP and web port (default 8631)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--listen", a.listen,
                   "host name or address to listen on (default localhost: this machine only; "
                   "* for every network)");
    app.add_option("--device", a.device,
                   "the printer's device URI: usb://..., file:///path, or auto (default): the "
                   "first USB ZR8000D found, else a file per job in --output");
    app.add_option("--output", a.output,
                   "folder of the file device for auto (default: SPOOL/out)");
    app.add_option("--color-dir", a.colorDir,
                   "folder of colour-adjustment files (.ZRC) offered to jobs (default: "
                   "SPOOL/color)");
    app.add_option("--state", a.state, "file that keeps the printer's settings (default: "
                                       "SPOOL/zr80-printer-app.state)");
    app.add_option("--log", a.logFile, "log file, - for standard error (default: SPOOL/.../log)");
    app.add_option("--log-level", a.level, "debug, info, warn or error (default info)")
        ->check(CLI::IsMember({"debug", "info", "warn", "error"}));
    app.add_option("--name", a.name, "the printer's name (default VESTRA ZR8000D)");
    app.add_option("--threads", a.threads,
                   "threads that place a job's picture, 1 to 64 (default: as the CPUs this "
                   "process may use allow, at most 2), as zr80print's --threads")
        ->check(CLI::Range(1, 64));
    app.add_option("--auth-service", a.authService,
                   "PAM service that checks the logins of changes: settings, colour-adjustment "
                   "files, the log (default zr80-printer-app)");
    app.add_option("--admin-group", a.adminGroup,
                   "group whose members may make those changes (default lpadmin)");
}

std::string CheckAppOptions(AppArguments& a) {
    // Only the two schemes our device layer drives; whether PAPPL has the
    // scheme is asked again once the system exists.
    if (a.device != "auto" && a.device.compare(0, 6, "usb://") != 0 &&
        a.device.compare(0, 7, "file://") != 0) {
        return "unsupported device URI " + a.device;
    }
    if (a.state.empty()) {
        a.state = a.spool + "/zr80-printer-app.state";
    }
    if (a.logFile.empty()) {
        a.logFile = a.spool + "/zr80-printer-app.log";
    }
    return {};
}
