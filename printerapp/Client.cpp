// The sub-commands that ask a running server: each is one or a few IPP
// requests to the server's loopback (or given) address, the same requests
// any IPP client could send, answered by the server's own checks and
// logins. Nothing here touches the server's files.
#include <termios.h>
#include <unistd.h>

#include <cups/cups.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "AppArguments.h"
#include "PrinterApp.h"

namespace zr80app {

namespace {

// At namespace scope because GivePassword returns a pointer into it, which has to stay valid after
// the callback has returned.
std::string g_password; // --password-stdin's, read once

// CUPS calls this when the server demands a login, so commands that need none do not prompt. A
// null answer means no password and gives up the login. That happens when standard input is not a
// terminal and no password was read from it; an empty first line counts as none read.
const char* GivePassword(const char* prompt, http_t*, const char*, const char*, void*) {
    if (!g_password.empty()) {
        return g_password.c_str();
    }
    // No password from standard input: ask on the terminal, as lp does.
    return isatty(0) ? cupsGetPassword(prompt) : nullptr;
}

// What the commands need of a printer: requests to the printer itself go to uri, while deleting it
// or making it the default goes to the system and names it by id.
struct PrinterRef {
    std::string name, uri;
    int id = 0;
};

// One connection to the server and the requests made over it. Connect has to succeed before Send,
// Get or anything built on them is called. The commands take the object by reference, because its
// destructor closes the connection.
class Server {
public:
    explicit Server(const ClientArguments& c) : c_(c) {
        base_ = "ipp://" + (c.host.find(':') != std::string::npos ? "[" + c.host + "]" : c.host) +
                ":" + std::to_string(c.port);
    }
    ~Server() {
        if (http_ != nullptr) {
            httpClose(http_);
        }
    }
    // Tries IPv4 and IPv6 addresses alike and gives up after 10000 ms. The reason is printed here,
    // so callers just return their status.
    bool Connect() {
        http_ = httpConnect2(c_.host.c_str(), c_.port, nullptr, AF_UNSPEC,
                             HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
        if (http_ == nullptr) {
            std::fprintf(stderr, "zr80-printer-app: no server answers at %s: %s\n",
                         base_.c_str(), cupsLastErrorString());
        }
        return http_ != nullptr;
    }
    std::string SystemUri() const { return base_ + "/ipp/system"; }
    std::string DefaultUri() const { return base_ + "/ipp/print"; }
    http_t* Http() { return http_; }

    // A request to the system (system-uri) or a printer (printer-uri).
    static ipp_t* Request(ipp_op_t op, const char* uriName, const std::string& uri) {
        // ippNewRequest has already put in the charset and language, which IPP wants first and the
        // target URI right after them. Callers add their further operation attributes next and
        // job, printer or system ones last, so that each group stays in one piece.
        ipp_t* request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        return request;
    }

    // Sends and reads the answer; on an IPP error says what and returns null.
    ipp_t* Send(ipp_t* request, const std::string& what, const char* file = nullptr) {
        // Has to be read before sending, as the CUPS calls below free the request, whether it
        // succeeds or not. A caller must not touch or delete a request it has passed to Send; the
        // answer returned is the caller's to delete.
        const std::string resource = ResourceOf(request);
        ipp_t* response = file != nullptr
                              ? cupsDoFileRequest(http_, request, resource.c_str(), file)
                              : cupsDoRequest(http_, request, resource.c_str());
        // IPP's success codes lie at or below this one, so an answer such as "ok, but some
        // attributes were ignored" is still returned to the caller.
        if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
            const ipp_status_t status = cupsLastError();
            // These three mean that the server wants another or a better login, so the message
            // adds how to give one.
            const bool login = status == IPP_STATUS_ERROR_NOT_AUTHENTICATED ||
                               status == IPP_STATUS_ERROR_NOT_AUTHORIZED ||
                               status == IPP_STATUS_ERROR_FORBIDDEN;
            std::fprintf(stderr, "zr80-printer-app: %s: %s%s\n", what.c_str(), cupsLastErrorString(),
                         login ? " (this needs the login of a member of the server's admin group: "
                                 "-u USER, and the password on the terminal or --password-stdin)"
                               : "");
            // An error may come with an answer or without one; ippDelete takes null.
            ippDelete(response);
            return nullptr;
        }
        return response;
    }

