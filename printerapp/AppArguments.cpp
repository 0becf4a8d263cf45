/*
 * Binds the command line to one AppArguments, then checks what parsing alone cannot.
 * DefineAppOptions has to run before app parses and CheckAppOptions after it; the options and the
 * final callback hold references, so app and the arguments must outlive the parse. The client
 * sub-commands write into the one ClientArguments inside, which works because a run accepts at
 * most one sub-command. The final callback records its name, hands the program's --port on to it
 * and insists on --spool for the server. CheckAppOptions branches on that name: clients get their
 * job id and NAME=VALUE checks, the server its device check and default paths.
 */
#include "AppArguments.h"

#include <CLI/CLI.hpp>

namespace {

// Where the server is and who asks: every client sub-command takes these.
void ClientOptions(CLI::App* sub, ClientArguments& c) {
    sub->add_option("--host", c.host, "the server's host name or address (default localhost)");
    sub->add_option("--port", c.port, "the server's IPP port (default 8631)")
        ->check(CLI::Range(1, 65535));
    sub->add_option("-u,--user", c.user,
                    "the user to ask as, and to log in as where a change needs the admin "
                    "group's login (default: this user)");
    sub->add_flag("--password-stdin", c.passwordStdin,
                  "read the login's password from the first line of standard input (default: "
                  "asked on the terminal when needed)");
}

// The help text is a parameter because an empty -d means different things: the default printer for
// submit, every printer for status and jobs. add and delete define a -d of their own, since it is
// required there.
void PrinterOption(CLI::App* sub, ClientArguments& c, const char* help) {
    sub->add_option("-d,--printer", c.printer, help);
}

} // namespace

