#include "io/TextFileIO.h"

#include "base/Exception.h"

namespace {

// fopen modes of text files, indexed by FileIO::OpenMode.
const char* const kModes[] = {"r", "w", "a", "r+", "w+", "a+"};

// fgets buffer: at most 255 characters and the terminator per read.
constexpr int kLineBuffer = 256;

bool isStandardStream(std::FILE* file) {
    return file == stdin || file == stdout || file == stderr;
}

} // namespace

TextFileIO::TextFileIO(const MString& name, const OpenMode mode) {
    open(name, mode);
}

TextFileIO::TextFileIO(IOStream stream) {
    open(stream);
}

TextFileIO::~TextFileIO() {
    // Whatever is still buffered is given up: a caller who needs to know
    // that every character arrived closes the stream itself.
    if (file_ && !isStandardStream(file_)) {
        std::fclose(file_);
    }
}

TextFileIO& TextFileIO::open(const MString& name, const OpenMode mode) {
    if (openHandle(file_, name, mode, kModes, [this] { close(); })) {
        turn_.reset();
    }
    return *this;
}

void TextFileIO::open(IOStream stream) {
    std::FILE* standard = nullptr;
    switch (stream) {
    case standardInput:
        standard = stdin;
        break;
    case standardOutput:
        standard = stdout;
        break;
    case standardError:
        standard = stderr;
        break;
    default:
        return;
    }
    close();
    file_ = standard;
    turn_.reset();
}

TextFileIO& TextFileIO::close() {
    std::FILE* file = file_;
    file_ = nullptr;
    // Written text may wait in the buffer until now: a full disk shows here.
    if (file && !isStandardStream(file) && !closeWrittenFile(file)) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    return *this;
}

std::FILE* TextFileIO::openFile(bool output) {
    return turn_.ready(file_, output);
}

TextFileIO& TextFileIO::operator<<(const unsigned char c) {
    if (std::fputc(c, openFile(true)) == EOF) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    return *this;
}

TextFileIO& TextFileIO::operator<<(const char c) {
    return *this << static_cast<unsigned char>(c);
}

TextFileIO& TextFileIO::operator<<(const uint16_t v) {
    return *this << MString(static_cast<unsigned long>(v));
}

TextFileIO& TextFileIO::operator<<(const int16_t v) {
    return *this << MString(static_cast<long>(v));
}

TextFileIO& TextFileIO::operator<<(const uint32_t v) {
    return *this << MString(static_cast<unsigned long>(v));
}

TextFileIO& TextFileIO::operator<<(const int32_t v) {
    return *this << MString(static_cast<long>(v));
}

TextFileIO& TextFileIO::operator<<(const MString& s) {
    std::FILE* file = openFile(true);
    if (s.length() > 0 && std::fputs(s, file) == EOF) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    return *this;
}

TextFileIO& TextFileIO::operator>>(unsigned char& c) {
    const int got = std::fgetc(openFile(false));
    if (got == EOF) {
        throw Exception(ErrorId::ReadError);
    }
    c = static_cast<unsigned char>(got);
    return *this;
}

TextFileIO& TextFileIO::operator>>(char& c) {
    unsigned char u;
    *this >> u;
    c = static_cast<char>(u);
    return *this;
}

TextFileIO& TextFileIO::operator>>(MString& s) {
    char line[kLineBuffer];
    if (!std::fgets(line, kLineBuffer, openFile(false))) {
        throw Exception(ErrorId::IncompleteWrite);
    }
    s = MString(line);
    return *this;
}

namespace {

// Numbers are read a line at a time; the number stands at the start of the
// line and the rest of the line is dropped. Values wider than T keep their
// low bits.
template <class T, class Convert> TextFileIO& readNumber(TextFileIO& io, T& v, Convert convert) {
    MString line;
    io >> line;
    v = static_cast<T>(convert(line));
    return io;
}

unsigned long unsignedValue(const MString& line) {
    return line.toULong();
}
long signedValue(const MString& line) {
    return line.toLong();
}

} // namespace

TextFileIO& TextFileIO::operator>>(uint16_t& v) {
    return readNumber(*this, v, unsignedValue);
}

TextFileIO& TextFileIO::operator>>(int16_t& v) {
    return readNumber(*this, v, signedValue);
}

TextFileIO& TextFileIO::operator>>(uint32_t& v) {
    return readNumber(*this, v, unsignedValue);
}

TextFileIO& TextFileIO::operator>>(int32_t& v) {
    return readNumber(*this, v, signedValue);
}

int TextFileIO::peek() {
    throw Exception(ErrorId::ReadError);
}

int TextFileIO::seek(const int32_t) {
    throw Exception(ErrorId::CannotSeek);
}

int32_t TextFileIO::tell() {
    throw Exception(ErrorId::CannotTell);
}
