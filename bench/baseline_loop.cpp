// The baseline of the speed comparison: a tight loop that reads a score of
// plain notes in one sequence ("[ c1/4 d2/8 | ... ]", names c d e f g a h,
// an octave and a divisor on every note) and writes the very bytes tsn2midi
// writes for it with the default settings. It knows nothing else of the
// notation; it shows what the machine can do with the same work.
//
//   baseline_loop song.tsn song.mid
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void vlq(std::vector<unsigned char>& out, uint32_t v) {
    unsigned char bytes[5];
    int n = 0;
    do {
        bytes[n++] = v & 0x7F;
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(bytes[--n] | 0x80);
    out.push_back(bytes[0]);
}

void be32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in)
        return 1;
    std::vector<char> text;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        text.insert(text.end(), buffer, buffer + n);
    std::fclose(in);
    text.push_back('\0');

    std::vector<unsigned char> track;
    track.reserve(text.size() * 2);
    static const int semitone[] = {9, 11, 0, 2, 4, 5, 7, 11}; // a b c d e f g h (b = h)
    uint32_t gap = 0;
    for (const char* p = text.data(); *p;) {
        if (*p < 'a' || *p > 'h') {
            ++p;
            continue;
        }
        const int name = semitone[*p++ - 'a'];
        const long octave = std::strtol(p, const_cast<char**>(&p), 10);
        const long divisor = *p == '/' ? std::strtol(p + 1, const_cast<char**>(&p), 10) : 4;
        const uint32_t length = static_cast<uint32_t>(2880 * 4 / divisor);
        const uint32_t sounding = static_cast<uint32_t>(static_cast<float>(length) * 0.8f);
        const unsigned char key = static_cast<unsigned char>(48 + 12 * octave + name);
        vlq(track, gap);
        track.insert(track.end(), {0x90, key, 101});
        vlq(track, sounding);
        track.insert(track.end(), {0x80, key, 101});
        gap = length - sounding;
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    // The header and the tempo track: tempo 100, and for every channel the
    // two controllers and the pitch bend of the converter's set-up.
    std::vector<unsigned char> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x0B, 0x40};
    std::vector<unsigned char> tempo = {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0};
    for (unsigned char ch = 0; ch < 16; ++ch)
        tempo.insert(tempo.end(), {0x00, static_cast<unsigned char>(0xB0 | ch), 0x65, 0x00, 0x00,
                                   static_cast<unsigned char>(0xB0 | ch), 0x64, 0x00, 0x00,
                                   static_cast<unsigned char>(0xE0 | ch), 0x00, 0x40});
    tempo.insert(tempo.end(), {0x00, 0xFF, 0x2F, 0x00});
    for (const auto* chunk : {&tempo, &track}) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        be32(out, static_cast<uint32_t>(chunk->size()));
        out.insert(out.end(), chunk->begin(), chunk->end());
    }
    std::FILE* file = std::fopen(argv[2], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size())
        return 1;
    return std::fclose(file) == 0 ? 0 : 1;
}
