#include "front/MidiOutputFile.h"

#include "base/Exception.h"
#include "io/ByteFileIO.h"
#include "io/MemoryFileIO.h"
#include "io/Platform.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
// the object goes away, or when the process is interrupted, unless it has
// been kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& directory) {
        std::mt19937 random(randomSeed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, ".tsn2midi-%08lx.tmp",
                          static_cast<unsigned long>(random()));
            const std::string candidate = directory + "/" + name;
            // Fails instead of opening a file that already exists.
            if (platform::createTemporaryFile(candidate.c_str())) {
                name_ = candidate;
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
            platform::removeFile(name_.c_str());
        }
        platform::forgetTemporaryFile();
    }

    const std::string& name() const { return name_; }
    void keep() { kept_ = true; }

private:
    std::string name_;
    bool kept_ = false;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A pipe or a device cannot go back to fill in the track lengths, and
// putting a file in its place would destroy it: the file is built in memory,
// where every length is known before its bytes go out, then handed over from
// the front to the back.
void writeFrontToBack(const Midi& midi, const std::string& target) {
    MemoryFileIO built;
    built << midi;
    const std::vector<unsigned char>& bytes = built.bytes();
    std::unique_ptr<std::FILE, FileCloser> output(platform::openFile(target.c_str(), "wb"));
    if (!output) {
        throw Exception(ErrorId::CannotOpen);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), output.get()) != bytes.size()) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    // The last bytes leave the buffer only now.
    if (std::fclose(output.release()) != 0) {
        throw Exception(ErrorId::IncompleteWrite);
    }
}

} // namespace

void writeMidiFile(const Midi& midi, const MString& outputName) {
    // A symbolic link stays a link: the file it points to is written.
    std::string target;
    if (!platform::resolveLinks(outputName.c_str(), target)) {
        throw Exception(ErrorId::CannotOpen);
    }
    const platform::FileKind kind = platform::fileKind(target.c_str());
    if (kind == platform::FileKind::other) {
        // Not opened before the bytes are ready: a reader at the other end
        // of a pipe would take an early close for the end of the file.
        writeFrontToBack(midi, target);
        return;
    }
    if (kind != platform::FileKind::missing) {
        // Opening for update changes nothing, but fails for a file the user
        // may not write and for a directory.
        std::FILE* existing = platform::openFile(target.c_str(), "r+b");
        if (existing == nullptr) {
            throw Exception(ErrorId::CannotOpen);
        }
        std::fclose(existing);
    }

    TemporaryFile temporary(platform::directoryOf(target));
    {
        MotorolaFileIO file(MString(temporary.name().c_str()), FileIO::write);
        file << midi;
        // ID 2 when the disk could not take every byte.
        file.close();
    }
    if (kind == platform::FileKind::regular) {
        platform::copyAttributes(target.c_str(), temporary.name().c_str());
    }
    if (!platform::replaceFile(temporary.name().c_str(), target.c_str())) {
        throw Exception(ErrorId::CannotOpen);
    }
    temporary.keep();
}