void DefineAppOptions(CLI::App& app, AppArguments& a) {
    app.description("An IPP Everywhere printer application for the VESTRA ZR8000D: jobs from any\n"
                    "IPP client are printed through the real zr80rend into the printer's stream.\n"
                    "Without a sub-command (or with \"server\") it runs the server, and prints the\n"
                    "printer's ipp:// URI on a line of its own once it takes jobs; the other\n"
                    "sub-commands ask a running server over IPP.");
    app.name("zr80-printer-app");
    // ZR80_VERSION is joined to the literal before it, so the build has to define it as a quoted
    // string.
    app.set_version_flag("--version", "zr80-printer-app " ZR80_VERSION);
    // The server's options stay on the program itself, so that the command
    // lines of before the sub-commands (the unit's, ./zr80 serve's) still
    // start the server; "server" takes the same ones.
    app.add_option("--spool", a.spool, "spool and state folder (created if missing); required "
                                       "for the server");
    app.add_option("--port", a.port, "IPP and web port (default 8631)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--listen", a.listen,
                   "host name or address to listen on (default localhost: this machine only; "
                   "* for every network)");
    app.add_option("--device", a.device,
                   "the default printer's device URI: usb://..., file:///path, or auto "
                   "(default): the first USB ZR8000D found, else a file per job in --output");
    app.add_option("--output", a.output,
                   "folder of the file device for auto (default: SPOOL/out)");
    app.add_option("--color-dir", a.colorDir,
                   "folder of colour-adjustment files (.ZRC) offered to jobs (default: "
                   "SPOOL/color)");
    app.add_option("--state", a.state, "file that keeps the printers' settings (default: "
                                       "SPOOL/zr80-printer-app.state)");
    app.add_option("--log", a.logFile, "log file, - for standard error (default: SPOOL/.../log)");
    app.add_option("--log-level", a.level, "debug, info, warn or error (default info)")
        ->check(CLI::IsMember({"debug", "info", "warn", "error"}));
    app.add_option("--name", a.name, "the default printer's name (default VESTRA ZR8000D)");
    // The range is checked on a value that was typed, so the initial 0 (as the CPUs allow)
    // survives when the option is absent, while an explicit --threads 0 is refused.
    app.add_option("--threads", a.threads,
                   "threads that place a job's picture, 1 to 64 (default: as the CPUs this "
                   "process may use allow, at most 2), as zr80print's --threads")
        ->check(CLI::Range(1, 64));
    app.add_option("--auth-service", a.authService,
                   "PAM service that checks the logins of changes: settings, colour-adjustment "
                   "files, the log (default zr80-printer-app)");
    app.add_option("--admin-group", a.adminGroup,
                   "group whose members may make those changes (default lpadmin)");
    app.add_flag("--auto-add", a.autoAdd,
                 "give every USB ZR8000D that is plugged in a printer of its own, known by its "
                 "serial number (the default printer's auto then takes only a USB printer "
                 "without one)");
    // Simulated printers for the tests: each folder in DIR is a plugged-in
    // ZR8000D whose serial number is the folder's name and whose jobs are
    // files in it. Not for users, so not in the help.
    app.add_option("--test-devices", a.testDevices)->group("");

    CLI::App* server = app.add_subcommand("server", "run the server (the default)");
    // Lets options that server itself does not know go up to the program, so "server --spool DIR"
    // and "--spool DIR server" fill the same field.
    server->fallthrough();
    ClientArguments& c = a.client;
    CLI::App* submit = app.add_subcommand("submit", "print files");
    PrinterOption(submit, c, "the printer (default: the default printer)");
    // As with --threads, 0 cannot be typed: it stays as the sign that no copies were asked for,
    // and Submit then leaves the attribute out.
    submit->add_option("-n,--copies", c.copies, "copies, 1 to 50")->check(CLI::Range(1, 50));
    submit->add_option("-o", c.options,
                       "a job attribute NAME=VALUE, e.g. media=na_legal_8.5x14in, "
                       "orientation-requested=landscape, zr80-density=high-contrast "
                       "(the options sub-command lists them)");
    submit->add_option("-t,--title", c.title, "the job's name (default: the file's name)");
    submit->add_option("files", c.files, "the files to print")->required()->check(CLI::ExistingFile);
    CLI::App* status = app.add_subcommand("status", "the server's and the printers' state");
    PrinterOption(status, c, "only this printer");
    CLI::App* jobs = app.add_subcommand("jobs", "the jobs waiting and printing");
    PrinterOption(jobs, c, "the printer (default: every printer)");
    jobs->add_flag("-a,--all", c.all, "the ended jobs too");
    CLI::App* cancel = app.add_subcommand("cancel", "cancel a job, or every job with -a");
    PrinterOption(cancel, c, "the job's printer (default: the default printer)");
    cancel->add_flag("-a,--all", c.all, "every job of the printer that has not ended");
    // Neither required nor checked here, because -a may stand in its place; CheckAppOptions
    // decides between the two and looks at the digits.
    cancel->add_option("job", c.jobId, "the job's id");
    app.add_subcommand("printers", "the printers");
    app.add_subcommand("devices", "the printers the server can reach, as device URIs for add");
    app.add_subcommand("drivers", "the drivers");
    CLI::App* options = app.add_subcommand("options", "the job attributes a printer takes");
    PrinterOption(options, c, "the printer (default: the default printer)");
    CLI::App* add = app.add_subcommand("add", "add a printer");
    add->add_option("-d,--printer", c.printer, "the new printer's name")->required();
    add->add_option("-v,--device", c.device,
                    "its device: zr80:///... (as devices lists them), usb://...?serial=SN, or "
                    "file:///folder (a file per job)")
        ->required();
    add->add_option("-m,--driver", c.driver, "its driver (default vestra_zr8000d)");
    add->add_option("-o", c.options, "a printer attribute NAME=VALUE, e.g. printer-location=...");
    CLI::App* remove = app.add_subcommand("delete", "delete a printer and its jobs");
    // Required, unlike PrinterOption's -d, so that a delete without a name does not fall back to
    // the default printer.
    remove->add_option("-d,--printer", c.printer, "the printer")->required();
    CLI::App* modify = app.add_subcommand("modify", "change a printer's settings");
    PrinterOption(modify, c, "the printer (default: the default printer)");
    modify->add_option("-o", c.options,
                       "a printer attribute NAME=VALUE, e.g. zr80-density-default=photo, "
                       "printer-location=...")
        ->required();
    // Named byDefault because default is a C++ keyword; delete's variable is called remove for the
    // same reason.
    CLI::App* byDefault =
        app.add_subcommand("default", "show the default printer, or make -d the default");
    PrinterOption(byDefault, c, "the printer to make the default");
    app.add_subcommand("shutdown", "stop the running server");
    app.add_subcommand("autoadd", "add a printer for each USB ZR8000D that has none");
    // None or one: with none, command keeps its initial "server".
    app.require_subcommand(0, 1);
    // An empty filter gives all the sub-commands defined so far, whereas get_subcommands() without
    // an argument, in the callback below, gives those that were parsed. The loop therefore has to
    // follow the last add_subcommand. server is left out because its --port is the program's own,
    // reached by fallthrough, and not the client's.
    for (CLI::App* sub : app.get_subcommands({})) {
        if (sub != server) {
            ClientOptions(sub, c);
        }
    }
    // Runs once parsing is done, when the counts are final. "--port 9000 status" sets client.port
    // to 9000; in "--port 9000 status --port 9001" the sub-command's own 9001 stays.
    app.final_callback([&app, &a] {
        for (CLI::App* sub : app.get_subcommands()) {
            a.command = sub->get_name();
            // "zr80-printer-app --port N status" means the server on port N,
            // as the same --port before "server" does.
            if (a.command != "server" && app.count("--port") > 0 && sub->count("--port") == 0) {
                a.client.port = a.port;
            }
        }
        // Not marked required on the option itself, since the client commands do without a spool.
        // Throwing CLI11's own error reports it like its other missing options.
        if (a.command == "server" && a.spool.empty()) {
            throw CLI::RequiredError("--spool");
        }
    });
}

