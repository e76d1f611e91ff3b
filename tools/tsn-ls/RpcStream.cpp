#include "tools/tsn-ls/RpcStream.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

// A header line longer than this is no header of the protocol.
constexpr std::size_t kMaxHeaderLine = 1024;

// Where the last "Content-Length:" of a header line begins (in any case of
// letters), or npos. It is found after other text too: when a message's
// length was wrong or missing, the rest of its body runs into the next
// header on one line, and the next message is found by it.
std::size_t lengthHeaderIn(const std::string& line) {
    static const char kName[] = "content-length:";
    const std::size_t n = sizeof kName - 1;
    for (std::size_t at = line.size() < n ? std::string::npos : line.size() - n;
         at != std::string::npos; --at) {
        std::size_t i = 0;
        while (i < n && std::tolower(static_cast<unsigned char>(line[at + i])) == kName[i]) {
            ++i;
        }
        if (i == n) {
            return at;
        }
        if (at == 0) {
            break;
        }
    }
    return std::string::npos;
}

// The length a header line gives after its name: digits, with blanks
// around them; false when it gives none.
bool lengthValue(const std::string& line, std::size_t from, unsigned long long& length) {
    const char* digits = line.c_str() + from;
    while (*digits == ' ' || *digits == '\t') {
        ++digits;
    }
    if (!std::isdigit(static_cast<unsigned char>(*digits))) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    length = std::strtoull(digits, &end, 10);
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    return *end == '\0' && errno == 0;
}

} // namespace

bool RpcStream::readLine(std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(in_)) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line += static_cast<char>(c);
        // Of an overlong line only its end is kept: a header may follow
        // what was left of a message there.
        if (line.size() >= 2 * kMaxHeaderLine) {
            line.erase(0, line.size() - kMaxHeaderLine);
        }
    }
    return !line.empty();
}

RpcStream::Read RpcStream::read(std::string& body, std::string& error) {
    std::string line;
    bool any = false;
    bool haveLength = false;
    bool lengthValid = true;
    unsigned long long length = 0;
    while (true) {
        if (!readLine(line)) {
            if (!any) {
                return Read::end;
            }
            error = "the input ended inside a message header";
            return Read::end;
        }
        if (line.empty()) {
            if (any) {
                break;
            }
            continue; // blank lines between messages
        }
        const std::size_t header = lengthHeaderIn(line);
        if (header == std::string::npos) {
            any = true;
            continue;
        }
        unsigned long long value = 0;
        const bool valid = lengthValue(line, header + 15, value);
        if (header > 0 && !valid) {
            // Text of a broken message, not a header.
            any = true;
            continue;
        }
        any = true;
        haveLength = true;
        lengthValid = valid;
        length = value;
    }
    if (!haveLength || !lengthValid) {
        error = "a message header without a valid Content-Length";
        return Read::bad;
    }
    if (length > kMaxBodyBytes) {
        // Passed over byte by byte, so that the messages after it are read.
        for (unsigned long long i = 0; i < length && std::fgetc(in_) != EOF; ++i) {
        }
        error = "a message of " + std::to_string(length) + " bytes, more than the server reads";
        return Read::bad;
    }
    body.resize(static_cast<std::size_t>(length));
    const std::size_t got = length == 0 ? 0 : std::fread(&body[0], 1, body.size(), in_);
    if (got < body.size()) {
        return Read::end;
    }
    return Read::message;
}

bool RpcStream::write(const std::string& body) {
    const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return std::fwrite(header.data(), 1, header.size(), out_) == header.size() &&
           std::fwrite(body.data(), 1, body.size(), out_) == body.size() && std::fflush(out_) == 0;
}
