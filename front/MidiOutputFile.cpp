#include "front/MidiOutputFile.h"

#include "base/Exception.h"
#include "io/ByteFileIO.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

uint32_t randomSeed() {
    try {
        std::random_device device;
        return device();
    } catch (...) {
        return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

// A new, empty file with a unique name in a directory, removed again when
// the object goes away unless it has been kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& directory) {
        std::mt19937 random(randomSeed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".tsn2midi-%08lx.tmp",
                          static_cast<unsigned long>(random()));
            const fs::path candidate = directory / name;
            // "x": fails instead of opening a file that already exists.
            std::FILE* file = std::fopen(candidate.c_str(), "wbx");
            if (file != nullptr) {
                std::fclose(file);
                path_ = candidate;
                return;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        throw Exception(ErrorId::CannotOpen);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!kept_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }

    const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

// The file that is really written: a symbolic link is followed, so that the
// link keeps pointing to the new file.
fs::path resolveTarget(const fs::path& output) {
    std::error_code error;
    if (fs::is_symlink(output, error)) {
        fs::path resolved = fs::canonical(output, error);
        if (!error) {
            return resolved;
        }
    }
    return output;
}

} // namespace

void writeMidiFile(const Midi& midi, const MString& outputName) {
    const fs::path target = resolveTarget(fs::path(outputName.c_str()));
    std::error_code error;
    const bool replacing = fs::exists(target, error);
    if (replacing) {
        // Opening for update changes nothing, but fails for a file the user
        // may not write and for a directory.
        std::FILE* existing = std::fopen(target.c_str(), "r+b");
        if (existing == nullptr) {
            throw Exception(ErrorId::CannotOpen);
        }
        std::fclose(existing);
        if (!fs::is_regular_file(target, error)) {
            // A pipe or a device takes the bytes as they come; putting a
            // file in its place would destroy it.
            MotorolaFileIO file(MString(target.c_str()), FileIO::write);
            file << midi;
            file.close();
            return;
        }
    }

    TemporaryFile temporary(target.parent_path());
    {
        MotorolaFileIO file(MString(temporary.path().c_str()), FileIO::write);
        file << midi;
        const int32_t written = file.tell();
        file.close();
        // Buffered bytes reach the disk only on closing; a full disk shows
        // as a file shorter than what was written.
        const std::uintmax_t size = fs::file_size(temporary.path(), error);
        if (error || size != static_cast<std::uintmax_t>(written)) {
            throw Exception(ErrorId::IncompleteWrite);
        }
    }
    if (replacing) {
        // The new file keeps the access rights of the one it replaces.
        const fs::file_status status = fs::status(target, error);
        if (!error) {
            fs::permissions(temporary.path(), status.permissions(), error);
        }
    }
    fs::rename(temporary.path(), target, error);
    if (error) {
        throw Exception(ErrorId::CannotOpen);
    }
    temporary.keep();
}
