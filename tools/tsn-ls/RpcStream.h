// The framing of the language server protocol: each message is a header of
// "Name: value" lines ended by an empty line, of which Content-Length counts
// the bytes of the JSON body that follows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class RpcStream {
public:
    // The largest body read: a document at the converter's limit of 256 MB
    // fits, with room for the JSON around it.
    static constexpr std::size_t kMaxBodyBytes = std::size_t(600) << 20;

    RpcStream(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}

    enum class Read {
        message, // body holds a message
        bad,     // a header without a length, or a body too large: error says which
        end,     // the input has ended
    };
    // Reads the next message. After bad, the next read starts after the
    // header (and the body, when its length was known).
    Read read(std::string& body, std::string& error);

    // Writes one message and flushes it; false when the output has failed.
    bool write(const std::string& body);

private:
    // One header line without its line end; false at the end of the input.
    bool readLine(std::string& line);

    std::FILE* in_;
    std::FILE* out_;
};