    // From the system's attributes: PAPPL 1.3.1's Get-Printers gives every
    // printer the id 0 and leaves out its URI.
    std::vector<PrinterRef> Printers() {
        // Besides returning the list this refreshes defaultId_, which Find and DefaultId read
        // straight afterwards. When the request fails the list is empty and defaultId_ keeps its
        // former value.
        std::vector<PrinterRef> list;
        ipp_t* request = Request(IPP_OP_GET_SYSTEM_ATTRIBUTES, "system-uri", SystemUri());
        static const char* const wanted[] = {"system-configured-printers",
                                             "system-default-printer-id"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                      nullptr, wanted);
        ipp_t* response = Send(request, "the printers");
        if (response == nullptr) {
            return list;
        }
        defaultId_ = ippGetInteger(
            ippFindAttribute(response, "system-default-printer-id", IPP_TAG_INTEGER), 0);
        ipp_attribute_t* printers =
            ippFindAttribute(response, "system-configured-printers", IPP_TAG_BEGIN_COLLECTION);
        // A missing attribute has a count of 0, so a server without printers gives an empty list.
        for (int i = 0; i < ippGetCount(printers); ++i) {
            ipp_t* col = ippGetCollection(printers, i);
            PrinterRef p;
            p.id = ippGetInteger(ippFindAttribute(col, "printer-id", IPP_TAG_INTEGER), 0);
            const char* name = ippGetString(ippFindAttribute(col, "printer-name", IPP_TAG_ZERO), 0, nullptr);
            p.name = name != nullptr ? name : "";
            // The URI sits one collection deeper, in the first entry of printer-xri-supported. The
            // CUPS getters pass a null through, so if any step of the chain is missing, uri ends
            // up null and the string empty.
            ipp_attribute_t* xri = ippFindAttribute(col, "printer-xri-supported", IPP_TAG_BEGIN_COLLECTION);
            const char* uri = ippGetString(
                ippFindAttribute(ippGetCollection(xri, 0), "xri-uri", IPP_TAG_ZERO), 0, nullptr);
            p.uri = uri != nullptr ? uri : "";
            // Without a name a printer cannot be chosen with -d, and without a URI no request can
            // be addressed to it.
            if (!p.name.empty() && !p.uri.empty()) {
                list.push_back(p);
            }
        }
        // The strings returned by ippGetString belong to the response; they were copied into the
        // PrinterRefs before this.
        ippDelete(response);
        return list;
    }

    // The printer -d names (case as given or not), or the default printer.
    bool Find(const std::string& name, PrinterRef& found) {
        // Has to come before defaultId_ is read below, since this call is what fills it in.
        const std::vector<PrinterRef> list = Printers();
        if (name.empty()) {
            const int id = defaultId_;
            for (const PrinterRef& p : list) {
                if (p.id == id) {
                    found = p;
                    return true;
                }
            }
            std::fprintf(stderr, "zr80-printer-app: the server has no default printer\n");
            return false;
        }
        for (const PrinterRef& p : list) {
            if (strcasecmp(p.name.c_str(), name.c_str()) == 0) {
                found = p;
                return true;
            }
        }
        std::fprintf(stderr, "zr80-printer-app: the server has no printer \"%s\"\n", name.c_str());
        return false;
    }

