// How the printer is shared: the TLS keys, and what it tells the network.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <set>
#include <string>

#include "PrinterApp.h"

namespace zr80app {

namespace {

// The names of the IPP printers the network already has, as Avahi sees them
// within a bounded time; false when no Avahi daemon answers.
struct Browse {
    std::set<std::string> names;
    int pending = 0; // browsers that have not said "all for now"
};

void BrowseCallback(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                    const char* name, const char*, const char*, AvahiLookupResultFlags,
                    void* data) {
    auto* browse = static_cast<Browse*>(data);
    if (event == AVAHI_BROWSER_NEW && name != nullptr) {
        browse->names.insert(name);
    } else if (event == AVAHI_BROWSER_ALL_FOR_NOW || event == AVAHI_BROWSER_FAILURE) {
        --browse->pending;
    }
}

void ClientCallback(AvahiClient*, AvahiClientState, void*) {}

bool NetworkPrinterNames(std::set<std::string>& names) {
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (poll == nullptr) {
        return false;
    }
    int error = 0;
    AvahiClient* client =
        avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), ClientCallback, nullptr, &error);
    if (client == nullptr) {
        avahi_simple_poll_free(poll);
        return false;
    }
    Browse browse;
    AvahiServiceBrowser* browsers[2] = {};
    const char* types[2] = {"_ipp._tcp", "_ipps._tcp"};
    for (int i = 0; i < 2; ++i) {
        browsers[i] = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                types[i], nullptr, AvahiLookupFlags(0),
                                                BrowseCallback, &browse);
        browse.pending += browsers[i] != nullptr;
    }
    // Avahi answers "all for now" from its cache within about a second; a
    // network that says nothing in three is taken as it is.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (browse.pending > 0 && std::chrono::steady_clock::now() < end) {
        if (avahi_simple_poll_iterate(poll, 100) < 0) {
            break;
        }
    }
    for (AvahiServiceBrowser* b : browsers) {
        if (b != nullptr) {
            avahi_service_browser_free(b);
        }
    }
    avahi_client_free(client);
    avahi_simple_poll_free(poll);
    names = std::move(browse.names);
    return true;
}

} // namespace

namespace {

std::string g_keyDir;

// PAPPL 1.3.1 points CUPS back at its default folder whenever the host name
// is set, which Avahi does after the start and on every change of name.
bool KeepKeyFolder(pappl_system_t* system, void*) {
    char host[256];
    cupsSetServerCredentials(g_keyDir.c_str(), papplSystemGetHostName(system, host, sizeof host), 1);
    return true;
}

} // namespace

bool KeepTlsKeys(pappl_system_t* system, const std::string& spool, std::string& error) {
    // CUPS keeps the key and the self-signed certificate (named after the
    // host, made when the first TLS client comes) in ~/.cups/ssl, or in
    // /etc/cups/ssl for root, and PAPPL 1.3.1 has no setting of its own.
    // Unprivileged, as the service runs, HOME points CUPS's default at the
    // app's own folder; as root the folder is named again every second
    // (a TLS client in the second after a change of host name could still
    // find its key made in /etc/cups/ssl: run it as its own user).
    g_keyDir = spool + "/.cups/ssl";
    for (const std::string& dir : {spool + "/.cups", g_keyDir}) {
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            error = dir + ": " + std::strerror(errno);
            return false;
        }
    }
    if (getuid() != 0) {
        setenv("HOME", spool.c_str(), 1);
    }
    KeepKeyFolder(system, nullptr);
    if (getuid() == 0) {
        papplSystemAddTimerCallback(system, time(nullptr), 1, KeepKeyFolder, nullptr);
    }
    return true;
}

bool IsLoopback(const std::string& listen) {
    return listen == "localhost" || listen == "localhost." || listen == "::1" ||
           listen == "[::1]" || listen.compare(0, 4, "127.") == 0;
}

void Advertise(pappl_system_t* system, pappl_printer_t* printer, const std::string& listen,
               const std::string& name) {
    if (IsLoopback(listen)) {
        // Only this machine can reach the printer: nothing to tell the network.
        papplPrinterSetDNSSDName(printer, nullptr);
        papplSystemSetDNSSDName(system, nullptr);
        return;
    }
    std::set<std::string> taken;
    if (!NetworkPrinterNames(taken)) {
        std::fprintf(stderr, "zr80-printer-app: no Avahi daemon answers: the printer is not "
                             "advertised on the network\n");
    }
    // A name another printer has is not ours to take: Avahi would refuse
    // it, and the printer would silently stay unadvertised.
    std::string chosen = name;
    for (int n = 2; taken.count(chosen) != 0 && n < 100; ++n) {
        chosen = name + " (" + std::to_string(n) + ")";
    }
    if (chosen != name) {
        std::fprintf(stderr,
                     "zr80-printer-app: another printer on the network is called \"%s\"; this "
                     "one is advertised as \"%s\"\n",
                     name.c_str(), chosen.c_str());
    }
    papplPrinterSetDNSSDName(printer, chosen.c_str());
    papplSystemSetDNSSDName(system, chosen.c_str());
}

namespace {
std::string Host(pappl_system_t* system, const std::string& listen) {
    if (IsLoopback(listen)) {
        return "localhost";
    }
    if (listen == "*") {
        // Every network: the machine's own name, which its network resolves
        // (PAPPL takes Avahi's .local name when Avahi runs).
        char name[256];
        return papplSystemGetHostName(system, name, sizeof name);
    }
    return listen.find(':') != std::string::npos && listen[0] != '[' ? "[" + listen + "]" : listen;
}
} // namespace

std::string PrinterUri(pappl_system_t* system, const std::string& listen, int port) {
    return "ipp://" + Host(system, listen) + ":" + std::to_string(port) + "/ipp/print";
}

std::string BaseUrl(pappl_system_t* system, const std::string& listen, int port) {
    return "http://" + Host(system, listen) + ":" + std::to_string(port);
}

} // namespace zr80app
