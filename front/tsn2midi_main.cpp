// tsn2midi: converts a TSN notation file into a Standard MIDI File.
#include "base/Exception.h"
#include "base/Fatal.h"
#include "front/Tsn2midi.h"
#include "io/Platform.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    try {
        std::vector<MString> arguments;
        for (const std::string& argument : platform::arguments(argc, argv)) {
            arguments.emplace_back(argument.c_str());
        }
        return runTsn2midi(arguments, stdout);
    } catch (const FatalError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", kOutOfMemory);
    } catch (const Exception& e) {
        // Every failure of a conversion is reported by the conversion run;
        // this only keeps an unforeseen one from aborting the program.
        std::fflush(stdout);
        std::fprintf(stderr, "unexpected error (ID: %lu)\n", e.id());
    }
    return 1;
}
