// The platform helpers that are the same on every system.
#include "io/Platform.h"

#include <utility>

namespace platform {

namespace {

// Where the last folder separator stands, or npos.
std::size_t lastSeparator(const std::string& name) {
    for (std::size_t i = name.size(); i > 0; --i) {
        if (isSeparator(name[i - 1])) {
            return i - 1;
        }
    }
    return std::string::npos;
}

} // namespace

std::string directoryOf(const std::string& name) {
    const std::size_t separator = lastSeparator(name);
    if (separator == std::string::npos) {
        return ".";
    }
    // The root keeps its separator: "/song.mid" lies in "/".
    return name.substr(0, separator == 0 ? 1 : separator);
}

std::string baseNameOf(const std::string& name) {
    const std::size_t separator = lastSeparator(name);
    return separator == std::string::npos ? name : name.substr(separator + 1);
}

bool sameFile(const char* a, const char* b) {
    FileId first;
    FileId second;
    const bool firstExists = fileId(a, first);
    const bool secondExists = fileId(b, second);
    if (firstExists || secondExists) {
        return firstExists && secondExists && first == second;
    }
    // Neither exists yet: the same name in the same folder.
    const std::string nameA(a);
    const std::string nameB(b);
    return baseNameOf(nameA) == baseNameOf(nameB) && fileId(directoryOf(nameA).c_str(), first) &&
           fileId(directoryOf(nameB).c_str(), second) && first == second;
}

ArgumentList::ArgumentList(int argc, char** argv) {
    strings_.push_back(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    for (std::string& argument : arguments(argc, argv)) {
        strings_.push_back(std::move(argument));
    }
    for (std::string& argument : strings_) {
        pointers_.push_back(&argument[0]);
    }
    pointers_.push_back(nullptr);
}

} // namespace platform
