// The platform helpers on POSIX systems (Linux, the BSDs, macOS).
#ifndef _WIN32

#include "io/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::FILE* openFile(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

FileKind fileKind(const char* name, FileAttributes* attributes) {
    struct stat status;
    if (stat(name, &status) != 0) {
        return FileKind::missing;
    }
    if (attributes) {
        attributes->known = true;
        attributes->owner = status.st_uid;
        attributes->group = status.st_gid;
        attributes->mode = status.st_mode & 07777;
    }
    if (S_ISREG(status.st_mode)) {
        return FileKind::regular;
    }
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        return FileKind::pipe;
    }
    return S_ISDIR(status.st_mode) ? FileKind::directory : FileKind::other;
}

bool nameExists(const char* name) {
    struct stat status;
    return lstat(name, &status) == 0;
}

std::string programFolder() {
#ifdef __linux__
    // The system's own link to the running program's file.
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        const std::string path(buffer, static_cast<std::size_t>(length));
        const std::size_t separator = path.rfind('/');
        if (separator != std::string::npos) {
            return path.substr(0, separator + 1);
        }
    }
#endif
    return std::string();
}

std::uint64_t regularFileSize(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool resolveLinks(const std::string& name, std::string& target) {
    // As many links as the system itself follows before it calls it a loop.
    constexpr int kMaxLinks = 40;
    std::string current = name;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = current;
            return true;
        }
        char buffer[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), buffer, sizeof buffer);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
            return false;
        }
        const std::string link(buffer, static_cast<std::size_t>(length));
        // A relative link is relative to the folder that holds it.
        current = link[0] == '/' ? link : directoryOf(current) + "/" + link;
    }
    return false;
}

bool fileId(const char* name, FileId& id) {
    struct stat status;
    if (stat(name, &status) != 0) {
        return false;
    }
    id.device = static_cast<uint64_t>(status.st_dev);
    id.index = static_cast<uint64_t>(status.st_ino);
    return true;
}

bool isSeparator(char c) {
    return c == '/';
}

bool replaceFile(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

bool removeFile(const char* name) {
    return unlink(name) == 0;
}

void copyAttributes(const FileAttributes& attributes, std::FILE* target) {
    struct stat status;
    const int file = fileno(target);
    if (!attributes.known || fstat(file, &status) != 0) {
        return;
    }
    const uid_t owner = static_cast<uid_t>(attributes.owner);
    const gid_t group = static_cast<gid_t>(attributes.group);
    // Only the super-user may give a file away; anyone may hand it to one
    // of their own groups. Failures leave the file the process's own.
    if (status.st_uid != owner || status.st_gid != group) {
        if (fchown(file, owner, group) != 0) {
            (void)!fchown(file, static_cast<uid_t>(-1), group);
        }
        // After the owner: changing it may clear the set-user-ID bits.
        if (fstat(file, &status) != 0) {
            status.st_mode = 0;
        }
    }
    if ((status.st_mode & 07777) != attributes.mode) {
        (void)!fchmod(file, static_cast<mode_t>(attributes.mode));
    }
}

MemoryStream::MemoryStream() : file_(open_memstream(&buffer_, &size_)) {
    if (file_ == nullptr) {
        throw std::bad_alloc();
    }
}

MemoryStream::~MemoryStream() {
    std::fclose(file_);
    std::free(buffer_);
}

std::string MemoryStream::text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
}

namespace {

// The file to remove when the process is interrupted, kept where a signal
// handler may read it without allocating.
char interruptName[PATH_MAX];
volatile std::sig_atomic_t interruptNameSet = 0;
bool handlersInstalled = false;

const int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterruption(int signal) {
    // Only async-signal-safe calls here: unlink and raise.
    if (interruptNameSet) {
        unlink(interruptName);
    }
    // The handler was reset to the default action on entry (SA_RESETHAND):
    // raised again, the signal ends the process with its usual status.
    raise(signal);
}

void installHandlers() {
    handlersInstalled = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterruption;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kInterruptions) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : kInterruptions) {
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

} // namespace

std::FILE* createTemporaryFile(const char* name) {
    if (!handlersInstalled) {
        installHandlers();
    }
    if (std::strlen(name) >= sizeof interruptName) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // With the interruptions held back, the file never exists unknown to
    // the handler, and the handler never removes a file of that name that
    // another process made.
    sigset_t interruptions;
    sigset_t previous;
    sigemptyset(&interruptions);
    for (int signal : kInterruptions) {
        sigaddset(&interruptions, signal);
    }
    sigprocmask(SIG_BLOCK, &interruptions, &previous);
    const int file = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    int error = errno;
    std::FILE* stream = nullptr;
    if (file >= 0) {
        stream = fdopen(file, "wb");
        if (stream == nullptr) {
            error = errno;
            close(file);
            unlink(name);
        } else {
            std::strcpy(interruptName, name);
            interruptNameSet = 1;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return stream;
}

void forgetTemporaryFile() {
    interruptNameSet = 0;
}

std::vector<std::string> arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

} // namespace platform

#endif
