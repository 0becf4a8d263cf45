// Several printers in one app: what each printer gets when it is made (at
// start, from the state, by Create-Printer, by the web page or by
// auto-add), the printers that appear on their own, and the web page that
// adds one.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "PrinterApp.h"

namespace zr80app {

namespace {

std::mutex g_setUpLock;
std::set<int> g_setUp; // printer ids that have their supplies, links, ...
bool g_loopback = true;


bool NameTaken(pappl_system_t* system, const std::string& name) {
    struct Look {
        const std::string& name;
        bool taken = false;
    } look{name};
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* data) {
            auto* l = static_cast<Look*>(data);
            l->taken = l->taken || strcasecmp(papplPrinterGetName(printer), l->name.c_str()) == 0;
        },
        &look);
    return look.taken;
}

} // namespace

void SetUpPrinters(bool loopback) { g_loopback = loopback; }

void SetUpPrinter(pappl_printer_t* printer) {
    {
        std::lock_guard<std::mutex> lock(g_setUpLock);
        if (!g_setUp.insert(papplPrinterGetID(printer)).second) {
            return;
        }
    }
    papplPrinterAddLink(printer, "Colour Adjustment Files", "/zr80/color",
                        PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS);
    // The ribbon's level is not known: the stream goes one way only.
    pappl_supply_t ribbon = {};
    ribbon.color = PAPPL_SUPPLY_COLOR_MULTIPLE;
    std::snprintf(ribbon.description, sizeof ribbon.description, "Ink ribbon (Y, M, C)");
    ribbon.is_consumed = true;
    ribbon.level = -1;
    ribbon.type = PAPPL_SUPPLY_TYPE_INK_RIBBON;
    papplPrinterSetSupplies(printer, 1, &ribbon);
    // Jobs queue while one prints: PAPPL's default of one active job answers
    // a second Print-Job with server-error-busy.
    papplPrinterSetMaxActiveJobs(printer, 100);
    if (g_loopback) {
        // Only this machine can reach the printer: nothing to tell the network.
        papplPrinterSetDNSSDName(printer, nullptr);
    }
}

void PrinterCreated(pappl_printer_t* printer, void*) { SetUpPrinter(printer); }

// Each printer's lock is taken outside PAPPL's iteration, which holds the
// system's: the other order hangs with a failing raster request.
void RefreshAllColorChoices(pappl_system_t* system) {
    std::vector<pappl_printer_t*> printers;
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* data) {
            static_cast<std::vector<pappl_printer_t*>*>(data)->push_back(printer);
        },
        &printers);
    for (pappl_printer_t* printer : printers) {
        RefreshColorChoices(printer);
    }
}

pappl_printer_t* AddPrinter(pappl_system_t* system, const std::string& name,
                            const std::string& uri, const std::string& serial,
                            std::string& error) {
    if (name.empty() || name.size() > 127) {
        error = "A printer's name is 1 to 127 characters.";
        return nullptr;
    }
    if (NameTaken(system, name)) {
        error = "There is a printer \"" + name + "\" already.";
        return nullptr;
    }
    const std::string id =
        serial.empty() ? std::string(kDeviceId) : std::string(kDeviceId) + "SN:" + serial + ";";
    pappl_printer_t* printer =
        papplPrinterCreate(system, 0, name.c_str(), kDriverName, id.c_str(), uri.c_str());
    if (printer == nullptr) {
        error = std::string("The printer could not be made: ") + std::strerror(errno);
        return nullptr;
    }
    SetUpPrinter(printer);
    return printer;
}

