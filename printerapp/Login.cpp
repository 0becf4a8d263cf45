// Logins for the changes: HTTP Basic credentials checked by the PAM
// service, and the user's membership of the admin group.
//
// PAPPL 1.3.1 checks both itself, but on glibc it takes getgrouplist's
// count of groups for a failure, so only users whose primary group is the
// admin group would get in; this callback does the whole check instead.
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PrinterApp.h"

namespace zr80app {

namespace {

struct Credentials {
    const char* user;
    const char* password;
};

int Conversation(int count, const pam_message** messages, pam_response** responses, void* data) {
    auto* credentials = static_cast<Credentials*>(data);
    auto* answers = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (answers == nullptr) {
        return PAM_BUF_ERR;
    }
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_ON:
            answers[i].resp = strdup(credentials->user);
            break;
        case PAM_PROMPT_ECHO_OFF:
            answers[i].resp = strdup(credentials->password);
            break;
        default: // information and errors need no answer
            break;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// IPP operations that only look: what PAPPL checks against a job's owner
// for them (Get-Job-Attributes of another user's job) asks no login.
bool IsLookOnly(ipp_op_t op) {
    switch (op) {
    case IPP_OP_GET_JOB_ATTRIBUTES:
    case IPP_OP_GET_JOBS:
    case IPP_OP_GET_PRINTER_ATTRIBUTES:
    case IPP_OP_GET_DOCUMENT_ATTRIBUTES:
    case IPP_OP_GET_DOCUMENTS:
    case IPP_OP_GET_PRINTERS:
    case IPP_OP_GET_SYSTEM_ATTRIBUTES:
        return true;
    default:
        // PAPPL's own operations are outside the enumeration.
        return op == IPP_OP_PAPPL_FIND_DRIVERS;
    }
}

bool InGroup(const passwd& user, gid_t group) {
    if (user.pw_gid == group) {
        return true;
    }
    std::vector<gid_t> groups(32);
    int count = int(groups.size());
    while (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count) + 32);
        count = int(groups.size());
    }
    for (int i = 0; i < count; ++i) {
        if (groups[size_t(i)] == group) {
            return true;
        }
    }
    return false;
}

http_status_t BasicLogin(pappl_client_t* client, const char* groupName, gid_t group, void* data) {
    const char* service = static_cast<const char*>(data);
    http_t* http = papplClientGetHTTP(client);
    // Printing, and looking at the printer and its jobs, stay open to
    // whoever reaches the printer, as on any shared printer; only changes
    // need the login. PAPPL asks with the printer's print group (none) for
    // printing and for a job of one's own, and with the admin group for
    // changes and for other users' jobs.
    const char* type = httpGetField(http, HTTP_FIELD_CONTENT_TYPE);
    ipp_t* request = papplClientGetRequest(client);
    const bool ipp = papplClientGetMethod(client) == HTTP_STATE_POST && request != nullptr &&
                     type != nullptr && strncasecmp(type, "application/ipp", 15) == 0;
    if (ipp && IsLookOnly(ippGetOperation(request))) {
        return HTTP_STATUS_CONTINUE;
    }
    // PAPPL 1.3.1's Find-Devices also browses DNS-SD, and without an Avahi
    // daemon its browser's assertion aborts the whole app: refused for
    // everyone. The app's devices are listed at /zr80/devices.
    if (ipp && ippGetOperation(request) == IPP_OP_PAPPL_FIND_DEVICES) {
        papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Find-Devices refused (see /zr80/devices)");
        return HTTP_STATUS_FORBIDDEN;
    }
    if (groupName == nullptr || *groupName == '\0' || group == gid_t(-1)) {
        // Without a login, the job's owner is the requesting-user-name, as
        // CUPS takes it: Cancel-Job of one's own job needs no password.
        ipp_attribute_t* user =
            ipp ? ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME) : nullptr;
        const char* current = papplClientGetUsername(client);
        if (user != nullptr && (current == nullptr || *current == '\0')) {
            papplClientSetUsername(client, ippGetString(user, 0, nullptr));
        }
        return HTTP_STATUS_CONTINUE;
    }
    // A password is only taken over TLS, or on this machine's own loopback.
    if (!papplClientIsEncrypted(client) && !httpAddrLocalhost(httpGetAddress(http))) {
        return HTTP_STATUS_UPGRADE_REQUIRED;
    }
    const char* field = httpGetField(http, HTTP_FIELD_AUTHORIZATION);
    if (field == nullptr || strncasecmp(field, "Basic ", 6) != 0) {
        return HTTP_STATUS_UNAUTHORIZED;
    }
    char decoded[512];
    int length = int(sizeof decoded);
    httpDecode64_2(decoded, &length, field + 6);
    char* colon = std::strchr(decoded, ':');
    http_status_t status = HTTP_STATUS_UNAUTHORIZED;
    if (colon != nullptr && colon != decoded) {
        *colon = '\0';
        Credentials credentials = {decoded, colon + 1};
        pam_conv conversation = {Conversation, &credentials};
        pam_handle_t* pam = nullptr;
        int result = pam_start(service, decoded, &conversation, &pam);
        if (result == PAM_SUCCESS) {
            result = pam_authenticate(pam, PAM_SILENT);
        }
        if (result == PAM_SUCCESS) {
            result = pam_acct_mgmt(pam, PAM_SILENT);
        }
        if (pam != nullptr) {
            pam_end(pam, result);
        }
        passwd entry = {}, *user = nullptr;
        char buffer[4096];
        if (result != PAM_SUCCESS) {
            papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Login of \"%s\" refused: %s", decoded,
                           pam_strerror(nullptr, result));
        } else if (getpwnam_r(decoded, &entry, buffer, sizeof buffer, &user) != 0 ||
                   user == nullptr) {
            papplLogClient(client, PAPPL_LOGLEVEL_ERROR, "No account of \"%s\"", decoded);
        } else if (group != gid_t(-1) && !InGroup(*user, group)) {
            papplLogClient(client, PAPPL_LOGLEVEL_INFO, "\"%s\" is not in the admin group",
                           decoded);
            status = HTTP_STATUS_FORBIDDEN;
        } else {
            papplLogClient(client, PAPPL_LOGLEVEL_INFO, "Logged in as \"%s\"", decoded);
            papplClientSetUsername(client, decoded);
            status = HTTP_STATUS_CONTINUE;
        }
    }
    explicit_bzero(decoded, sizeof decoded);
    return status;
}

} // namespace

bool SetUpLogins(pappl_system_t* system, const char* service, const char* adminGroup,
                 std::string& error) {
    if (getgrnam(adminGroup) == nullptr) {
        error = std::string("there is no group ") + adminGroup +
                " for the logins of changes: make it, or name another with --admin-group";
        return false;
    }
    papplSystemSetAdminGroup(system, adminGroup);
    papplSystemSetAuthCallback(system, "Basic", BasicLogin, const_cast<char*>(service));
    return true;
}

} // namespace zr80app
