// Fuzz target: lines of options (as in a configuration file or on the
// command line) interpreted into the conversion settings, which then convert
// a fixed score that uses every setting. Log and configuration-file options
// are turned into unknown ones, so that the fuzzer cannot write or read
// files outside its scratch directory.
//
// Expected ends: a FatalError for settings the program refuses; the
// conversion run reports its own Exceptions. Anything else escaping, or a
// sanitizer report, is a bug.
#include "base/Fatal.h"
#include "front/Options.h"
#include "front/Tsn2midi.h"
#include "support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

// Every setting matters somewhere: tempo, division, intensity, channels,
// multiple tempi, named dynamics and the seven factors.
const char* const kScore = R"({
  [ \intens<"p"> c/4 d \intens<"f"> e \intens<"mf"> f \tempo<"x", "1/4=90"> g
    \stacc( c d ) \ten( e ) \slur( f ) \fermata( g ) \accent( a ) \marcato( h )
    \cresc<"", 0.9>( c d ) \accel<"", "1/4=140">( e f ) \trem( g/2 ) \trill( d ) c ],
  [ c2/8 d e f ], [ \staff<1, 3, 5> c ], [ e ], [ g ], [ c ], [ d ], [ e ], [ f ],
  [ g ], [ a ], [ h ], [ c ], [ d ], [ e ], [ f ], [ g ]
})";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout))
        std::perror("stdout");
    const std::string score = fuzzsupport::scratchFile("song.tsn");
    fuzzsupport::writeBytes(score, reinterpret_cast<const uint8_t*>(kScore),
                            std::char_traits<char>::length(kScore));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const FileNames names{MString(fuzzsupport::scratchFile("song.tsn").c_str()),
                                 MString(fuzzsupport::scratchFile("song.mid").c_str())};
    fuzzsupport::MemoryBudget budget(fuzzsupport::kMemoryBudget, fuzzsupport::kAllocationBudget);
    try {
        ConversionSettings settings;
        OptionInterpreter options(settings, stdout);
        std::string line;
        for (std::size_t i = 0; i <= size; ++i) {
            if (i < size && data[i] != '\n') {
                line += static_cast<char>(data[i]);
                continue;
            }
            if (line.size() >= 2 &&
                (line[1] == 'l' || line[1] == 'L' || line[1] == 'c' || line[1] == 'C'))
                line[1] = 'x';
            options.addCommandLineOption(MString(line.c_str()));
            line.clear();
        }
        if (!options.interpretAll()) {
            std::fprintf(stderr, "fuzz: a configuration file failed without being named\n");
            std::abort();
        }
        checkSettings(settings);
        runConversion(names, settings,
                      std::make_unique<TextFileIO>(MString("/dev/null"), FileIO::write), stdout);
    } catch (const FatalError&) {
    } catch (const std::bad_alloc&) {
        if (!budget.exhausted()) {
            std::fprintf(stderr, "fuzz: std::bad_alloc without running out of the budget\n");
            std::abort();
        }
    }
    return 0;
}