// Every printer of the model that is there and has no printer of its own
// gets one, named by its serial number. One that goes away keeps its
// printer, its settings and its jobs, which wait for it.
void AddAppeared(pappl_system_t* system) {
    const std::set<std::string> known = SerialsWithPrinters(system);
    for (const FoundPrinter& found : FindOurPrinters()) {
        const std::string uri = DeviceUri("usb/" + found.serial);
        DeviceTarget target;
        if (known.count(found.serial) != 0 || !FindDeviceTarget(uri.c_str(), target)) {
            continue;
        }
        std::string name = std::string(kMakeAndModel) + " " + found.serial, error;
        for (int n = 2; NameTaken(system, name) && n < 100; ++n) {
            name = std::string(kMakeAndModel) + " " + found.serial + " (" + std::to_string(n) + ")";
        }
        if (pappl_printer_t* printer = AddPrinter(system, name, uri, found.serial, error)) {
            papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Added for the printer %s that appeared.",
                            found.serial.c_str());
        } else {
            papplLog(system, PAPPL_LOGLEVEL_ERROR, "No printer for %s: %s", found.serial.c_str(),
                     error.c_str());
        }
    }
}

// On a thread of its own: PAPPL 1.3.1 runs its timer callbacks with the
// system's lock held, and making a printer there waits for that lock for
// ever.
AutoAdder::AutoAdder(pappl_system_t* system) {
    thread_ = std::thread([this, system] {
        std::unique_lock<std::mutex> lock(lock_);
        while (!stop_) {
            lock.unlock();
            if (papplSystemIsRunning(system)) {
                AddAppeared(system);
            }
            lock.lock();
            wake_.wait_for(lock, std::chrono::seconds(2), [this] { return stop_; });
        }
    });
}

AutoAdder::~AutoAdder() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// The printers of the model the app finds now, one a line: the device URI
// a printer of its own takes (add -v), a tab, its description, and a tab
// and the name of its printer when it has one. PAPPL's
// Find-Devices cannot be used (see Login.cpp). Only for this machine: the
// serial numbers are nobody else's business.
bool DevicesResource(pappl_client_t* client, void*) {
    http_t* http = papplClientGetHTTP(client);
    if (!httpAddrLocalhost(httpGetAddress(http))) {
        papplClientRespond(client, HTTP_STATUS_FORBIDDEN, nullptr, nullptr, 0, 0);
        return true;
    }
    std::string text;
    pappl_system_t* system = papplClientGetSystem(client);
    for (const FoundPrinter& found : FindOurPrinters()) {
        const std::string uri = DeviceUri("usb/" + found.serial);
        DeviceTarget ignored;
        if (FindDeviceTarget(uri.c_str(), ignored)) {
            pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, 0, uri.c_str());
            text += uri + "\t" + kMakeAndModel + " " + found.serial;
            text += printer != nullptr ? std::string("\t") + papplPrinterGetName(printer) : "";
            text += "\n";
        }
    }
    papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/plain", 0, text.size());
    httpWrite2(http, text.data(), text.size());
    httpFlushWrite(http);
    return true;
}

namespace {

// A folder of the file device as part of a zr80:/// URI: absolute, no
// "..", and only characters that need no escaping in a URI.
bool CheckFolder(const std::string& folder, std::string& why) {
    if (folder.size() < 2 || folder[0] != '/' || folder.size() > 900) {
        why = "The folder must be an absolute path, such as /var/spool/zr80/studio.";
        return false;
    }
    for (unsigned char c : folder) {
        if (c <= ' ' || c >= 0x7f || std::strchr("%?#\"'<>\\", c) != nullptr) {
            why = "The folder's path may not hold spaces, quotes or any of % ? # < > \\.";
            return false;
        }
    }
    if (folder.find("/../") != std::string::npos ||
        (folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "/..") == 0)) {
        why = "The folder's path may not hold \"..\".";
        return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "The folder cannot be made: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "That is not a folder.";
        return false;
    }
    return true;
}

} // namespace