    // The body of GET PATH, false with the reason said.
    bool Get(const char* path, std::string& body) {
        // Drops header fields left from an earlier request on the same connection.
        httpClearFields(http_);
        // The server may have closed the idle connection since the last request, so one failure
        // leads to a reconnect and a second try; a second failure is reported.
        if (httpGet(http_, path) != 0) {
            httpReconnect2(http_, 10000, nullptr);
            httpClearFields(http_);
            if (httpGet(http_, path) != 0) {
                std::fprintf(stderr, "zr80-printer-app: %s: %s\n", path, cupsLastErrorString());
                return false;
            }
        }
        http_status_t status;
        // CONTINUE means that the final status has not arrived yet; any other value, errors
        // included, ends the loop.
        while ((status = httpUpdate(http_)) == HTTP_STATUS_CONTINUE) {
        }
        char buffer[8192];
        ssize_t n;
        // The body is read before the status is judged, so that an error page does not stay on the
        // connection in front of the next answer. body may therefore hold that page when the
        // result is false.
        while ((n = httpRead2(http_, buffer, sizeof buffer)) > 0) {
            body.append(buffer, size_t(n));
        }
        if (status != HTTP_STATUS_OK) {
            std::fprintf(stderr, "zr80-printer-app: %s: %s\n", path, httpStatus(status));
            return false;
        }
        return true;
    }

    // Asks the server anew on each call, so callers keep the result in a variable before they
    // loop.
    int DefaultId() {
        Printers();
        return defaultId_;
    }

private:
    static std::string ResourceOf(ipp_t* request) {
        ipp_attribute_t* uri = ippFindAttribute(request, "printer-uri", IPP_TAG_URI);
        if (uri == nullptr) {
            uri = ippFindAttribute(request, "system-uri", IPP_TAG_URI);
        }
        char scheme[32], user[256], host[256], resource[1024];
        int port = 0;
        // Negative results are errors, positive ones mere warnings, hence the comparison with OK.
        // Without a usable URI the path is that of the default printer.
        if (uri == nullptr ||
            httpSeparateURI(HTTP_URI_CODING_ALL, ippGetString(uri, 0, nullptr), scheme,
                            sizeof scheme, user, sizeof user, host, sizeof host, &port, resource,
                            sizeof resource) < HTTP_URI_STATUS_OK) {
            return "/ipp/print";
        }
        return resource;
    }

