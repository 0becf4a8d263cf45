// Where the tools' outputs go, and which files a job touches. An output
// that exists and is not a regular file (a device, a FIFO, a pipe named as
// /dev/fd/N) is written in place, as a shell redirection writes it; a
// regular file, or a name that does not exist yet, is written beside its
// final target (a symbolic link followed to its end) and renamed over that
// target when complete, so the link stays a link and a failed job leaves
// the old file whole.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A file's identity: device and inode once links are followed, or for a
// file that does not exist yet, its folder's device and inode and its name.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // only for a file that does not exist yet

    bool operator==(const FileIdentity& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               name == other.name;
    }
};

// The identity of path ("-" is not a path: the caller asks for the
// standard stream by descriptor). False when it cannot be told (a folder
// of the path is missing or unreadable): such a path cannot clash with a
// file that is there, and its writer reports the reason itself.
bool IdentifyPath(const std::string& path, FileIdentity& identity);
// The identity of an open descriptor; false unless it is a regular file
// (a terminal or a pipe cannot be another argument's file).
bool IdentifyDescriptor(int fd, FileIdentity& identity);

// The mode the user's umask gives a new file, as a shell redirection would.
mode_t NewFileMode();

// The temporary's name pattern in folder, for mkstemp.
std::string TemporaryPattern(const std::string& folder, const char* prefix);

// The files a tool reads and writes, each as its option names it.
struct NamedFile {
    std::string label; // "IMAGE a.jpg", "--output -"
    FileIdentity identity;
};
// Adds path ("-": the standard stream standardStream) to files when it can
// clash with another: a regular file, or a name still to be made. A device
// or a pipe named twice is written twice, as a shell would (-o /dev/null
// --preview /dev/null), and is no file anyone keeps.
void AddNamed(std::vector<NamedFile>& files, const std::string& option, const std::string& path,
              int standardStream);
// "OUTPUT is the same file as OTHER" + tail for the first output that is an
// input or an earlier output; empty when none is.
std::string FindClash(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                      const std::string& tail);

struct OutputTarget {
    std::string path;    // the file to write or to rename onto
    std::string folder;  // where its temporary file goes
    bool inPlace = false; // not a regular file: written directly
};
OutputTarget ResolveOutput(const std::string& path);

// A file written through a temporary beside its target and renamed onto it
// by Commit; removed by Discard or the destructor otherwise. A target that
// is written in place is written directly and never removed. (zr80print's
// job keeps its own temporaries, which its signal handler removes.)
class ReplacedFile {
public:
    ReplacedFile() = default;
    ~ReplacedFile() { Discard(); }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Makes the temporary, with the mode a new file of the user's gets.
    // False with the system's reason, nothing left.
    bool Open(const std::string& path, std::string& error);
    // The path to write to: the temporary or, in place, the target itself.
    const std::string& WritePath() const { return writePath; }
    bool InPlace() const { return target.inPlace; }
    bool Commit(std::string& error);
    void Discard();

private:
    OutputTarget target;
    std::string shown; // the name the user gave, for messages
    std::string writePath;
    bool temporary = false;
};