// The web interface's Add Printer page. PAPPL 1.3.1's own page lists the
// network's printers through Avahi, and without an Avahi daemon its
// browser assertion aborts the whole app; this page lists only what this
// app drives (the printers of the model it finds, and a folder of files)
// and asks Avahi nothing.
bool AddPrinterPage(pappl_client_t* client, void*) {
    if (!papplClientHTMLAuthorize(client)) {
        return true;
    }
    pappl_system_t* system = papplClientGetSystem(client);
    std::string status;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        cups_option_t* form = nullptr;
        const int count = papplClientGetForm(client, &form);
        const char* name = cupsGetOption("printer_name", count, form);
        const char* device = cupsGetOption("device_uri", count, form);
        const char* folder = cupsGetOption("folder", count, form);
        std::string uri, serial, why;
        if (!papplClientIsValidForm(client, count, form)) {
            status = "The form has expired; please try again.";
        } else if (device == nullptr || name == nullptr) {
            status = "Give the printer a name and a device.";
        } else if (std::strcmp(device, "file") == 0) {
            if (CheckFolder(folder != nullptr ? folder : "", why)) {
                uri = DeviceUri("file" + std::string(folder));
            } else {
                status = why;
            }
        } else if (std::strncmp(device, "zr80:///usb/", 12) == 0) {
            uri = device;
            serial = device + 12;
        } else {
            status = "That is not one of the devices offered.";
        }
        if (!uri.empty()) {
            if (pappl_printer_t* printer = AddPrinter(system, name, uri, serial, why)) {
                char path[256];
                papplPrinterGetPath(printer, nullptr, path, sizeof path);
                cupsFreeOptions(count, form);
                papplClientRespondRedirect(client, HTTP_STATUS_FOUND, path);
                return true;
            }
            status = why;
        }
        cupsFreeOptions(count, form);
    }
    // Unlike the printer pages' header, the system pages' one sends no
    // response header of its own.
    papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0);
    papplClientHTMLHeader(client, papplClientGetLocString(client, "Add Printer"), 0);
    papplClientHTMLPuts(client, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">"
                                "<h1 class=\"title\">");
    papplClientHTMLEscape(client, papplClientGetLocString(client, "Add Printer"), 0);
    papplClientHTMLPuts(client, "</h1>\n");
    if (!status.empty()) {
        papplClientHTMLPuts(client, "<div class=\"banner\">");
        papplClientHTMLEscape(client, status.c_str(), 0);
        papplClientHTMLPuts(client, "</div>\n");
    }
    papplClientHTMLStartForm(client, papplClientGetURI(client), false);
    papplClientHTMLPuts(client, "<table class=\"form\"><tbody><tr><th>");
    papplClientHTMLEscape(client, papplClientGetLocString(client, "Name:"), 0);
    papplClientHTMLPuts(client, "</th><td><input type=\"text\" name=\"printer_name\" "
                                "maxlength=\"127\" required></td></tr><tr><th>");
    papplClientHTMLEscape(client, papplClientGetLocString(client, "Device:"), 0);
    papplClientHTMLPuts(client, "</th><td><select name=\"device_uri\">");
    for (const FoundPrinter& found : FindOurPrinters()) {
        const std::string uri = DeviceUri("usb/" + found.serial);
        DeviceTarget ignored;
        if (!FindDeviceTarget(uri.c_str(), ignored)) {
            continue; // a serial number that cannot be part of a URI
        }
        papplClientHTMLPuts(client, "<option value=\"");
        papplClientHTMLEscape(client, uri.c_str(), 0);
        papplClientHTMLPuts(client, "\">");
        papplClientHTMLEscape(client, (std::string(kMakeAndModel) + " " + found.serial).c_str(), 0);
        papplClientHTMLPuts(client, "</option>");
    }
    papplClientHTMLPuts(client, "<option value=\"file\">");
    papplClientHTMLEscape(client, papplClientGetLocString(client, "A file per job in a folder"), 0);
    papplClientHTMLPuts(client, "</option></select></td></tr><tr><th>");
    papplClientHTMLEscape(client, papplClientGetLocString(client, "Folder:"), 0);
    papplClientHTMLPuts(client, "</th><td><input type=\"text\" name=\"folder\" maxlength=\"900\" "
                                "placeholder=\"/var/lib/zr80-printer-app/studio\"></td></tr>"
                                "<tr><th></th><td><input type=\"submit\" value=\"");
    papplClientHTMLEscape(client, papplClientGetLocString(client, "Add Printer"), 0);
    papplClientHTMLPuts(client, "\"></td></tr></tbody></table></form></div></div></div>\n");
    papplClientHTMLFooter(client);
    return true;
}

} // namespace zr80app
