// Whether two texts of a score make the same music: both are converted as
// the converter converts a file, and they must give the same exit status,
// the same MIDI bytes and the same messages, apart from the places the
// messages name. Hints are not compared: they quote the text as written.
#pragma once

#include <string>
#include <vector>

struct MusicComparison {
    bool same = true;
    // When not the same: what differs, in a sentence, e.g. "the MIDI files
    // differ at byte 1234".
    std::string difference;
};

MusicComparison compareMusic(const std::string& original, const std::string& changed,
                             const std::vector<std::string>& options = {});

// A message without the places it names ("line 3, char 7").
std::string withoutPlaces(const std::string& message);
