// The tsn2midi program: banner and help, options and configuration files,
// file names, and the conversion of one notation file into a MIDI file.
#pragma once

#include "base/MString.h"
#include "front/ConversionSettings.h"
#include "io/TextFileIO.h"

#include <cstdio>
#include <memory>
#include <vector>

void printBanner(std::FILE* out);
void printHelp(std::FILE* out);

// Help is wanted without arguments, or when the first argument is one of
// -h, /h, -help, /help, -? and /?.
bool isHelpRequest(const std::vector<MString>& arguments);

struct FileNames {
    MString input;
    MString output;
};

// "song" and "song.tsn" both read song.tsn and write song.mid; the name is
// cut at its last ".tsn" (one at the very start does not count).
FileNames deriveFileNames(const MString& lastArgument);

// Translates names.input and writes names.output, printing the progress on
// out and reporting failures of the conversion there: the identifier, then
// what failed in plain words and, for a failure while the score was read,
// where in the score. The log stream is
// released at the end. Returns the exit status: 0 when the whole score was
// converted and written, 1 otherwise.
int runConversion(const FileNames& names, const ConversionSettings& settings,
                  std::unique_ptr<TextFileIO> logStream, std::FILE* out);

// The whole program on the arguments that follow the program name; returns
// the exit status. Throws FatalError when it must end at once (the message
// belongs on standard error).
int runTsn2midi(const std::vector<MString>& arguments, std::FILE* out);
