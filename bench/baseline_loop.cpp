// The baseline of the speed comparison: the plainest loop that reads a score
// of plain notes in one sequence ("[ c1/4 d2/8 | ... ]", names c d e f g a h,
// an octave and a divisor on every note) and writes the very bytes tsn2midi
// writes for it with the default settings. It knows nothing else of the
// notation and checks nothing: one read of the whole file, one pass of a
// pointer over the text writing each note's eight bytes straight into the
// output, one write. It is linked like the programs (statically), so what
// it takes is what the machine needs for the same work.
//
//   baseline_loop song.tsn song.mid
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The header and the tempo track: tempo 100, and for every channel the two
// controllers and the pitch bend of the converter's set-up.
constexpr std::size_t kTempoTrack = 7 + 16 * 12 + 4;
constexpr std::size_t kPrefix = 14 + 8 + kTempoTrack + 8;

unsigned char* putVlq(unsigned char* out, uint32_t v) {
    if (v >= 1u << 21)
        *out++ = static_cast<unsigned char>(0x80 | (v >> 21 & 0x7F));
    if (v >= 1u << 14)
        *out++ = static_cast<unsigned char>(0x80 | (v >> 14 & 0x7F));
    if (v >= 1u << 7)
        *out++ = static_cast<unsigned char>(0x80 | (v >> 7 & 0x7F));
    *out++ = static_cast<unsigned char>(v & 0x7F);
    return out;
}

unsigned char* putBe32(unsigned char* out, uint32_t v) {
    out[0] = static_cast<unsigned char>(v >> 24);
    out[1] = static_cast<unsigned char>(v >> 16);
    out[2] = static_cast<unsigned char>(v >> 8);
    out[3] = static_cast<unsigned char>(v);
    return out + 4;
}

unsigned char* putPrefix(unsigned char* out) {
    static const unsigned char header[] = {
        'M', 'T', 'h', 'd', 0, 0, 0,           6,    0,    1,    0,    2,    0x0B, 0x40, 'M',
        'T', 'r', 'k', 0,   0, 0, kTempoTrack, 0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0};
    std::memcpy(out, header, sizeof header);
    out += sizeof header;
    for (unsigned char ch = 0; ch < 16; ++ch) {
        const unsigned char setup[] = {0x00, static_cast<unsigned char>(0xB0 | ch), 0x65, 0x00,
                                       0x00, static_cast<unsigned char>(0xB0 | ch), 0x64, 0x00,
                                       0x00, static_cast<unsigned char>(0xE0 | ch), 0x00, 0x40};
        std::memcpy(out, setup, sizeof setup);
        out += sizeof setup;
    }
    static const unsigned char end[] = {0x00, 0xFF, 0x2F, 0x00, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
    std::memcpy(out, end, sizeof end);
    return out + sizeof end;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in || std::fseek(in, 0, SEEK_END) != 0)
        return 1;
    const long size = std::ftell(in);
    std::rewind(in);
    // A note of at least two characters ("c ") writes at most 14 bytes.
    char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
    unsigned char* out = static_cast<unsigned char*>(std::malloc(kPrefix + 8 * size + 4));
    if (!text || !out || std::fread(text, 1, size, in) != static_cast<std::size_t>(size))
        return 1;
    std::fclose(in);
    text[size] = '\0';

    static const unsigned char semitone[] = {9, 11, 0, 2, 4, 5, 7, 11}; // a b c d e f g h
    unsigned char* const track = putPrefix(out);
    unsigned char* w = track;
    uint32_t gap = 0;
    for (const char* p = text; *p;) {
        const unsigned char c = static_cast<unsigned char>(*p++);
        if (c < 'a' || c > 'h')
            continue;
        unsigned octave = 0;
        while (*p >= '0' && *p <= '9')
            octave = octave * 10 + static_cast<unsigned>(*p++ - '0');
        unsigned divisor = 4;
        if (*p == '/') {
            divisor = 0;
            for (++p; *p >= '0' && *p <= '9';)
                divisor = divisor * 10 + static_cast<unsigned>(*p++ - '0');
        }
        const uint32_t length = 2880u * 4 / divisor;
        const uint32_t sounding = static_cast<uint32_t>(static_cast<float>(length) * 0.8f);
        const unsigned char key = static_cast<unsigned char>(48 + 12 * octave + semitone[c - 'a']);
        w = putVlq(w, gap);
        w[0] = 0x90, w[1] = key, w[2] = 101;
        w = putVlq(w + 3, sounding);
        w[0] = 0x80, w[1] = key, w[2] = 101;
        w += 3;
        gap = length - sounding;
    }
    w[0] = 0x00, w[1] = 0xFF, w[2] = 0x2F, w[3] = 0x00;
    w += 4;
    putBe32(track - 4, static_cast<uint32_t>(w - track));

    std::FILE* file = std::fopen(argv[2], "wb");
    const std::size_t bytes = static_cast<std::size_t>(w - out);
    if (!file || std::fwrite(out, 1, bytes, file) != bytes)
        return 1;
    return std::fclose(file) == 0 ? 0 : 1;
}