    // A reference: the arguments have to outlive the Server.
    const ClientArguments& c_;
    std::string base_;
    http_t* http_ = nullptr;
    int defaultId_ = 0;
};

// A file's document format from its first bytes: what the printer takes,
// else application/octet-stream, which the server refuses with its reason.
std::string FormatOf(const std::string& path) {
    // 16 bytes are enough for the longest test below, which ends at byte 12. A file that cannot be
    // opened leaves n at 0, so no test matches and the result is application/octet-stream.
    unsigned char b[16] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t n = f != nullptr ? std::fread(b, 1, sizeof b, f) : 0;
    if (f != nullptr) {
        std::fclose(f);
    }
    // The length test keeps the zeros behind a short file's bytes from being compared as if they
    // were content.
    auto starts = [&](const char* magic, size_t at = 0) {
        const size_t len = std::strlen(magic);
        return n >= at + len && std::memcmp(b + at, magic, len) == 0;
    };
    if (n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return "image/jpeg";
    if (starts("\x89PNG")) return "image/png";
    if (starts("II*") || starts("MM\x00*")) return "image/tiff";
    // A RIFF file has a four-byte size between its tag and its type, so WEBP is looked for at
    // offset 8.
    if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
    // These formats begin with a four-byte box size, so "ftyp" and the brand after it start at
    // offset 4.
    if (starts("ftypheic", 4) || starts("ftypheix", 4)) return "image/heic";
    if (starts("ftypmif1", 4) || starts("ftypheif", 4)) return "image/heif";
    if (starts("P6")) return "image/x-portable-pixmap";
    if (starts("P5")) return "image/x-portable-graymap";
    if (starts("RaS2")) return "image/pwg-raster";
    if (starts("UNIRAST")) return "image/urf";
    if (starts("%PDF")) return "application/pdf";
    return "application/octet-stream";
}

// The same number means different things in the two lists: 3 is "pending" for a job but "idle" for
// a printer.
const char* StateName(int state, bool job) {
    if (job) {
        return ippEnumString("job-state", state);
    }
    return ippEnumString("printer-state", state);
}

// Every NAME=VALUE of -o as attributes of GROUP: cupsEncodeOption knows the
// standard ones' types; the driver's own are keywords.
bool AddOptions(ipp_t* request, ipp_tag_t group, const std::vector<std::string>& options) {
    for (const std::string& o : options) {
        // Split at the first '=', so a value may contain more of them: "a=b=c" gives the name a
        // and the value b=c. CheckAppOptions has made sure that there is one.
        const std::string name = o.substr(0, o.find('=')), value = o.substr(o.find('=') + 1);
        if (name.compare(0, 5, "zr80-") == 0) {
            ippAddString(request, group, IPP_TAG_KEYWORD, name.c_str(), nullptr, value.c_str());
        } else if (cupsEncodeOption(request, group, name.c_str(), value.c_str()) == nullptr) {
            // The request has not been sent at this point, so it still belongs to the caller, who
            // deletes it and returns 2 for a bad argument.
            std::fprintf(stderr, "zr80-printer-app: -o %s cannot be sent\n", o.c_str());
            return false;
        }
    }
    return true;
}

// Sends one Print-Job request per file, all to the same printer. A file that fails makes the exit
// status 1, but the files after it are still sent.
int Submit(Server& s, const ClientArguments& c) {
    PrinterRef printer;
    if (!s.Find(c.printer, printer)) {
        return 1;
    }
    int status = 0;
    for (const std::string& file : c.files) {
        ipp_t* request = Server::Request(IPP_OP_PRINT_JOB, "printer-uri", printer.uri);
        // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole name
        // is kept; "/tmp/a.png" becomes "a.png".
        const std::string base = file.substr(file.find_last_of('/') + 1);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                     (c.title.empty() ? base : c.title).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     FormatOf(file).c_str());
        // 0 means that -n was not given; leaving the attribute out lets the printer's default
        // apply.
        if (c.copies > 0) {
            ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", c.copies);
        }
        if (!AddOptions(request, IPP_TAG_JOB, c.options)) {
            ippDelete(request);
            return 2;
        }
        ipp_t* response = s.Send(request, file, file.c_str());
        if (response == nullptr) {
            status = 1;
            continue;
        }
        // The job's id alone, one line a file, for scripts to wait on.
        std::printf("%d\n", ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0));
        ippDelete(response);
    }
    return status;
}

// Formats an attribute of whatever type as text, several values separated by commas, and gives an
// empty string when it is absent. Text beyond the buffer is cut off. A collection is an ipp_t too,
// so ListCollections uses this for members.
std::string Text(ipp_t* response, const char* name) {
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    if (a == nullptr) {
        return {};
    }
    char buffer[1024];
    ippAttributeString(a, buffer, sizeof buffer);
    return buffer;
}

// The printer -d names, or every printer without -d; false (said why) when
// the one named is not there.
bool Chosen(Server& s, const ClientArguments& c, std::vector<PrinterRef>& printers) {
    if (c.printer.empty()) {
        printers = s.Printers();
        return true;
    }
    PrinterRef p;
    if (!s.Find(c.printer, p)) {
        return false;
    }
    printers = {p};
    return true;
}

int Status(Server& s, const ClientArguments& c) {
    std::vector<PrinterRef> printers;
    if (!Chosen(s, c, printers)) {
        return 1;
    }
    // The summary line is about the whole server, so it is left out when -d picks one printer.
    // With two printers it reads: running, 2 printers, default "NAME".
    if (c.printer.empty()) {
        const int id = s.DefaultId();
        std::string name;
        for (const PrinterRef& p : printers) {
            name = p.id == id ? p.name : name;
        }
        std::printf("running, %zu printer%s%s\n", printers.size(), printers.size() == 1 ? "" : "s",
                    name.empty() ? "" : (", default \"" + name + "\"").c_str());
    }
    for (const PrinterRef& p : printers) {
        ipp_t* request = Server::Request(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", p.uri);
        static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                             "printer-state-message", "printer-is-accepting-jobs",
                                             "printer-supply-description", "queued-job-count"};
        // The 6 has to match the length of wanted, as the 2 and the 5 do for the arrays in
        // Printers and Jobs.
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 6,
                      nullptr, wanted);
        ipp_t* response = s.Send(request, p.name);
        if (response == nullptr) {
            return 1;
        }
        const int state =
            ippGetInteger(ippFindAttribute(response, "printer-state", IPP_TAG_ENUM), 0);
        std::printf("%s: %s%s\n", p.name.c_str(), StateName(state, false),
                    ippGetBoolean(ippFindAttribute(response, "printer-is-accepting-jobs",
                                                   IPP_TAG_BOOLEAN),
                                  0)
                        ? ", accepting jobs"
                        : ", not accepting jobs");
        const std::string reasons = Text(response, "printer-state-reasons");
        // "none" is IPP's keyword for having no reason to report.
        if (!reasons.empty() && reasons != "none") {
            std::printf("  reasons: %s\n", reasons.c_str());
        }
        const std::string message = Text(response, "printer-state-message");
        if (!message.empty()) {
            std::printf("  %s\n", message.c_str());
        }
        ipp_attribute_t* supplies = ippFindAttribute(response, "printer-supply-description", IPP_TAG_ZERO);
        for (int i = 0; i < ippGetCount(supplies); ++i) {
            // The ribbon's level cannot be read from the printer.
            std::printf("  %s: level unknown\n", ippGetString(supplies, i, nullptr));
        }
        std::printf("  jobs waiting or printing: %d\n",
                    ippGetInteger(ippFindAttribute(response, "queued-job-count", IPP_TAG_INTEGER), 0));
        ippDelete(response);
    }
    return 0;
}

