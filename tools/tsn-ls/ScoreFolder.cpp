#include "tools/tsn-ls/ScoreFolder.h"

#include "io/Platform.h"

#include <algorithm>
#include <cstdio>

namespace {

// A configuration file is a few lines; a larger file is no configuration.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string pathOfUri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) {
        return std::string();
    }
    std::string path;
    for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
            hexValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else if (uri[i] == '?' || uri[i] == '#') {
            break;
        } else {
            path += uri[i];
        }
    }
#ifdef _WIN32
    // "/C:/Users/..." is "C:/Users/...".
    if (path.size() >= 3 && path[0] == '/' && path[2] == ':') {
        path.erase(0, 1);
    }
#endif
    return path;
}

std::vector<std::string> folderOptions(const std::string& uri) {
    const std::string path = pathOfUri(uri);
    if (path.empty()) {
        return {};
    }
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = folder + "/tsn2midi.cfg";
    // Only a file: a pipe of that name would hold the server until someone
    // writes to it, a device would never end.
    if (platform::fileKind(name.c_str()) != platform::FileKind::regular) {
        return {};
    }
    std::FILE* file = platform::openFile(name.c_str(), "rb");
    if (!file) {
        return {};
    }
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
           text.size() < kMaxConfigBytes) {
        text.append(buffer, got);
    }
    std::fclose(file);
    std::vector<std::string> options;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '%') {
            continue;
        }
        line.erase(0, first);
        // A log file or another configuration file is for the program only.
        if (line.compare(0, 2, "-l") == 0 || line.compare(0, 2, "-c") == 0) {
            continue;
        }
        options.push_back(line);
    }
    // The converter takes the file's lines from the last to the first, so
    // that the first line of a register wins.
    std::reverse(options.begin(), options.end());
    return options;
}
