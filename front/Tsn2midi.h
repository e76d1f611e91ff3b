// The tsn2midi program: banner and help, options and configuration files,
// file names, and the conversion of one notation file into a MIDI file.
#pragma once

#include "base/MString.h"
#include "front/ConversionSettings.h"
#include "front/ScoreFile.h"
#include "io/TextFileIO.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// The guide to the notation that the banner names: in the docs beside the
// program (its build folder, a Windows installation), in the installation
// the program lies in, or where the install puts it; failing all, where the
// sources keep it.
const char* guidePath();
void printBanner(std::FILE* out);
void printHelp(std::FILE* out);

// Help is wanted without arguments, or when the first argument is one of
// -h, /h, -help, /help, -? and /?.
bool isHelpRequest(const std::vector<MString>& arguments);

struct FileNames {
    MString input;
    MString output;
};

// "song" and "song.tsn" both read song.tsn and write song.mid (or the
// extension given); the name is cut at its last ".tsn" (one at the very
// start does not count).
FileNames deriveFileNames(const MString& lastArgument, const char* outputExtension = ".mid");

// The whole program behind main: its arguments in UTF-8 handed to run, and
// what ends it early (a FatalError, running out of memory) said on
// standard error; standard output that could not be written is status 2
// (io/StandardOutput.h), "<name>: cannot write standard output". Returns the
// exit status.
using ProgramRun = int (*)(const std::vector<MString>& arguments, std::FILE* out);
int runProgramEntry(const char* name, int argc, char** argv, ProgramRun run);

// Receives the finished MIDI file: writes it to disk, or keeps it (it may
// take the tracks). A failure is thrown as Exception and reported like one
// of the translation.
using MidiDelivery = std::function<void(Midi&)>;

// The conversion run shared by the program and the embedding API: translates
// the score (the reader's messages go to out), merges the tracks for format 0
// and hands the file to deliver unless there was no input, then reports
// failures of the conversion on out: the identifier, then what failed in
// plain words and, for a failure while the score was read, where in the
// score. The log stream is released at the end, before "... done." is
// printed. Returns the exit status: 0 when the whole score was converted
// and delivered, 1 otherwise.
int convertScore(const ScoreFile& score, const ConversionSettings& settings,
                 std::unique_ptr<FileIO> logStream, std::FILE* out, const MidiDelivery& deliver);

// Translates names.input and writes names.output, printing the progress on
// out: convertScore with a delivery that writes the file.
int runConversion(const FileNames& names, const ConversionSettings& settings,
                  std::unique_ptr<TextFileIO> logStream, std::FILE* out);

// The whole program on the arguments that follow the program name; returns
// the exit status. Throws FatalError when it must end at once (the message
// belongs on standard error).
int runTsn2midi(const std::vector<MString>& arguments, std::FILE* out);