int Jobs(Server& s, const ClientArguments& c) {
    std::vector<PrinterRef> printers;
    if (!Chosen(s, c, printers)) {
        return 1;
    }
    for (const PrinterRef& p : printers) {
        ipp_t* request = Server::Request(IPP_OP_GET_JOBS, "printer-uri", p.uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                     c.all ? "all" : "not-completed");
        static const char* const wanted[] = {"job-id", "job-name", "job-originating-user-name",
                                             "job-state", "job-state-message"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5,
                      nullptr, wanted);
        ipp_t* response = s.Send(request, p.name);
        if (response == nullptr) {
            return 1;
        }
        // Collects the attributes of one job until its group ends, since the answer is a flat list
        // and not a list of jobs.
        struct Row {
            int id = 0, state = 0;
            std::string name, user, message;
        } row;
        // Prints the job collected so far, if any, and clears the row so that a field missing from
        // the next job does not show this one's value. The columns are separated by tabs.
        auto print = [&] {
            if (row.id != 0) {
                std::printf("%d\t%s\t%s\t%s\t%s%s%s\n", row.id, p.name.c_str(), row.name.c_str(),
                            row.user.c_str(), StateName(row.state, true),
                            row.message.empty() ? "" : ": ", row.message.c_str());
            }
            row = {};
        };
        for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr;
             a = ippNextAttribute(response)) {
            const char* name = ippGetName(a);
            // An attribute without a name separates two groups. The operation attributes come
            // first and hold no job-id, so the print at their end finds id 0 and writes nothing.
            // With jobs 7 and 8, the next separator prints 7.
            if (name == nullptr) {
                print();
            } else if (!std::strcmp(name, "job-id")) {
                row.id = ippGetInteger(a, 0);
            } else if (!std::strcmp(name, "job-state")) {
                row.state = ippGetInteger(a, 0);
            } else if (!std::strcmp(name, "job-name")) {
                row.name = ippGetString(a, 0, nullptr);
            } else if (!std::strcmp(name, "job-originating-user-name")) {
                row.user = ippGetString(a, 0, nullptr);
            } else if (!std::strcmp(name, "job-state-message")) {
                row.message = ippGetString(a, 0, nullptr);
            }
        }
        // No separator follows the last group, so its job is printed here.
        print();
        ippDelete(response);
    }
    return 0;
}

