#include "io/OutputFile.h"

#include "base/Exception.h"
#include "io/Platform.h"
#include "io/StreamSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

uint32_t randomSeed() {
    try {
        std::random_device device;
        return device();
    } catch (...) {
        return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

// A new, empty file with a unique name in directory, open for writing as
// file, registered to be removed when the process is interrupted; empty
// when none can be made, with errno telling why.
std::string createTemporary(const std::string& directory, std::FILE*& file) {
    // Names only need to differ: a name taken is tried again. A small generator,
    // cheap to seed, unlike one with a large state.
    std::minstd_rand random(randomSeed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".tsn2midi-%08lx.tmp",
                      static_cast<unsigned long>(random()));
        const std::string candidate = directory + "/" + name;
        // Fails instead of opening a file or link that already exists.
        file = platform::createTemporaryFile(candidate.c_str());
        if (file != nullptr) {
            return candidate;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return std::string();
}

} // namespace

OutputFile::OutputFile(const std::string& name) {
    // A symbolic link stays a link: the file it points to is written.
    if (!platform::resolveLinks(name, target_)) {
        fail(ErrorId::CannotOpen);
    }
    platform::FileAttributes attributes;
    const platform::FileKind kind = platform::fileKind(target_.c_str(), &attributes);
    if (kind == platform::FileKind::other || kind == platform::FileKind::pipe) {
        return; // a pipe or a device, written directly
    }
    if (kind != platform::FileKind::missing) {
        // Opening for update changes nothing, but fails for a file the user
        // may not write and for a directory.
        std::FILE* existing = platform::openFile(target_.c_str(), "r+b");
        if (existing == nullptr) {
            fail(ErrorId::CannotOpen);
        }
        std::fclose(existing);
        if (kind == platform::FileKind::regular) {
            replaced_ = attributes;
        }
    }
    temporary_ = createTemporary(platform::directoryOf(target_), file_);
    if (temporary_.empty()) {
        fail(ErrorId::CannotOpen);
    }
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!temporary_.empty()) {
        if (!done_) {
            platform::removeFile(temporary_.c_str());
        }
        platform::forgetTemporaryFile();
    }
}

void OutputFile::fail(ErrorId id) {
    throw OutputFileError(id, errno);
}

std::string OutputFileError::reason() const {
    return systemError_ != 0 ? std::strerror(systemError_) : std::string();
}

void OutputFile::write(const void* bytes, std::size_t count) {
    if (seekable()) {
        if (file_ != nullptr && std::fwrite(bytes, 1, count, file_) != count) {
            fail(ErrorId::IncompleteWrite);
        }
        commit();
        return;
    }
    std::FILE* file = platform::openFile(target_.c_str(), "wb");
    if (file == nullptr) {
        fail(ErrorId::CannotOpen);
    }
    const bool written = std::fwrite(bytes, 1, count, file) == count;
    const int writeError = errno;
    // The last bytes leave the buffer only now.
    const bool closed = closeWrittenFile(file);
    if (!written || !closed) {
        if (!written) {
            errno = writeError;
        }
        fail(ErrorId::IncompleteWrite);
    }
}

void OutputFile::commit() {
    if (!seekable() || done_) {
        return;
    }
    if (file_ != nullptr) {
        // The last bytes leave the buffer before the rights change: a
        // write may clear the set-user-ID bits.
        const bool flushed = std::fflush(file_) == 0;
        const int flushError = errno;
        platform::copyAttributes(replaced_, file_);
        std::FILE* file = file_;
        file_ = nullptr;
        const bool closed = closeWrittenFile(file);
        if (!flushed || !closed) {
            if (!flushed) {
                errno = flushError;
            }
            fail(ErrorId::IncompleteWrite);
        }
    }
    if (!platform::replaceFile(temporary_.c_str(), target_.c_str())) {
        fail(ErrorId::CannotOpen);
    }
    done_ = true;
}

bool OutputFile::exists(const std::string& name) {
    return platform::nameExists(name.c_str());
}
