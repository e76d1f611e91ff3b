// mididump: a readable listing of a Standard MIDI File, a check of what is
// wrong in it, or a piano roll of its notes.
#include "tools/mididump/MidiDump.h"

#include "io/Platform.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::arguments(argc, argv);
    std::vector<const char*> pointers{argv[0]};
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    return runMididump(static_cast<int>(pointers.size()), pointers.data(), stdout, stderr);
}
