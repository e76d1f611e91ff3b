// Handle machinery shared by the file streams over the C library's buffered
// files.
#pragma once

#include "base/Exception.h"
#include "io/FileIO.h"
#include "io/Platform.h"

#include <cstdio>

// Closes a stream that was written and says whether every byte arrived. A
// write the system refused (a full disk, a file size limit) marks the stream
// in error once, and the C library may drop the bytes it could not write:
// a later flush, seek or close then succeeds with nothing left to write, so
// the mark must be read before the close.
inline bool closeWrittenFile(std::FILE* file) {
    const bool failedBefore = std::ferror(file) != 0;
    return std::fclose(file) == 0 && !failedBefore;
}

// Opens name for a stream whose handle is file, with modes[mode] as the fopen
// mode string (six strings, in OpenMode order). A mode outside the six opens
// nothing: a stream that holds a file keeps it, one without throws ID 1 and
// the result is false. Otherwise the old file is closed with closeOld, the
// new one opened (ID 1 when that fails) and the result is true.
template <class Close>
bool openHandle(std::FILE*& file, const MString& name, FileIO::OpenMode mode,
                const char* const (&modes)[6], Close closeOld) {
    if (mode < FileIO::read || mode > FileIO::appendUpdate) {
        if (!file) {
            throw Exception(ErrorId::CannotOpen);
        }
        return false;
    }
    closeOld();
    file = platform::openFile(name, modes[mode]);
    if (!file) {
        throw Exception(ErrorId::CannotOpen);
    }
    return true;
}

// The C library's buffered update streams ("r+", "w+", "a+") need a
// positioning call between writing and reading. A stream remembers its last
// direction and repositions in place when it turns.

class StreamTurn {
public:
    // Call before every write (output true) or read (output false).
    void before(std::FILE* file, bool output) {
        const Direction next = output ? Direction::output : Direction::input;
        if (last_ != Direction::none && last_ != next) {
            std::fseek(file, 0, SEEK_CUR);
        }
        last_ = next;
    }
    // The stream's handle, ready for a write (output true) or a read; ID 5
    // when the stream is not open.
    std::FILE* ready(std::FILE* file, bool output) {
        if (!file) {
            throw Exception(ErrorId::NotOpen);
        }
        before(file, output);
        return file;
    }
    // A new file or an explicit position starts without a direction.
    void reset() { last_ = Direction::none; }

private:
    enum class Direction { none, input, output };
    Direction last_ = Direction::none;
};