int Cancel(Server& s, const ClientArguments& c) {
    PrinterRef p;
    if (!s.Find(c.printer, p)) {
        return 1;
    }
    // The ids are gathered before the first cancel is sent, so -a and a single id share the loop
    // below.
    std::vector<int> ids;
    if (c.all) {
        // which-jobs is left out, and IPP's default for it is the jobs that have not completed,
        // which are the ones to cancel.
        ipp_t* request = Server::Request(IPP_OP_GET_JOBS, "printer-uri", p.uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     nullptr, "job-id");
        ipp_t* response = s.Send(request, p.name);
        if (response == nullptr) {
            return 1;
        }
        for (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
             a != nullptr; a = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
            ids.push_back(ippGetInteger(a, 0));
        }
        ippDelete(response);
    } else {
        // CheckAppOptions has let through nothing but digits.
        ids.push_back(std::atoi(c.jobId.c_str()));
    }
    int status = 0;
    for (int id : ids) {
        ipp_t* request = Server::Request(IPP_OP_CANCEL_JOB, "printer-uri", p.uri);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
        ipp_t* response = s.Send(request, "job " + std::to_string(id));
        // One failure makes the status 1 and later successes do not reset it; the remaining jobs
        // are still cancelled.
        status = response == nullptr ? 1 : status;
        ippDelete(response);
    }
    return status;
}

int PrintersCommand(Server& s) {
    const int id = s.DefaultId();
    for (const PrinterRef& p : s.Printers()) {
        std::printf("%s%s\n", p.name.c_str(), p.id == id ? " (default)" : "");
    }
    return 0;
}

// Lists of collections the server answers Find-Devices and Find-Drivers
// with: one line a collection, MEMBER1 and MEMBER2 tab-separated.
int ListCollections(Server& s, ipp_op_t op, const char* what, const char* list,
                    const char* first, const char* second) {
    ipp_t* request = Server::Request(op, "system-uri", s.SystemUri());
    ipp_t* response = s.Send(request, what);
    if (response == nullptr) {
        return 1;
    }
    // If the answer has no such list, the count is 0 and nothing is printed, with status 0.
    ipp_attribute_t* cols = ippFindAttribute(response, list, IPP_TAG_BEGIN_COLLECTION);
    for (int i = 0; i < ippGetCount(cols); ++i) {
        ipp_t* col = ippGetCollection(cols, i);
        std::printf("%s\t%s\n", Text(col, first).c_str(), Text(col, second).c_str());
    }
    ippDelete(response);
    return 0;
}

