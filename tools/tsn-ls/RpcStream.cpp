#include "tools/tsn-ls/RpcStream.h"

#include <cctype>
#include <cstdlib>

namespace {

// A header line longer than this is no header of the protocol.
constexpr std::size_t kMaxHeaderLine = 1024;

bool startsWithNoCase(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    static_cast<unsigned char>(prefix[i])) {
            return false;
        }
    }
    return true;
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
        // The rest of an overlong line is passed over.
        if (line.size() < kMaxHeaderLine) {
            line += static_cast<char>(c);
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
        any = true;
        if (startsWithNoCase(line, "content-length:")) {
            const char* digits = line.c_str() + 15;
            while (*digits == ' ' || *digits == '\t') {
                ++digits;
            }
            char* end = nullptr;
            length = std::strtoull(digits, &end, 10);
            lengthValid =
                end != digits && std::isdigit(static_cast<unsigned char>(*digits)) && *end == '\0';
            haveLength = true;
        }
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
