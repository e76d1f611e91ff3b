// Platform: the few things that files and the process do differently on each
// operating system, behind one small set of functions. File names are UTF-8
// everywhere. PlatformPosix.cpp and PlatformWindows.cpp each implement them
// for their system (the other compiles to nothing); Platform.cpp holds what
// the two share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Files

// std::fopen on a UTF-8 name; "b" in mode reads and writes the bytes as they
// are, without it the line ends are the system's. "x" creates a new file and
// fails when one exists. A file open for writing may still be removed by
// removeFile (also on systems that otherwise refuse to remove an open file).
std::FILE* openFile(const char* name, const char* mode);

// A pipe (or a socket) holds whoever opens it to read until a writer comes:
// it is told apart from other things that are not files.
enum class FileKind { missing, regular, directory, pipe, other };
// The owner, group and access rights of a file, for a file that takes its
// place (copyAttributes); known is false where the system has none to give.
struct FileAttributes {
    bool known = false;
    std::uint64_t owner = 0;
    std::uint64_t group = 0;
    std::uint32_t mode = 0;
};
// What name is, symbolic links followed; other is a device. With
// attributes, also those of what it is.
FileKind fileKind(const char* name, FileAttributes* attributes = nullptr);

// True when something is called name, whatever it is: a symbolic link is
// not followed, so one leading nowhere counts too.
bool nameExists(const char* name);

// The size of an open regular file in bytes; 0 for anything else (a pipe or
// a device, whose size is not known before it is read).
std::uint64_t regularFileSize(std::FILE* file);

// The folder of the running program, links followed, ending with a
// separator; empty where the system does not tell.
std::string programFolder();

// The file that writing to name writes: symbolic links are followed to
// their end, also to a target that does not exist yet. False for a loop of
// links.
bool resolveLinks(const std::string& name, std::string& target);

// The folder part of a name ("." for a name without one) and the rest.
std::string directoryOf(const std::string& name);
std::string baseNameOf(const std::string& name);

// True when a and b are the same file however they are written: the same
// existing file, or, when a name does not exist yet, the same name in the
// same folder.
bool sameFile(const char* a, const char* b);

// Puts from in the place of to in one step: a reader of to sees either the
// old file or the new one, never a part.
bool replaceFile(const char* from, const char* to);
bool removeFile(const char* name);

// Gives the open file target the access rights of attributes and, where
// the process may set them, the owner and group; nothing is changed that
// already is so.
void copyAttributes(const FileAttributes& attributes, std::FILE* target);

// A stream that keeps what is written to it, to be read back whole: in
// memory where the system has such streams, elsewhere in a file without a
// name that is gone once closed. For the parts of a conversion that print on
// a std::FILE when nothing may go to a real stream (the embedding API,
// tests). Throws std::bad_alloc when none can be opened.
class MemoryStream {
public:
    MemoryStream();
    ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return file_; }
    // Everything written so far.
    std::string text();

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_ = nullptr;
};

// The process

// Creates name as a new, empty file, open for writing its bytes as they
// are, that is removed when the process is interrupted (interrupt,
// termination or hang-up; Ctrl-C or a closed console window) before
// forgetTemporaryFile is called; the process then ends as the interruption
// would have ended it. Interruptions the process was started to ignore stay
// ignored. Null when the file cannot be created, with errno EEXIST when a
// file of that name exists. One such file at a time.
std::FILE* createTemporaryFile(const char* name);
void forgetTemporaryFile();

// The program's arguments after its name, in UTF-8.
std::vector<std::string> arguments(int argc, char** argv);

// The arguments in UTF-8 in the form main receives them, the program's name
// first, for the programs' entries to hand on.
class ArgumentList {
public:
    ArgumentList(int argc, char** argv);
    int argc() const { return static_cast<int>(strings_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_; // into strings_, ended by nullptr
};

// Unlocked byte access for the single-threaded streams.
inline int putByte(int c, std::FILE* file) {
#ifdef _WIN32
    return _putc_nolock(c, file);
#else
    return putc_unlocked(c, file);
#endif
}

inline int getByte(std::FILE* file) {
#ifdef _WIN32
    return _getc_nolock(file);
#else
    return getc_unlocked(file);
#endif
}

// For the shared part: the identity of an existing file.
struct FileId {
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const FileId& other) const {
        return device == other.device && index == other.index;
    }
};
bool fileId(const char* name, FileId& id);
bool isSeparator(char c);

} // namespace platform