int Options(Server& s, const ClientArguments& c) {
    PrinterRef p;
    if (!s.Find(c.printer, p)) {
        return 1;
    }
    ipp_t* request = Server::Request(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", p.uri);
    // Names no requested attributes, so that the supported and default values come in this one
    // answer.
    ipp_t* response = s.Send(request, p.name);
    if (response == nullptr) {
        return 1;
    }
    std::printf("-n COPIES: 1 to %d\n", kMaxCopies);
    for (const char* name : {"media", "orientation-requested", "print-scaling",
                             "printer-resolution", "print-quality", "zr80-density",
                             "zr80-sharpness", "zr80-color-adjustment"}) {
        // "media" is looked up as media-supported and, below, media-default. What the printer does
        // not report as supported is skipped.
        const std::string supported = Text(response, (std::string(name) + "-supported").c_str());
        if (supported.empty()) {
            continue;
        }
        std::printf("-o %s=%s (default %s)\n", name, supported.c_str(),
                    Text(response, (std::string(name) + "-default").c_str()).c_str());
    }
    ippDelete(response);
    return 0;
}

// What add -v takes, as the printer's device URI: always one of the app's
// own (zr80:///...), so that the device behind it is looked up per job.
bool AppDeviceUri(const std::string& given, std::string& uri) {
    if (given.compare(0, 7, "zr80://") == 0) {
        uri = given;
        return true;
    }
    if (given.compare(0, 8, "file:///") == 0) {
        uri = "zr80:///file/" + given.substr(8);
        return true;
    }
    const auto at = given.find("serial=");
    if (given.compare(0, 6, "usb://") == 0 && at != std::string::npos) {
        uri = "zr80:///usb/" + given.substr(at + 7, given.find('&', at) - at - 7);
        return true;
    }
    std::fprintf(stderr,
                 "zr80-printer-app: the device must be zr80:///..., usb://...?serial=SN or "
                 "file:///folder: %s\n",
                 given.c_str());
    return false;
}

int Add(Server& s, const ClientArguments& c) {
    std::string uri;
    // Checked before a request is built, so a bad device gives 2 and nothing reaches the server.
    if (!AppDeviceUri(c.device, uri)) {
        return 2;
    }
    ipp_t* request = Server::Request(IPP_OP_CREATE_PRINTER, "system-uri", s.SystemUri());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "printer-service-type", nullptr,
                 "print");
    // PAPPL takes the driver and the device as operation attributes.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr,
                 c.driver.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr,
                 uri.c_str());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr,
                 c.printer.c_str());
    // Comes last because these belong to the printer group, which printer-name has just opened.
    if (!AddOptions(request, IPP_TAG_PRINTER, c.options)) {
        ippDelete(request);
        return 2;
    }
    ipp_t* response = s.Send(request, "adding " + c.printer);
    ippDelete(response);
    return response == nullptr ? 1 : 0;
}

int Delete(Server& s, const ClientArguments& c) {
    PrinterRef p;
    if (!s.Find(c.printer, p)) {
        return 1;
    }
    ipp_t* request = Server::Request(IPP_OP_DELETE_PRINTER, "system-uri", s.SystemUri());
    // The request goes to the system, which knows the printer by its id; this is the id that
    // Printers read from the system's attributes.
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-id", p.id);
    ipp_t* response = s.Send(request, "deleting " + p.name);
    ippDelete(response);
    return response == nullptr ? 1 : 0;
}

int Modify(Server& s, const ClientArguments& c) {
    PrinterRef p;
    if (!s.Find(c.printer, p)) {
        return 1;
    }
    // Sent to the printer's own URI, unlike add and delete, which ask the system.
    ipp_t* request = Server::Request(IPP_OP_SET_PRINTER_ATTRIBUTES, "printer-uri", p.uri);
    if (!AddOptions(request, IPP_TAG_PRINTER, c.options)) {
        ippDelete(request);
        return 2;
    }
    ipp_t* response = s.Send(request, p.name);
    ippDelete(response);
    return response == nullptr ? 1 : 0;
}

int Default(Server& s, const ClientArguments& c) {
    PrinterRef p;
    // Without -d this just reads and prints the default; with -d it changes a setting of the
    // system.
    if (c.printer.empty()) {
        if (!s.Find("", p)) {
            return 1;
        }
        std::printf("%s\n", p.name.c_str());
        return 0;
    }
    if (!s.Find(c.printer, p)) {
        return 1;
    }
    ipp_t* request = Server::Request(IPP_OP_SET_SYSTEM_ATTRIBUTES, "system-uri", s.SystemUri());
    ippAddInteger(request, IPP_TAG_SYSTEM, IPP_TAG_INTEGER, "system-default-printer-id", p.id);
    ipp_t* response = s.Send(request, "the default printer");
    ippDelete(response);
    return response == nullptr ? 1 : 0;
}

