// MemoryStream: a C stream whose bytes are kept in memory, for the parts of
// a conversion that print on a std::FILE when nothing may go to a real
// stream (the embedding API, tests).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&buffer_, &size_)) {
        if (file_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~MemoryStream() {
        std::fclose(file_);
        std::free(buffer_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};
