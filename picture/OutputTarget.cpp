#include "OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The end of a chain of symbolic links, each read relative to the folder it
// is in; path itself when it is no link. False for a loop or a chain too
// long to follow (the kernel's own limit).
bool FollowLinks(const std::string& path, std::string& end) {
    end = path;
    std::vector<char> target(PATH_MAX + 1);
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st;
        if (lstat(end.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return true;
        }
        const ssize_t n = readlink(end.c_str(), target.data(), PATH_MAX);
        if (n <= 0) {
            return false;
        }
        const std::string to(target.data(), std::size_t(n));
        end = to[0] == '/' ? to : Folder(end) + "/" + to;
    }
    return false;
}

// A system call that ran out of memory fails the run as out of memory,
// not as a problem of the file it was about.
std::string SystemError(const std::string& what) {
    if (errno == ENOMEM) {
        throw std::bad_alloc();
    }
    return what + ": " + std::strerror(errno);
}

} // namespace

bool IdentifyPath(const std::string& path, FileIdentity& identity) {
    identity = {};
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        identity.exists = true;
        identity.device = st.st_dev;
        identity.inode = st.st_ino;
        return true;
    }
    // Not there yet: the name it will get in the folder it will be made in,
    // after the links that lead to it (a dangling link names its target).
    std::string end;
    if (errno != ENOENT || !FollowLinks(path, end) || stat(Folder(end).c_str(), &st) != 0) {
        return false;
    }
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.name = Name(end);
    return true;
}

bool IdentifyDescriptor(int fd, FileIdentity& identity) {
    identity = {};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return true;
}

void AddNamed(std::vector<NamedFile>& files, const std::string& option, const std::string& path,
              int standardStream) {
    NamedFile file;
    file.label = option + " " + path;
    const bool known = path == "-" ? IdentifyDescriptor(standardStream, file.identity)
                                   : IdentifyPath(path, file.identity);
    if (known && (path == "-" || !ResolveOutput(path).inPlace)) {
        files.push_back(std::move(file));
    }
}

std::string FindClash(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                      const std::string& tail) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const NamedFile& input : inputs) {
            if (outputs[i].identity == input.identity) {
                return outputs[i].label + " is the same file as " + input.label + tail;
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[i].identity == outputs[j].identity) {
                return outputs[i].label + " is the same file as " + outputs[j].label + tail;
            }
        }
    }
    return {};
}

OutputTarget ResolveOutput(const std::string& path) {
    OutputTarget target;
    struct stat st;
    std::string end;
    if ((stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) || !FollowLinks(path, end)) {
        // A device, a FIFO or a pipe: written as it is. A loop of links is
        // opened as given too, and the system names the loop.
        target.path = path;
        target.inPlace = true;
        return target;
    }
    target.path = end;
    target.folder = Folder(end);
    return target;
}

mode_t NewFileMode() {
    // The umask is read from /proc, not set and set back: the job also runs
    // in the printer application, whose other threads may be creating files.
    mode_t mask = 022;
    bool found = false;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned value = 0;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        }
        std::fclose(status);
        mask = mode_t(value);
    }
    if (!found) {
        mask = umask(022);
        umask(mask);
    }
    return 0666 & ~mask;
}

std::string TemporaryPattern(const std::string& folder, const char* prefix) {
    return folder + "/." + prefix + "-XXXXXX";
}

bool ReplacedFile::Open(const std::string& path, std::string& error) {
    Discard();
    shown = path;
    target = ResolveOutput(path);
    if (target.inPlace) {
        writePath = path;
        return true;
    }
    const mode_t mode = NewFileMode();
    std::string pattern = TemporaryPattern(target.folder, "zr80");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    writePath.reserve(name.size()); // nothing to allocate once the file exists
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = SystemError(path);
        return false;
    }
    writePath.assign(name.data());
    temporary = true;
    const bool moded = fchmod(fd, mode) == 0;
    close(fd);
    if (!moded) {
        error = SystemError(path);
        Discard();
        return false;
    }
    return true;
}

bool ReplacedFile::Commit(std::string& error) {
    if (!temporary) {
        return true;
    }
    if (std::rename(writePath.c_str(), target.path.c_str()) != 0) {
        error = SystemError(shown);
        return false;
    }
    temporary = false;
    return true;
}

void ReplacedFile::Discard() {
    if (temporary) {
        unlink(writePath.c_str());
        temporary = false;
    }
}