// Asks the server to stop; it ends once the job printing now has ended
// (a minute at most), and this waits for it to stop answering.
int Shutdown(Server& s, const ClientArguments& c) {
    ipp_t* request = Server::Request(IPP_OP_SHUTDOWN_ALL_PRINTERS, "system-uri", s.SystemUri());
    ipp_t* response = s.Send(request, "shutdown");
    if (response == nullptr) {
        return 1;
    }
    ippDelete(response);
    // 700 pauses of 100 ms make the 70 s of the message below, plus the time the probes take. This
    // outlasts the minute that the last job may need.
    for (int i = 0; i < 700; ++i) {
        // A fresh connection shows whether the server still accepts any. A failed attempt, after
        // 1000 ms at most, is taken as the server having stopped.
        http_t* probe = httpConnect2(c.host.c_str(), c.port, nullptr, AF_UNSPEC,
                                     HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000, nullptr);
        if (probe == nullptr) {
            return 0;
        }
        httpClose(probe);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "zr80-printer-app: the server still answers after 70 s\n");
    return 1;
}

// A printer for every printer of the model the server finds that has none
// yet (the server's --auto-add does the same by itself).
int AutoAdd(Server& s, const ClientArguments& c) {
    std::string body;
    if (!s.Get("/zr80/devices", body)) {
        return 1;
    }
    int status = 0;
    size_t at = 0;
    while (at < body.size()) {
        const size_t end = body.find('\n', at);
        // For a last line without a newline end is npos; the oversized count is cut at the end of
        // body, and at then becomes body.size(), which ends the loop.
        const std::string line = body.substr(at, end - at);
        at = end == std::string::npos ? body.size() : end + 1;
        const std::string uri = line.substr(0, line.find('\t'));
        if (uri.compare(0, 12, "zr80:///usb/") != 0) {
            continue;
        }
        if (line.find('\t', uri.size() + 1) != std::string::npos) {
            continue; // it has a printer
        }
        // A copy, so that the driver and the rest of the arguments carry over to Add while device
        // and name change per line.
        ClientArguments add = c;
        add.device = uri;
        add.printer = std::string(kMakeAndModel) + " " + uri.substr(12);
        add.options.clear();
        // A printer that cannot be added sets the status to 1 and the loop goes on with the next.
        // The added names are printed one per line.
        if (Add(s, add) == 0) {
            std::printf("%s\n", add.printer.c_str());
        } else {
            status = 1;
        }
    }
    return status;
}

} // namespace

// Runs one client command and returns its exit status: 0 when it succeeded, 1 when the server
// could not be reached, refused or lacked the printer, 2 for a bad argument. The names compared
// below have to match those of the sub-commands in DefineAppOptions.
int RunClient(const std::string& command, const ClientArguments& c) {
    // Has to come before the first request, because Server::Request puts cupsUser() into each one
    // it builds.
    if (!c.user.empty()) {
        cupsSetUser(c.user.c_str());
    }
    if (c.passwordStdin) {
        // Takes just the first line and does so before connecting, so the password is ready when
        // CUPS calls GivePassword.
        std::getline(std::cin, g_password);
    }
    cupsSetPasswordCB2(GivePassword, nullptr);
    Server s(c);
    if (!s.Connect()) {
        return 1;
    }
    if (command == "submit") return Submit(s, c);
    if (command == "status") return Status(s, c);
    if (command == "jobs") return Jobs(s, c);
    if (command == "cancel") return Cancel(s, c);
    if (command == "printers") return PrintersCommand(s);
    if (command == "devices") {
        std::string body;
        if (!s.Get("/zr80/devices", body)) {
            return 1;
        }
        // Passed on as the server wrote it, the same text that AutoAdd takes apart line by line.
        std::fputs(body.c_str(), stdout);
        return 0;
    }
    if (command == "drivers")
        return ListCollections(s, IPP_OP_PAPPL_FIND_DRIVERS, "the drivers", "smi55357-driver-col",
                               "smi55357-driver", "smi55357-driver-info");
    if (command == "options") return Options(s, c);
    if (command == "add") return Add(s, c);
    if (command == "delete") return Delete(s, c);
    if (command == "modify") return Modify(s, c);
    if (command == "default") return Default(s, c);
    if (command == "shutdown") return Shutdown(s, c);
    if (command == "autoadd") return AutoAdd(s, c);
    std::fprintf(stderr, "zr80-printer-app: no sub-command %s\n", command.c_str());
    return 2;
}

} // namespace zr80app