std::string CheckAppOptions(AppArguments& a) {
    if (a.command != "server") {
        const ClientArguments& c = a.client;
        // True when both or neither are given: with -a and an id it compares true with true, with
        // neither false with false. c.all then tells which of the two messages fits.
        if (a.command == "cancel" && c.all == !c.jobId.empty()) {
            return c.all ? "cancel takes a job id or -a, not both" : "cancel needs a job id or -a";
        }
        // Cancel converts the id with atoi, which would read "12x" as 12 and so cancel another job
        // than the one typed.
        if (a.command == "cancel" && !c.all && c.jobId.find_first_not_of("0123456789") != std::string::npos) {
            return "job ids are numbers: " + c.jobId;
        }
        for (const std::string& o : c.options) {
            // An empty string has no '=' and is caught by the first test, so front() is not called
            // on one. "NAME=" passes, with an empty value. AddOptions relies on the '=' being
            // there.
            if (o.find('=') == std::string::npos || o.front() == '=') {
                return "-o takes NAME=VALUE: " + o;
            }
        }
        return {};
    }
    // Only the two schemes our device layer drives; whether PAPPL has the
    // scheme is asked again once the system exists.
    if (a.device != "auto" && a.device.compare(0, 6, "usb://") != 0 &&
        a.device.compare(0, 7, "file://") != 0) {
        return "unsupported device URI " + a.device;
    }
    // spool is not empty here, as the final callback refuses a server without one. With --spool
    // /var/zr80 the file is /var/zr80/zr80-printer-app.state.
    if (a.state.empty()) {
        a.state = a.spool + "/zr80-printer-app.state";
    }
    // The "-" for standard error counts as given and is left alone.
    if (a.logFile.empty()) {
        a.logFile = a.spool + "/zr80-printer-app.log";
    }
    return {};
}
