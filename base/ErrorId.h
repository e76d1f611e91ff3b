// The identifiers of the failures that the streams, the MIDI model and the
// translator throw as Exception. The numbers are part of what the programs
// print ("Error while processing (ID: n)"), so they never change; the texts
// that explain them are in base/ErrorTexts.
#pragma once

enum class ErrorId : unsigned long {
    // Files and streams.
    CannotOpen = 1,      // a file cannot be opened or created
    IncompleteWrite = 2, // a write did not complete
    ReadError = 3,
    UnexpectedEnd = 4, // a file ended before its data did
    NotOpen = 5,       // a stream used that is not open (or not open this way)
    CannotSeek = 6,
    CannotTell = 7,
    // Values of the MIDI model.
    TooLarge = 10, // a delta time, a track or a file beyond what a MIDI file holds
    Channel = 11,
    Key = 12,
    Velocity = 13,
    Controller = 18,
    Program = 20,
    ChannelPressure = 22,
    PitchBend = 24,
    TimeCode = 26,
    SongPosition = 28,
    SongNumber = 30,
    // Reading MIDI files and sequencer connections.
    NoSystemReset = 33,
    NotMidiFile = 34,
    NoTrackHeader = 35,
    UnknownStatus = 36,
    MetaOutsideFile = 38,
    ResetInFile = 39,
    MetaToSequencer = 45,
    ShortTempo = 46,
    TimeCodeDivision = 47,
    // The translator: a tag's argument missing or out of range (the message
    // on the log says which).
    TagArgument = 1111,
};
