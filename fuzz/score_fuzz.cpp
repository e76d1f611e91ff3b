// Fuzz target: a score's text through the whole conversion -- reader,
// translator, format 0 merge and the MIDI file writer -- with settings picked
// by the first two input bytes. What is written must read back and write
// again to the same bytes.
//
// Expected ends of a conversion: an Exception (the conversion run reports
// it), a FatalError (the scanner's fatal conditions) and std::bad_alloc once
// the memory budget is spent. Anything else escaping, a sanitizer report, or
// a written file that does not survive the round trip is a bug.
#include "base/Exception.h"
#include "base/Fatal.h"
#include "front/MidiOutputFile.h"
#include "front/ScoreFile.h"
#include "io/ByteFileIO.h"
#include "io/TextFileIO.h"
#include "midi/Midi.h"
#include "reader/Reader.h"
#include "support/FuzzSupport.h"
#include "translate/TranslationSettings.h"

#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <new>

using fuzzsupport::bug;

namespace {

// The default set ({}), sets above 1, small ones and extreme ones, in the
// order default, staccato, tenuto, slur, fermata, accent, marcato.
const ArticulationFactors kFactors[] = {
    {},
    {1.5f, 1.25f, 3.0f, 2.0f, 8.0f, 2.0f, 3.0f},
    {0.0f, 0.01f, 0.0f, 0.001f, 1.0f, 0.0f, 0.5f},
    {1e6f, 1e9f, 65536.0f, 1e30f, 1e6f, 1e30f, 200.0f},
    {0.8f, 0.5f, 0.95f, 1.0f, 0.5f, -1.0f, 1.2f},
    {0.8f, 0.5f, 0.95f, 1.0f, 1e-6f, 1.1f, 1.2f},
    {2.0f},
    {},
};

const uint16_t kDivisions[] = {2880, 480, 1, 65535, 32767, 7, 96, 3};
const uint16_t kTempi[] = {100, 1, 65535, 0};
const float kIntensities[] = {0.8f, 0.0f, 1.0f, 0.5f};

std::list<Dynamic> dynamicsList(int choice) {
    std::list<Dynamic> list;
    auto add = [&list](const char* name, float intensity) {
        Dynamic d;
        d.name = MString(name);
        d.intensity = intensity;
        list.push_back(d);
    };
    if (choice == 1) {
        add("pp", 0.1f);
        add("p", 0.3f);
        add("mf", 0.6f);
        add("f", 0.9f);
        add("ff", 1.0f);
        add("p", 0.35f); // a name twice: the last one counts
    } else if (choice == 2) {
        add("loud", 5.0f);
        add("neg", -0.5f);
        add("", 0.2f);
        add("zero", 0.0f);
    }
    return list;
}

void channelTable(int choice, int (&channels)[16]) {
    for (int c = 0; c < 16; ++c) {
        switch (choice) {
        case 0: // every channel but the percussion channel
            channels[c] = c != 9;
            break;
        case 1: // only channel 3
            channels[c] = c == 3;
            break;
        case 2: // none: the translation must cope on its own
            channels[c] = 0;
            break;
        default:
            channels[c] = 1;
            break;
        }
    }
}

// Reads a file that the writer made and writes it again; the bytes must be
// those of the file.
void checkRoundTrip(const std::string& path, const std::vector<uint8_t>& written) {
    Midi again;
    try {
        MotorolaFileIO in(MString(path.c_str()), FileIO::read);
        in >> again;
    } catch (const Exception& e) {
        std::fprintf(stderr, "fuzz: reading back the written file fails with ID %lu\n", e.id());
        std::abort();
    }
    const std::string copy = fuzzsupport::scratchFile("again.mid");
    {
        MotorolaFileIO out(MString(copy.c_str()), FileIO::write);
        out << again;
    }
    if (fuzzsupport::readBytes(copy) != written)
        bug("the written file does not read back to the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's messages go to standard output: not worth watching.
    if (!std::freopen("/dev/null", "w", stdout))
        std::perror("stdout");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const uint8_t a = size >= 2 ? data[0] : 0;
    const uint8_t b = size >= 2 ? data[1] : 0;
    const uint8_t* text = size >= 2 ? data + 2 : data;
    const std::size_t textSize = size >= 2 ? size - 2 : size;

    const bool formatZero = a & 1;
    const int multipleTempi = (a >> 1) & 1;
    const int dynamicsChoice = ((a >> 2) & 3) % 3;
    const uint16_t division = kDivisions[b & 7];
    TranslationSettings settings;
    static_cast<ArticulationFactors&>(settings) = kFactors[(a >> 4) & 7];
    settings.defaultTempo = kTempi[(b >> 3) & 3];
    settings.defaultIntensity = kIntensities[(b >> 5) & 3];
    settings.multipleTempi = multipleTempi;
    settings.dynamics = dynamicsList(dynamicsChoice);
    channelTable(((a >> 7) & 1) | ((b >> 6) & 2), settings.channelUsage);

    static const std::string input = fuzzsupport::scratchFile("score.tsn");
    static const std::string output = fuzzsupport::scratchFile("score.mid");
    static TextFileIO log(MString("/dev/null"), FileIO::write);
    fuzzsupport::writeBytes(input, text, textSize);
    std::remove(output.c_str());

    bool written = false;
    {
        fuzzsupport::MemoryBudget budget(fuzzsupport::kMemoryBudget,
                                         fuzzsupport::kAllocationBudget);
        try {
            int result = -9;
            Midi midi = ScoreFile(MString(input.c_str())).toMidi(division, settings, &log, &result);
            // The file exists, so it was read: whole, up to a syntax error or a
            // stack overflow, or whole with the score time lost on the way.
            if (result < kParseComplete || result > kParseTimeLost)
                bug("the reader gives a result other than 0 to 3 for a file that exists");
            if (formatZero)
                midi.convertToType0();
            writeMidiFile(midi, MString(output.c_str()));
            written = true;
        } catch (const Exception&) {
        } catch (const FatalError&) {
        } catch (const std::bad_alloc&) {
            if (!budget.exhausted())
                bug("std::bad_alloc without running out of the memory budget");
        }
    }
    // A time-code division cannot be read back (the reader refuses it).
    if (written && (division & 0x8000) == 0)
        checkRoundTrip(output, fuzzsupport::readBytes(output));
    return 0;
}
