// The web page of the colour-adjustment files: the files the Colour Adjust
// page saves are added here, and jobs and the printing defaults can then
// name them (zr80-color-adjustment).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "PrinterApp.h"

namespace zr80app {

namespace {

// The name the file is kept under: letters, digits, '-' and '_' of the
// name the user gave, with .zrc; empty when nothing of it is left.
std::string SafeName(const char* name) {
    std::string out;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '_') {
            out += *c;
        }
    }
    return out.empty() ? out : out + ".zrc";
}

} // namespace

bool ColorPage(pappl_client_t* client, void* data) {
    auto* printer = static_cast<pappl_printer_t*>(data);
    if (!papplClientHTMLAuthorize(client)) {
        return true;
    }
    std::string status;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        cups_option_t* form = nullptr;
        int count = papplClientGetForm(client, &form);
        if (!papplClientIsValidForm(client, count, form)) {
            status = "The form has expired; please try again.";
        } else {
            for (int i = 0; i < count; ++i) {
                papplLogPrinter(printer, PAPPL_LOGLEVEL_DEBUG, "colour form %s=%s",
                                form[i].name, form[i].value);
            }
            const char* file = cupsGetOption("file", count, form);
            // PAPPL keeps an uploaded file under a name of its own, so the
            // user names the choice.
            std::string safe = SafeName(cupsGetOption("name", count, form));
            if (file == nullptr || safe.empty()) {
                status = "Choose a colour-adjustment file (.ZRC) and give it a name.";
            } else if (std::string why; !CheckColorFile(file, why)) {
                status = safe + ": " + why;
            } else {
                std::ifstream in(file, std::ios::binary);
                std::ofstream out(Config().colorDir + "/" + safe, std::ios::binary);
                out << in.rdbuf();
                out.close();
                status = out ? "Added " + safe + "." : "Could not store " + safe + ".";
                if (out) {
                    RefreshColorChoices(printer);
                }
            }
        }
        cupsFreeOptions(count, form);
    }
    // The header sends the response's own header too.
    papplClientHTMLPrinterHeader(client, printer, "Colour Adjustment Files", 0, nullptr, nullptr);
    if (!status.empty()) {
        papplClientHTMLPrintf(client, "<div class=\"banner\">%s</div>\n", status.c_str());
    }
    papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\"><p>Files saved by the driver's "
                                "Colour Adjust page; choose one under Printing Defaults.</p><ul>");
    for (const auto& [keyword, path] : ColorFiles()) {
        papplClientHTMLPuts(client, "<li>");
        papplClientHTMLEscape(client, keyword.c_str(), 0);
        papplClientHTMLPuts(client, "</li>");
    }
    papplClientHTMLPuts(client, "</ul>");
    papplClientHTMLStartForm(client, papplClientGetURI(client), true);
    papplClientHTMLPuts(client, "<input type=\"file\" name=\"file\" accept=\".zrc,.ZRC\"> "
                                "Name: <input type=\"text\" name=\"name\" pattern=\"[A-Za-z0-9_-]+\"> "
                                "<input type=\"submit\" value=\"Add File\"></form></div></div>\n");
    papplClientHTMLPrinterFooter(client);
    return true;
}

} // namespace zr80app
