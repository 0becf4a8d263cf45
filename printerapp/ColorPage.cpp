// The web page of the colour-adjustment files: the files the Colour Adjust
// page saves are added, replaced and deleted here, and jobs and the
// printing defaults can then name them (zr80-color-adjustment).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PrinterApp.h"

namespace zr80app {

namespace {

// A colour-adjustment file is 2873 bytes; anything far larger is not one.
// (PAPPL itself drops an uploaded file of more than about 2 MB from the form.)
constexpr long long kMaxColorUpload = 64 * 1024;

std::string Quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

// Copies the upload into the colour folder under a name the listing
// ignores, then renames it into place, so a job never reads half a file.
bool Store(const std::string& from, const std::string& to) {
    // The temporary file is made in the colour folder itself because rename() cannot move a file
    // across file systems. Its leading dot makes ColorFileStem reject it, and mkstemp writes the
    // real name over the X's, so temp is the path to rename or remove later.
    std::string temp = Config().colorDir + "/.upload-XXXXXX";
    int out = mkstemp(temp.data());
    if (out < 0) {
        return false;
    }
    int in = open(from.c_str(), O_RDONLY);
    bool ok = in >= 0;
    char buffer[8192];
    ssize_t n = 0;
    while (ok && (n = read(in, buffer, sizeof buffer)) > 0) {
        // A short write, as on a full disk, counts as a failure and ends the loop.
        ok = write(out, buffer, size_t(n)) == n;
    }
    // read() gives 0 at the end of the file and -1 on an error, so only a copy that reached the
    // end passes.
    ok = ok && n == 0;
    if (in >= 0) {
        close(in);
    }
    // close() stands first so that it runs even after a failed copy; its own result counts because
    // a write error may surface only here.
    ok = close(out) == 0 && ok;
    if (!ok || rename(temp.c_str(), to.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Returns the text for the page's banner, for success and refusal alike. Every check comes before
// Store, so a refused upload leaves the folder as it was.
std::string Add(pappl_client_t* client, pappl_printer_t* printer, int count, cups_option_t* form) {
    const char* file = cupsGetOption("file", count, form);
    const char* length = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_CONTENT_LENGTH);
    struct stat st = {};
    // With a file in the form its own size decides: 65536 bytes pass this test, 65537 do not. When
    // PAPPL has dropped the file, only the request's Content-Length shows why: a 3 MB upload
    // arrives without "file" but is still reported as too large, not as missing.
    if ((file != nullptr && stat(file, &st) == 0 && st.st_size > kMaxColorUpload) ||
        (file == nullptr && length != nullptr && std::atoll(length) > kMaxColorUpload)) {
        return "The file is larger than " + std::to_string(kMaxColorUpload / 1024) +
               " KB: a colour-adjustment file (.ZRC) is 2873 bytes.";
    }
    if (file == nullptr) {
        return "Choose a colour-adjustment file (.ZRC) and give it a name.";
    }
    std::string name, why;
    const char* given = cupsGetOption("name", count, form);
    // A missing name field is treated as an empty name and refused. An accepted name has no slash
    // and no leading dot, so the path built from it below lies directly in the colour folder and
    // is not hidden from the listing.
    if (!CheckColorName(given != nullptr ? given : "", name, why)) {
        return why;
    }
    if (!CheckColorFile(file, why)) {
        // The reason begins with the upload's own path, which is the server's.
        std::string prefix = std::string(file) + ": ";
        if (why.compare(0, prefix.size(), prefix) == 0) {
            why.erase(0, prefix.size());
        }
        return Quoted(name) + " is not a colour-adjustment file: " + why;
    }
    const std::string keyword = ColorKeyword(name);
    // The listing is taken before Store, while the keyword still leads to the earlier file;
    // afterwards the new file could be the one found.
    const auto files = ColorFiles();
    const auto old = files.find(keyword);
    const std::string path = Config().colorDir + "/" + name + ".zrc";
    if (!Store(file, path)) {
        return "Could not store " + Quoted(name) + ": " + std::strerror(errno);
    }
    std::string status;
    if (old != files.end()) {
        // Names that differ only in case are one choice: the new file
        // takes the old one's place.
        if (old->second != path) {
            // With "Photo.ZRC" stored and "photo" added, both have the keyword photo but different
            // paths, so the old file goes once the new one is in place. If the paths are equal,
            // rename has already replaced the file, and unlinking would delete the new one.
            unlink(old->second.c_str());
        }
        status = "Replaced the file of " + keyword + " with " + Quoted(name) + ".";
    } else {
        status = "Added " + Quoted(name) + " as " + keyword + ".";
    }
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Colour-adjustment file %s: %s", keyword.c_str(),
                    status.c_str());
    RefreshAllColorChoices(papplPrinterGetSystem(printer));
    return status;
}

// The form names a keyword, never a path: the path to unlink comes from a fresh listing of the
// folder, so only a file listed there can be deleted. A missing keyword and a file already deleted
// from another browser window get the same answer.
std::string Delete(pappl_printer_t* printer, int count, cups_option_t* form) {
    const char* keyword = cupsGetOption("keyword", count, form);
    const auto files = ColorFiles();
    const auto found = keyword != nullptr ? files.find(keyword) : files.end();
    if (found == files.end()) {
        return "There is no such colour-adjustment file.";
    }
    if (unlink(found->second.c_str()) != 0) {
        return "Could not delete the file of " + found->first + ": " + std::strerror(errno);
    }
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Colour-adjustment file %s deleted",
                    found->first.c_str());
    // Must follow the unlink, because ColorFiles reads the folder anew on each call and would
    // still offer the file before it.
    RefreshAllColorChoices(papplPrinterGetSystem(printer));
    return "Deleted the file of " + found->first + ".";
}

} // namespace

bool ColorPage(pappl_client_t* client, void* data) {
    auto* printer = static_cast<pappl_printer_t*>(data);
    // On false PAPPL has already sent its own response, so nothing more may be written to the
    // client.
    if (!papplClientHTMLAuthorize(client)) {
        return true;
    }
    std::string status;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        cups_option_t* form = nullptr;
        int count = papplClientGetForm(client, &form);
        // Checks the session token that papplClientHTMLStartForm puts into both forms below; a
        // form without a valid one changes nothing.
        if (!papplClientIsValidForm(client, count, form)) {
            status = "The form has expired; please try again.";
        } else if (const char* action = cupsGetOption("action", count, form);
                   action != nullptr && std::strcmp(action, "delete") == 0) {
            status = Delete(printer, count, form);
        } else {
            // The upload form has no action field, so whatever is not "delete" is taken as an
            // upload.
            status = Add(client, printer, count, form);
        }
        // The values that cupsGetOption returned point into this array, so it is freed only after
        // Add or Delete is done; status is a string of its own.
        cupsFreeOptions(count, form);
    }
    // The header sends the response's own header too.
    papplClientHTMLPrinterHeader(client, printer, papplClientGetLocString(client, "Colour Adjustment Files"), 0,
                                 nullptr, nullptr);
    if (!status.empty()) {
        papplClientHTMLPuts(client, "<div class=\"banner\">");
        // The status can contain the name the user typed, so it is escaped here rather than where
        // it is built.
        papplClientHTMLEscape(client, status.c_str(), 0);
        papplClientHTMLPuts(client, "</div>\n");
    }
    papplClientHTMLPuts(client, "<div class=\"row\"><div class=\"col-12\"><p>");
    papplClientHTMLEscape(client,
                          papplClientGetLocString(client, "Files saved by the driver's Colour "
                                                          "Adjust page; choose one under Printing "
                                                          "Defaults."),
                          0);
    papplClientHTMLPuts(client, "</p><table class=\"list\"><tbody>\n");
    // Listed after the form was handled, so the table already shows its result.
    for (const auto& [keyword, path] : ColorFiles()) {
        std::string stem;
        // The stem is shown beside the keyword because the keyword can be hard to read: "Été"
        // becomes u00e9tu00e9. The result needs no check, as ColorFiles lists only names that
        // ColorFileStem accepts.
        ColorFileStem(path.substr(path.rfind('/') + 1), stem);
        papplClientHTMLPuts(client, "<tr><td>");
        papplClientHTMLEscape(client, stem.c_str(), 0);
        papplClientHTMLPuts(client, "</td><td><code>");
        papplClientHTMLEscape(client, keyword.c_str(), 0);
        papplClientHTMLPuts(client, "</code></td><td>");
        papplClientHTMLStartForm(client, papplClientGetURI(client), false);
        // The keyword goes into the attribute unescaped: ColorKeyword produces only a-z, 0-9, "-",
        // "_" and ".", none of which has a meaning in HTML.
        papplClientHTMLPrintf(client,
                              "<input type=\"hidden\" name=\"action\" value=\"delete\">"
                              "<input type=\"hidden\" name=\"keyword\" value=\"%s\">"
                              "<input type=\"submit\" value=\"",
                              keyword.c_str());
        papplClientHTMLEscape(client, papplClientGetLocString(client, "Delete"), 0);
        papplClientHTMLPuts(client, "\"></form></td></tr>\n");
    }
    papplClientHTMLPuts(client, "</tbody></table>\n");
    // The last argument makes the form multipart, which a file upload needs; the delete forms do
    // without it.
    papplClientHTMLStartForm(client, papplClientGetURI(client), true);
    // maxlength only limits typing in the browser; CheckColorName counts the characters again when
    // the form arrives.
    papplClientHTMLPrintf(client,
                          "<input type=\"file\" name=\"file\" accept=\".zrc,.ZRC\"> %s "
                          "<input type=\"text\" name=\"name\" maxlength=\"%d\"> "
                          "<input type=\"submit\" value=\"%s\"></form></div></div>\n",
                          papplClientGetLocString(client, "Name:"), int(kMaxColorNameLength),
                          papplClientGetLocString(client, "Add File"));
    papplClientHTMLPrinterFooter(client);
    return true;
}

} // namespace zr80app
