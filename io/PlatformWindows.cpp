// The platform helpers on Windows. Names arrive in UTF-8 and go to the
// system's wide-character functions, so every name the file system holds can
// be read and written.
#ifdef _WIN32

#include "io/Platform.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <shellapi.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

namespace {

std::wstring widen(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

std::string narrow(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
}

void setErrno(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
    default:
        errno = EIO;
        break;
    }
}

// Every handle lets others read, write and remove the file: the
// interruption handler removes a temporary file that is still open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle for asking about an existing file or folder, or
// INVALID_HANDLE_VALUE.
HANDLE openForQuery(const char* name) {
    return CreateFileW(widen(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A stream on an open handle, which it owns from now on; null (the handle
// closed) when none can be made.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
}

} // namespace

std::FILE* openFile(const char* name, const char* mode) {
    // The fopen mode, taken apart: r, w or a, then + and b in any order.
    const char kind = mode[0];
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool binary = std::strchr(mode, 'b') != nullptr;
    DWORD access = 0;
    DWORD disposition = 0;
    int flags = binary ? _O_BINARY : _O_TEXT;
    switch (kind) {
    case 'r':
        access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
        disposition = OPEN_EXISTING;
        flags |= update ? _O_RDWR : _O_RDONLY;
        break;
    case 'w':
        access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
        disposition = CREATE_ALWAYS;
        flags |= update ? _O_RDWR : _O_WRONLY;
        break;
    case 'a':
        access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
        disposition = OPEN_ALWAYS;
        flags |= _O_APPEND | (update ? _O_RDWR : _O_WRONLY);
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    HANDLE handle = CreateFileW(widen(name).c_str(), access, kShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrno(GetLastError());
        return nullptr;
    }
    return streamOf(handle, flags, mode);
}

FileKind fileKind(const char* name, FileAttributes*) {
    HANDLE handle = openForQuery(name);
    if (handle == INVALID_HANDLE_VALUE) {
        return FileKind::missing;
    }
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (type == FILE_TYPE_PIPE) {
        return FileKind::pipe;
    }
    if (type != FILE_TYPE_DISK) {
        return FileKind::other; // a console or a device such as NUL
    }
    return known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? FileKind::directory
               : FileKind::regular;
}

bool nameExists(const char* name) {
    // A link's own attributes: one leading nowhere exists too.
    return GetFileAttributesW(widen(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string programFolder() {
    // Long enough for the longest path the system gives a program.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return std::string();
    }
    path.resize(length);
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::string()
                                           : narrow(path.substr(0, separator + 1).c_str());
}

std::uint64_t regularFileSize(std::FILE* file) {
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFREG) == 0 ||
        status.st_size < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool resolveLinks(const std::string& name, std::string& target) {
    // Replacing a name on Windows replaces a link itself; links need
    // special rights to make there and are rare, so the name is written.
    target = name;
    return true;
}

bool fileId(const char* name, FileId& id) {
    HANDLE handle = openForQuery(name);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (known) {
        id.device = information.dwVolumeSerialNumber;
        id.index =
            static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    }
    return known;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

bool replaceFile(const char* from, const char* to) {
    return MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeFile(const char* name) {
    return DeleteFileW(widen(name).c_str()) != 0;
}

void copyAttributes(const FileAttributes&, std::FILE*) {
    // A new file takes its access rights from the folder, as the old one
    // did; a read-only old file is refused before it comes to this.
}

MemoryStream::MemoryStream() {
    // Windows has no streams in memory: a scratch file in the temporary
    // folder that the system removes when it is closed.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"tsn", 0, name) == 0) {
        throw std::bad_alloc();
    }
    HANDLE handle =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        throw std::bad_alloc();
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    file_ = descriptor < 0 ? nullptr : _fdopen(descriptor, "w+b");
    if (file_ == nullptr) {
        if (descriptor < 0) {
            CloseHandle(handle);
        } else {
            _close(descriptor);
        }
        throw std::bad_alloc();
    }
}

MemoryStream::~MemoryStream() {
    std::fclose(file_);
}

std::string MemoryStream::text() {
    std::fflush(file_);
    const long end = std::ftell(file_);
    std::string text(end > 0 ? static_cast<std::size_t>(end) : 0, '\0');
    std::rewind(file_);
    const std::size_t got = std::fread(&text[0], 1, text.size(), file_);
    text.resize(got);
    // Further writes go on at the end.
    std::fseek(file_, 0, SEEK_END);
    return text;
}

namespace {

// The file to remove on an interruption, kept where the handler, which
// runs in a thread of its own, may read it without allocating.
wchar_t interruptName[MAX_PATH * 4];
volatile LONG interruptNameSet = 0;
bool handlerInstalled = false;

BOOL WINAPI onConsoleControl(DWORD) {
    if (interruptNameSet) {
        DeleteFileW(interruptName);
    }
    // Not handled here: the system's handler ends the process as usual.
    return FALSE;
}

} // namespace

std::FILE* createTemporaryFile(const char* name) {
    if (!handlerInstalled) {
        handlerInstalled = true;
        SetConsoleCtrlHandler(onConsoleControl, TRUE);
    }
    const std::wstring wide = widen(name);
    if (wide.empty() || wide.size() >= sizeof interruptName / sizeof interruptName[0]) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrno(GetLastError());
        return nullptr;
    }
    std::FILE* file = streamOf(handle, _O_BINARY | _O_WRONLY, "wb");
    if (file == nullptr) {
        DeleteFileW(wide.c_str());
        errno = EIO;
        return nullptr;
    }
    std::memcpy(interruptName, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    InterlockedExchange(&interruptNameSet, 1);
    return file;
}

void forgetTemporaryFile() {
    InterlockedExchange(&interruptNameSet, 0);
}

std::vector<std::string> arguments(int argc, char** argv) {
    // The narrow arguments are in the console's code page, which cannot hold
    // every name: the wide command line can.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>();
    }
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i) {
        result.push_back(narrow(wide[i]));
    }
    LocalFree(wide);
    return result;
}

} // namespace platform

#endif
