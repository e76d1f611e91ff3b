// OutputFile: a file that is written whole or not at all, for every program
// that writes one (a MIDI file, a score, a picture).
//
// The bytes go to a new temporary file with a unique name in the folder of
// the target, created so that it cannot be a file or link that was there
// before, and the temporary file replaces the target in one step only when
// it is complete: a failure keeps an earlier file of that name intact, and a
// reader never sees a part. The new file keeps the access rights, owner and
// group of the one it replaces where the process may set them. A symbolic
// link is followed: the file it points to is written and the link stays. An
// existing pipe or device is written directly, once, from the front to the
// back, and is never removed or replaced. An interruption (Ctrl-C,
// termination, hang-up) removes the temporary file.
//
// Use: make an OutputFile, then either hand all bytes to write(), or, for a
// writer that must go back in its file (a positioned stream), write into
// file() when seekable(), leave it open, and call commit(). Bytes for a
// pipe or device must be ready whole before they go out: a reader at the
// other end would take an early close for the end of the file.
#pragma once

#include "base/ErrorId.h"
#include "base/Exception.h"
#include "io/Platform.h"

#include <cstddef>
#include <cstdio>
#include <string>

// The failure of an OutputFile: the identifier, and the system's reason for
// a message.
class OutputFileError : public Exception {
public:
    OutputFileError(ErrorId id, int systemError) : Exception(id), systemError_(systemError) {}
    // An errno value; 0 when none is known.
    int systemError() const { return systemError_; }
    // The system's words for it ("No space left on device"), empty when
    // none is known.
    std::string reason() const;

private:
    int systemError_;
};

class OutputFile {
public:
    // Prepares to write name. Throws ID 1 when it cannot be written: a
    // folder that does not exist or may not be written, a directory, an
    // existing file the user may not write, a loop of links. Every failure
    // is thrown as an OutputFileError.
    explicit OutputFile(const std::string& name);
    // Removes the temporary file unless commit() put it in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The file written in the end: name with its links followed.
    const std::string& target() const { return target_; }
    // True when the bytes go to a temporary file, which may be written in
    // any order; false for a pipe or a device.
    bool seekable() const { return !temporary_.empty(); }
    // The temporary file, open for writing its bytes as they are, when
    // seekable(); it stays the OutputFile's, which closes it.
    std::FILE* file() const { return file_; }

    // Writes count bytes as the whole file and puts it in place. Throws
    // ID 1 when the device or pipe cannot be opened or the file
    // not put in place, ID 2 when not every byte could be stored.
    void write(const void* bytes, std::size_t count);
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
    // Closes the written temporary file and puts it in place of the
    // target; for a pipe or device (not seekable) nothing is left to do.
    // Throws ID 2 when not every byte could be stored, ID 1 when the file
    // cannot be put in place.
    void commit();

    // True when something is already called name, a symbolic link leading
    // nowhere included: a program that refuses to overwrite asks this.
    static bool exists(const std::string& name);

private:
    // Throws id with errno as the reason.
    [[noreturn]] void fail(ErrorId id);

    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr; // the temporary file, until it is closed
    // The owner, group and rights of the regular file replaced, if any.
    platform::FileAttributes replaced_;
    bool done_ = false;
};
